/*
 * Settles which folder a download is saved in and provides the GTK save dialog for picking a file.
 * The decision starts from the Downloads folder, lets a stored bookmark take its place, and ends
 * with either a folder or a failure text. It opens no dialog itself but sets askWhereToSave; the
 * chooser is separate and takes a folder and a name. Calls share no state: an open dialog keeps
 * its own in a heap object that its response handler frees.
 */
#include "services/downloads/DownloadDestinations.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <memory>

namespace norvale {

Bytes makeFolderBookmark(const std::string& folder) { return Bytes(folder.begin(), folder.end()); }

std::optional<std::string> resolveFolderBookmark(const Bytes& bookmark) {
    std::string path(bookmark.begin(), bookmark.end());
    // The NUL test matters because the checks after it read a C string: "/tmp\0x" would be
    // examined as "/tmp" while the returned string still held all the bytes.
    if (path.empty() || path.find('\0') != std::string::npos || !g_utf8_validate(path.data(), -1, nullptr) ||
        !g_path_is_absolute(path.c_str()) || !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        return std::nullopt;
    return path;
}

std::optional<std::string> downloadsDirectory() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!folder || !*folder) return std::nullopt;
    // GLib owns the returned string, so the caller gets a copy.
    return std::string(folder);
}

DownloadFolderDecision decideDownloadFolder(const std::optional<std::string>& downloadsFolder,
                                            const std::optional<DownloadSettings>& settings) {
    DownloadFolderDecision decision;
    decision.folder = downloadsFolder;
    if (settings && settings->downloadDirectoryBookmark) {
        // This overwrites the Downloads folder even when resolving gives none. If the bookmarked
        // folder was deleted, the download fails although Downloads exists.
        decision.folder = resolveFolderBookmark(*settings->downloadDirectoryBookmark);
        if (!decision.folder) {
            decision.failure = localizedText("The chosen folder cannot be reached. Choose it again in Settings.",
                                             "Seçilen klasöre erişilemiyor. Ayarlardan yeniden seçin.");
            return decision;
        }
        decision.bookmark = settings->downloadDirectoryBookmark;
    }
    if (!decision.folder) {
        decision.failure =
            localizedText("The Downloads folder could not be reached.", "İndirilenler klasörüne erişilemedi.");
        return decision;
    }
    // Returns before the folder is created, so the dialog may be given a folder that does not
    // exist yet.
    if (settings && settings->askDownloadLocation) {
        decision.askWhereToSave = true;
        return decision;
    }
    // Succeeds when the folder already exists. errno is read straight after a failure, before
    // another call can change it.
    if (g_mkdir_with_parents(decision.folder->c_str(), 0755) != 0) {
        decision.failure = downloadFolderFailedMessage(g_strerror(errno));
        decision.folder.reset();
        decision.bookmark.reset();
    }
    return decision;
}

SaveLocationChooser fileChooserSaveLocation() {
    return [](const std::string& folder, const std::string& name,
              std::function<void(std::optional<std::string>)> chosen) {
        // The dialog and its answer live until the dialog responds, which
        // it does once, also when it is closed.
        struct Pending {
            GObjectHolder<GtkFileChooserNative> dialog;
            std::function<void(std::optional<std::string>)> chosen;
        };
        // The raw pointer keeps the dialog alive after this function returns; the response handler
        // takes it back.
        auto* pending = new Pending{GObjectHolder<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                                        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr)),
                                    std::move(chosen)};
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
        GObjectHolder<GFile> start = GObjectHolder<GFile>::adopt(g_file_new_for_path(folder.c_str()));
        gtk_file_chooser_set_current_folder(chooser, start.get(), nullptr);
        gtk_file_chooser_set_current_name(chooser, name.c_str());
        g_signal_connect(pending->dialog.get(), "response",
                         G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                             std::unique_ptr<Pending> answered(static_cast<Pending*>(data));
                             // Disconnecting first keeps a further response from reaching the
                             // freed object.
                             g_signal_handlers_disconnect_by_data(native, data);
                             std::optional<std::string> path;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 GObjectHolder<GFile> file =
                                     GObjectHolder<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native)));
                                 // The path is null for a file without a local path, so even an
                                 // accepted choice can answer none.
                                 GMallocHolder<char> chosenPath(file ? g_file_get_path(file.get()) : nullptr);
                                 if (chosenPath.get()) path = chosenPath.get();
                             }
                             // The dialog is released only after this call returns.
                             answered->chosen(path);
                         }),
                         pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
    };
}

}  // namespace norvale
