#pragma once

// Another computer that shares a sync folder with the browser under test,
// as the file-sync tool would make it: its own sync service with its own
// settings and device identifier, and the open pages it reports.

#include "foundation/Preferences.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "services/sync/BrowserSync.hpp"
#include "services/sync/SyncFolderStore.hpp"

#include <memory>
#include <string>
#include <vector>

namespace norvale::test {

struct SyncPeer {
    SyncPeer(const std::string& folder, std::string hostName) : bookmarks(std::nullopt), preferences(std::nullopt) {
        BrowserSyncOptions options;
        options.hostName = [hostName] { return hostName; };
        options.defaultsFile = std::nullopt;
        sync = std::make_unique<BrowserSync>(bookmarks, preferences, SyncFolderStore::open(folder), std::move(options));
        sync->setPages([this] { return pages; });
        sync->setApplyTabs([](const std::vector<SyncedTabRecord>&) {});
    }
    BookmarkStore bookmarks;
    Preferences preferences;
    std::vector<SyncedPage> pages;
    std::unique_ptr<BrowserSync> sync;
};

}  // namespace norvale::test
