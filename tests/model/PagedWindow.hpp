#pragma once

// A window model restored from a session of tabs whose pages a server on
// 127.0.0.1 serves, for the tests whose tabs may wake. The tabs start asleep
// but the selected one.

#include "StoreFixture.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <string>
#include <vector>

namespace norvale::storetest {

struct PagedWindow {
    test::FixtureServer server;
    Window window;
    std::vector<SavedTab> saved;
    std::shared_ptr<BrowserStore> store;

    // `count` tabs, the first `pinned` of them pinned, the tab at `selected`
    // selected (none: the first).
    explicit PagedWindow(int count, int pinned = 0, std::optional<int> selected = std::nullopt) {
        test::ensureDisplay();
        server.serve("/page", "<title>Page</title>");
        for (int i = 0; i < count; ++i) {
            saved.push_back(savedTab(url(i), "Page " + std::to_string(i)));
            if (i < pinned) saved.back().pinned = true;
        }
        const std::optional<Uuid> selection =
            selected ? std::optional<Uuid>(saved[static_cast<std::size_t>(*selected)].id) : std::nullopt;
        window.writeSession(sessionOf(saved, selection));
        store = window.open();
    }

    // A page of the server; the number tells the pages apart.
    std::string url(int i) const { return server.url("/page") + "?" + std::to_string(i); }
    Uuid id(int i) const { return saved[static_cast<std::size_t>(i)].id; }
    std::vector<Uuid> ids(std::initializer_list<int> indices) const {
        std::vector<Uuid> list;
        for (int i : indices) list.push_back(id(i));
        return list;
    }
    std::vector<Uuid> tabIDs() const { return idsOf(store->tabs.get()); }

    // The tab's web view shows `url` and is done loading. The tabs run their
    // later work on the window's manual clock, which this moves along.
    bool shows(const BrowserTab& tab, const std::string& address) {
        window.clock.runDue();
        WebKitWebView* view = tab.webView();
        if (!view || webkit_web_view_is_loading(view)) return false;
        const char* shown = webkit_web_view_get_uri(view);
        return shown && address == shown;
    }
    // The parent of the tab's card in the active workspace's map.
    std::optional<Uuid> parentInMap(const Uuid& tabID) const {
        for (const auto& node : store->tabMapNodes())
            if (node.id == tabID) return node.parentID;
        return std::nullopt;
    }
};

// Parks `tabs` in a new workspace after the others, without showing it.
inline Uuid addParkedWorkspace(BrowserStore& store, std::vector<SavedTab> tabs,
                               std::optional<Uuid> selected = std::nullopt) {
    BrowserWorkspace workspace;
    workspace.id = Uuid::random();
    workspace.name = "Parked";
    workspace.tabs = std::move(tabs);
    workspace.selectedID = selected;
    store.workspaces.edit([&](std::vector<BrowserWorkspace>& list) { list.push_back(workspace); });
    return workspace.id;
}

}  // namespace norvale::storetest
