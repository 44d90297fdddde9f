/*
 * Puts alert dialogs on windows and counts the sheets attached to each. sheetHostFor finds or
 * makes the host stored on a window; its beginAlert builds a sheet, keeps it in a list while the
 * dialog shows, and returns it to the caller. A button, the caller or the window's destruction
 * ends a sheet through the same end, which saves the entered values, closes the dialog, gives up
 * the count, leaves the host's list and only then calls back.
 */
#include "page/sheets/SheetHost.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace norvale {

// The count is held weakly, so an attachment that outlives its host finds nothing to lower.
SheetHost::Attachment::~Attachment() {
    if (auto count = count_.lock()) --*count;
}

std::unique_ptr<SheetHost::Attachment> SheetHost::attachSheet() {
    ++*attached_;
    return std::unique_ptr<Attachment>(new Attachment(attached_));
}

namespace {

class WindowSheetHost;

// The bitmap as a texture at its own pixel size, in a picture of the given side.
GtkWidget* pictureOf(const SheetPicture& picture) {
    const auto& bitmap = picture.bitmap;
    bitmap->flush();
    const int width = bitmap->get_width(), height = bitmap->get_height(), stride = bitmap->get_stride();
    // Cairo's ARGB32 is premultiplied and in native byte order, which is
    // GDK's default memory format.
    GBytes* bytes = g_bytes_new(bitmap->get_data(), static_cast<gsize>(stride) * static_cast<gsize>(height));
    auto texture =
        GObjectHolder<GdkTexture>::adopt(gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride));
    // g_bytes_new copied the pixels and the texture keeps its own reference, so the bitmap may
    // change or go. A 64 by 64 bitmap with a stride of 256 gives 16384 bytes.
    g_bytes_unref(bytes);
    GtkWidget* shown = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture.get()));
    // Allows a size below the texture's own, so that a 128 pixel bitmap can fit a side of 64.
    gtk_picture_set_can_shrink(GTK_PICTURE(shown), TRUE);
    gtk_widget_set_size_request(shown, picture.side, picture.side);
    gtk_widget_set_halign(shown, GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(shown), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   picture.accessibleLabel.c_str(), -1);
    return shown;
}

// One alert and its answer. It must be owned by a shared_ptr, since end calls shared_from_this.
class AlertSheet : public Sheet, public std::enable_shared_from_this<AlertSheet> {
public:
    AlertSheet(std::unique_ptr<SheetHost::Attachment> attachment, std::function<void(int)> ended)
        : attachment_(std::move(attachment)), ended_(std::move(ended)) {}
    // Dropping an unanswered sheet closes its dialog without calling ended_; the disconnect in
    // closeDialog also keeps the response handler from using a freed sheet.
    ~AlertSheet() override { closeDialog(); }

    // Button i answers with firstButton + i: three buttons are added as 2, 1, 0 yet keep the
    // numbers of their places in the alert.
    void show(GtkWindow* parent, const SheetAlert& alert, std::function<void(AlertSheet*)> finished) {
        finished_ = std::move(finished);
        // The message is an argument to "%s", so a percent sign in it is shown as it stands.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                                   "%s", alert.message.c_str());
        // This extra reference keeps the pointer valid until closeDialog, even if GTK destroys the
        // dialog with its parent.
        dialog_ = GObjectHolder<GtkWidget>::retain(dialog);
        if (!alert.informativeText.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
        addAccessories(GTK_MESSAGE_DIALOG(dialog), alert);
        // The first button is the affirmative one, which GTK places last.
        for (std::size_t i = alert.buttons.size(); i-- > 0;)
            gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(),
                                  sheetresponse::firstButton + static_cast<int>(i));
        if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
        // Closing the dialog by its frame or Escape answers with the last
        // button (Cancel or Done).
        closeResponse_ =
            alert.closeResponse.value_or(sheetresponse::firstButton + static_cast<int>(alert.buttons.size()) - 1);
        AppTypography::styleAlert(GTK_WINDOW(dialog), alert.message);
        responseHandler_ =
            g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                                 auto* sheet = static_cast<AlertSheet*>(data);
                                 sheet->end(response == GTK_RESPONSE_DELETE_EVENT ? sheet->closeResponse_ : response);
                             }),
                             this);
        gtk_window_present(GTK_WINDOW(dialog));
    }

    // Only the first answer counts. The accessories are read while their widgets exist, and the
    // attachment goes before the callback so that a new sheet can follow at once.
    void end(int response) override {
        if (done_) return;
        done_ = true;
        // finished_ erases the host's reference, which may be the last one.
        const auto keepAlive = shared_from_this();
        readAccessories();
        closeDialog();
        attachment_.reset();
        if (finished_) finished_(this);
        if (auto ended = std::move(ended_)) ended(response);
    }

    // Texts in the order of the alert's fields: read live while the dialog is up, from the saved
    // copies afterwards.
    std::vector<std::string> fieldTexts() const override {
        if (done_) return fieldTexts_;
        std::vector<std::string> texts;
        for (GtkWidget* field : fields_) texts.push_back(gtk_editable_get_text(GTK_EDITABLE(field)));
        return texts;
    }
    bool checkBoxOn() const override {
        if (done_ || !checkBox_) return checkBoxOn_;
        return gtk_check_button_get_active(GTK_CHECK_BUTTON(checkBox_));
    }

private:
    void addAccessories(GtkMessageDialog* dialog, const SheetAlert& alert) {
        if (alert.fields.empty() && !alert.checkBox && !alert.picture) return;
        GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
        if (alert.picture && alert.picture->bitmap) gtk_box_append(GTK_BOX(area), pictureOf(*alert.picture));
        for (const auto& field : alert.fields) {
            GtkWidget* entry =
                field.kind == SheetTextField::Kind::secret ? gtk_password_entry_new() : gtk_entry_new();
            // A password entry is not a GtkEntry, though both are GtkEditable, so the text is set
            // alike but its placeholder goes through the property.
            gtk_editable_set_text(GTK_EDITABLE(entry), field.text.c_str());
            if (field.kind == SheetTextField::Kind::secret)
                g_object_set(entry, "placeholder-text", field.placeholder.c_str(), nullptr);
            else
                gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field.placeholder.c_str());
            gtk_widget_set_size_request(entry, 280, -1);
            gtk_box_append(GTK_BOX(area), entry);
            fields_.push_back(entry);
        }
        if (alert.checkBox) {
            checkBox_ = gtk_check_button_new_with_label(alert.checkBox->c_str());
            gtk_box_append(GTK_BOX(area), checkBox_);
        }
    }

    void readAccessories() {
        if (!dialog_) return;
        for (GtkWidget* field : fields_) fieldTexts_.push_back(gtk_editable_get_text(GTK_EDITABLE(field)));
        if (checkBox_) checkBoxOn_ = gtk_check_button_get_active(GTK_CHECK_BUTTON(checkBox_));
        fields_.clear();
        checkBox_ = nullptr;
    }

    // Harmless to repeat, since the null dialog_ stops a second pass. The handler goes first so
    // that closing cannot answer the alert.
    void closeDialog() {
        if (!dialog_) return;
        g_signal_handler_disconnect(dialog_.get(), responseHandler_);
        gtk_window_destroy(GTK_WINDOW(dialog_.get()));
        dialog_.reset();
    }

    std::unique_ptr<SheetHost::Attachment> attachment_;
    std::function<void(int)> ended_;
    std::function<void(AlertSheet*)> finished_;
    GObjectHolder<GtkWidget> dialog_;
    gulong responseHandler_ = 0;
    // Set in show: the alert's own choice, or else the last button's number. Two buttons give
    // firstButton + 1.
    int closeResponse_ = sheetresponse::firstButton;
    bool done_ = false;
    // Children of the dialog, valid while it is up.
    std::vector<GtkWidget*> fields_;
    GtkWidget* checkBox_ = nullptr;
    std::vector<std::string> fieldTexts_;
    bool checkBoxOn_ = false;
};

constexpr const char* kHostKey = "norvale-sheet-host";

class WindowSheetHost : public SheetHost {
public:
    explicit WindowSheetHost(GtkWindow* window) { g_weak_ref_init(&window_, window); }
    ~WindowSheetHost() override { g_weak_ref_clear(&window_); }

    GtkWindow* window() const override {
        // The weak reference hands out a strong one; callers use the window at
        // once, on the main thread, while it is alive.
        const auto object = GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&window_)));
        return object ? GTK_WINDOW(object.get()) : nullptr;
    }

    // On a window that is gone or closed, `ended` gets abort before this returns, so the callback
    // cannot count on having the returned sheet.
    std::shared_ptr<Sheet> beginAlert(const SheetAlert& alert, std::function<void(int)> ended) override {
        auto sheet = std::make_shared<AlertSheet>(attachSheet(), std::move(ended));
        GtkWindow* parent = window();
        if (!parent || isClosed()) {
            sheet->end(sheetresponse::abort);
            return sheet;
        }
        // Held here so the dialog stays up even if the caller drops the returned sheet.
        shown_.push_back(sheet);
        sheet->show(parent, alert, [this](AlertSheet* done) {
            shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                        [done](const std::shared_ptr<AlertSheet>& s) { return s.get() == done; }),
                         shown_.end());
        });
        return sheet;
    }

    void windowDestroyed() {
        markClosed();
        // A copy, because each end erases from shown_ through the finished hook.
        const auto shown = shown_;
        for (const auto& sheet : shown) sheet->end(sheetresponse::abort);
    }

private:
    mutable GWeakRef window_;
    std::vector<std::shared_ptr<AlertSheet>> shown_;
};

}  // namespace

// Gives the window's host, made on first use; a null window gives null. The window itself holds a
// shared_ptr to it, so the host stays while callers come and go.
std::shared_ptr<SheetHost> sheetHostFor(GtkWindow* window) {
    if (!window) return nullptr;
    using Holder = std::shared_ptr<WindowSheetHost>;
    if (auto* held = static_cast<Holder*>(g_object_get_data(G_OBJECT(window), kHostKey))) return *held;
    auto host = std::make_shared<WindowSheetHost>(window);
    g_object_set_data_full(G_OBJECT(window), kHostKey, CallbackData<Holder>::make(host), CallbackData<Holder>::free);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         auto* held = static_cast<Holder*>(g_object_get_data(G_OBJECT(widget), kHostKey));
                         if (!held) return;
                         // The window's data goes with the window; drop the host
                         // now so that weak holders see the window gone.
                         const Holder host = *held;
                         // Clearing the key frees the pointer behind `held`, so the copy in `host`
                         // is what keeps the host alive through windowDestroyed.
                         g_object_set_data(G_OBJECT(widget), kHostKey, nullptr);
                         host->windowDestroyed();
                     }),
                     nullptr);
    return host;
}

}  // namespace norvale
