/*
 * Builds a BrowserStore on services a test controls, plus helpers to prepare its input and read
 * its tabs back. Window owns the folder, clock, preferences and history; services() bundles them
 * and open() passes the bundle to BrowserStore::create. The bundle holds a plain pointer to the
 * clock, so a Window must outlive the stores opened from it. A session meant for a store is
 * written with writeSession() before open(), as both use the same path.
 */
#pragma once

// A window model for tests: a manual clock, preferences in memory, a session
// file in a temporary folder, and tabs that load no icons.

#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/favicons/FaviconService.hpp"
#include "services/history/HistoryStore.hpp"

#include "support/TempFolder.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale::storetest {

class NoIcons : public FaviconLoading {
public:
    // Answers before returning, with an empty image, so no icon request is ever left pending.
    void image(std::vector<std::string>, GCancellable*, std::function<void(FaviconImage)> done) override {
        done(FaviconImage());
    }
};

inline NoIcons& noIcons() {
    static NoIcons loader;
    return loader;
}

// The desktop of a test window: it answers as the test says and keeps what
// it was given.
class TestDesktop : public WindowDesktop {
public:
    std::optional<std::vector<WebAddress>> filesToOpen;  // none: the dialog is cancelled
    // While this is empty, chooseImageFolder drops its completion uncalled, like a dialog still
    // open.
    std::function<void(ImageFolderCompletion)> folderDialog;
    Launch launch;
    std::vector<std::string> copied;
    std::vector<std::string> launched;
    int openDialogs = 0;

    // Counts cancelled dialogs too, and calls back before returning.
    void chooseFilesToOpen(std::function<void(std::optional<std::vector<WebAddress>>)> chosen) override {
        ++openDialogs;
        chosen(filesToOpen);
    }
    void chooseImageFolder(const BrowserTab&, ImageFolderCompletion completion) override {
        if (folderDialog) folderDialog(std::move(completion));
    }
    void copyText(const std::string& text) override { copied.push_back(text); }
    Launch launchApplication(const std::string& desktopID) override {
        launched.push_back(desktopID);
        return launch;
    }
};

inline SavedTab savedTab(const std::string& url, const std::string& title = "Page") {
    SavedTab tab;
    // A fresh id per call keeps two tabs with the same address distinct.
    tab.id = Uuid::random();
    tab.title = title;
    tab.url = url;
    return tab;
}

// The selection is not checked against the tabs, so a test can build a session whose selected id
// names no tab.
inline BrowserSession sessionOf(std::vector<SavedTab> tabs, std::optional<Uuid> selected = std::nullopt) {
    BrowserSession session;
    session.tabs = std::move(tabs);
    session.selectedID = selected;
    return session;
}

inline WebAddress address(const std::string& text) {
    auto parsed = WebAddress::parse(text);
    if (!parsed) throw std::invalid_argument("not an address: " + text);
    return *parsed;
}

struct Window {
    test::TempFolder folder;
    // Must stay above preferences and history, whose initializers use it; likewise folder must
    // precede sessionPath.
    ManualScheduler clock;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(std::nullopt, clock);
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(std::nullopt, HistoryStore::Options{nullptr, &clock, nullptr});
    std::string sessionPath = folder.file("session-v1.json");

    SessionRepository repository() const { return SessionRepository(sessionPath); }
    void writeSession(const BrowserSession& session) const { repository().save(session); }

    // Whether the window is handed its session file.
    enum class Storage { sessionFile, none };

    BrowserStore::Services services(WindowPrivacy privacy = WindowPrivacy::ordinary,
                                    Storage storage = Storage::sessionFile) {
        BrowserStore::Services services;
        // Any other privacy gets neither repository nor history, whatever the storage.
        // Storage::none withholds only the repository, so an ordinary window still has history.
        if (privacy == WindowPrivacy::ordinary) {
            if (storage == Storage::sessionFile) services.repository = repository();
            services.history = history;
        }
        // Adopts the reference the call returns. Each call makes a new session, so two stores from
        // one Window share preferences but no website data.
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = preferences;
        services.privacy = privacy;
        services.scheduler = &clock;
        services.favicons = &noIcons();
        return services;
    }
    std::shared_ptr<BrowserStore> open(WindowPrivacy privacy = WindowPrivacy::ordinary) {
        return BrowserStore::create(services(privacy));
    }

    // An asleep tab made as the model makes its own.
    std::shared_ptr<BrowserTab> looseTab(const BrowserStore& store, const std::string& url = "https://example.com/") {
        // Takes its own reference to the store's network session; the tab is not added to the
        // store.
        return std::make_shared<BrowserTab>(savedTab(url),
                                            GObjectHolder<WebKitNetworkSession>::retain(store.websiteDataStore()),
                                            noIcons(), nullptr, preferences.get(), nullptr, clock);
    }
};

inline std::vector<Uuid> idsOf(const BrowserStore::TabList& tabs) {
    std::vector<Uuid> ids;
    for (const auto& tab : tabs) ids.push_back(tab->id());
    return ids;
}

// Same order and type as the overload for open tabs, so saved and live tabs compare directly.
inline std::vector<Uuid> idsOf(const std::vector<SavedTab>& tabs) {
    std::vector<Uuid> ids;
    for (const auto& tab : tabs) ids.push_back(tab.id);
    return ids;
}

// A tab counts as awake once it has a web view: three tabs with one view between them give 1.
inline std::size_t awakeCount(const BrowserStore::TabList& tabs) {
    std::size_t count = 0;
    for (const auto& tab : tabs)
        if (tab->webView()) ++count;
    return count;
}

}  // namespace norvale::storetest
