/*
 * Asks for a folder in a native dialog and turns the answer into path bytes that a later call can
 * check and use again. The dialog and the completion travel together in one Pending, handed to the
 * response handler and taken back there. imageFolderBookmark writes the bytes without checks, so
 * resolveImageFolder does all the checking when they are read.
 */
#include "page/images/ImageFolderChooser.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "services/AsyncReply.hpp"

#include <gtk/gtk.h>

namespace norvale {

void chooseImageFolder(GtkWindow* parent, ImageFolderCompletion completion) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        localizedText("Choose the folder images are saved into, once. Later saves go there without asking.",
                      "Görsellerin kaydedileceği klasörü bir kez seçin. Sonraki kayıtlar sormadan buraya yapılır.")
            .c_str(),
        parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, localizedText("Use This Folder", "Bu Klasörü Kullan").c_str(),
        nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    // Without a desktop folder the dialog picks its own starting place.
    if (const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP)) {
        auto start = GObjectHolder<GFile>::adopt(g_file_new_for_path(desktop));
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.get(), nullptr);
    }
    // The dialog lives until it answers.
    struct Pending {
        GObjectHolder<GtkFileChooserNative> dialog;
        ImageFolderCompletion done;
    };
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer user) {
                         // The handler owns the Pending from here on. It disconnects itself below,
                         // so a second response cannot reach the freed data or run the completion
                         // again.
                         auto pending = CallbackData<Pending>::take(user);
                         ImageFolderCompletion done = std::move(pending->done);
                         std::optional<Bytes> bookmark;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             auto file = GObjectHolder<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native)));
                             GMallocHolder<char> path(file.get() ? g_file_get_path(file.get()) : nullptr);
                             // A folder without a local path leaves the bookmark unset, which the
                             // completion sees just like a cancel.
                             if (path.get()) bookmark = imageFolderBookmark(path.get());
                         }
                         g_signal_handlers_disconnect_by_data(native, user);
                         // The dialog goes after this handler returns.
                         runLaterOnMainThread([dialog = std::move(pending->dialog)] {});
                         done(std::move(bookmark), std::nullopt);
                     }),
                     CallbackData<Pending>::make(
                         Pending{GObjectHolder<GtkFileChooserNative>::adopt(dialog), std::move(completion)}));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::optional<std::string> resolveImageFolder(const Bytes& bookmark) {
    if (bookmark.empty()) return std::nullopt;
    std::string path(bookmark.begin(), bookmark.end());
    // An embedded NUL would end the C string early: "/home/a", NUL, "b" would be tested as
    // "/home/a" but returned whole. The emptiness test above must come first, since front() needs
    // a character.
    if (path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    return path;
}

Bytes imageFolderBookmark(const std::string& path) { return Bytes(path.begin(), path.end()); }

}  // namespace norvale
