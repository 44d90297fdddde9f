// The window model's tab operations: selecting, opening, pinning and moving
// tabs, the page callbacks each tab gets, and the tab map's records of the
// open tabs.

#include "model/store/BrowserStore.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "page/documents/LocalDocument.hpp"
#include "services/history/HistoryStore.hpp"

#include <algorithm>

namespace norvale {

namespace {

// Index just past the leading run of pinned tabs: 2 for pinned, pinned, unpinned, and the list's
// size when no tab is unpinned, so an insert there appends. The result is a true border only while
// pinned tabs stand first, an order that insertAtPinnedBorder, togglePinned and moveTab keep.
std::size_t pinnedBorder(const BrowserStore::TabList& tabs) {
    const auto firstUnpinned =
        std::find_if(tabs.begin(), tabs.end(), [](const auto& tab) { return !tab->pinned.get(); });
    return static_cast<std::size_t>(firstUnpinned - tabs.begin());
}

std::string backgroundTabNotice() {
    return localizedText("A new tab opened in the background. Press Ctrl+B to see your tabs.",
                         "Arka planda yeni sekme açıldı. Sekmeleri Ctrl+B ile görebilirsiniz.");
}

}  // namespace

// The title is Turkish in both languages.
SavedTab BrowserStore::placeholderTab() {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = BrowserTab::untitledTitle;
    return saved;
}

// Both parts are empty for a tab that shows no local document.
BrowserStore::FolderAccess BrowserStore::folderAccessOf(const BrowserTab& tab) {
    if (const auto& document = tab.document.get()) return {document->folderBookmark(), document->folderURL()};
    return {};
}

// Reading

std::shared_ptr<BrowserTab> BrowserStore::tabWithID(const Uuid& id) const {
    for (const auto& tab : tabs.get())
        if (tab->id() == id) return tab;
    return nullptr;
}

// Null when nothing is selected, and also when the selected id names no tab in the list.
std::shared_ptr<BrowserTab> BrowserStore::selectedTab() const {
    if (!selectedID.get()) return nullptr;
    return tabWithID(*selectedID.get());
}

std::shared_ptr<BrowserTab> BrowserStore::frontmostTab() const {
    if (!previews.get().empty()) return previews.get().back();
    return selectedTab();
}

// Serves both kinds of tab: a pinned one becomes the last of the pinned, an unpinned one the first
// of the unpinned.
void BrowserStore::insertAtPinnedBorder(const std::shared_ptr<BrowserTab>& tab) {
    TabList list = tabs.get();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pinnedBorder(list)), tab);
    tabs.set(std::move(list));
}

// Selection

void BrowserStore::wakeSelectedTab() {
    if (auto selected = selectedTab()) selected->ensureWebView();
}

// An unknown id changes nothing. The map is hidden here even when the choice was made on it;
// activateTabMapNode shows it again afterwards for its closing morph.
void BrowserStore::selectTab(const Uuid& id) {
    const auto tab = tabWithID(id);
    if (!tab) return;
    setTabMapVisible(false);
    closeAllPreviews();
    selectedID.set(id);
    recordSelection(id);
    tab->ensureWebView();
    tab->refreshMediaState();
    // An open sidebar survives the selection, so several tabs can be picked in a row; the page
    // then gets no focus request, which would take the keyboard from the sidebar.
    const bool sidebarShown = overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar);
    if (!sidebarShown) setOverlay(std::nullopt);
    addressError.set(std::nullopt);
    if (!sidebarShown) webFocusRequest.set(Uuid::random());
    scheduleSave();
}

// Each id stands in the history at most once, the latest selection last: from A, B, C, selecting A
// gives B, C, A.
void BrowserStore::recordSelection(const Uuid& id) {
    std::erase(selectionHistory_, id);
    selectionHistory_.push_back(id);
}

void BrowserStore::selectNeighbourTab(int offset) {
    const auto& list = tabs.get();
    const auto selected = selectedTab();
    if (!selected) return;
    const auto index = std::find(list.begin(), list.end(), selected) - list.begin();
    // Signed arithmetic, as the offset may be negative: -1 from the first tab gives -1, which the
    // next line refuses. The selection stops at both ends and does not wrap around.
    const long long target = static_cast<long long>(index) + offset;
    if (target < 0 || target >= static_cast<long long>(list.size())) return;
    selectTab(list[static_cast<std::size_t>(target)]->id());
}

// Opening

bool BrowserStore::openTab(const WebAddress& address, TabPlacement placement, const std::optional<Uuid>& parentID,
                           std::optional<Bytes> fileBookmark, std::optional<Bytes> folderBookmark,
                           std::optional<std::string> folderURL) {
    if (!isWebURL(address) && !isLocalFileURL(address)) return false;
    // Previews count towards the limit along with the tabs.
    if (tabs.get().size() + previews.get().size() >= maximumPages) {
        notice.set(tabLimitMessage(maximumPages));
        return false;
    }
    const auto tab = makeTab(placeholderTab());
    // recordTabInMap places a single card without reconciling, so the map is first brought level
    // with the open tabs. The new tab is not in the list yet; its card comes from the next call,
    // which knows the parent.
    refreshTabMap();
    recordTabInMap(*tab, parentID);
    // Wired before navigate, so a callback that fires during the load already reaches the window.
    wireTab(tab);
    insertAtPinnedBorder(tab);
    // A background tab leaves the selection, the map, the previews and the overlay as they are;
    // the notice is the sign that it opened.
    if (placement == TabPlacement::background) {
        tab->navigate(address, std::move(fileBookmark), std::move(folderBookmark), std::move(folderURL));
        notice.set(backgroundTabNotice());
    } else {
        setTabMapVisible(false);
        closeAllPreviews();
        selectedID.set(tab->id());
        recordSelection(tab->id());
        tab->navigate(address, std::move(fileBookmark), std::move(folderBookmark), std::move(folderURL));
        dismissOverlay();
    }
    scheduleSave();
    return true;
}

// Each file opens in front, so the last one opened ends up selected. All of them get a copy of the
// same bookmark, and files opened before a refusal stay open.
void BrowserStore::openLocalFiles(const std::vector<WebAddress>& files, std::optional<Bytes> fileBookmark) {
    for (const WebAddress& file : files) {
        if (!isLocalFileURL(file)) continue;
        // Only the page limit refuses a plain local file: stop there.
        if (!openTab(file, TabPlacement::front, std::nullopt, fileBookmark)) return;
    }
}

// The window may close while the dialog is up; the answer is then dropped.
void BrowserStore::openChosenFiles(int response, const std::weak_ptr<BrowserStore>& store,
                                   const std::vector<WebAddress>& files) {
    if (response != openDialogAccepted) return;
    if (auto window = store.lock()) window->openLocalFiles(files);
}

// Order

void BrowserStore::togglePinned(const Uuid& id) {
    const auto tab = tabWithID(id);
    if (!tab) return;
    // The flag changes first and the tab leaves the list before the border is counted. Unpinning
    // P1 in P1, P2, A leaves P2, A with border 1, giving P2, P1, A; were P1 still in the list, its
    // cleared flag would put the border at 0, ahead of P2.
    tab->pinned.set(!tab->pinned.get());
    TabList list = tabs.get();
    std::erase(list, tab);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pinnedBorder(list)), tab);
    tabs.set(std::move(list));
    scheduleSave();
}

void BrowserStore::moveTab(std::size_t from, std::size_t to) {
    TabList list = tabs.get();
    if (from >= list.size() || to >= list.size() || from == to) return;
    // A tab never crosses the pinned border by moving.
    if (list[from]->pinned.get() != list[to]->pinned.get()) return;
    const auto tab = list[from];
    // The target index is the tab's place in the finished list: moving 0 to 2 in A, B, C, D gives
    // B, C, A, D. After the erase the largest allowed index equals the list's end, which is still
    // a valid place to insert.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), tab);
    tabs.set(std::move(list));
    scheduleSave();
}

// Takes weak pointers, so a late call finds out whether window and tab still exist. The selected
// tab, a pinned tab and a page that is not in the window's tab list are refused.
bool BrowserStore::isSleepCandidate(const std::weak_ptr<BrowserStore>& store, const std::weak_ptr<BrowserTab>& tab) {
    const auto window = store.lock();
    const auto page = tab.lock();
    if (!window || !page) return false;
    if (window->selectedID.get() == page->id() || page->pinned.get()) return false;
    const auto& list = window->tabs.get();
    return std::find(list.begin(), list.end(), page) != list.end();
}

// Page callbacks

void BrowserStore::wireTab(const std::shared_ptr<BrowserTab>& tab) {
    tab->ownerWindow = hostWindow;
    // The tab keeps these callbacks and the window keeps the tab, so strong pointers here would
    // form cycles and neither would be freed. The store must already be owned by a shared_ptr: in
    // its constructor weak_from_this is empty, and the callbacks would do nothing.
    const std::weak_ptr<BrowserStore> weak = weak_from_this();
    const std::weak_ptr<BrowserTab> weakTab = tab;
    tab->didChange = [weak] {
        if (auto store = weak.lock()) store->scheduleSave();
    };
    tab->didVisit = [weak](const WebAddress& address, const std::string& title) {
        if (auto store = weak.lock()) store->recordTabVisit(address, title);
    };
    tab->openInTab = [weak, weakTab](const WebAddress& address, TabPlacement placement) {
        if (auto store = weak.lock()) store->openLinkInNewTab(weakTab, address, placement);
    };
    tab->openInPreview = [weak, weakTab](const WebAddress& address) {
        if (auto store = weak.lock()) store->openLinkInPreview(weakTab, address);
    };
    tab->pageContextHandler = [weak, weakTab](const PageContextAction& action, const PageContextTarget& target) {
        if (auto store = weak.lock()) store->handlePageContextAction(weakTab, action, target);
    };
    tab->contextStateProvider = [weak, weakTab] {
        // With the window gone the page still gets an answer, a default state.
        if (auto store = weak.lock()) return store->pageContextState(weakTab);
        return PageContextState{};
    };
}

void BrowserStore::recordTabVisit(const WebAddress& address, const std::string& title) {
    // A window without a history store drops the visit.
    if (history_) history_->recordVisit(address.text(), title);
}

void BrowserStore::openLinkInNewTab(const std::weak_ptr<BrowserTab>& from, const WebAddress& address,
                                    TabPlacement placement) {
    // Parent and folder access are copied out before openTab, because a front tab closes the
    // previews and the linking page may be one of them. If that page is already gone, the link
    // still opens, with no parent and no folder access.
    std::optional<Uuid> parent;
    FolderAccess folder;
    if (const auto tab = from.lock()) {
        // A link from a preview hangs under the tab beneath the previews.
        parent = tab->isLinkPreview ? tab->mapParentID.get() : std::optional<Uuid>(tab->id());
        folder = folderAccessOf(*tab);
    }
    openTab(address, placement, parent, std::nullopt, std::move(folder.bookmark), std::move(folder.url));
}

// Tab map

SavedTab BrowserStore::mapSavedTab(const BrowserTab& tab) {
    const auto& url = tab.url.get();
    // The qualifier is needed: this method's own name hides the free function.
    return norvale::mapSavedTab(tab.id(), tab.title.get(), url ? std::optional<std::string>(url->text()) : std::nullopt,
                                tab.customTitle.get());
}

std::vector<SavedTab> BrowserStore::mapSavedTabs() const {
    std::vector<SavedTab> records;
    records.reserve(tabs.get().size());
    for (const auto& tab : tabs.get()) records.push_back(mapSavedTab(*tab));
    return records;
}

// Without an active workspace the map is dropped.
void BrowserStore::storeActiveTabMap(TabMapState map) {
    workspaces.edit([&](std::vector<BrowserWorkspace>& list) {
        if (BrowserWorkspace* workspace = activeWorkspace(list, activeWorkspaceID.get()))
            workspace->tabMap = std::move(map);
    });
}

// Reconciles afresh on each call and stores nothing, so the result can hold cards the stored map
// lacks. Code that edits stored nodes by index, as moveTabMapNode does, calls refreshTabMap first.
std::vector<TabMapNode> BrowserStore::tabMapNodes() const {
    return norvale::tabMapNodes(workspaces.get(), activeWorkspaceID.get(), mapSavedTabs());
}

// Stores only a map that differs, so a refresh without news leaves `workspaces` untouched. It
// schedules no save.
void BrowserStore::refreshTabMap() {
    if (auto map = refreshedTabMap(workspaces.get(), activeWorkspaceID.get(), mapSavedTabs()))
        storeActiveTabMap(std::move(*map));
}

// Unlike a refresh, this stores the map whenever a workspace is active, changed or not.
void BrowserStore::recordTabInMap(const BrowserTab& tab, const std::optional<Uuid>& parentID) {
    if (auto map = recordedTabMap(workspaces.get(), activeWorkspaceID.get(), mapSavedTab(tab), parentID))
        storeActiveTabMap(std::move(*map));
}

}  // namespace norvale
