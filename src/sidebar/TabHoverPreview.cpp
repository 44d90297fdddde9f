/*
 * Opens a popover with a tab's picture and state after the pointer has rested on its row. Enter
 * and leave events go through setHovered to run, which counts up run_, drops the pending wait and,
 * on entering, waits before asking WebKit for a snapshot. The snapshot arrives asynchronously in
 * snapshotTaken, which stores it and calls show; a tab without a web view goes to show directly.
 * The run number captured at the start travels this whole way, and show opens nothing unless it
 * still matches.
 */
#include "sidebar/TabHoverPreview.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/PageStates.hpp"
#include "foundation/visual/Typography.hpp"

#include <algorithm>

namespace norvale {

namespace {

Gtk::Label* captionLabel(const std::string& text, int lines, bool secondary) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The line limit takes effect only because the label both wraps and ellipsizes: text past the
    // last line ends in an ellipsis.
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_max_width_chars(1);  // the box's width decides where it wraps
    label->set_hexpand(true);
    AppTypography::apply(*label, AppTypography::caption);
    if (secondary) label->add_css_class("dim-label");
    return label;
}

// The snapshot scaled to cover a `width` × `height` frame (centred, the rest
// cut off), drawn by the renderer of the window `widget` is in. The picture
// then asks for the frame's size, not the page's. Null when nothing can draw.
GdkTexture* fittedPicture(Gtk::Widget& widget, GdkTexture* image, int width, int height) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    const double imageWidth = gdk_texture_get_width(image), imageHeight = gdk_texture_get_height(image);
    if (!renderer || imageWidth <= 0 || imageHeight <= 0) return nullptr;
    // The larger ratio makes the picture cover the frame. A 1400 × 900 page in a 280 × 158 frame
    // gives max(0.2, 0.176) = 0.2, so it is drawn 280 × 180 at y = -11 and loses 11 px at the top
    // and at the bottom.
    const double scale = std::max(width / imageWidth, height / imageHeight);
    const graphene_rect_t placed =
        GRAPHENE_RECT_INIT(float((width - imageWidth * scale) / 2), float((height - imageHeight * scale) / 2),
                           float(imageWidth * scale), float(imageHeight * scale));
    const graphene_rect_t frame = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GskRenderNode* texture = gsk_texture_node_new(image, &placed);
    GskRenderNode* clipped = gsk_clip_node_new(texture, &frame);
    gsk_render_node_unref(texture);
    // The frame as viewport fixes the size of the new texture, whose reference passes to the
    // caller.
    GdkTexture* fitted = gsk_renderer_render_texture(renderer, clipped, &frame);
    gsk_render_node_unref(clipped);
    return fitted;
}

}  // namespace

TabHoverPreview::TabHoverPreview(Gtk::Widget& row, std::shared_ptr<BrowserTab> tab, Scheduler& scheduler)
    : row_(row), tab_(std::move(tab)), wait_(scheduler) {
    popover_.set_parent(row_);
    popover_.set_position(Gtk::PositionType::RIGHT);
    // Without autohide the popover takes no grab, so the row goes on receiving the leave event
    // that closes it.
    popover_.set_autohide(false);
    popover_.set_can_focus(false);
    popover_.set_can_target(false);
    popover_.add_css_class("tab-hover-preview");
    popover_.signal_closed().connect([this] { visible_ = false; });

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    row_.add_controller(motion);
}

// The waiting task captures a bare this, so it is cancelled here. A snapshot still under way is
// not; its callback finds self_ expired instead. The popover was parented by hand and has to be
// unparented by hand.
TabHoverPreview::~TabHoverPreview() {
    wait_.cancel();
    popover_.unparent();
}

void TabHoverPreview::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    run();
}

void TabHoverPreview::run() {
    // Counting up first makes each wait and snapshot begun earlier out of date, even one that can
    // no longer be cancelled.
    const unsigned current = ++run_;
    wait_.cancel();
    if (!hovered_) {
        visible_ = false;
        popover_.popdown();
        return;
    }
    wait_.replace(delay, [this, current] {
        if (current != run_) return;
        // A tab without a web view takes no new snapshot, so without this it would open with the
        // picture from an earlier hover.
        image_.reset();
        WebKitWebView* view = tab_->webView();
        if (!view) {
            show(current);
            return;
        }
        // WebKit gets no cancellable, so its callback can run after the preview is gone; the weak
        // pointer lets it notice.
        struct Request {
            std::weak_ptr<TabHoverPreview*> preview;
            unsigned run;
        };
        // The snapshot comes at the view's own size; it is scaled into the
        // preview's 280 px frame when the preview opens.
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto request = CallbackData<Request>::take(data);
                GErrorHolder error;
                // On failure the finish call returns null, so the holder is empty and the preview
                // falls back to a symbol.
                auto texture = GObjectHolder<GdkTexture>::adopt(
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
                auto preview = request->preview.lock();
                if (!preview) return;
                (*preview)->snapshotTaken(std::move(texture), request->run);
            },
            CallbackData<Request>::make(Request{self_, current}));
    });
}

void TabHoverPreview::snapshotTaken(GObjectHolder<GdkTexture> texture, unsigned run) {
    // A picture that arrives after its run was cancelled is still kept.
    image_ = std::move(texture);
    show(run);
}

void TabHoverPreview::show(unsigned run) {
    // The run may have been overtaken, the pointer gone or the tab disposed of while the wait or
    // the snapshot was under way.
    if (run != run_ || !hovered_ || tab_->isDisposed()) return;
    // Built anew at each opening, since the title, address and state are read once and not
    // followed while the popover is open.
    buildContent();
    visible_ = true;
    popover_.popup();
}

void TabHoverPreview::buildContent() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->set_margin(14);
    // 308 less the 14 px margin on both sides leaves 280, the width of the picture.
    box->set_size_request(static_cast<int>(contentWidth - 28), -1);

    GObjectHolder<GdkTexture> fitted;
    if (image_)
        fitted = GObjectHolder<GdkTexture>::adopt(
            fittedPicture(row_, image_.get(), static_cast<int>(snapshotWidth), static_cast<int>(pictureHeight)));
    // Empty without a snapshot, and also when fittedPicture had no renderer to draw with.
    if (fitted) {
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        gtk_picture_set_paintable(picture->gobj(), GDK_PAINTABLE(fitted.get()));
        gtk_picture_set_content_fit(picture->gobj(), GTK_CONTENT_FIT_COVER);
        picture->set_can_shrink(true);
        picture->set_size_request(static_cast<int>(snapshotWidth), static_cast<int>(pictureHeight));
        picture->set_overflow(Gtk::Overflow::HIDDEN);
        picture->add_css_class("tab-hover-picture");
        picture->set_name("tab-hover-picture");
        box->append(*picture);
    } else {
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(tab_->webView() ? "web-browser-symbolic" : "weather-clear-night-symbolic");
        symbol->set_pixel_size(static_cast<int>(AppTypography::largeTitle.size));
        symbol->set_size_request(static_cast<int>(snapshotWidth), static_cast<int>(symbolHeight));
        symbol->add_css_class("dim-label");
        symbol->set_name(tab_->webView() ? "tab-hover-globe" : "tab-hover-moon");
        box->append(*symbol);
    }

    auto* title = captionLabel(tab_->displayTitle(), 3, false);
    AppTypography::apply(*title, AppTypography::headline);
    title->set_name("tab-hover-title");
    box->append(*title);
    if (const auto& url = tab_->url.get()) {
        auto* address = captionLabel(url->text(), 2, true);
        address->set_name("tab-hover-address");
        box->append(*address);
    }
    if (tab_->isLoading.get()) box->append(*captionLabel(localizedText("Loading…", "Yükleniyor…"), 1, false));
    if (const auto& failure = tab_->failure.get()) {
        auto* text = captionLabel(*failure, 2, false);
        text->set_name("tab-hover-failure");
        box->append(*text);
    }
    if (tab_->media.get() != TabMedia::silent) box->append(*captionLabel(label(tab_->media.get()), 1, false));
    popover_.set_child(*box);
}

}  // namespace norvale
