// The window commands: sidebar, open dialog, tab cycling and numbered tabs,
// find, history, palette, bookmarking the page, developer tools and the
// keyring application.

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/AsyncReply.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <algorithm>

namespace norvale {

namespace {

// The desktop's application for saved passwords and keys.
constexpr const char* passwordsApplicationID = "org.gnome.seahorse.Application.desktop";

}  // namespace

// Hides the sidebar only when it is both pinned and the current overlay. In every other state,
// such as pinned but covered by the find bar, the same command pins it and brings it to the front.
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
    if (!host || host->hasAttachedSheet() || !desktop) return;
    // The dialog counts as the window's sheet until it answers.
    std::shared_ptr<SheetHost::Attachment> attachment = host->attachSheet();
    // The callback shares ownership of the attachment, so the window counts as having a sheet
    // until the reset. The store is held weakly and may be gone by the time the dialog answers. A
    // missing file list is passed on as response 0 with an empty vector.
    desktop->chooseFilesToOpen([store = weak_from_this(), attachment](std::optional<std::vector<WebAddress>> files) mutable {
        attachment.reset();
        openChosenFiles(files ? openDialogAccepted : 0, store, files.value_or(std::vector<WebAddress>{}));
    });
}

CloseTabOutcome BrowserStore::closeSelectedTab() {
    // An open preview takes the command, whatever its animation is doing.
    if (closeFrontPreview()) return CloseTabOutcome::closed;
    // Reached only when no preview took the command. A pinned tab is refused here rather than in
    // closeTab, so other callers of closeTab can still close one.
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
    // Checked before the empty list, so a full window reports the limit even when there is nothing
    // to reopen.
    if (tabs.get().size() >= maximumPages) {
        notice.set(localizedText("The tab limit is full; close a tab first.",
                                 "Sekme sınırı dolu; önce bir sekmeyi kapatın."));
        return;
    }
    if (closedTabs_.empty()) {
        notice.set(localizedText("There is no closed tab to reopen.", "Geri açılacak kapatılmış sekme yok."));
        return;
    }
    // closeTab appends to closedTabs_, so the back entry is the tab closed last. The id passed is
    // a reference into that entry, which the called method copies before erasing it.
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
    // The remainder keeps the sign of step in C++, so n is added before the second remainder to
    // keep the result in 0 to n - 1. With 5 tabs and the first selected, step -1 gives (0 - 1 + 5)
    // % 5 = 4, the last tab. n cannot be zero, since the selected tab was found in the list.
    const int next = (i + step % n + n) % n;
    selectTab(list[static_cast<std::size_t>(next)]->id());
}

// The index counts from zero. With 12 tabs, index 8 selects position 11; with 3 tabs, index 5 does
// nothing, because only indexes above 7 fall back to the last tab.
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
    // Cleared even when the find bar is already open, so a miss from an earlier search does not
    // linger.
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
    // Empty text is no search at all, so it counts as neither found nor missed.
    if (findText.get().empty()) {
        findMissed.set(false);
        return;
    }
    // The result comes back through a callback that holds the store weakly, so a pending search
    // does not keep a closed window's model alive.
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
    // The history opens unfiltered each time, whatever was searched for before.
    historyQuery.set(std::string());
    addressError.set(std::nullopt);
    setOverlay(BrowserOverlay::Kind::history);
    focusRequest.set(Uuid::random());
}

void BrowserStore::showPalette() {
    paletteQuery.set(std::string());
    addressError.set(std::nullopt);
    // With the palette already open, the command only empties the query and asks for focus again.
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::palette)) setOverlay(BrowserOverlay::Kind::palette);
    focusRequest.set(Uuid::random());
}

void BrowserStore::bookmarkSelectedPage() {
    const auto tab = selectedTab();
    if (!tab || !tab->url.get()) return;
    // Without a bookmark store nothing is added, yet the bookmarks overlay still opens.
    if (bookmarks) bookmarks->addBookmark(tab->title.get(), tab->url.get()->text());
    setOverlay(BrowserOverlay::Kind::bookmarks);
}

void BrowserStore::applyDeveloperTools() {
    // Goes through everyPage() and changes live web views in place. A page without a web view is
    // skipped, as it has no settings object to change.
    for (const auto& page : everyPage()) {
        WebKitWebView* view = page->webView();
        if (!view) continue;
        const Preferences* settings = page->preferences();
        // The tools are on by default: only a stored false turns them off, while missing
        // preferences or an unset value leave them on.
        const bool on = !settings || settings->stored().developerToolsEnabled != false;
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), on);
    }
}

void BrowserStore::openPasswordsApp() {
    if (!desktop) return;
    const auto launch = desktop->launchApplication(passwordsApplicationID);
    // Only a missing application is reported at once; a failed launch goes through
    // passwordsOpenFailed, which posts its notice later.
    switch (launch.outcome) {
    case WindowDesktop::Launch::Outcome::started:
        return;
    case WindowDesktop::Launch::Outcome::notFound:
        notice.set(localizedText("The Passwords and Keys app could not be found.",
                                 "Parolalar ve Anahtarlar uygulaması bulunamadı."));
        return;
    case WindowDesktop::Launch::Outcome::failed:
        passwordsOpenFailed(launch.error, weak_from_this());
        return;
    }
}

void BrowserStore::passwordsOpenFailed(const std::optional<std::string>& error,
                                       const std::weak_ptr<BrowserStore>& store) {
    // A failure that carries no error text stays silent.
    if (!error) return;
    // The notice is set in a later turn of the main thread, so the store is looked up again there
    // and the message dropped if the window has gone.
    runLaterOnMainThread([store] {
        if (const auto window = store.lock())
            window->notice.set(
                localizedText("Passwords and Keys could not be opened.", "Parolalar ve Anahtarlar açılamadı."));
    });
}

}  // namespace norvale
