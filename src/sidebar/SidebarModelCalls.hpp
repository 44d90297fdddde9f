#pragma once

// Operations the sidebar's controls call that the window model or the tab
// may not offer yet. Each calls the owner's own operation when it has one;
// otherwise the model ones do the same through the model's fields, and the
// tab one does nothing. So the controls are wired once.

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"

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
        store.notice.set(
            localizedText("History is not available in this session.", "Geçmiş bu oturumda kullanılamıyor."));
    }
}

// The Close Tab command: not for a pinned tab, which gets the notice.
template <class Store>
void closeSelectedTab(Store& store) {
    if constexpr (requires { store.closeSelectedTab(); }) {
        store.closeSelectedTab();
    } else if (auto tab = store.selectedTab()) {
        if (tab->pinned.get())
            store.notice.set(localizedText(
                "A pinned tab does not close with Ctrl+W. Double-click it in the sidebar to unpin it.",
                "Sabitlenmiş sekme Ctrl+W ile kapanmaz. Kenar çubuğunda çift tıklayarak sabitlemeyi kaldırın."));
        else
            store.closeTab(tab->id());
    }
}

// The media button: stops or resumes the media of an awake tab.
template <class Tab>
void toggleMediaSuspended(Tab& tab) {
    if constexpr (requires { tab.toggleMediaSuspended(); }) tab.toggleMediaSuspended();
}

}  // namespace norvale::sidebarcalls
