// The window's content: the chrome's root view over the window's model, with
// the pieces other parts of the program make for it: the sidebar, the
// floating tab bar, and the address overlay.

#include "app/BrowserWindowController.hpp"
#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "services/suggestions/AddressSuggestions.hpp"
#include "services/suggestions/SearchSuggestionClient.hpp"
#include "sidebar/FloatingTabBar.hpp"
#include "sidebar/SidebarView.hpp"

namespace norvale {

namespace {

// Web search suggestions go to one service for every window.
std::shared_ptr<SearchSuggesting> searchSuggestionService() {
    static const auto service = std::make_shared<GoogleSuggestionService>();
    return service;
}

}  // namespace

Gtk::Widget& makeWindowContent(const std::shared_ptr<BrowserStore>& store,
                               std::function<void(const BrowserCommand& command)> perform) {
    BrowserRootView::Parts parts;
    parts.perform = std::move(perform);
    parts.sidebar = Gtk::make_managed<SidebarView>(store);
    parts.floatingTabBar = Gtk::make_managed<FloatingTabBar>(store);
    std::weak_ptr<BrowserStore> weak = store;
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
    parts.panels[BrowserOverlay::Kind::settings] = [weak]() -> Gtk::Widget* {
        auto store = weak.lock();
        return store ? Gtk::make_managed<BrowserSettingsPanel>(store)->inGlass() : nullptr;
    };
    return *Gtk::make_managed<BrowserRootView>(store, std::move(parts));
}

}  // namespace norvale
