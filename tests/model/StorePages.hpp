#pragma once

// For the window model's engine tests: numbered pages served from
// 127.0.0.1, and waiting for a tab to show one.

#include "StoreFixture.hpp"

#include "support/FixtureServer.hpp"

#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace norvale::storetest {

// A server with pages "/page/0" ... "/page/<count - 1>", each titled by its number.
struct Pages {
    test::FixtureServer server;
    explicit Pages(int count = 8) {
        for (int i = 0; i < count; ++i)
            server.serve("/page/" + std::to_string(i), "<title>Page " + std::to_string(i) + "</title>");
    }
    std::string url(int i) const { return server.url("/page/" + std::to_string(i)); }
    std::vector<SavedTab> tabs(int count, int pinned = 0) const {
        std::vector<SavedTab> saved;
        for (int i = 0; i < count; ++i) {
            saved.push_back(savedTab(url(i), "Page " + std::to_string(i)));
            if (i < pinned) saved.back().pinned = true;
        }
        return saved;
    }
};

// The tab's web view shows `url` and is done loading. The tabs run their
// later work on the window's manual clock, which this moves along.
inline bool shows(Window& window, const BrowserTab& tab, const std::string& url) {
    window.clock.runDue();
    WebKitWebView* view = tab.webView();
    if (!view || webkit_web_view_is_loading(view)) return false;
    const char* shown = webkit_web_view_get_uri(view);
    return shown && url == shown;
}

}  // namespace norvale::storetest
