/*
 * Puts up modal GTK dialogs that confirm a removal or collect a user name and password, and
 * reports each result through a callback. Both requests go through showAlert, which builds the
 * dialog, connects everything that can end it and returns its shared OpenDialog; the caller then
 * sets ended on it. A button, the parent window's destruction, the dialog's own destruction and
 * cancellation all lead to OpenDialog::end, which answers first and tears down afterwards. The
 * dialog's response handler owns the state, while the other handlers hold it weakly.
 */
#include "page/logins/LoginDialogs.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "services/AsyncReply.hpp"

#include <gtk/gtk.h>

namespace norvale {

namespace {

constexpr int affirmativeResponse = GTK_RESPONSE_ACCEPT;

// One dialog that is up: it ends once, by an answer or by cancellation, and
// the dialog window goes with it.
struct OpenDialog {
    // A reference of its own, so the widget stays valid through close() even while GTK is
    // destroying it.
    GObjectHolder<GtkWidget> dialog;
    GObjectHolder<GCancellable> cancellable;
    gulong cancelledHandler = 0;
    // Weak, so an open dialog does not keep its parent window alive and close() can tell whether
    // there is still a window to disconnect from.
    GWeakRef parent;
    gulong parentHandler = 0;
    std::function<void(bool affirmative)> ended;
    GtkWidget* username = nullptr;
    GtkWidget* password = nullptr;
    // Set once GTK has begun destroying the dialog; close() then leaves its widgets alone.
    bool destroyed = false;

    // The callback is taken out before it runs, so a second end(), such as the one from the
    // destroy signal inside close(), answers nothing. It runs before close() because a Save answer
    // still has to read the entries, which close() empties and destroys.
    void end(bool affirmative) {
        if (auto done = std::exchange(ended, nullptr)) done(affirmative);
        close();
    }
    OpenDialog() { g_weak_ref_init(&parent, nullptr); }
    ~OpenDialog() { g_weak_ref_clear(&parent); }
    // GLib tracks a GWeakRef by its address, so the struct must stay where it was made.
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    void close() {
        // Disconnecting waits for a running cancelled handler to finish, so close() would deadlock
        // if called from inside that handler.
        if (cancelledHandler) g_cancellable_disconnect(cancellable.get(), std::exchange(cancelledHandler, 0));
        // g_weak_ref_get gives a new strong reference, or null when the window is gone; in that
        // case its handlers went with it.
        if (auto window = GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&parent))))
            if (parentHandler) g_signal_handler_disconnect(window.get(), std::exchange(parentHandler, 0));
        // Taken out first: destroying the dialog ends it again.
        if (auto closing = std::exchange(dialog, {}); closing && !destroyed) {
            // Nothing typed stays behind in the widgets.
            if (password) gtk_editable_set_text(GTK_EDITABLE(password), "");
            gtk_window_destroy(GTK_WINDOW(closing.get()));
        }
    }
};

using SharedDialog = std::shared_ptr<OpenDialog>;
using WeakDialog = std::weak_ptr<OpenDialog>;

// Shows an alert with an affirmative button and Cancel; the affirmative one
// comes first, as the default, and GTK places it last.
std::shared_ptr<OpenDialog> showAlert(GtkWindow* window, const std::string& message, const std::string& details,
                                      const std::string& affirmative, GCancellable* cancellable,
                                      const std::function<void(OpenDialog&)>& addContent) {
    auto open = std::make_shared<OpenDialog>();
    GtkWidget* dialog =
        gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message.c_str());
    open->dialog = GObjectHolder<GtkWidget>::retain(dialog);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), localizedText("Cancel", "İptal").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), affirmative.c_str(), affirmativeResponse);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), affirmativeResponse);
    // Runs before any handler is connected, so the entry pointers are in place by the time an
    // answer can come.
    if (addContent) addContent(*open);
    // The handler's reference keeps the dialog's state while it is up.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
            // A copy, not a reference: end() destroys the dialog, which frees this closure and the
            // pointer in it, and the state must outlast that call.
            const auto open = CallbackData<SharedDialog>::of(data);
            // Escape and the window's close button arrive as other response codes, so they count
            // as a refusal just like Cancel.
            open->end(response == affirmativeResponse);
        }),
        CallbackData<SharedDialog>::make(open), CallbackData<SharedDialog>::freeClosure, GConnectFlags(0));
    // A dialog goes with the window it is on: no answer.
    if (window) {
        g_weak_ref_set(&open->parent, window);
        open->parentHandler = g_signal_connect_data(
            window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                if (auto o = CallbackData<WeakDialog>::of(data).lock()) o->end(false);
            }),
            CallbackData<WeakDialog>::make(open), CallbackData<WeakDialog>::freeClosure, GConnectFlags(0));
    }
    // Closed any other way: no answer either.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            if (auto o = CallbackData<WeakDialog>::of(data).lock()) {
                // Must come before end(), whose close() would otherwise write to the password
                // entry and destroy the window a second time.
                o->destroyed = true;
                o->end(false);
            }
        }),
        CallbackData<WeakDialog>::make(open), CallbackData<WeakDialog>::freeClosure, GConnectFlags(0));
    if (cancellable) {
        open->cancellable = GObjectHolder<GCancellable>::retain(cancellable);
        // With a cancellable that is already cancelled, GLib calls the handler right here, frees
        // its data and returns 0. The deferred end still closes the dialog, working from its own
        // copy of the weak pointer, and close() has no handler to disconnect.
        open->cancelledHandler =
            g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                      // Ends after the emission, where the handler may be disconnected.
                                      runLaterOnMainThread([weak = CallbackData<WeakDialog>::of(data)] {
                                          if (auto o = weak.lock()) o->end(false);
                                      });
                                  }),
                                  CallbackData<WeakDialog>::make(open), CallbackData<WeakDialog>::free);
    }
    gtk_window_present(GTK_WINDOW(dialog));
    return open;
}

// Keeps no state between calls: each request gets its own OpenDialog, and no callback refers back
// to this object.
class ModalLoginDialogs : public LoginDialogs {
public:
    void confirmRemoval(GtkWindow* window, const std::string& origin, GCancellable* cancellable,
                        std::function<void(bool)> completion) override {
        auto open = showAlert(window, localizedText("Remove Saved Login…", "Kayıtlı Girişi Kaldır…"), origin,
                              localizedText("Remove", "Kaldır"), cancellable, nullptr);
        // Set only after the dialog is shown, which is in time because button answers come from
        // the main loop, after this method has returned.
        open->ended = std::move(completion);
    }

    void askForLogin(GtkWindow* window, const std::string& origin, GCancellable* cancellable,
                     std::function<void(std::optional<BrowserLogin>)> completion) override {
        const std::string details =
            origin + "\n" +
            localizedText(
                "Store one login for this exact site in this computer’s keyring. Existing Passwords and "
                "Keys entries are separate. Saving does not sign in.",
                "Bu site için tek bir girişi bu bilgisayarın anahtarlığına kaydeder. Parolalar ve "
                "Anahtarlar kayıtları ayrıdır. Kaydetmek oturum açmaz.");
        auto open = showAlert(
            window, localizedText("Save Login for This Site…", "Bu Site İçin Giriş Kaydet…"), details,
            localizedText("Save", "Kaydet"), cancellable, [](OpenDialog& open) {
                GtkWidget* fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
                gtk_widget_set_size_request(fields, 320, -1);
                open.username = gtk_entry_new();
                gtk_entry_set_placeholder_text(
                    GTK_ENTRY(open.username), localizedText("Username or email", "Kullanıcı adı veya e-posta").c_str());
                // Enter in either entry triggers the default button, so it saves just as a click
                // on Save does.
                gtk_entry_set_activates_default(GTK_ENTRY(open.username), TRUE);
                open.password = gtk_password_entry_new();
                g_object_set(open.password, "placeholder-text", localizedText("Password", "Şifre").c_str(),
                             "activates-default", TRUE, nullptr);
                gtk_box_append(GTK_BOX(fields), open.username);
                gtk_box_append(GTK_BOX(fields), open.password);
                GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(open.dialog.get()));
                gtk_box_append(GTK_BOX(area), fields);
                gtk_window_set_focus(GTK_WINDOW(open.dialog.get()), open.username);
            });
        // The callback is stored inside the OpenDialog itself, so a shared pointer captured here
        // would make the state own itself.
        std::weak_ptr<OpenDialog> weak = open;
        open->ended = [weak, completion = std::move(completion)](bool save) {
            auto o = weak.lock();
            // The entries are read for Save alone; after a refusal they may already be in
            // destruction. An entry left empty comes through as an empty string.
            if (!save || !o) return completion(std::nullopt);
            // Taken as typed, not trimmed.
            completion(BrowserLogin{gtk_editable_get_text(GTK_EDITABLE(o->username)),
                                    gtk_editable_get_text(GTK_EDITABLE(o->password))});
        };
    }
};

}  // namespace

// Dropping the returned object leaves an open dialog up and its completion still due, since that
// state hangs on the dialog's own handler.
std::shared_ptr<LoginDialogs> modalLoginDialogs() { return std::make_shared<ModalLoginDialogs>(); }

}  // namespace norvale
