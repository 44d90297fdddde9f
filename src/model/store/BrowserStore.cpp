// The window model's state, its construction from the session file, saving,
// and tear-down.

#include "model/store/BrowserStore.hpp"

#include "foundation/Errors.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "services/favicons/FaviconService.hpp"
#include "services/history/HistoryStore.hpp"

#include <algorithm>

namespace norvale {

namespace {

// Compares the whole host, so a subdomain of the check host does not match. A tab without an
// address, or with one that does not parse, counts as not on it and is kept.
bool isOnCheckHost(const SavedTab& tab) {
    if (!tab.url) return false;
    const auto address = WebAddress::parse(*tab.url);
    return address && address->host() && *address->host() == BrowserStore::checkHost;
}

}  // namespace

// Life

std::shared_ptr<BrowserStore> BrowserStore::create(Services services) {
    auto store = std::make_shared<BrowserStore>(Key{}, std::move(services));
    // The tabs' callbacks and the preference observers hold the model
    // weakly, which needs the model's owner in place first.
    store->restoreSession();
    return store;
}

// Members are initialized in the order the class declares them, whatever the order written here.
// privacy_ has to stay declared before repository_ and history_, because isPrivate() reads it, and
// scheduler_ before the two delayed tasks that are built from it.
BrowserStore::BrowserStore(Key, Services services)
    : privacy_(services.privacy),
      restoredTabWake_(services.restoredTabWake),
      // A private window writes nothing and remembers no visit, whatever it
      // is handed.
      repository_(isPrivate() ? std::nullopt : std::move(services.repository)),
      scheduler_(services.scheduler ? *services.scheduler : Scheduler::main()),
      favicons_(services.favicons ? *services.favicons : FaviconService::shared()),
      websiteDataStore_(std::move(services.websiteDataStore)),
      downloads_(std::move(services.downloads)),
      history_(isPrivate() ? nullptr : std::move(services.history)),
      preferences_(std::move(services.preferences)),
      blocker_(std::move(services.blocker)),
      pendingSave_(scheduler_),
      undoTask_(scheduler_) {
    // Gives the window one workspace to fall back on. restoreSession replaces the list only when
    // the session carries workspaces of its own.
    BrowserWorkspace personal;
    personal.id = Uuid::random();
    personal.name = localizedText("Personal", "Kişisel");
    workspaces.set({std::move(personal)});
}

// Neither saves nor disposes the tabs; that is tearDown's work, which has to run while the model
// is still alive.
BrowserStore::~BrowserStore() = default;

// Fills the observed fields directly and never calls scheduleSave, so opening a window does not
// rewrite its file. The steps build on each other: the selection is checked against the restored
// tabs, the groups come from the active workspace, and the tab map is reconciled once both tabs
// and workspaces are in place.
void BrowserStore::restoreSession() {
    const std::optional<BrowserSession> session = loadSession();
    if (!repository_) {
        persistenceEnabled_ = false;
        if (!isPrivate())
            notice.set(localizedText("Persistent storage cannot be reached. This session is not being saved.",
                                     "Kalıcı depoya erişilemiyor. Bu oturum kaydedilmiyor."));
    }

    std::vector<SavedTab> saved = session ? session->tabs : std::vector<SavedTab>{};
    // Runs before the selection is settled. If the saved tabs are A, B and C, and the selected A
    // is on the check host, A is dropped here, existingTabID finds nothing for it, and B becomes
    // selected.
    std::erase_if(saved, isOnCheckHost);
    TabList restored;
    restored.reserve(saved.size());
    for (const SavedTab& tab : saved) restored.push_back(makeTab(tab));
    tabs.set(std::move(restored));

    std::optional<Uuid> selection;
    if (session && session->selectedID) selection = existingTabID(*session->selectedID);
    if (!selection && !tabs.get().empty()) selection = tabs.get().front()->id();
    selectedID.set(selection);

    if (session && session->workspaces) workspaces.set(*session->workspaces);
    // The active id must name a workspace, or no later save would pass
    // validation: a session without workspaces may still carry one.
    std::optional<Uuid> active = session ? session->activeWorkspaceID : std::nullopt;
    if (!activeWorkspace(workspaces.get(), active))
        active = workspaces.get().empty() ? std::nullopt : std::optional<Uuid>(workspaces.get().front().id);
    activeWorkspaceID.set(active);
    // `groups` is the working copy of the active workspace's groups; sessionSnapshot hands it back
    // to snapshotWorkspaces together with the active id, so the two must be set as a pair.
    if (const BrowserWorkspace* workspace = activeWorkspace(workspaces.get(), active)) groups.set(workspace->groups);

    sidebarWidth.set(session && session->sidebarWidth ? *session->sidebarWidth : defaultSidebarWidth);
    sidebarPinned.set(session && session->sidebarPinned.value_or(false));
    if (sidebarPinned.get()) setOverlay(BrowserOverlay::Kind::sidebar);

    selectionHistory_.clear();
    if (selection) selectionHistory_.push_back(*selection);

    // Callbacks are installed before wakeSelectedTab can start a page, so that the model already
    // hears from the tab when it loads.
    for (const auto& tab : tabs.get()) wireTab(tab);
    refreshTabMap();
    if (restoredTabWake_ == RestoredTabWake::atOnce) wakeSelectedTab();
    observePreferences();
}

// Returning none does not by itself turn saving off. With no file, or one that was moved aside,
// persistenceEnabled_ stays true and a new file may be written; after any other failure it becomes
// false, and nothing here sets it back.
std::optional<BrowserSession> BrowserStore::loadSession() {
    if (!repository_) return std::nullopt;
    try {
        return repository_->load();
    } catch (const SessionError& error) {
        if (error.kind() == SessionError::Kind::recovered) {
            // The file was set aside; the first save writes a fresh one.
            notice.set(error.description());
            return std::nullopt;
        }
        persistenceEnabled_ = false;
        notice.set(sessionReadFailedMessage(error.description()));
    } catch (const std::exception& error) {
        // The file is still where it was: never write over it.
        persistenceEnabled_ = false;
        notice.set(sessionReadFailedMessage(errorDescription(error)));
    }
    return std::nullopt;
}

void BrowserStore::observePreferences() {
    if (!preferences_) return;
    const std::weak_ptr<BrowserStore> weak = weak_from_this();
    // One id keys the entries in both tables, and tearDown removes them by that same id.
    preferences_->contentRuleObservers().add(contentRuleObserverID_, [weak] {
        if (auto store = weak.lock()) store->reapplyContentRules();
    });
    preferences_->permissionObservers().add(contentRuleObserverID_,
                                            [weak](const std::string& host, const std::optional<std::string>& kind) {
                                                if (auto store = weak.lock()) store->permissionsChanged(host, kind);
                                            });
}

std::shared_ptr<BrowserTab> BrowserStore::makeTab(const SavedTab& saved) {
    return std::make_shared<BrowserTab>(saved, websiteDataStore_, favicons_, downloads_, preferences_.get(),
                                        blocker_.get(), scheduler_);
}

std::shared_ptr<BrowserTab> BrowserStore::makeWiredTab(const SavedTab& saved) {
    auto tab = makeTab(saved);
    wireTab(tab);
    return tab;
}

// Observed fields with a side effect

void BrowserStore::setOverlay(std::optional<BrowserOverlay> overlay) {
    // Both flags are worked out before the overlay is moved into the field, since its value must
    // not be relied on afterwards.
    const bool shown = overlay.has_value();
    const bool panel = shown && overlay->kind != BrowserOverlay::Kind::sidebar;
    overlay_.set(std::move(overlay));
    if (shown) closeAllPreviews();
    // Example: a synced tab arrives while the settings are open and nothing is selected. Closing
    // the settings makes `panel` false, and the tab is selected now. If another tab was selected
    // meanwhile, the remembered id is simply dropped.
    if (!panel && syncedSelection_) {
        const Uuid id = *syncedSelection_;
        // Cleared before selectTab, so a nested setOverlay call would not find the same id again.
        syncedSelection_.reset();
        if (!selectedID.get()) selectTab(id);
    }
}

void BrowserStore::setTabMapVisible(bool visible) {
    tabMapVisible_.set(visible);
    if (visible) return;
    tabMapMorph.set(std::nullopt);
    tabMapMorphReady.set(false);
}

void BrowserStore::closeAllPreviews() {
    // Works on a copy, which keeps the previews alive and the loop valid even if disposing one
    // changes the list. Observers are told of the empty list only after every preview is disposed.
    const TabList stack = previews.get();
    for (const auto& preview : stack) preview->dispose();
    previews.set({});
    previewClosingID.set(std::nullopt);
    previewExpandingID.set(std::nullopt);
}

// Window

BrowserStore::TabList BrowserStore::everyPage() const {
    TabList pages = tabs.get();
    pages.insert(pages.end(), previews.get().begin(), previews.get().end());
    return pages;
}

void BrowserStore::assignOwnerWindow() {
    for (const auto& page : everyPage()) page->ownerWindow = hostWindow;
}

std::optional<Uuid> BrowserStore::existingTabID(const Uuid& id) const {
    if (tabWithID(id)) return id;
    return std::nullopt;
}

void BrowserStore::reapplyContentRules() {
    for (const auto& page : everyPage()) page->applyContentRules();
}

void BrowserStore::permissionsChanged(const std::string& host, const std::optional<std::string>& kind) {
    for (const auto& page : everyPage()) page->stopCapture(host, kind);
}

// Saving

BrowserSession BrowserStore::sessionSnapshot() const {
    BrowserSession session;
    session.tabs.reserve(tabs.get().size());
    for (const auto& tab : tabs.get()) session.tabs.push_back(tab->savedTab());
    session.workspaces = snapshotWorkspaces(workspaces.get(), activeWorkspaceID.get(), groups.get(), mapSavedTabs());
    const auto& selection = selectedID.get();
    // The selection may be none or name no open tab. The first tab then stands in, as in
    // restoreSession: with tabs A and B and no selection, A is written. Without tabs, selectedID
    // stays none.
    const bool named = selection && std::any_of(session.tabs.begin(), session.tabs.end(),
                                                [&](const SavedTab& tab) { return tab.id == *selection; });
    if (named)
        session.selectedID = selection;
    else if (!session.tabs.empty())
        session.selectedID = session.tabs.front().id;
    session.activeWorkspaceID = activeWorkspaceID.get();
    session.sidebarWidth = sidebarWidth.get();
    session.sidebarPinned = sidebarPinned.get();
    return session;
}

void BrowserStore::scheduleSave() {
    // The registry pushes the open tabs to sync from here, private windows
    // and unsaved sessions included.
    if (tabsChanged) tabsChanged();
    if (!persistenceEnabled_) return;
    // Each call restarts the wait: changes at 0, 0.4 and 0.8 seconds lead to one save at about 1.4
    // seconds. The snapshot is taken when the delay ends, so it holds the latest state.
    pendingSave_.replace(saveDelay, [weak = weak_from_this()] {
        if (auto store = weak.lock()) store->saveNow();
    });
}

void BrowserStore::saveNow() {
    // A direct call, such as the one in tearDown, also covers the save still waiting, so the same
    // state is not written twice.
    pendingSave_.cancel();
    if (!persistenceEnabled_ || !repository_) return;
    try {
        // A failure becomes a notice instead of leaving this method, which lets tearDown go on to
        // dispose the tabs.
        repository_->save(sessionSnapshot().writableCopy());
    } catch (const std::exception& error) {
        // The old file stays as it was; the next change tries again.
        notice.set("Oturum kaydedilemedi: " + errorDescription(error));
    }
}

void BrowserStore::tearDown() {
    externalLinks_.cancel();
    if (preferences_) {
        // The preferences can outlive this window. The callbacks hold the model weakly, so entries
        // left behind would do nothing but would stay in the tables.
        preferences_->contentRuleObservers().remove(contentRuleObserverID_);
        preferences_->permissionObservers().remove(contentRuleObserverID_);
    }
    undoTask_.cancel();
    closeAllPreviews();
    // Before the tabs go: an awake tab's history is read from its web view.
    saveNow();
    // saveNow has already cancelled the delayed save, which could otherwise read these tabs after
    // their disposal.
    for (const auto& tab : tabs.get()) tab->dispose();
}

}  // namespace norvale
