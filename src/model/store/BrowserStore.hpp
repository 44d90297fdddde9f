#pragma once

// The observable model of one browser window: its tabs and selection, the
// link previews over the page, the one overlay shown, the tab map's flags,
// the sidebar, workspaces and groups, the recently closed tabs, the texts of
// its fields and its notice line, and the session file that keeps it between
// runs.
//
// The window registry makes one per window (create), the window's controller
// owns it and tears it down when the window closes. Views observe the
// Observable fields and change the model through its operations and through
// those fields' setters. Every observed field notifies only when the assigned
// value differs (tab lists compare the tab objects themselves); `overlay` and
// `tabMapVisible` have a side effect that runs after every assignment, equal
// or not, so they are set through setOverlay and setTabMapVisible.
//
// Tabs never call the model directly: each tab gets callbacks that hold the
// model weakly (wireTab), so neither keeps the other alive.
//
// Main thread only.

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"
#include "foundation/WebAddress.hpp"
#include "model/SavedTab.hpp"
#include "model/palette/CommandPalette.hpp"
#include "model/session/SessionRepository.hpp"
#include "model/store/BrowserOverlay.hpp"
#include "model/store/WindowDesktop.hpp"
#include "model/store/WindowTab.hpp"
#include "model/tabmap/TabMapGeometry.hpp"
#include "model/tabmap/TabMapOperations.hpp"
#include "page/context/PageContextState.hpp"
#include "page/context/PageContextTarget.hpp"
#include "page/images/ImageFolderChooser.hpp"
#include "page/links/ExternalLinkOpener.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/sync/SyncRecords.hpp"

#include <webkit/webkit.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class BookmarkStore;
class BrowserSync;
class ContentBlocker;
class DownloadCoordinator;
class FaviconLoading;
class HistoryStore;
class Preferences;
class SheetHost;

// A private window keeps no history, no session file and no sync entry.
enum class WindowPrivacy { ordinary, privateWindow };

// What the Close Tab command did: a link preview or the selected tab took
// it, there was nothing to close (the window closes instead), or the
// selected tab is pinned and stays.
enum class CloseTabOutcome { closed, nothingToClose, pinned };

// When a restored window's selected tab loads: as the window is built, or
// only once its owner asks (a launch first places the addresses it opens,
// and a tab that loses the selection meanwhile never loads).
enum class RestoredTabWake { atOnce, whenAsked };

// Which other tabs "Close Other Tabs" closes: those on both sides of the
// chosen tab, or only those after it.
enum class OtherTabs { bothSides, toTheRight };

class BrowserStore : public std::enable_shared_from_this<BrowserStore> {
public:
    using TabList = std::vector<std::shared_ptr<BrowserTab>>;

    // Pages per window: tabs, and for pages opened from an address, tabs and
    // link previews together.
    static constexpr std::size_t maximumPages = 64;
    static constexpr std::size_t maximumClosedTabs = 10;
    // How long the undo notice of the tab closed last stays.
    static constexpr double recentlyClosedSeconds = 6;
    static constexpr double saveDelay = 0.6;  // seconds after the last change
    static constexpr double defaultSidebarWidth = 300;
    // Saved tabs on this host are left out when a window is restored: pages
    // of the program's own checks must not come back as tabs. Under the
    // reserved top-level domain, so no real site has it.
    static constexpr const char* checkHost = "norvale-check.invalid";

    // What the registry hands a new window model.
    struct Services {
        // Where the session is saved; none for a private window, or when no
        // storage can be reached.
        std::optional<SessionRepository> repository;
        // The data store of every tab of the window (a throw-away one for a
        // private window).
        GObjectHolder<WebKitNetworkSession> websiteDataStore;
        std::shared_ptr<DownloadCoordinator> downloads;
        std::shared_ptr<HistoryStore> history;  // none for a private window
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<ContentBlocker> blocker;
        WindowPrivacy privacy = WindowPrivacy::ordinary;
        // The clock of saves and of the tabs' timers; the main loop when none.
        Scheduler* scheduler = nullptr;
        // The tabs' icon loader; the shared favicon service when none.
        FaviconLoading* favicons = nullptr;
        RestoredTabWake restoredTabWake = RestoredTabWake::atOnce;
    };

    // Builds the window from its session file, if it has one. Never fails:
    // a file that cannot be read becomes the notice. Restored tabs stay
    // asleep except the selected one, which wakes at once or, when the
    // services say so, at wakeSelectedTab. Neither saves nor calls
    // tabsChanged.
    static std::shared_ptr<BrowserStore> create(Services services);
    ~BrowserStore();
    BrowserStore(const BrowserStore&) = delete;
    BrowserStore& operator=(const BrowserStore&) = delete;

    // Observed state.

    // The open tabs of the active workspace in sidebar order, pinned first;
    // sleeping tabs included, link previews not.
    Observable<TabList> tabs;
    Observable<std::optional<Uuid>> selectedID;
    // The link previews over the page, the last one in front; never saved.
    Observable<TabList> previews;
    // The preview whose closing, or growing into a tab, is being animated.
    Observable<std::optional<Uuid>> previewClosingID;
    Observable<std::optional<Uuid>> previewExpandingID;
    Observable<std::optional<TabMapMorphRequest>> tabMapMorph;
    // Written by the tab map and the chrome once the morph's layers are in place.
    Observable<bool> tabMapMorphReady{false};
    // Docked beside the page; saved.
    Observable<bool> sidebarPinned{false};
    // Saved. resizeSidebar keeps it within the session file's range; the
    // setter stores what it is given.
    Observable<double> sidebarWidth{defaultSidebarWidth};
    // The sidebar lists bookmarks instead of tabs.
    Observable<bool> sidebarBookmarks{false};
    // The person is working in the revealed sidebar, which keeps it from hiding.
    Observable<bool> sidebarInteractionActive{false};
    // Every workspace of the window; the active one's tabs live in `tabs`,
    // and its entry's own tab list is stale while it is active. An in-place
    // edit always notifies.
    Observable<std::vector<BrowserWorkspace>> workspaces;
    Observable<std::optional<Uuid>> activeWorkspaceID;
    // The sidebar groups of the active workspace.
    Observable<std::vector<SidebarGroup>> groups;
    // The tab just closed, while its undo notice shows.
    Observable<std::optional<Uuid>> recentlyClosedID;
    // The floating tab bar stays open.
    Observable<bool> topbarPinned{false};
    Observable<std::string> addressText;
    Observable<std::optional<std::string>> addressError;
    Observable<std::string> findText;
    Observable<std::string> historyQuery;
    Observable<std::string> paletteQuery;
    Observable<std::string> consoleInput;
    // The find bar's last search found nothing.
    Observable<bool> findMissed{false};
    // The window's one-line status message; every part of the program posts
    // to a window by setting it.
    Observable<std::optional<std::string>> notice;
    // Text handed to the translation popover.
    Observable<std::optional<std::string>> translationText;
    // A fresh value asks the open panel's field, or the page, for keyboard
    // focus; the value itself means nothing.
    Observable<Uuid> focusRequest{Uuid::random()};
    Observable<Uuid> webFocusRequest{Uuid::random()};

    // The one overlay over the page, none for none. Setting any overlay (the
    // sidebar included) closes every link preview, also when it was shown
    // already.
    const std::optional<BrowserOverlay>& overlay() const { return overlay_.get(); }
    void setOverlay(std::optional<BrowserOverlay> overlay);
    sigc::connection observeOverlay(sigc::slot<void()> slot) { return overlay_.observe(std::move(slot)); }

    // The tab map is shown. Setting false, also when it is false already,
    // drops the pending morph and its readiness.
    bool tabMapVisible() const { return tabMapVisible_.get(); }
    void setTabMapVisible(bool visible);
    sigc::connection observeTabMapVisible(sigc::slot<void()> slot) { return tabMapVisible_.observe(std::move(slot)); }

    // Plain state, not observed.

    // Tab ids in the order they were selected, the latest last, each once.
    // In memory only.
    const std::vector<Uuid>& selectionHistory() const { return selectionHistory_; }
    // Recently closed tabs, oldest first, at most maximumClosedTabs; in memory only.
    const std::vector<SavedTab>& closedTabs() const { return closedTabs_; }
    bool isPrivate() const { return privacy_ == WindowPrivacy::privateWindow; }
    const std::optional<SessionRepository>& repository() const { return repository_; }
    // False: the session is never saved (no repository, or its file could
    // not be read). Decided while the model is built.
    bool persistenceEnabled() const { return persistenceEnabled_; }
    bool savePending() const { return pendingSave_.pending(); }
    ExternalLinkOpener& externalLinks() { return externalLinks_; }
    // Made with the model and never replaced.
    TabMapGeometry& tabMapGeometry() const { return *tabMapGeometry_; }
    WebKitNetworkSession* websiteDataStore() const { return websiteDataStore_.get(); }
    const std::shared_ptr<DownloadCoordinator>& downloads() const { return downloads_; }
    const std::shared_ptr<HistoryStore>& history() const { return history_; }
    const std::shared_ptr<Preferences>& preferences() const { return preferences_; }
    const std::shared_ptr<ContentBlocker>& blocker() const { return blocker_; }
    // The key of this window's entries in the preferences' observer tables.
    const Uuid& contentRuleObserverID() const { return contentRuleObserverID_; }
    Scheduler& scheduler() const { return scheduler_; }

    // Set by the window controller; tabs put their sheets on it.
    std::weak_ptr<SheetHost> hostWindow;
    // Set by the registry right after creation.
    std::shared_ptr<BookmarkStore> bookmarks;
    std::shared_ptr<BrowserSync> sync;
    // Callbacks the registry installs; each holds the registry and the model
    // weakly.
    // Every window's tabs, for the command palette.
    std::function<std::vector<WindowTab>()> paletteTabsProvider;
    // Brings another window's tab to the front.
    std::function<void(const WindowTab& tab)> focusPaletteTab;
    // Emitted by the registry when the tabs of another window change, or a
    // window opens or closes: views that list every window's tabs (the
    // command palette) read them again.
    sigc::signal<void()> otherWindowsChanged;
    // Moves a tab of this window into a new window.
    std::function<void(const Uuid& tabID)> moveTabToWindow;
    std::function<void(const WebAddress& address, WindowPrivacy privacy)> openInNewWindow;
    // Called at the start of every scheduled save, also while saving is off.
    std::function<void()> tabsChanged;
    // The image folder's display name, with the bookmark it was resolved from.
    struct ImageFolder {
        Bytes bookmark;
        std::string name;
    };
    std::optional<ImageFolder> cachedImageFolder;

    // Construction and saving.

    // Gives every tab and link preview hostWindow as its owner window.
    void assignOwnerWindow();
    // The window as a session: its tabs, its workspaces (the active one with
    // the window's groups and current cards, and without tabs), the
    // selection and the sidebar. Also read by sync, so nothing in it is
    // mended for the file (see BrowserSession::writableCopy).
    BrowserSession sessionSnapshot() const;
    // Asks for a save saveDelay from now, replacing a pending one.
    void scheduleSave();
    // Saves at once and drops the pending save; a failure becomes the notice.
    void saveNow();
    // Once, when the window closes: ends the link opener's sheet, leaves the
    // preferences' tables, closes the previews, saves, and disposes the tabs
    // (which stay in the list).
    void tearDown();
    // The id when a tab of `tabs` has it.
    std::optional<Uuid> existingTabID(const Uuid& id) const;
    // Content-blocker rules again on every web view of the window.
    void reapplyContentRules();
    // Stops a site's camera or microphone (none: both) in every tab and preview.
    void permissionsChanged(const std::string& host, const std::optional<std::string>& kind);
    // Disposes every link preview, bottom first, and ends both preview
    // transitions.
    void closeAllPreviews();

    // Tabs.

    std::shared_ptr<BrowserTab> selectedTab() const;
    // Wakes the selected tab, if any; nothing more on an awake one.
    void wakeSelectedTab();
    // The front link preview, else the selected tab.
    std::shared_ptr<BrowserTab> frontmostTab() const;
    std::shared_ptr<BrowserTab> tabWithID(const Uuid& id) const;
    // Selects and wakes the tab, hides the map, closes the previews and any
    // panel but the sidebar, and gives the page focus. An id of no tab does
    // nothing.
    void selectTab(const Uuid& id);
    void recordSelection(const Uuid& id);
    // The tab `offset` places from the selected one; nothing past either end.
    void selectNeighbourTab(int offset);
    // Opens a web address or a plain local file in a new tab at the pinned
    // border, under `parentID`'s card in the tab map. False, without a
    // notice, for any other address; false with the limit notice when the
    // window already holds maximumPages pages.
    bool openTab(const WebAddress& address, TabPlacement placement = TabPlacement::front,
                 const std::optional<Uuid>& parentID = std::nullopt, std::optional<Bytes> fileBookmark = std::nullopt,
                 std::optional<Bytes> folderBookmark = std::nullopt,
                 std::optional<std::string> folderURL = std::nullopt);
    // Opens each plain local file in front, in order, until the page limit;
    // other addresses are skipped.
    void openLocalFiles(const std::vector<WebAddress>& files, std::optional<Bytes> fileBookmark = std::nullopt);
    // The Open dialog's answer: the chosen files open while the window exists.
    static constexpr int openDialogAccepted = 1;
    static void openChosenFiles(int response, const std::weak_ptr<BrowserStore>& store,
                                const std::vector<WebAddress>& files);
    void togglePinned(const Uuid& id);
    // Moves a tab within its side of the pinned border.
    void moveTab(std::size_t from, std::size_t to);
    // Whether the idle-tab sleeper may put the tab to sleep: a tab of this
    // window, neither selected nor pinned, while both still exist.
    static bool isSleepCandidate(const std::weak_ptr<BrowserStore>& store, const std::weak_ptr<BrowserTab>& tab);

    // Page callbacks.

    // Installs the six callbacks of the tab into this model, each holding the
    // model (and the tab) weakly, and gives it the window for its sheets.
    void wireTab(const std::shared_ptr<BrowserTab>& tab);
    void recordTabVisit(const WebAddress& address, const std::string& title);
    // A link the page asked to open in a new tab; its card hangs under the
    // asking tab's (a preview's: under the tab beneath the previews).
    void openLinkInNewTab(const std::weak_ptr<BrowserTab>& from, const WebAddress& address, TabPlacement placement);
    // A link the front page asked to show as a preview; any other page's
    // request is ignored.
    void openLinkInPreview(const std::weak_ptr<BrowserTab>& from, const WebAddress& address);
    // The right-click menu's command and the state it is built from.
    void handlePageContextAction(const std::weak_ptr<BrowserTab>& from, const PageContextAction& action,
                                 const PageContextTarget& target);
    PageContextState pageContextState(const std::weak_ptr<BrowserTab>& from) const;

    // Link previews.

    // Opens a web address or a plain local file as a preview over the front
    // page, in front of any earlier preview. False, silently, without a front
    // page, for any other address and while a preview closes or grows; false
    // with the limit notice when the window already holds maximumPages pages
    // (tabs and previews together). Closes any panel.
    bool openLinkPreview(const WebAddress& address, std::optional<Bytes> folderBookmark = std::nullopt,
                         std::optional<std::string> folderURL = std::nullopt);
    // Starts closing the front preview unless a transition runs already.
    // True whenever a preview is open: the preview took the command.
    bool closeFrontPreview();
    // The end of the closing animation; a late or stray id does nothing.
    void finishPreviewClose(const Uuid& previewID);
    // Starts growing the front preview into a tab unless a transition runs;
    // refused with the tab-limit notice while the window holds maximumPages
    // tabs.
    void expandPreview(const Uuid& previewID);
    // The end of the growing animation: the preview, with its web view and
    // page, becomes the selected tab at the pinned border, its card under the
    // tab beneath the stack; the previews under it close. A late or stray id
    // does nothing; a window that filled up meanwhile keeps the preview.
    void finishPreviewExpand(const Uuid& previewID);

    // Closing and reopening.

    // Closes the tab and keeps its saved form among the closed tabs; the
    // selection passes to the tab selected before it, else to its neighbour.
    // An id of no tab does nothing.
    void closeTab(const Uuid& id);
    // Closes every unpinned tab but the given one, left to right.
    void closeOtherTabs(const Uuid& id, OtherTabs which);
    // Reopens a closed tab already taken out of the closed list, at the
    // pinned border, selected and awake; refused with the tab-limit notice
    // at maximumPages tabs.
    void restoreClosedTab(SavedTab saved);
    // Reopens the closed tab with the id, or says why it cannot.
    void reopenClosedTabWithID(const Uuid& id);
    // The closed tabs, newest first, titled for the reopen menus.
    std::vector<ClosedTabSummary> closedTabSummaries() const;

    // Groups and workspaces. Names are trimmed and cut to
    // BrowserWorkspace::maximumNameCharacters; an empty name is refused.

    // The active workspace's name, else "Personal".
    std::string activeWorkspaceName() const;
    // Sets the tab's custom title, cut to the title limit; an empty text
    // clears it.
    void renameTab(const Uuid& tabID, std::string_view text);
    // A new group in front of the others; none when refused.
    std::optional<Uuid> createGroup(std::string_view name);
    void renameGroup(const Uuid& groupID, std::string_view name);
    void toggleGroupCollapsed(const Uuid& groupID);
    // Removes the group; its tabs stay where they are, ungrouped.
    void deleteGroup(const Uuid& groupID);
    // Puts an unpinned tab into a group of this workspace, or out of any
    // (none).
    void setTabGroup(const Uuid& tabID, const std::optional<Uuid>& groupID);
    // A tab dropped onto another of the same pinned state takes its group
    // and its place.
    void dropTab(const Uuid& draggedID, const Uuid& targetID);
    // Appends an empty workspace and shows it; none when refused.
    std::optional<Uuid> createWorkspace(std::string_view name);
    // Parks the active workspace's tabs as records and shows the other one,
    // its tabs asleep but the selected one. Empties the closed tabs.
    void switchWorkspace(const Uuid& workspaceID);
    // Parks one open tab, with its chain of ancestor cards, in another
    // workspace; refused silently when that one is full.
    void moveTabToWorkspace(const Uuid& tabID, const Uuid& workspaceID);
    void renameWorkspace(const Uuid& workspaceID, std::string_view name);
    // Merges the workspace's tabs into the active one (or, for the active
    // one, into the first other) and removes it. False when it is the only
    // one, is unknown, or the merge would pass the tab limit (with a notice).
    bool deleteWorkspace(const Uuid& workspaceID);

    // Synced tabs and tabs moving between windows.

    // The window's web pages for sync: live tabs, then parked ones; none for
    // a private window.
    std::vector<SyncedPage> syncPages() const;
    // Applies one page record of another computer to the tab with its id,
    // live or parked, or opens it as a new tab at the end, asleep. A new tab
    // in a window with nothing selected is selected, but while a panel is
    // open only once that panel closes, so that it stays with the person.
    void applySyncedTabs(const SyncedTabRecord& record);
    // Adds a tab that arrives whole (from another window, or a duplicate)
    // in front of the unpinned tabs and selects it; false with a notice at
    // the tab limit or when its id is taken.
    bool adoptTab(const SavedTab& saved, const std::optional<Uuid>& parentID = std::nullopt);
    // Takes the tab out of the window without listing it as closed.
    void removeTab(const Uuid& tabID);
    // A copy with a fresh id, unpinned, under the tab's card.
    void duplicateTab(const Uuid& tabID);

    // Tab map.

    // The record the map keeps of an open tab.
    static SavedTab mapSavedTab(const BrowserTab& tab);
    // The active workspace's cards reconciled with the open tabs; stores nothing.
    std::vector<TabMapNode> tabMapNodes() const;
    // Stores the active workspace's cards when they changed; schedules no save.
    void refreshTabMap();
    // Gives a tab without a card one under its parent's card; schedules no save.
    void recordTabInMap(const BrowserTab& tab, const std::optional<Uuid>& parentID);
    // Shows the map, opening out of the selected page when it has an
    // address; on screen, closes it into the selected page (at once without
    // one); during a closing morph, turns the morph back.
    void toggleTabMap();
    // An open tab's card: selects the tab and starts the closing morph into
    // its page, the map staying until the morph ends. A closed card of a web
    // or local file address offers that address in the new-tab address
    // overlay; any other id does nothing.
    void activateTabMapNode(const Uuid& nodeID);
    // A dragged card's new position, each coordinate clamped to the map's
    // bound; saved. A position that is not finite, or an id of no card,
    // changes nothing.
    void moveTabMapNode(const Uuid& nodeID, double x, double y);
    // The morph task's end: clears the pending morph if it is still this
    // one, and hides the map after a closing morph.
    void finishTabMapMorph(const TabMapMorphRequest& request);

    // Sidebar and overlay.

    // Closes any panel: the docked sidebar stays, else nothing is shown; the
    // page takes focus.
    void dismissOverlay();
    // The pointer reached the window's edge: the sidebar slides in unless a
    // panel, the docked sidebar or a preview is shown.
    void revealSidebar();
    // The pointer left the revealed sidebar.
    void concealSidebar();
    // From the resize handle: stored within the session file's range; a
    // width that is not finite is ignored.
    void resizeSidebar(double width);

    // Window commands (BrowserStoreCommands.cpp).

    // Alternates between a docked, shown sidebar and a hidden one.
    void toggleSidebar();
    // The Open dialog on the host window, unless a sheet is showing.
    void showOpenPanel();
    CloseTabOutcome closeSelectedTab();
    void cycleTab(int step);
    // Zero-based; an index above 7 means the last tab.
    void selectTabAtIndex(int index);
    // The most recently closed tab, unless the tab limit is full.
    void reopenClosedTab();
    void showFind();
    void findInPage(SearchDirection direction);
    static void reportFindResult(bool found, const std::weak_ptr<BrowserStore>& store);
    void showHistory();
    void showPalette();
    void bookmarkSelectedPage();
    // The developer-tools setting on every awake tab's and preview's web view.
    void applyDeveloperTools();
    // The desktop's keyring application.
    void openPasswordsApp();
    static void passwordsOpenFailed(const std::optional<std::string>& error, const std::weak_ptr<BrowserStore>& store);

    // Address submission (BrowserStoreAddress.cpp).

    void showAddress(AddressIntent intent);
    void submitAddress();
    void submitSearch(const std::string& text);
    void openResolvedURL(const WebAddress& address);
    // Only web addresses: in the selected tab, else in a new tab.
    void openInSelectedTab(const WebAddress& address);
    // The preferred engine; Google when none is stored.
    SearchEngine searchEngine() const;

    // Command palette (BrowserStorePalette.cpp).

    using CommandHandler = std::function<void(const BrowserCommand& command)>;
    CommandCatalog::Context commandContext() const;
    std::vector<PaletteResult> paletteResults() const;
    std::vector<PaletteTab> paletteTabs(const Uuid& windowID) const;
    void performPaletteResult(const PaletteResult& row, const CommandHandler& handler);
    void performPaletteAction(const PaletteAction& action, const CommandHandler& handler);

    // Page context commands and console (BrowserStorePageContext.cpp).

    void performPageContextCommand(PageContextItem item, const PageContextTarget& target,
                                   const std::shared_ptr<BrowserTab>& tab);
    // The reverse image search page for an image address.
    static std::optional<WebAddress> imageSearchURL(const WebAddress& image, SearchEngine engine);
    void showConsole();
    void submitConsoleInput();
    static void appendConsoleResult(const std::weak_ptr<BrowserTab>& tab, const std::string& text);

    // Context image saving (BrowserStoreImages.cpp).

    void saveContextImage(const std::optional<WebAddress>& image, const std::shared_ptr<BrowserTab>& tab);
    static void imageFolderChosen(const std::weak_ptr<BrowserStore>& store, const std::weak_ptr<BrowserTab>& tab,
                                  const WebAddress& image, std::optional<Bytes> bookmark,
                                  std::optional<std::string> error);
    std::optional<std::string> imageFolderName();

    // The dialogs, the clipboard and other applications; the owner sets it.
    // Without one, what needs the desktop does nothing.
    std::shared_ptr<WindowDesktop> desktop;

private:
    struct Key {};

public:
    BrowserStore(Key, Services services);

private:
    void restoreSession();
    std::optional<BrowserSession> loadSession();
    void observePreferences();
    std::shared_ptr<BrowserTab> makeTab(const SavedTab& saved);
    // A fresh tab that has not loaded anything yet.
    static SavedTab placeholderTab();
    // The folder a page shown from a local file may reach; its links carry
    // this access along.
    struct FolderAccess {
        std::optional<Bytes> bookmark;
        std::optional<std::string> url;
    };
    static FolderAccess folderAccessOf(const BrowserTab& tab);
    // A name as the person typed it, trimmed of white space and line breaks
    // at both ends and cut to `limit` user-perceived characters.
    static std::string typedName(std::string_view text, std::size_t limit);
    // A tab made live from its record, asleep, and wired to this model.
    std::shared_ptr<BrowserTab> makeWiredTab(const SavedTab& saved);
    std::vector<SavedTab> mapSavedTabs() const;
    void storeActiveTabMap(TabMapState map);
    // Puts the tab at the pinned border: before the first unpinned tab.
    void insertAtPinnedBorder(const std::shared_ptr<BrowserTab>& tab);
    // Every tab and then every link preview.
    TabList everyPage() const;

    Observable<std::optional<BrowserOverlay>> overlay_;
    Observable<bool> tabMapVisible_{false};
    // A synced tab that arrived while a panel was open in a window with
    // nothing selected: selected when the panel closes, if nothing else was
    // selected meanwhile.
    std::optional<Uuid> syncedSelection_;

    std::vector<Uuid> selectionHistory_;
    std::vector<SavedTab> closedTabs_;
    const WindowPrivacy privacy_;
    const RestoredTabWake restoredTabWake_;
    const std::optional<SessionRepository> repository_;
    bool persistenceEnabled_ = true;
    Scheduler& scheduler_;
    FaviconLoading& favicons_;
    const GObjectHolder<WebKitNetworkSession> websiteDataStore_;
    const std::shared_ptr<DownloadCoordinator> downloads_;
    const std::shared_ptr<HistoryStore> history_;
    const std::shared_ptr<Preferences> preferences_;
    const std::shared_ptr<ContentBlocker> blocker_;
    const Uuid contentRuleObserverID_ = Uuid::random();
    const std::shared_ptr<TabMapGeometry> tabMapGeometry_ = std::make_shared<TabMapGeometry>();
    ExternalLinkOpener externalLinks_;
    DelayedTask pendingSave_;
    // Clears recentlyClosedID after a close.
    DelayedTask undoTask_;
};

}  // namespace norvale
