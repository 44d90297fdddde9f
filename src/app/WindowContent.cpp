// The window's content: the chrome's root view over the window's model, with
// the pieces other parts of the program make for it: the sidebar, the
// floating tab bar, the tab map and its morph layer, the address overlay and
// the panels.

#include "app/BrowserWindowController.hpp"
#include "app/updater/SettingsUpdater.hpp"
#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "panels/bookmarks/BookmarksPanel.hpp"
#include "panels/console/ConsolePanel.hpp"
#include "panels/downloads/DownloadsPanel.hpp"
#include "panels/history/HistoryPanel.hpp"
#include "panels/palette/CommandPalettePanel.hpp"
#include "panels/privacy/SiteDataPanel.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "services/suggestions/AddressSuggestions.hpp"
#include "services/suggestions/SearchSuggestionClient.hpp"
#include "sidebar/FloatingTabBar.hpp"
#include "sidebar/SidebarView.hpp"
#include "tabmap/TabMapMorph.hpp"
#include "tabmap/TabMapView.hpp"

namespace norvale {

namespace {

// Web search suggestions go to one service for every window.
std::shared_ptr<SearchSuggesting> searchSuggestionService() {
    static const auto service = std::make_shared<GoogleSuggestionService>();
    return service;
}

}  // namespace

BrowserRootView& makeWindowContent(const std::shared_ptr<BrowserStore>& store,
                               std::function<void(const BrowserCommand& command)> perform) {
    BrowserRootView::Parts parts;
    parts.perform = perform;
    auto* sidebar = Gtk::make_managed<SidebarView>(store);
    parts.sidebar = sidebar;
    auto* tabBar = Gtk::make_managed<FloatingTabBar>(store);
    parts.floatingTabBar = tabBar;
    std::weak_ptr<BrowserStore> weak = store;
    // The selected pill edits the current tab's address, starting from it.
    tabBar->editAddress = [weak] {
        if (auto store = weak.lock()) store->showAddress(AddressIntent::currentTab);
    };
    parts.makeTabMap = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<TabMapView>(store) : nullptr;
    };
    parts.tabMapMorphSurface = Gtk::make_managed<TabMapMorphSurface>(store);
    // One suggestion list for the window, kept across the address field's openings.
    auto suggestions =
        std::make_shared<AddressSuggestions>(searchSuggestionService(), AddressSuggestions::defaultDebounce);
    parts.panels[BrowserOverlay::Kind::address] = [weak, suggestions]() -> Gtk::Widget* {
        auto store = weak.lock();
        if (!store) return nullptr;
        AddressSubmission submission{[weak] {
                                         if (auto store = weak.lock()) store->submitAddress();
                                     },
                                     [weak](const std::string& text) {
                                         if (auto store = weak.lock()) store->submitSearch(text);
                                     }};
        return Gtk::make_managed<AddressOverlay>(store, suggestions, std::move(submission))->inGlass();
    };
    parts.panels[BrowserOverlay::Kind::palette] = [weak, perform]() -> Gtk::Widget* {
        auto store = weak.lock();
        if (!store) return nullptr;
        return Gtk::make_managed<CommandPalettePanel>(store, perform)->inGlass();
    };
    parts.panels[BrowserOverlay::Kind::settings] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<BrowserSettingsPanel>(store, aboutDetails())->inGlass() : nullptr;
    };
    // Bookmarks: floating over the page, and embedded in the sidebar, where
    // every turning-on of the list builds a new panel.
    parts.panels[BrowserOverlay::Kind::bookmarks] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<BookmarksPanel>(store, BookmarksPanel::Place::floating)->forPlace() : nullptr;
    };
    sidebar->setBookmarksListMaker([weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<BookmarksPanel>(store, BookmarksPanel::Place::embedded)->forPlace() : nullptr;
    });
    parts.panels[BrowserOverlay::Kind::siteData] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<SiteDataPanel>(store)->inGlass() : nullptr;
    };
    parts.panels[BrowserOverlay::Kind::console] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<ConsolePanel>(store)->inGlass() : nullptr;
    };
    parts.panels[BrowserOverlay::Kind::history] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<HistoryPanel>(store)->inGlass() : nullptr;
    };
    parts.panels[BrowserOverlay::Kind::downloads] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<DownloadsPanel>(store)->inGlass() : nullptr;
    };
    auto* root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
    // The sidebar docked beside the page takes the window's scheme; only a
    // floating one reads the page under it.
    auto follow = [root, sidebar] { sidebar->setDocked(root->context().docked.get()); };
    root->context().docked.observe(sigc::track_object(follow, *sidebar));
    follow();
    return *root;
}

}  // namespace norvale
