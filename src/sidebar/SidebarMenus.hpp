#pragma once

// The sidebar's menus as GMenu models built from the window model at the
// moment they open: the workspace menu, a tab row's context menu and a group
// header's menu. Every item runs a "sidebar." action with its target (see
// SidebarActions); an item that cannot be used has no action, which menus
// show dimmed. Labels are escaped for GMenu.

#include "foundation/Uuid.hpp"
#include "sidebar/SidebarActions.hpp"

#include <giomm/menu.h>

#include <optional>
#include <string>

namespace norvale {

class BrowserStore;
class BrowserTab;
struct SidebarGroup;

Glib::RefPtr<Gio::Menu> workspaceMenu(const BrowserStore& store);
Glib::RefPtr<Gio::Menu> tabRowMenu(const BrowserStore& store, const BrowserTab& tab);
Glib::RefPtr<Gio::Menu> groupHeaderMenu(const SidebarGroup& group);

// The target of a move: the tab's id, and the group's or workspace's id
// after a space (none: out of every group).
std::string moveTarget(const Uuid& tab, const std::optional<Uuid>& destination);

// Adds the actions of these menus to the sidebar's group.
void addTabListActions(SidebarActions& actions);

}  // namespace norvale
