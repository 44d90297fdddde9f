// The window commands: sidebar, open dialog, tab cycling and numbered tabs,
// find, history, palette, bookmarking the page, developer tools and the
// keyring application.

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/AsyncReply.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace norvale {

namespace {

// The desktop's application for saved passwords and keys.
constexpr const char* passwordsApplicationID = "org.gnome.seahorse.Application.desktop";

}  // namespace

void BrowserStore::toggleSidebar() {
    if (overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar) && sidebarPinned.get()) {
        sidebarPinned.set(false);
        setOverlay(std::nullopt);
        webFocusRequest.set(Uuid::random());
        scheduleSave();
        return;
    }
    sidebarPinned.set(true);
    setOverlay(BrowserOverlay::Kind::sidebar);
    addressError.set(std::nullopt);
    for (const auto& tab : tabs.get()) tab->refreshMediaState();
    scheduleSave();
}

void BrowserStore::showOpenPanel() {
    const auto host = hostWindow.lock();
    if (!host || host->hasAttachedSheet()) return;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, host->window(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    struct Pending {
        GObjectHolder<GtkFileChooserNative> dialog;
        std::weak_ptr<BrowserStore> store;
        std::unique_ptr<SheetHost::Attachment> attachment;
    };
    auto* pending = new Pending{GObjectHolder<GtkFileChooserNative>::adopt(dialog), weak_from_this(), host->attachSheet()};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer user) {
                         std::unique_ptr<Pending> held(static_cast<Pending*>(user));
                         g_signal_handlers_disconnect_by_data(native, user);
                         std::vector<WebAddress> files;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             auto list = GObjectHolder<GListModel>::adopt(
                                 gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native)));
                             const guint n = list.get() ? g_list_model_get_n_items(list.get()) : 0;
                             for (guint i = 0; i < n; ++i) {
                                 auto file = GObjectHolder<GFile>::adopt(G_FILE(g_list_model_get_item(list.get(), i)));
                                 GMallocHolder<char> path(g_file_get_path(file.get()));
                                 if (!path.get()) continue;
                                 if (auto address = WebAddress::fileAddress(path.get())) files.push_back(*address);
                             }
                         }
                         held->attachment.reset();
                         openChosenFiles(response == GTK_RESPONSE_ACCEPT ? openDialogAccepted : 0, held->store, files);
                         // The dialog goes after its handler returns.
                         runLaterOnMainThread([dialog = std::move(held->dialog)] {});
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

CloseTabOutcome BrowserStore::closeSelectedTab() {
    // An open preview takes the command, whatever its animation is doing.
    if (closeFrontPreview()) return CloseTabOutcome::closed;
    const auto tab = selectedTab();
    if (!tab) return CloseTabOutcome::nothingToClose;
    if (tab->pinned.get()) {
        notice.set(localizedText("A pinned tab does not close with Ctrl+W. Double-click it in the sidebar to unpin it.",
                                 "Sabitlenmiş sekme Ctrl+W ile kapanmaz. Kenar çubuğunda çift tıklayarak "
                                 "sabitlemeyi kaldırın."));
        return CloseTabOutcome::pinned;
    }
    closeTab(tab->id());
    return CloseTabOutcome::closed;
}

void BrowserStore::reopenClosedTab() {
    if (tabs.get().size() >= maximumPages) {
        notice.set(localizedText("The tab limit is full; close a tab first.",
                                 "Sekme sınırı dolu; önce bir sekmeyi kapatın."));
        return;
    }
    if (closedTabs_.empty()) {
        notice.set(localizedText("There is no closed tab to reopen.", "Geri açılacak kapatılmış sekme yok."));
        return;
    }
    reopenClosedTabWithID(closedTabs_.back().id);
}

void BrowserStore::cycleTab(int step) {
    const auto& list = tabs.get();
    const auto selected = selectedID.get();
    if (!selected) return;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id() == *selected; });
    if (found == list.end()) return;
    const int n = static_cast<int>(list.size());
    const int i = static_cast<int>(found - list.begin());
    const int next = (i + step % n + n) % n;
    selectTab(list[static_cast<std::size_t>(next)]->id());
}

void BrowserStore::selectTabAtIndex(int index) {
    const auto& list = tabs.get();
    if (list.empty() || index < 0) return;
    // The ninth numbered command always means the last tab.
    const std::size_t position = index > 7 ? list.size() - 1 : static_cast<std::size_t>(index);
    if (position >= list.size()) return;
    selectTab(list[position]->id());
}

void BrowserStore::showFind() {
    if (!selectedTab()) {
        // Turkish in both interface languages.
        notice.set(std::string("Aranacak bir sayfa yok."));
        return;
    }
    findMissed.set(false);
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::find)) {
        addressError.set(std::nullopt);
        setOverlay(BrowserOverlay::Kind::find);
    }
    focusRequest.set(Uuid::random());
}

void BrowserStore::findInPage(SearchDirection direction) {
    const auto tab = selectedTab();
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::find) || !tab) return;
    if (findText.get().empty()) {
        findMissed.set(false);
        return;
    }
    tab->findText(findText.get(), direction,
                  [weak = weak_from_this()](bool found) { reportFindResult(found, weak); });
}

void BrowserStore::reportFindResult(bool found, const std::weak_ptr<BrowserStore>& store) {
    if (const auto window = store.lock()) window->findMissed.set(!found);
}

void BrowserStore::showHistory() {
    if (!history_) {
        notice.set(localizedText("History is not available in this session.", "Geçmiş bu oturumda kullanılamıyor."));
        return;
    }
    historyQuery.set(std::string());
    addressError.set(std::nullopt);
    setOverlay(BrowserOverlay::Kind::history);
    focusRequest.set(Uuid::random());
}

void BrowserStore::showPalette() {
    paletteQuery.set(std::string());
    addressError.set(std::nullopt);
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::palette)) setOverlay(BrowserOverlay::Kind::palette);
    focusRequest.set(Uuid::random());
}

void BrowserStore::bookmarkSelectedPage() {
    const auto tab = selectedTab();
    if (!tab || !tab->url.get()) return;
    if (bookmarks) bookmarks->addBookmark(tab->title.get(), tab->url.get()->text());
    setOverlay(BrowserOverlay::Kind::bookmarks);
}

void BrowserStore::applyDeveloperTools() {
    for (const auto& page : everyPage()) {
        WebKitWebView* view = page->webView();
        if (!view) continue;
        const Preferences* settings = page->preferences();
        const bool on = !settings || settings->stored().developerToolsEnabled != false;
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), on);
    }
}

void BrowserStore::openPasswordsApp() {
    auto application = GObjectHolder<GDesktopAppInfo>::adopt(g_desktop_app_info_new(passwordsApplicationID));
    if (!application) {
        notice.set(localizedText("The Passwords and Keys app could not be found.",
                                 "Parolalar ve Anahtarlar uygulaması bulunamadı."));
        return;
    }
    GErrorHolder error;
    if (!g_app_info_launch(G_APP_INFO(application.get()), nullptr, nullptr, error.out()))
        passwordsOpenFailed(std::string(error.message()), weak_from_this());
}

void BrowserStore::passwordsOpenFailed(const std::optional<std::string>& error,
                                       const std::weak_ptr<BrowserStore>& store) {
    if (!error) return;
    runLaterOnMainThread([store] {
        if (const auto window = store.lock())
            window->notice.set(
                localizedText("Passwords and Keys could not be opened.", "Parolalar ve Anahtarlar açılamadı."));
    });
}

}  // namespace norvale
