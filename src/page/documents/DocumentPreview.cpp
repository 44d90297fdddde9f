/*
 * Shows a file as a picture when it is an image that can be decoded, else as a notice with its
 * icon, name and type. The constructor finds the content type and picks the way; for an image,
 * decodeImage() runs three asynchronous steps: read the size, open the file, decode the pixels. A
 * step that fails falls back to the summary. Each step gets a Decoding from the one before and
 * asks gone() before it touches the preview, because the destructor cancels the steps but their
 * callbacks still run.
 */
#include "page/documents/DocumentPreview.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "page/documents/DocumentNotice.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace norvale {

namespace {

// What a decoding step hands to the next: the preview only while the
// cancellable, which the preview cancels when it goes, is not cancelled.
struct Decoding {
    // A plain pointer that does not keep the preview alive: it may be used only after gone() has
    // said no.
    DocumentPreview* preview;
    // A reference of its own, so gone() can still be asked after the preview and its member are
    // destroyed.
    GObjectHolder<GCancellable> cancellable;
    // Set once the size is known and read when the decoder is chosen.
    bool scaleDown = false;
    bool gone() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

std::string displayNameOf(GFile* file) {
    GMallocHolder<char> name(g_file_get_basename(file));
    return name.get() ? name.get() : "";
}

}  // namespace

DocumentPreview::DocumentPreview(const std::string& fileURL)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), file_(GObjectHolder<GFile>::adopt(g_file_new_for_uri(fileURL.c_str()))) {
    ensureVisualKit();
    add_css_class("document-preview");
    set_hexpand(true);
    set_vexpand(true);

    // Fails for a file that is missing or cannot be read; `info` is then null and the type stays
    // empty for the guess below.
    auto info = GObjectHolder<GFileInfo>::adopt(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr) contentType_ = type;
    if (contentType_.empty()) {
        // No data is passed, so the name alone decides: "photo.png" gives "image/png".
        GMallocHolder<char> guessed(g_content_type_guess(displayNameOf(file_.get()).c_str(), nullptr, 0, nullptr));
        if (guessed.get()) contentType_ = guessed.get();
    }
    GMallocHolder<char> path(g_file_get_path(file_.get()));
    // The size is read by path, so a file without a local path gets the summary, whatever its
    // type.
    if (path.get() && g_content_type_is_a(contentType_.c_str(), "image/*"))
        decodeImage(path.get());
    else
        showSummary();
}

DocumentPreview::~DocumentPreview() { g_cancellable_cancel(cancellable_.get()); }

void DocumentPreview::decodeImage(const std::string& path) {
    // First the size, so that a huge image is decoded scaled down to fit
    // and a small one at its own size; then the pixels, off the main thread.
    gdk_pixbuf_get_file_info_async(
        path.c_str(), cancellable_.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            // The callback owns the step from here on, so it is freed on each early return unless
            // it is given to the next call.
            auto step = CallbackData<Decoding>::take(data);
            int width = 0, height = 0;
            const GdkPixbufFormat* format = gdk_pixbuf_get_file_info_finish(result, &width, &height, nullptr);
            if (step->gone()) return;
            // The type may say image while no loader knows the format; the summary is shown then.
            if (!format) return step->preview->showSummary();
            step->scaleDown = width > maximumImageSide || height > maximumImageSide;
            // Both pointers are read out before the call: the order in which arguments are
            // evaluated is not fixed, so `step` could be moved away before they were read from it.
            GFile* file = step->preview->file_.get();
            GCancellable* cancellable = step->cancellable.get();
            g_file_read_async(
                file, G_PRIORITY_DEFAULT, cancellable,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    auto step = CallbackData<Decoding>::take(data);
                    // Finished and adopted before the gone() check, so that a stream opened just
                    // before the cancelling is still released.
                    auto stream =
                        GObjectHolder<GFileInputStream>::adopt(g_file_read_finish(G_FILE(source), result, nullptr));
                    if (step->gone()) return;
                    if (!stream) return step->preview->showSummary();
                    // One callback serves both decoders below, since both end in the same finish
                    // function.
                    auto decoded = +[](GObject*, GAsyncResult* result, gpointer data) {
                        auto step = CallbackData<Decoding>::take(data);
                        auto pixbuf =
                            GObjectHolder<GdkPixbuf>::adopt(gdk_pixbuf_new_from_stream_finish(result, nullptr));
                        if (step->gone()) return;
                        if (!pixbuf) return step->preview->showSummary();
                        auto texture = GObjectHolder<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
                        step->preview->showPicture(texture.get());
                    };
                    GInputStream* input = G_INPUT_STREAM(stream.get());
                    GCancellable* cancellable = step->cancellable.get();
                    // The limit applies to both sides and the proportions are kept: an image twice
                    // the limit wide and half the limit high is decoded at the limit by a quarter
                    // of it.
                    if (step->scaleDown)
                        gdk_pixbuf_new_from_stream_at_scale_async(input, maximumImageSide, maximumImageSide, TRUE,
                                                                  cancellable, decoded,
                                                                  CallbackData<Decoding>::give(std::move(step)));
                    else
                        gdk_pixbuf_new_from_stream_async(input, cancellable, decoded,
                                                         CallbackData<Decoding>::give(std::move(step)));
                },
                CallbackData<Decoding>::give(std::move(step)));
        },
        CallbackData<Decoding>::make(Decoding{this, cancellable_}));
}

void DocumentPreview::showPicture(GdkTexture* texture) {
    picture_ = Gtk::make_managed<Gtk::Picture>();
    gtk_picture_set_paintable(picture_->gobj(), GDK_PAINTABLE(texture));
    // A small image keeps its own size and is not blown up, while a larger one is fitted into the
    // room there is.
    gtk_picture_set_content_fit(picture_->gobj(), GTK_CONTENT_FIT_SCALE_DOWN);
    picture_->set_can_shrink(true);
    picture_->set_hexpand(true);
    picture_->set_vexpand(true);
    picture_->set_alternative_text(displayNameOf(file_.get()));
    append(*picture_);
    shown_ = Shown::picture;
}

void DocumentPreview::showSummary() {
    auto icon = GObjectHolder<GIcon>::adopt(g_content_type_get_icon(contentType_.c_str()));
    GMallocHolder<char> description(g_content_type_get_description(contentType_.c_str()));
    // The icon name counts only when the type has no icon. Without an action the notice has no
    // button.
    summary_ =
        Gtk::make_managed<DocumentNotice>("text-x-generic", icon.get(), summaryIconSize, displayNameOf(file_.get()),
                                          description.get() ? description.get() : "", std::nullopt);
    append(*summary_);
    shown_ = Shown::summary;
}

}  // namespace norvale
