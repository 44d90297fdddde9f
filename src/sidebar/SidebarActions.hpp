#pragma once

// The actions behind the sidebar's menus, in the action group "sidebar":
// every menu item names one of them with its target (a tab, group or
// workspace id as text), and each is one window-model operation. They hold
// the model weakly; without it they do nothing.

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvale {

class BrowserStore;
struct SidebarEdit;

// A menu label as GMenu reads it: every "_" doubled, so that none starts a
// mnemonic.
std::string menuLabel(std::string_view text);

namespace sidebaraction {
inline constexpr const char* group = "sidebar";
inline constexpr const char* reopenClosedTab = "reopen-closed-tab";
// Workspace menu; targets are workspace ids ("" for a new one).
inline constexpr const char* switchWorkspace = "switch-workspace";
inline constexpr const char* createWorkspace = "create-workspace";
inline constexpr const char* renameWorkspace = "rename-workspace";
inline constexpr const char* deleteWorkspace = "delete-workspace";
inline constexpr const char* createGroup = "create-group";
// Group header menu; targets are group ids.
inline constexpr const char* renameGroup = "rename-group";
inline constexpr const char* ungroup = "ungroup";
inline constexpr const char* toggleGroup = "toggle-group";
// Row menu; targets are tab ids, or "<tab id> <group or workspace id>" for
// the moves (a tab id alone moves out of every group).
inline constexpr const char* renameTab = "rename-tab";
inline constexpr const char* copyLink = "copy-link";
inline constexpr const char* reloadTab = "reload-tab";
inline constexpr const char* togglePin = "toggle-pin";
inline constexpr const char* duplicateTab = "duplicate-tab";
inline constexpr const char* moveToGroup = "move-to-group";
inline constexpr const char* moveToWorkspace = "move-to-workspace";
inline constexpr const char* moveToNewWindow = "move-to-new-window";
inline constexpr const char* closeOtherTabs = "close-other-tabs";
inline constexpr const char* closeTabsToRight = "close-tabs-to-right";
inline constexpr const char* toggleMedia = "toggle-media";
inline constexpr const char* closeTab = "close-tab";
// Always disabled: the items the menus show dimmed name it, so that GTK draws
// them insensitive and takes no click on them.
inline constexpr const char* unavailable = "unavailable";
}  // namespace sidebaraction

// "sidebar." and the action's name, as a menu item refers to it.
std::string sidebarActionName(std::string_view action);

class SidebarActions {
public:
    explicit SidebarActions(std::weak_ptr<BrowserStore> store);

    const Glib::RefPtr<Gio::SimpleActionGroup>& group() const { return group_; }
    // Runs the action as a menu item would; false when no such action is
    // enabled.
    bool activate(std::string_view action, const std::string& target);

    // Where the name requests of the menus go (the sidebar's name editor).
    std::function<void(SidebarEdit)> requestEdit;
    // Where "Copy Link" puts the address (the display's clipboard).
    std::function<void(const std::string& text)> copyText;

    // Adds an action that takes a text target.
    void add(const std::string& name, std::function<void(BrowserStore&, const std::string& target)> run);
    // Adds an action that also holds the target that stands chosen now (so
    // a menu marks the item of that target): `chosen` reads it from the
    // window model, at once and on every refreshChoices().
    void addChoice(const std::string& name, std::function<void(BrowserStore&, const std::string& target)> run,
                   std::function<std::string(const BrowserStore&)> chosen);
    // Reads every choice again (after the window model changed).
    void refreshChoices();
    // The target that stands chosen in a choice action; none for another
    // action.
    std::optional<std::string> chosenTarget(const std::string& name) const;

private:
    std::weak_ptr<BrowserStore> store_;
    std::vector<std::pair<std::string, std::function<std::string(const BrowserStore&)>>> choices_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_ = Gio::SimpleActionGroup::create();
};

// A menu item that runs a sidebar action with a text target.
Glib::RefPtr<Gio::MenuItem> sidebarMenuItem(std::string_view label, std::string_view action,
                                            const std::string& target);
// An item naming the always-disabled action, which menus show dimmed.
Glib::RefPtr<Gio::MenuItem> inertMenuItem(std::string_view label);

}  // namespace norvale
