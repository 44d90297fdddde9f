#pragma once

// The registry of open browser windows and the owner of every service the
// windows share: preferences, history, bookmarks, sync, downloads, the
// content blocker and the default website data store. It builds each
// window's model and controller, wires their callbacks to itself, knows the
// active window, keeps at most 64 windows, opens private windows, writes the
// window list "windows-v1.json", puts idle tabs to sleep, and saves
// everything at quit. Main thread only.

#include "app/BrowserWindowController.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"
#include "model/session/SessionRepository.hpp"
#include "model/store/BrowserStore.hpp"
#include "model/store/WindowTab.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "services/sync/KeyValueStore.hpp"
#include "services/sync/SyncRecords.hpp"

#include <webkit/webkit.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GMemoryMonitor GMemoryMonitor;

namespace Gtk {
class Application;
}

namespace norvale {

class BookmarkStore;
class BrowserSync;
class ContentBlocker;
class FaviconLoading;
class HistoryStore;
class KeyValueStore;
class Preferences;
class WindowFrames;

class BrowserWindows : public std::enable_shared_from_this<BrowserWindows> {
public:
    static constexpr std::size_t maximumWindows = 64;
    static constexpr const char* indexFileName = "windows-v1.json";
    static constexpr std::int64_t indexMaximumBytes = 65'536;
    static constexpr const char* sessionWindowPrefix = "session-window-";
    // Idle background tabs sleep: a pass every inactivityPeriod seconds
    // over tabs last used at least idleThreshold seconds ago.
    static constexpr double inactivityPeriod = 60;
    static constexpr double idleThreshold = 900;

    // The main window's id: every byte zero. Its session is the primary
    // session file.
    static const Uuid& mainWindowID();

    // The window list: which windows to reopen, in opening order, and which
    // was active.
    struct Index {
        int version = 1;
        std::vector<Uuid> windowIDs;
        std::optional<Uuid> activeID;

        // The list a text holds, or none when it is not a list the next
        // start can use: version 1, one to maximumWindows distinct ids.
        static std::optional<Index> read(std::string_view text);
        static Index fromJSON(const json::Json& j);
        json::Json toJSON() const;
        friend bool operator==(const Index&, const Index&) = default;
    };

    struct Entry {
        Uuid id;
        std::shared_ptr<BrowserWindowController> controller;
        WindowPrivacy privacy = WindowPrivacy::ordinary;
        bool isPrivate() const { return privacy == WindowPrivacy::privateWindow; }
    };

    // What the application hands the registry. The four first are built by
    // the application delegate; the rest stand in for tests and are made by
    // the registry when absent.
    struct Services {
        std::optional<SessionRepository> primaryRepository;
        GObjectHolder<WebKitNetworkSession> websiteDataStore;
        std::shared_ptr<DownloadCoordinator> downloads;
        std::shared_ptr<ContentBlocker> blocker;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<HistoryStore> history;
        // The sync store; the sync folder of the state folder when none.
        std::unique_ptr<KeyValueStore> syncStore;
        Scheduler* scheduler = nullptr;      // the main loop when none
        std::function<Date()> clock;         // the wall clock when none
        FaviconLoading* favicons = nullptr;  // the shared favicon service when none
        WindowFrames* frames = nullptr;      // the frame state file when none
        Gtk::Application* application = nullptr;
        // The memory monitor whose warnings put background tabs to sleep;
        // the system's when none.
        GObjectHolder<GMemoryMonitor> memoryMonitor;
    };

    static std::shared_ptr<BrowserWindows> create(Services services);

    // Set by the application: the menu keys of every window (quit, the
    // login items), and a call whenever a window opens, closes or becomes
    // active, for the Window menu.
    std::function<void(MenuKey key)> menuKeyHandler;
    std::function<void()> windowsChanged;
    ~BrowserWindows();
    BrowserWindows(const BrowserWindows&) = delete;
    BrowserWindows& operator=(const BrowserWindows&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const std::optional<Uuid>& activeID() const { return activeID_; }
    const std::optional<Uuid>& lastClosedID() const { return lastClosedID_; }
    const std::optional<SessionRepository>& primaryRepository() const { return primaryRepository_; }
    WebKitNetworkSession* websiteDataStore() const { return websiteDataStore_.get(); }
    bool indexWritable() const { return indexWritable_; }
    const std::optional<std::string>& indexWarning() const { return indexWarning_; }
    const std::shared_ptr<DownloadCoordinator>& downloads() const { return downloads_; }
    const std::shared_ptr<Preferences>& preferences() const { return preferences_; }
    const std::shared_ptr<HistoryStore>& history() const { return history_; }
    const std::shared_ptr<BookmarkStore>& bookmarks() const { return bookmarks_; }
    const std::shared_ptr<BrowserSync>& sync() const { return sync_; }
    const std::shared_ptr<ContentBlocker>& blocker() const { return blocker_; }
    bool sleepTriggersRunning() const { return memoryWarning_ != 0 || inactivityCheck_.pending(); }
    // The window list's path; none without a primary session repository.
    std::optional<std::string> indexPath() const;

    // Builds a window (not shown) and registers it as the active one.
    std::shared_ptr<BrowserWindowController> openWindow(const Uuid& id, WindowPrivacy privacy,
                                                        RestoredTabWake wake = RestoredTabWake::atOnce);
    std::optional<SessionRepository> sessionRepository(const Uuid& windowID) const;
    // A new window, refused with the limit notice at maximumWindows. With a
    // web or local file address it opens in a tab and the window comes
    // forward; without one the window shows the address overlay and is not
    // shown here.
    std::shared_ptr<BrowserWindowController> newWindow(const std::optional<WebAddress>& address, WindowPrivacy privacy);
    // A new empty window, brought forward.
    void openNewWindow();
    // A new window for the address, brought forward.
    void openInNewWindow(const WebAddress& address, WindowPrivacy privacy);
    // The key window, else the one last active, else the last opened.
    std::shared_ptr<BrowserWindowController> activeController() const;
    void windowBecameKey(const Uuid& id);
    void windowClosed(const Uuid& id);
    // Asked to quit: pushes sync, saves every window, downloads, history,
    // preferences and the window list.
    void flush();
    // The process ends: stops the sleep triggers and the downloads, tears
    // every window down and saves once more.
    void shutdown();

    // Window list.
    // Reopens the listed windows (the last closed one when a window closed
    // in this run), or one new window when restoring is off; nothing while
    // any window is open. Shows none of them. With `whenAsked` their selected
    // tabs load only at wakeSelectedTabs.
    void restoreWindows(RestoredTabWake wake = RestoredTabWake::atOnce);
    // Wakes the selected tab of every window.
    void wakeSelectedTabs();
    void saveIndex();

    // Tab sleeping.
    void handleMemoryPressure();
    void checkInactivity();

    // Across windows.
    std::vector<WindowTab> paletteTabs(const Uuid& askingWindowID) const;
    void focusPaletteTab(const WindowTab& tab);
    // Moves the tab into a new window, which comes forward.
    void moveTabToWindow(const Uuid& tabID, const std::shared_ptr<BrowserStore>& source);
    // The web pages of every non-private window, for sync.
    std::vector<SyncedPage> openPages() const;
    // Each record goes to the window that holds its page, else to the first
    // with room, else to a new window shown behind the active one.
    void applySyncedTabs(const std::vector<SyncedTabRecord>& records);
    void postDownloadNotice(const std::string& text);

private:
    struct Key {};

public:
    BrowserWindows(Key, Services services);

private:
    void buildServices(Services& services);
    void startSleepTriggers(GObjectHolder<GMemoryMonitor> monitor);
    void scheduleInactivityCheck();
    // One pass over every window; with a threshold only tabs idle that long.
    void sleepPass(std::optional<double> threshold);
    const Entry* entry(const Uuid& id) const;
    // Every window but the one that changed reads the windows' tabs again.
    void tellOtherWindows(const Uuid& changedID);

    std::vector<Entry> entries_;
    std::optional<Uuid> activeID_;
    std::optional<Uuid> lastClosedID_;
    const std::optional<SessionRepository> primaryRepository_;
    const GObjectHolder<WebKitNetworkSession> websiteDataStore_;
    bool indexWritable_ = true;
    std::optional<std::string> indexWarning_;
    std::shared_ptr<DownloadCoordinator> downloads_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<HistoryStore> history_;
    std::shared_ptr<BookmarkStore> bookmarks_;
    std::shared_ptr<BrowserSync> sync_;
    std::shared_ptr<ContentBlocker> blocker_;
    Scheduler& scheduler_;
    std::function<Date()> clock_;
    FaviconLoading* favicons_;
    WindowFrames* frames_;
    Gtk::Application* application_;
    std::vector<DownloadCoordinator::SessionWatch> downloadWatches_;
    GObjectHolder<GMemoryMonitor> memoryMonitor_;
    unsigned long memoryWarning_ = 0;
    DelayedTask inactivityCheck_;
};

}  // namespace norvale
