// The desktop behind a local document's bar: the default application of the
// file's type, GTK's application chooser as a sheet, launching, and the file
// manager's ShowItems call.

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/sheets/FilePanelSheet.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace norvale {

namespace {

GObjectHolder<GAppInfo> defaultApplicationForFile(const std::string& path) {
    auto file = GObjectHolder<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto info = GObjectHolder<GFileInfo>::adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return {};
    return GObjectHolder<GAppInfo>::adopt(g_app_info_get_default_for_type(type, FALSE));
}

// One application chooser on screen, counted as the window's sheet.
struct ApplicationChoice {
    std::unique_ptr<SheetHost::Attachment> attachment;
    std::function<void(std::optional<InstalledApplication>)> chosen;
    GtkWidget* dialog = nullptr;

    void finish(std::optional<InstalledApplication> application) {
        attachment.reset();
        if (auto done = std::move(chosen)) done(std::move(application));
    }
};

void showFolderOf(const std::string& fileURL) {
    auto file = GObjectHolder<GFile>::adopt(g_file_new_for_uri(fileURL.c_str()));
    auto parent = GObjectHolder<GFile>::adopt(g_file_get_parent(file.get()));
    if (!parent) return;
    GMallocHolder<char> folder(g_file_get_uri(parent.get()));
    launchApplication({}, folder.get(), nullptr);
}

class SystemWorkspace : public LocalDocument::Workspace {
public:
    std::optional<InstalledApplication> defaultApplication(const std::string& path) override {
        auto info = defaultApplicationForFile(path);
        if (!info) return std::nullopt;
        return InstalledApplication::from(info.get());
    }

    void chooseApplication(SheetHost& window, const std::string& path,
                           std::function<void(std::optional<InstalledApplication>)> chosen) override {
        GtkWindow* parent = window.window();
        if (!parent) {
            chosen(std::nullopt);
            return;
        }
        auto file = GObjectHolder<GFile>::adopt(g_file_new_for_path(path.c_str()));
        auto owned =
            std::make_unique<ApplicationChoice>(ApplicationChoice{window.attachSheet(), std::move(chosen), nullptr});
        ApplicationChoice* choice = owned.get();
        choice->dialog = gtk_app_chooser_dialog_new(
            parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), file.get());
        g_signal_connect(
            choice->dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                auto* choice = static_cast<ApplicationChoice*>(data);
                std::optional<InstalledApplication> application;
                if (response == GTK_RESPONSE_OK) {
                    auto info = GObjectHolder<GAppInfo>::adopt(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
                    if (info) application = InstalledApplication::from(info.get());
                }
                choice->finish(std::move(application));
                gtk_window_destroy(GTK_WINDOW(dialog));
            }),
            choice);
        // Also gone with its window: the choice ends without an application.
        g_signal_connect(choice->dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             CallbackData<ApplicationChoice>::take(data)->finish(std::nullopt);
                         }),
                         choice);
        // The dialog's going frees the choice.
        CallbackData<ApplicationChoice>::give(std::move(owned));
        gtk_window_present(GTK_WINDOW(choice->dialog));
    }

    void chooseItem(SheetHost& window, Choice choice, const std::string& startFolderURL, const std::string& message,
                    std::function<void(std::optional<std::string>)> chosen) override {
        GtkWindow* parent = window.window();
        if (!parent) {
            chosen(std::nullopt);
            return;
        }
        const bool folder = choice == Choice::folder;
        auto panel = GObjectHolder<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            message.c_str(), parent, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
            nullptr, nullptr));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel.get());
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        if (!startFolderURL.empty()) {
            auto start = GObjectHolder<GFile>::adopt(g_file_new_for_uri(startFolderURL.c_str()));
            gtk_file_chooser_set_current_folder(chooser, start.get(), nullptr);
        }
        showFilePanelSheet(window.attachSheet(), parent, std::move(panel),
                           [chosen = std::move(chosen)](std::vector<GObjectHolder<GFile>> files) {
                               std::optional<std::string> fileURL;
                               if (!files.empty()) {
                                   GMallocHolder<char> uri(g_file_get_uri(files.front().get()));
                                   if (uri.get()) fileURL = uri.get();
                               }
                               chosen(std::move(fileURL));
                           });
    }

    void open(const std::string& fileURL, const InstalledApplication& application,
              std::function<void(bool)> done) override {
        launchApplication(application, fileURL, std::move(done));
    }

    void showInFolder(const std::string& fileURL) override {
        if (fileURL.empty()) return;
        // The file manager selects the file; without one on the bus, the
        // folder opens in whatever handles folders.
        g_bus_get(
            G_BUS_TYPE_SESSION, nullptr,
            +[](GObject*, GAsyncResult* result, gpointer data) {
                auto address = CallbackData<std::string>::take(data);
                GErrorHolder error;
                auto bus = GObjectHolder<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
                if (!bus) return showFolderOf(*address);
                const char* uris[] = {address->c_str(), nullptr};
                g_dbus_connection_call(
                    bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                    +[](GObject* source, GAsyncResult* result, gpointer data) {
                        auto address = CallbackData<std::string>::take(data);
                        GErrorHolder error;
                        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
                        if (reply)
                            g_variant_unref(reply);
                        else
                            showFolderOf(*address);
                    },
                    CallbackData<std::string>::give(std::move(address)));
            },
            CallbackData<std::string>::make(fileURL));
    }
};

}  // namespace

std::shared_ptr<LocalDocument::Workspace> LocalDocument::Workspace::system() {
    static const auto workspace = std::make_shared<SystemWorkspace>();
    return workspace;
}

}  // namespace norvale
