#pragma once

// The window-model operations the sidebar's controls call. Each one calls
// the model's own operation when the model offers it; where the model does
// not offer it yet, the few that can be expressed through the model's fields
// do so here and the rest change nothing, so the controls are wired once.

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/context/PageContextState.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale::sidebarcalls {

template <class Store>
void toggleSidebar(Store& store) {
    if constexpr (requires { store.toggleSidebar(); }) {
        store.toggleSidebar();
    } else {
        if (store.overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar) && store.sidebarPinned.get()) {
            store.sidebarPinned.set(false);
            store.setOverlay(std::nullopt);
            store.webFocusRequest.set(Uuid::random());
        } else {
            store.sidebarPinned.set(true);
            store.setOverlay(BrowserOverlay::Kind::sidebar);
            store.addressError.set(std::nullopt);
            for (const auto& tab : store.tabs.get()) tab->refreshMediaState();
        }
        store.scheduleSave();
    }
}

template <class Store>
void showAddress(Store& store, AddressIntent intent) {
    if constexpr (requires { store.showAddress(intent); }) {
        store.showAddress(intent);
    } else {
        const BrowserOverlay wanted = BrowserOverlay::address(intent);
        if (store.overlay() != wanted) {
            std::string text;
            if (intent == AddressIntent::currentTab)
                if (auto tab = store.selectedTab(); tab && tab->url.get()) text = tab->url.get()->text();
            store.addressText.set(text);
            store.addressError.set(std::nullopt);
            store.setOverlay(wanted);
        }
        store.focusRequest.set(Uuid::random());
    }
}

template <class Store>
void showHistory(Store& store) {
    if constexpr (requires { store.showHistory(); }) {
        store.showHistory();
    } else if (store.history()) {
        store.historyQuery.set("");
        store.addressError.set(std::nullopt);
        store.setOverlay(BrowserOverlay::Kind::history);
        store.focusRequest.set(Uuid::random());
    } else {
        store.notice.set(localizedText("History is not available in this session.",
                                       "Geçmiş bu oturumda kullanılamıyor."));
    }
}

// Newest first.
template <class Store>
std::vector<ClosedTabSummary> closedTabSummaries(const Store& store) {
    if constexpr (requires { store.closedTabSummaries(); }) {
        return store.closedTabSummaries();
    } else {
        std::vector<ClosedTabSummary> summaries;
        const auto& closed = store.closedTabs();
        for (auto tab = closed.rbegin(); tab != closed.rend(); ++tab) {
            std::string title = !tab->title.empty() ? tab->title
                                : tab->url        ? *tab->url
                                                  : localizedText("Untitled tab", "Başlıksız sekme");
            summaries.push_back({tab->id, title});
        }
        return summaries;
    }
}

template <class Store>
void reopenClosedTab(Store& store, const Uuid& id) {
    if constexpr (requires { store.reopenClosedTabWithID(id); }) store.reopenClosedTabWithID(id);
}

template <class Store>
void closeTab(Store& store, const Uuid& id) {
    if constexpr (requires { store.closeTab(id); }) store.closeTab(id);
}

template <class Store>
void closeOtherTabs(Store& store, const Uuid& id, bool onlyAfter) {
    if constexpr (requires { store.closeOtherTabs(id, onlyAfter); }) store.closeOtherTabs(id, onlyAfter);
}

template <class Store>
void duplicateTab(Store& store, const Uuid& id) {
    if constexpr (requires { store.duplicateTab(id); }) store.duplicateTab(id);
}

template <class Store>
void renameWorkspace(Store& store, const Uuid& id, const std::string& text) {
    if constexpr (requires { store.renameWorkspace(id, text); }) store.renameWorkspace(id, text);
}

template <class Store>
void renameGroup(Store& store, const Uuid& id, const std::string& text) {
    if constexpr (requires { store.renameGroup(id, text); }) store.renameGroup(id, text);
}

template <class Store>
void renameTab(Store& store, const Uuid& id, const std::string& text) {
    if constexpr (requires { store.renameTab(id, text); }) store.renameTab(id, text);
}

template <class Store>
void createWorkspace(Store& store, const std::string& text) {
    if constexpr (requires { store.createWorkspace(text); }) store.createWorkspace(text);
}

template <class Store>
void createGroup(Store& store, const std::string& text) {
    if constexpr (requires { store.createGroup(text); }) store.createGroup(text);
}

template <class Store>
void deleteGroup(Store& store, const Uuid& id) {
    if constexpr (requires { store.deleteGroup(id); }) store.deleteGroup(id);
}

template <class Store>
void toggleGroupCollapsed(Store& store, const Uuid& id) {
    if constexpr (requires { store.toggleGroupCollapsed(id); }) store.toggleGroupCollapsed(id);
}

template <class Store>
void setTabGroup(Store& store, const Uuid& tabID, const std::optional<Uuid>& groupID) {
    if constexpr (requires { store.setTabGroup(tabID, groupID); }) store.setTabGroup(tabID, groupID);
}

template <class Store>
void moveTabToWorkspace(Store& store, const Uuid& tabID, const Uuid& workspaceID) {
    if constexpr (requires { store.moveTabToWorkspace(tabID, workspaceID); })
        store.moveTabToWorkspace(tabID, workspaceID);
}

template <class Store>
void switchWorkspace(Store& store, const Uuid& id) {
    if constexpr (requires { store.switchWorkspace(id); }) store.switchWorkspace(id);
}

template <class Store>
void deleteWorkspace(Store& store, const Uuid& id) {
    if constexpr (requires { store.deleteWorkspace(id); }) store.deleteWorkspace(id);
}

template <class Tab>
void toggleMediaSuspended(Tab& tab) {
    if constexpr (requires { tab.toggleMediaSuspended(); }) tab.toggleMediaSuspended();
}

template <class Store>
void closeSelectedTab(Store& store) {
    if constexpr (requires { store.closeSelectedTab(); }) store.closeSelectedTab();
}

}  // namespace norvale::sidebarcalls
