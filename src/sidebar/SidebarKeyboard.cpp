/*
 * Translates key presses on the tab list into store operations. Two different lists are in play:
 * plain arrows step through the visible tabs from navigableTabs, while Alt with an arrow moves the
 * tab by its index in the store's full list. Indexes from one must not be used with the other.
 */
#include "sidebar/SidebarKeyboard.hpp"

#include "model/store/BrowserStore.hpp"

#include <algorithm>

namespace norvale {

BrowserStore::TabList navigableTabs(const BrowserStore::TabList& tabs, const std::vector<SidebarGroup>& groups) {
    BrowserStore::TabList shown;
    for (const auto& tab : tabs) {
        bool hidden = false;
        // Pinned tabs skip the group test, so they stay reachable even when their group is
        // collapsed.
        if (!tab->pinned.get() && tab->groupID.get()) {
            for (const auto& group : groups)
                if (group.id == *tab->groupID.get()) hidden = group.collapsed;
        }
        if (!hidden) shown.push_back(tab);
    }
    return shown;
}

namespace {

// Gives no index both when nothing is selected and when the selected tab is not in the given list,
// such as one hidden by a collapsed group.
std::optional<std::size_t> selectedIndex(const BrowserStore::TabList& tabs, const std::optional<Uuid>& selected) {
    if (!selected) return std::nullopt;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->id() == *selected) return i;
    return std::nullopt;
}

}  // namespace

void moveSelection(BrowserStore& store, MoveDirection direction) {
    const auto shown = navigableTabs(store.tabs.get(), store.groups.get());
    if (shown.empty()) return;
    int step = 0;
    if (direction == MoveDirection::up) step = -1;
    if (direction == MoveDirection::down) step = 1;
    if (step == 0) return;
    // A hidden or missing selection counts as index 0. The target is then clamped: with three tabs
    // shown, down from index 2 gives min(2, 3) = 2, and up from 0 gives max(0, -1) = 0.
    const int current = int(selectedIndex(shown, store.selectedID.get()).value_or(0));
    const int target = std::min(int(shown.size()) - 1, std::max(0, current + step));
    store.selectTab(shown[std::size_t(target)]->id());
}

bool moveSelectedTab(BrowserStore& store, MoveDirection direction) {
    const auto index = selectedIndex(store.tabs.get(), store.selectedID.get());
    if (!index) return false;
    if (direction == MoveDirection::up) {
        if (*index == 0) return false;
        store.moveTab(*index, *index - 1);
        return true;
    }
    if (direction == MoveDirection::down) {
        store.moveTab(*index, *index + 1);
        return true;
    }
    return false;
}

// The result tells the caller whether the key was used up. Plain arrows count as handled even at
// the ends of the list, while Alt with an arrow passes on moveSelectedTab's answer. Alt with
// Delete or BackSpace is left alone.
bool handleTabListKey(BrowserStore& store, guint key, GdkModifierType modifiers) {
    // A combination with Super, Meta or Hyper is the desktop's.
    if (modifiers & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) return false;
    const bool alt = modifiers & GDK_ALT_MASK;
    switch (key) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        if (alt) return moveSelectedTab(store, MoveDirection::up);
        moveSelection(store, MoveDirection::up);
        return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        if (alt) return moveSelectedTab(store, MoveDirection::down);
        moveSelection(store, MoveDirection::down);
        return true;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
    case GDK_KEY_BackSpace:
        if (alt) return false;
        store.closeSelectedTab();
        return true;
    default:
        return false;
    }
}

}  // namespace norvale
