// The window model's workspaces: whole tab sets of which one is shown at a
// time. The active workspace lives in the model's tabs, selection and
// groups; every other one keeps its tabs parked as records in its entry of
// `workspaces`, and they become live tabs only when it is shown or merged.

#include "model/store/BrowserStore.hpp"

#include "foundation/Language.hpp"

#include <algorithm>

namespace norvale {

namespace {

std::vector<BrowserWorkspace>::const_iterator findWorkspace(const std::vector<BrowserWorkspace>& list, const Uuid& id) {
    return std::find_if(list.begin(), list.end(), [&](const BrowserWorkspace& w) { return w.id == id; });
}

std::string mergeLimitNotice() {
    return localizedText("The workspace could not be deleted: merging exceeds the 64-tab limit.",
                         "Çalışma alanı silinemedi: birleştirme 64 sekme sınırını aşıyor.");
}

// The moved tab's card and its chain of ancestor cards, added to `target`
// where it lacks them, each as it stands (parent link included).
void addCardChain(std::vector<TabMapNode>& target, const std::vector<TabMapNode>& active, const Uuid& tabID) {
    std::optional<Uuid> current = tabID;
    // A chain is never longer than the map; the bound keeps a damaged map
    // with a cycle from holding the window.
    for (std::size_t step = 0; current && step < active.size(); ++step) {
        const auto node =
            std::find_if(active.begin(), active.end(), [&](const TabMapNode& n) { return n.id == *current; });
        if (node == active.end()) return;
        if (std::none_of(target.begin(), target.end(), [&](const TabMapNode& n) { return n.id == node->id; }))
            target.push_back(*node);
        current = node->parentID;
    }
}

}  // namespace

std::string BrowserStore::activeWorkspaceName() const {
    if (const BrowserWorkspace* workspace = activeWorkspace(workspaces.get(), activeWorkspaceID.get()))
        return workspace->name;
    return localizedText("Personal", "Kişisel");
}

std::optional<Uuid> BrowserStore::createWorkspace(std::string_view name) {
    std::string trimmed = typedName(name, BrowserWorkspace::maximumNameCharacters);
    if (trimmed.empty()) return std::nullopt;
    if (workspaces.get().size() >= BrowserSession::maximumWorkspaces) return std::nullopt;
    BrowserWorkspace workspace;
    workspace.id = Uuid::random();
    workspace.name = std::move(trimmed);
    const Uuid id = workspace.id;
    workspaces.edit([&](std::vector<BrowserWorkspace>& list) { list.push_back(std::move(workspace)); });
    switchWorkspace(id);
    return id;
}

void BrowserStore::switchWorkspace(const Uuid& workspaceID) {
    if (activeWorkspaceID.get() == workspaceID) return;
    if (findWorkspace(workspaces.get(), workspaceID) == workspaces.get().end()) return;

    tabMapMorph.set(std::nullopt);
    tabMapMorphReady.set(false);
    tabMapGeometry().frames.clear();
    tabMapGeometry().images.clear();
    refreshTabMap();
    closeAllPreviews();

    // Park the leaving workspace.
    std::vector<SavedTab> parked;
    parked.reserve(tabs.get().size());
    for (const auto& tab : tabs.get()) parked.push_back(tab->savedTab());
    workspaces.edit([&](std::vector<BrowserWorkspace>& list) {
        if (BrowserWorkspace* leaving = activeWorkspace(list, activeWorkspaceID.get())) {
            leaving->tabs = std::move(parked);
            leaving->selectedID = selectedID.get();
            leaving->groups = groups.get();
        }
    });
    for (const auto& tab : tabs.get()) tab->dispose();

    // Show the target, its tabs asleep.
    const BrowserWorkspace target = *findWorkspace(workspaces.get(), workspaceID);
    activeWorkspaceID.set(workspaceID);
    groups.set(target.groups);
    TabList shown;
    shown.reserve(target.tabs.size());
    for (const SavedTab& saved : target.tabs) shown.push_back(makeWiredTab(saved));
    tabs.set(std::move(shown));

    std::optional<Uuid> selection = target.selectedID ? existingTabID(*target.selectedID) : std::nullopt;
    if (!selection && !tabs.get().empty()) selection = tabs.get().front()->id();
    selectedID.set(selection);
    selectionHistory_.clear();
    if (selection) selectionHistory_.push_back(*selection);

    // Closed tabs of the left workspace can no longer be reopened here.
    closedTabs_.clear();
    undoTask_.cancel();
    recentlyClosedID.set(std::nullopt);

    if (const auto selected = selectedTab()) selected->ensureWebView();
    sidebarBookmarks.set(false);
    scheduleSave();
}

void BrowserStore::moveTabToWorkspace(const Uuid& tabID, const Uuid& workspaceID) {
    if (activeWorkspaceID.get() == workspaceID) return;
    const auto found = findWorkspace(workspaces.get(), workspaceID);
    if (found == workspaces.get().end()) return;
    if (found->tabs.size() >= BrowserSession::maximumTabs) return;
    const auto tab = tabWithID(tabID);
    if (!tab) return;
    const auto targetIndex = found - workspaces.get().begin();

    refreshTabMap();
    const std::vector<TabMapNode> activeNodes = tabMapNodes();
    // Groups do not cross workspaces; the pin does.
    SavedTab parked = tab->savedTab();
    parked.groupID = std::nullopt;
    workspaces.edit([&](std::vector<BrowserWorkspace>& list) {
        BrowserWorkspace& target = list[targetIndex];
        std::vector<TabMapNode> nodes = target.tabMap ? target.tabMap->nodes : std::vector<TabMapNode>{};
        addCardChain(nodes, activeNodes, tabID);
        target.tabMap = TabMapState{std::move(nodes)};
        // At the head of the target's unpinned tabs, pinned or not.
        const auto border = std::find_if(target.tabs.begin(), target.tabs.end(),
                                         [](const SavedTab& saved) { return saved.pinned != true; });
        target.tabs.insert(border, std::move(parked));
        if (!target.selectedID) target.selectedID = tabID;
    });
    removeTab(tabID);
    std::erase(selectionHistory_, tabID);
    scheduleSave();
}

void BrowserStore::renameWorkspace(const Uuid& workspaceID, std::string_view name) {
    const auto found = findWorkspace(workspaces.get(), workspaceID);
    if (found == workspaces.get().end()) return;
    std::string trimmed = typedName(name, BrowserWorkspace::maximumNameCharacters);
    if (trimmed.empty()) return;
    const auto index = found - workspaces.get().begin();
    workspaces.edit([&](std::vector<BrowserWorkspace>& list) { list[index].name = std::move(trimmed); });
    scheduleSave();
}

bool BrowserStore::deleteWorkspace(const Uuid& doomedID) {
    // A copy: the caller's id may live in the entry that goes.
    const Uuid workspaceID = doomedID;
    const auto& list = workspaces.get();
    if (list.size() < 2) return false;
    const auto doomedEntry = findWorkspace(list, workspaceID);
    if (doomedEntry == list.end()) return false;
    if (activeWorkspaceID.get() != workspaceID) {
        if (tabs.get().size() + doomedEntry->tabs.size() > BrowserSession::maximumTabs) {
            notice.set(mergeLimitNotice());
            return false;
        }
    } else {
        const auto receiver =
            std::find_if(list.begin(), list.end(), [&](const BrowserWorkspace& w) { return w.id != workspaceID; });
        if (tabs.get().size() + receiver->tabs.size() > BrowserSession::maximumTabs) {
            notice.set(mergeLimitNotice());
            return false;
        }
        // Parks the doomed workspace's live tabs into its entry.
        const Uuid receiverID = receiver->id;
        switchWorkspace(receiverID);
    }
    const BrowserWorkspace doomed = *findWorkspace(workspaces.get(), workspaceID);

    refreshTabMap();
    if (doomed.tabMap) {
        workspaces.edit([&](std::vector<BrowserWorkspace>& edited) {
            BrowserWorkspace* active = activeWorkspace(edited, activeWorkspaceID.get());
            if (!active) return;
            std::vector<TabMapNode> nodes = active->tabMap ? active->tabMap->nodes : std::vector<TabMapNode>{};
            for (const TabMapNode& node : doomed.tabMap->nodes)
                if (std::none_of(nodes.begin(), nodes.end(), [&](const TabMapNode& n) { return n.id == node.id; }))
                    nodes.push_back(node);
            active->tabMap = TabMapState{std::move(nodes)};
        });
    }

    for (SavedTab saved : doomed.tabs) {
        saved.groupID = std::nullopt;
        const auto tab = makeWiredTab(saved);
        if (tab->pinned.get()) {
            insertAtPinnedBorder(tab);
        } else {
            TabList merged = tabs.get();
            merged.push_back(tab);
            tabs.set(std::move(merged));
        }
    }
    workspaces.edit([&](std::vector<BrowserWorkspace>& edited) {
        std::erase_if(edited, [&](const BrowserWorkspace& w) { return w.id == workspaceID; });
    });
    if (!selectedID.get() && !tabs.get().empty()) selectTab(tabs.get().front()->id());
    scheduleSave();
    return true;
}

}  // namespace norvale
