/*
 * Carries out a window model's requests that leave the model: choosing files or a folder, copying
 * text, starting an application. Choosing files is asynchronous: the call shows the dialog and
 * returns, and the response handler later turns the picked files into addresses and hands them to
 * the callback. The host is held weakly and looked up at each call, so a dialog asked for after it
 * has gone simply has no parent window.
 */
#include "app/GtkWindowDesktop.hpp"

#include "foundation/GObjectHolder.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/AsyncReply.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

namespace norvale {

namespace {

using FilesChosen = std::function<void(std::optional<std::vector<WebAddress>>)>;

// Cancelling or closing the dialog gives no list at all, while accepting files that yield no
// address gives an empty list.
void answered(GtkNativeDialog* native, int response, FilesChosen& chosen) {
    if (response != GTK_RESPONSE_ACCEPT) return chosen(std::nullopt);
    std::vector<WebAddress> files;
    // GTK hands over a reference to the list, and the list one to each item, so both are adopted
    // rather than referenced again.
    auto list = GObjectHolder<GListModel>::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native)));
    const guint n = list.get() ? g_list_model_get_n_items(list.get()) : 0;
    for (guint i = 0; i < n; ++i) {
        auto file = GObjectHolder<GFile>::adopt(G_FILE(g_list_model_get_item(list.get(), i)));
        GMallocHolder<char> path(g_file_get_path(file.get()));
        // GIO gives no path for a file that has no local one, such as some remote locations; it is
        // left out.
        if (!path.get()) continue;
        if (auto address = WebAddress::fileAddress(path.get())) files.push_back(*address);
    }
    chosen(std::move(files));
}

}  // namespace

void GtkWindowDesktop::chooseFilesToOpen(FilesChosen chosen) {
    const auto host = host_.lock();
    auto dialog = GObjectHolder<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        nullptr, host ? host->window() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    struct Pending {
        GObjectHolder<GtkFileChooserNative> dialog;
        FilesChosen chosen;
    };
    // The signal's data owns the dialog and the answer until it is given.
    auto pending = std::make_unique<Pending>(Pending{dialog, std::move(chosen)});
    // The closure's destroy function deletes the pending data, so it is freed on disconnection and
    // also if the dialog dies unanswered.
    g_signal_connect_data(
        dialog.get(), "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer user) {
            auto* waiting = static_cast<Pending*>(user);
            // Both members are moved out first, because the disconnection below destroys the
            // structure they sit in.
            auto chosen = std::move(waiting->chosen);
            auto held = std::move(waiting->dialog);
            // Disconnecting frees `waiting`; what it held lives on here.
            g_signal_handlers_disconnect_by_data(native, user);
            answered(native, response, chosen);
            // The dialog goes after its handler returns.
            runLaterOnMainThread([held = std::move(held)] {});
        }),
        pending.release(), [](gpointer user, GClosure*) { delete static_cast<Pending*>(user); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.get()));
}

void GtkWindowDesktop::chooseImageFolder(const BrowserTab& tab, ImageFolderCompletion completion) {
    // The tab's web view's window, else the tab's owner window.
    GtkWindow* parent = nullptr;
    // A view not placed in a window has no root that could serve as parent.
    if (WebKitWebView* view = tab.webView())
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) parent = GTK_WINDOW(root);
    if (!parent)
        if (const auto owner = tab.ownerWindow.lock()) parent = owner->window();
    norvale::chooseImageFolder(parent, std::move(completion));
}

void GtkWindowDesktop::copyText(const std::string& text) {
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
}

WindowDesktop::Launch GtkWindowDesktop::launchApplication(const std::string& desktopID) {
    // GIO gives null when it can load no desktop entry of this name.
    auto application = GObjectHolder<GDesktopAppInfo>::adopt(g_desktop_app_info_new(desktopID.c_str()));
    if (!application) return {Launch::Outcome::notFound, {}};
    GErrorHolder error;
    if (!g_app_info_launch(G_APP_INFO(application.get()), nullptr, nullptr, error.out()))
        return {Launch::Outcome::failed, error.message()};
    return {};
}

}  // namespace norvale
