// The window registry: its services, opening, activating and closing
// windows, and the saves at quit.

#include "app/BrowserWindows.hpp"

#include "app/WindowFrames.hpp"
#include "foundation/AddressRules.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "services/AsyncReply.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/sync/BrowserSync.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace norvale {

namespace {

// 262,144 bytes are 256 KiB and 8,388,608 bytes are 8 MiB. Bookmarks get 32 times the room because
// an import can bring thousands of them.
constexpr std::int64_t preferencesMaximumBytes = 262'144;
constexpr std::int64_t bookmarksMaximumBytes = 8'388'608;

// A state folder that cannot be used must not stop the browser from starting: the exception ends
// here, and the service is built with no file instead.
std::optional<AtomicJSONFile> stateFile(const char* name, std::int64_t maximumBytes) {
    try {
        return AtomicJSONFile::inStateFolder(name, maximumBytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Privacy is tested before the id, so all private windows share one remembered size and none
// leaves an entry named after its id. The main window has a fixed name, and any other window gets
// the prefix followed by its id's text.
std::string frameNameFor(const Uuid& id, WindowPrivacy privacy) {
    if (privacy == WindowPrivacy::privateWindow) return BrowserWindowController::privateFrameName;
    if (id == BrowserWindows::mainWindowID()) return BrowserWindowController::mainFrameName;
    return BrowserWindowController::windowFramePrefix + id.text();
}

using WeakWindows = std::weak_ptr<BrowserWindows>;

// Lets a closed window's controller go on a later turn of the main loop,
// outside the window's own signal handlers.
void releaseLater(std::shared_ptr<BrowserWindowController> controller) {
    // The empty body is intended. The closure owns the reference, and destroying the closure after
    // its turn is what lets the controller go.
    runLaterOnMainThread([held = std::move(controller)] {}, G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace

// One id that is the same in every run, so the main window finds its frame name and the primary
// session repository again, while other windows are told apart by their own ids.
const Uuid& BrowserWindows::mainWindowID() {
    static const Uuid id = *Uuid::parse("00000000-0000-0000-0000-000000000000");
    return id;
}

// Building takes two steps because weak_from_this gives an empty pointer until a shared_ptr owns
// the object. The memory monitor is taken out of the services first, since the constructor
// consumes the rest.
std::shared_ptr<BrowserWindows> BrowserWindows::create(Services services) {
    auto monitor = std::move(services.memoryMonitor);
    auto windows = std::make_shared<BrowserWindows>(Key{}, std::move(services));
    // The callbacks hold the registry weakly, which needs its owner first.
    windows->startSleepTriggers(std::move(monitor));
    return windows;
}

// Each initializer moves out only its own field. The preferences, history and sync store are still
// in the parameter when buildServices takes them. The scheduler falls back to the main one and
// must be set before the services that are given its address.
BrowserWindows::BrowserWindows(Key, Services services)
    : primaryRepository_(std::move(services.primaryRepository)),
      websiteDataStore_(std::move(services.websiteDataStore)),
      downloads_(std::move(services.downloads)),
      blocker_(std::move(services.blocker)),
      scheduler_(services.scheduler ? *services.scheduler : Scheduler::main()),
      clock_(services.clock ? std::move(services.clock) : Date::now),
      favicons_(services.favicons),
      frames_(services.frames),
      application_(services.application),
      inactivityCheck_(scheduler_) {
    buildServices(services);
}

BrowserWindows::~BrowserWindows() {
    // The default monitor is shared by the process and can outlive the registry, so the handler
    // has to be removed. After shutdown the id is 0 and nothing is disconnected twice.
    if (memoryWarning_) g_signal_handler_disconnect(memoryMonitor_.get(), memoryWarning_);
}

// The order matters: preferences come first because history and downloads read them, and sync
// comes after both bookmarks and preferences because it is built from references to them.
void BrowserWindows::buildServices(Services& services) {
    preferences_ = services.preferences ? std::move(services.preferences)
                                        : std::make_shared<Preferences>(
                                              stateFile("preferences-v1.json", preferencesMaximumBytes), scheduler_);
    if (services.history) {
        history_ = std::move(services.history);
    } else {
        std::weak_ptr<Preferences> preferences = preferences_;
        HistoryStore::Options options;
        // Asked through a weak pointer each time, so a change of the setting counts without
        // rebuilding the store. If the preferences are gone, history counts as enabled.
        options.enabled = [preferences] {
            auto held = preferences.lock();
            return !held || held->stored().historyEnabled;
        };
        options.scheduler = &scheduler_;
        history_ = std::make_shared<HistoryStore>(stateFile(HistoryStore::fileName, HistoryStore::maximumBytes),
                                                  std::move(options));
    }
    bookmarks_ = std::make_shared<BookmarkStore>(stateFile("bookmarks-v1.json", bookmarksMaximumBytes));
    // An import of thousands of bookmarks must not hold the windows up while
    // the file is synced to disk.
    bookmarks_->writeInBackground();
    BrowserSync::Options syncOptions;
    syncOptions.scheduler = &scheduler_;
    sync_ = std::make_shared<BrowserSync>(*bookmarks_, *preferences_, std::move(services.syncStore),
                                          std::move(syncOptions));
    if (downloads_) {
        std::weak_ptr<Preferences> preferences = preferences_;
        // Gives none once the preferences are gone. A choice about asking for the location that
        // was never made counts as "do not ask".
        downloads_->preferences = [preferences]() -> std::optional<DownloadSettings> {
            auto held = preferences.lock();
            if (!held) return std::nullopt;
            return DownloadSettings{held->stored().askDownloadLocation.value_or(false),
                                    held->stored().downloadDirectoryBookmark};
        };
    }
}

// Connects the services back to the registry. The services are members of the registry, so a
// strong pointer in their callbacks would form a cycle and keep it alive for good; each callback
// locks a weak one and does nothing when that fails.
void BrowserWindows::startSleepTriggers(GObjectHolder<GMemoryMonitor> monitor) {
    std::weak_ptr<BrowserWindows> weak = weak_from_this();
    bookmarks_->setDidChange([weak] {
        if (auto self = weak.lock()) self->sync_->schedulePush();
    });
    sync_->setPages([weak] {
        auto self = weak.lock();
        return self ? self->openPages() : std::vector<SyncedPage>{};
    });
    sync_->setApplyTabs([weak](const std::vector<SyncedTabRecord>& records) {
        if (auto self = weak.lock()) self->applySyncedTabs(records);
    });
    if (downloads_) {
        downloads_->notice = [weak](const std::string& text) {
            if (auto self = weak.lock()) self->postDownloadNotice(text);
        };
        // Covers the data store that ordinary windows share. Each private window has a data store
        // of its own, which openWindow watches separately.
        if (websiteDataStore_) downloadWatches_.push_back(downloads_->watch(websiteDataStore_.get()));
    }

    memoryMonitor_ =
        monitor ? std::move(monitor) : GObjectHolder<GMemoryMonitor>::adopt(g_memory_monitor_dup_default());
    // There may be no monitor at all; memoryWarning_ then stays 0, which the destructor and
    // shutdown both read as "not connected". The callback data holds the registry weakly and is
    // freed together with the closure.
    if (memoryMonitor_) {
        memoryWarning_ = g_signal_connect_data(
            memoryMonitor_.get(), "low-memory-warning",
            G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data) {
                // Every level counts; the pass runs on a later turn, like any
                // other work started from a system signal.
                std::weak_ptr<BrowserWindows> weak = CallbackData<WeakWindows>::of(data);
                // The weak pointer is checked twice, now and again when the scheduled pass runs,
                // because the registry may go away between the two turns.
                if (auto self = weak.lock())
                    self->scheduler_.schedule(0, [weak] {
                        if (auto self = weak.lock()) self->handleMemoryPressure();
                    });
            }),
            CallbackData<WeakWindows>::make(weak), CallbackData<WeakWindows>::freeClosure, G_CONNECT_DEFAULT);
    }
    scheduleInactivityCheck();
}

// The index lies beside the primary session file: for a session at /state/session.json, the folder
// is /state and the index file's name is added to it. Without a primary repository nothing is
// kept, and there is no path.
std::optional<std::string> BrowserWindows::indexPath() const {
    if (!primaryRepository_) return std::nullopt;
    GMallocHolder<char> folder(g_path_get_dirname(primaryRepository_->filePath().c_str()));
    return std::string(folder.get()) + "/" + indexFileName;
}

// The pointer leads into entries_ and is good only until that vector changes. Copy what is needed
// before opening or closing a window.
const BrowserWindows::Entry* BrowserWindows::entry(const Uuid& id) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

// The main window uses the primary repository itself and other windows one derived from it by id.
// None means that the session is not saved at all.
std::optional<SessionRepository> BrowserWindows::sessionRepository(const Uuid& windowID) const {
    if (!primaryRepository_) return std::nullopt;
    if (windowID == mainWindowID()) return primaryRepository_;
    return primaryRepository_->forWindow(windowID);
}

// Builds the model, then the controller, then the callbacks between them and the registry. The
// window is not shown here and the window limit is not checked: newWindow checks the limit, and
// showing is left to the caller.
std::shared_ptr<BrowserWindowController> BrowserWindows::openWindow(const Uuid& id, WindowPrivacy privacy,
                                                                    RestoredTabWake wake) {
    g_return_val_if_fail(isMainThread(), nullptr);
    const bool isPrivate = privacy == WindowPrivacy::privateWindow;
    BrowserStore::Services services;
    // A private window is given neither a repository nor the history store, so its session and
    // visits have nowhere to be written. Keep both out of this branch.
    if (isPrivate) {
        // A data store of its own that keeps nothing on disk.
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        if (downloads_) downloadWatches_.push_back(downloads_->watch(services.websiteDataStore.get()));
    } else {
        services.repository = sessionRepository(id);
        services.websiteDataStore = websiteDataStore_;
        services.history = history_;
    }
    services.downloads = downloads_;
    services.preferences = preferences_;
    services.blocker = blocker_;
    services.privacy = privacy;
    services.scheduler = &scheduler_;
    services.favicons = favicons_;
    services.restoredTabWake = wake;
    auto store = BrowserStore::create(std::move(services));
    store->bookmarks = bookmarks_;
    store->sync = sync_;

    std::weak_ptr<BrowserWindows> weak = weak_from_this();
    std::weak_ptr<BrowserStore> weakStore = store;
    store->tabsChanged = [weak, id] {
        auto self = weak.lock();
        if (!self) return;
        self->sync_->schedulePush();
        self->tellOtherWindows(id);
    };
    // The store keeps this callback, so it must hold its own store weakly; a strong pointer would
    // keep the store alive through itself.
    store->moveTabToWindow = [weak, weakStore](const Uuid& tabID) {
        auto self = weak.lock();
        auto source = weakStore.lock();
        if (self && source) self->moveTabToWindow(tabID, source);
    };

    auto controller = BrowserWindowController::create(store, frameNameFor(id, privacy), application_, frames_);
    entries_.push_back(Entry{id, controller, privacy});
    // The new window counts as active before the desktop makes it so. Until some window is key,
    // activeController answers with this one.
    activeID_ = id;

    controller->newWindowHandler = [weak] {
        if (auto self = weak.lock()) self->openNewWindow();
    };
    store->openInNewWindow = [weak](const WebAddress& address, WindowPrivacy privacy) {
        if (auto self = weak.lock()) self->openInNewWindow(address, privacy);
    };
    store->paletteTabsProvider = [weak, id] {
        auto self = weak.lock();
        return self ? self->paletteTabs(id) : std::vector<WindowTab>{};
    };
    store->focusPaletteTab = [weak](const WindowTab& tab) {
        if (auto self = weak.lock()) self->focusPaletteTab(tab);
    };
    controller->didBecomeKey = [weak, id] {
        if (auto self = weak.lock()) self->windowBecameKey(id);
    };
    controller->didClose = [weak, id] {
        if (auto self = weak.lock()) self->windowClosed(id);
    };
    controller->menuKeyHandler = [weak](MenuKey key) {
        auto self = weak.lock();
        if (self && self->menuKeyHandler) self->menuKeyHandler(key);
    };
    // Told only now, when the entry is in the list and its callbacks are set, because listeners
    // may read the registry's tabs at once.
    tellOtherWindows(id);
    if (windowsChanged) windowsChanged();
    return controller;
}

// Gives none at the window limit, with a notice in the active window to say why. Otherwise the
// caller still has to bring the window forward if there was no usable address, since only the
// address branch does so here.
std::shared_ptr<BrowserWindowController> BrowserWindows::newWindow(const std::optional<WebAddress>& address,
                                                                   WindowPrivacy privacy) {
    g_return_val_if_fail(isMainThread(), nullptr);
    const auto active = activeController();
    if (entries_.size() >= maximumWindows) {
        if (active) active->store()->notice.set(windowLimitMessage(static_cast<long long>(maximumWindows)));
        return nullptr;
    }
    // Where the new window goes is the window manager's: GTK cannot place
    // windows.
    auto controller = openWindow(Uuid::random(), privacy);
    auto& store = *controller->store();
    // Only web and local file addresses are opened. Any other address is treated like none: the
    // window starts with the address field open for its current tab.
    if (address && (isWebURL(*address) || isLocalFileURL(*address))) {
        store.openTab(*address);
        controller->bringForward();
    } else {
        store.setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    }
    if (privacy == WindowPrivacy::privateWindow)
        store.notice.set(localizedText(
            "A private window. No history is kept, cookies and site data are deleted when the window closes, and "
            "this window is neither saved to the session nor synced.",
            "Gizli pencere. Geçmiş tutulmaz, çerez ve site verisi pencere kapanınca silinir, bu pencere oturuma "
            "kaydedilmez ve eşitlenmez."));
    saveIndex();
    return controller;
}

void BrowserWindows::openNewWindow() {
    if (auto controller = newWindow(std::nullopt, WindowPrivacy::ordinary)) controller->bringForward();
}

void BrowserWindows::openInNewWindow(const WebAddress& address, WindowPrivacy privacy) {
    if (auto controller = newWindow(address, privacy)) controller->bringForward();
}

// Three answers in order of trust: the window that is key now, the one last noted as active, then
// the newest in the list. The second matters while another application has the focus, when no
// window is key. None only when no window is open.
std::shared_ptr<BrowserWindowController> BrowserWindows::activeController() const {
    for (const auto& e : entries_)
        if (e.controller->isKey()) return e.controller;
    if (activeID_)
        if (const Entry* found = entry(*activeID_)) return found->controller;
    if (!entries_.empty()) return entries_.back().controller;
    return nullptr;
}

void BrowserWindows::windowBecameKey(const Uuid& id) {
    // The signal can come from a window that has already left the list; its id must not become the
    // active one.
    if (!entry(id)) return;
    activeID_ = id;
    saveIndex();
    if (windowsChanged) windowsChanged();
}

// Runs inside the closing window's own hide signal, through didClose. The entry leaves the list at
// once, but its controller is handed to releaseLater, because destroying it here would destroy the
// window in the middle of its signal.
void BrowserWindows::windowClosed(const Uuid& id) {
    const Entry* found = entry(id);
    // Read before the loop, which moves the entries out and leaves the found pointer without a
    // usable entry.
    const bool wasPrivate = found && found->isPrivate();
    std::vector<Entry> kept;
    for (auto& e : entries_) {
        if (e.id == id)
            releaseLater(std::move(e.controller));
        else
            kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
    // A private window is not noted as the last closed one, so its id is not kept after it has
    // gone.
    if (!wasPrivate) lastClosedID_ = id;
    // If the active window closed, the newest remaining one takes over: with A, B and C open and C
    // active, closing C makes B active. Closing a window that was not active changes nothing here.
    if (activeID_ == id) activeID_ = entries_.empty() ? std::nullopt : std::optional<Uuid>(entries_.back().id);
    saveIndex();
    if (!wasPrivate) sync_->schedulePush();
    tellOtherWindows(id);
    if (windowsChanged) windowsChanged();
}

void BrowserWindows::tellOtherWindows(const Uuid& changedID) {
    // A copy: a view that reads the tabs again must not change the list
    // under this loop.
    const std::vector<Entry> windows = entries_;
    for (const auto& e : windows)
        if (e.id != changedID) e.controller->store()->otherWindowsChanged.emit();
}

// Saves everything while the windows stay in use: the stores are told to save, not torn down.
// Frame sizes are noted from each window first, so that the save after it writes the current ones.
void BrowserWindows::flush() {
    g_return_if_fail(isMainThread());
    sync_->push();
    for (const auto& e : entries_) e.controller->store()->saveNow();
    for (const auto& e : entries_) e.controller->rememberFrame();
    if (frames_) frames_->save();
    if (downloads_) downloads_->save();
    history_->save();
    preferences_->save();
    bookmarks_->flush();
    saveIndex();
}

// The final save. The triggers stop first so that no memory or inactivity pass reaches a store
// that is being torn down. The entries stay in the list, so the index is saved with the windows
// still in it; closing them one by one would empty it.
void BrowserWindows::shutdown() {
    g_return_if_fail(isMainThread());
    if (memoryWarning_) {
        g_signal_handler_disconnect(memoryMonitor_.get(), memoryWarning_);
        memoryWarning_ = 0;
    }
    inactivityCheck_.cancel();
    if (downloads_) downloads_->shutdown();
    for (const auto& e : entries_) e.controller->store()->tearDown();
    // Saved after the downloads were shut down and the stores torn down, so that what those steps
    // changed is written too.
    if (downloads_) downloads_->save();
    history_->save();
    preferences_->save();
    bookmarks_->flush();
    saveIndex();
}

void BrowserWindows::postDownloadNotice(const std::string& text) {
    if (auto active = activeController()) active->store()->notice.set(text);
}

// The asking window's tabs come first, then those of the other windows in opening order. Other
// private windows are left out. With A, a private B and C open, C sees C then A, while B sees B, A
// and C.
std::vector<WindowTab> BrowserWindows::paletteTabs(const Uuid& askingWindowID) const {
    std::vector<const Entry*> windows;
    if (const Entry* asking = entry(askingWindowID)) windows.push_back(asking);
    for (const auto& e : entries_)
        if (e.id != askingWindowID && !e.isPrivate()) windows.push_back(&e);
    std::vector<WindowTab> rows;
    for (const Entry* e : windows) {
        for (const auto& tab : e->controller->store()->tabs.get()) {
            WindowTab row;
            row.windowID = e->id;
            row.tabID = tab->id();
            row.title = tab->title.get();
            if (const auto& url = tab->url.get()) row.url = url->text();
            row.isCurrentWindow = e->id == askingWindowID;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void BrowserWindows::focusPaletteTab(const WindowTab& tab) {
    const Entry* found = entry(tab.windowID);
    // The palette's row may be older than the list: its window can have closed since the rows were
    // made.
    if (!found) return;
    // A copy of the shared pointer, not a reference into the entry, so the controller stays valid
    // whatever the calls below do to the list.
    const auto controller = found->controller;
    controller->bringForward();
    controller->store()->selectTab(tab.tabID);
    // The page takes the keyboard also where the selection kept the
    // sidebar in front.
    controller->store()->webFocusRequest.set(Uuid::random());
    // Done by hand as well, because the window's own signal comes only when its active state
    // changes, and not at all if it was already active.
    windowBecameKey(tab.windowID);
}

}  // namespace norvale
