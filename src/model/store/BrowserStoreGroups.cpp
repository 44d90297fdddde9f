// The window model's sidebar groups and the names the person gives tabs:
// creating, renaming, collapsing and deleting groups, putting tabs into
// them, and a tab's custom title.

#include "model/store/BrowserStore.hpp"

#include "foundation/UnicodeText.hpp"

#include <algorithm>

namespace norvale {

// Keeps the sidebar's groups and the custom names of tabs. Every typed name passes through
// typedName, which trims the ends first and then cuts to the limit, so leading spaces use up none
// of it. Groups live in one list and a tab refers to its group by id alone, which is why deleting
// a group must also clear that id from the tabs. Changes to names, groups and membership end in
// scheduleSave.
std::string BrowserStore::typedName(std::string_view text, std::size_t limit) {
    // Nothing is trimmed after the cut: a name cut before a space keeps it.
    return firstCharacters(trimmedWhitespaceAndNewlines(text), limit);
}

void BrowserStore::renameTab(const Uuid& tabID, std::string_view text) {
    const auto tab = tabWithID(tabID);
    if (!tab) return;
    std::string title = typedName(text, SavedTab::maximumTitleCharacters);
    // A blank name removes the custom title instead of storing an empty one, so typing only spaces
    // undoes an earlier rename.
    tab->customTitle.set(title.empty() ? std::nullopt : std::optional<std::string>(std::move(title)));
    scheduleSave();
}

std::optional<Uuid> BrowserStore::createGroup(std::string_view name) {
    std::string trimmed = typedName(name, BrowserWorkspace::maximumNameCharacters);
    // A blank name or a full group list creates nothing, and the caller learns of it through the
    // empty result.
    if (trimmed.empty()) return std::nullopt;
    if (groups.get().size() >= BrowserWorkspace::maximumGroups) return std::nullopt;
    SidebarGroup group{Uuid::random(), std::move(trimmed), false};
    // Copied out first, because the group is moved into the list before the id is returned.
    const Uuid id = group.id;
    // The newest group comes first.
    groups.edit([&](std::vector<SidebarGroup>& list) { list.insert(list.begin(), std::move(group)); });
    scheduleSave();
    return id;
}

void BrowserStore::renameGroup(const Uuid& groupID, std::string_view name) {
    const auto& list = groups.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const SidebarGroup& g) { return g.id == groupID; });
    if (found == list.end()) return;
    std::string trimmed = typedName(name, BrowserWorkspace::maximumNameCharacters);
    // Unlike a tab's title, a group's name cannot be cleared: a blank entry leaves the old name in
    // place.
    if (trimmed.empty()) return;
    // The position is carried over as an index, since an iterator into the list read above need
    // not be valid for the list that edit hands to the callback.
    const auto index = found - list.begin();
    groups.edit([&](std::vector<SidebarGroup>& edited) { edited[index].name = std::move(trimmed); });
    scheduleSave();
}

void BrowserStore::toggleGroupCollapsed(const Uuid& groupID) {
    const auto& list = groups.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const SidebarGroup& g) { return g.id == groupID; });
    if (found == list.end()) return;
    const auto index = found - list.begin();
    groups.edit([&](std::vector<SidebarGroup>& edited) { edited[index].collapsed = !edited[index].collapsed; });
    scheduleSave();
}

// The group's tabs stay open and merely become ungrouped.
void BrowserStore::deleteGroup(const Uuid& groupID) {
    std::vector<SidebarGroup> list = groups.get();
    std::erase_if(list, [&](const SidebarGroup& group) { return group.id == groupID; });
    groups.set(std::move(list));
    // Tabs parked in other workspaces cannot carry a group of this one.
    for (const auto& tab : tabs.get())
        if (tab->groupID.get() == groupID) tab->groupID.set(std::nullopt);
    scheduleSave();
}

void BrowserStore::setTabGroup(const Uuid& tabID, const std::optional<Uuid>& groupID) {
    // A group id must exist in this window's list, while an empty one skips the check and takes
    // the tab out of its group.
    if (groupID && std::none_of(groups.get().begin(), groups.get().end(),
                                [&](const SidebarGroup& group) { return group.id == *groupID; }))
        return;
    const auto tab = tabWithID(tabID);
    // Pinned tabs keep whatever group value they have; this method does not change it.
    if (!tab || tab->pinned.get()) return;
    tab->groupID.set(groupID);
    scheduleSave();
}

void BrowserStore::dropTab(const Uuid& draggedID, const Uuid& targetID) {
    const auto& list = tabs.get();
    const auto indexOf = [&](const Uuid& id) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < list.size(); ++index)
            if (list[index]->id() == id) return index;
        return std::nullopt;
    };
    const auto from = indexOf(draggedID);
    const auto to = indexOf(targetID);
    if (!from || !to) return;
    const auto& dragged = list[*from];
    const auto& target = list[*to];
    // A drop never crosses the border between pinned and unpinned tabs.
    if (dragged->pinned.get() != target->pinned.get()) return;
    // The dragged tab joins the target's group, or leaves its own if the target has none. This
    // comes before moveTab because both references point into the live tab list, which the move
    // may reorder.
    dragged->groupID.set(target->groupID.get());
    moveTab(*from, *to);
}

}  // namespace norvale
