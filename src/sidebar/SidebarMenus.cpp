/*
 * Builds the sidebar's menus and registers the handlers that their items run. The two halves meet
 * only in strings: an item carries an action name and a target text, usually an id, and the
 * handler parses that text and looks up its subject again. A menu is a snapshot of the store, so
 * by the time an item is chosen its subject may be gone, and handlers that need a tab or a group
 * do nothing when they cannot find it. Renaming and creating go out through requestEdit rather
 * than changing the store here.
 */
#include "sidebar/SidebarMenus.hpp"

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/SidebarEdit.hpp"
#include "model/store/BrowserStore.hpp"

#include <giomm/themedicon.h>

namespace norvale {

namespace {

// The symbol travels as a custom attribute, which GMenu stores without giving it a meaning;
// whatever draws the menu has to look it up under this exact name. The item is changed in place
// and handed back, so the call can be nested in append_item.
Glib::RefPtr<Gio::MenuItem> withIcon(Glib::RefPtr<Gio::MenuItem> item, const char* symbol) {
    item->set_attribute_value("norvale-symbol", Glib::Variant<Glib::ustring>::create(symbol));
    return item;
}

// An item that runs the action, or a dimmed one without it.
Glib::RefPtr<Gio::MenuItem> item(std::string_view label, std::string_view action, const std::string& target,
                                 bool enabled = true) {
    return enabled ? sidebarMenuItem(label, action, target) : inertMenuItem(label);
}

// "<tab> <destination>" split back into its ids.
struct Move {
    Uuid tab;
    std::optional<Uuid> destination;
};
// Reads what moveTarget writes. "A B" gives tab A and destination B, and "A" alone gives tab A
// with no destination, where A and B stand for ids. If either part fails to parse, the whole move
// is refused.
std::optional<Move> parseMove(const std::string& target) {
    const auto space = target.find(' ');
    // Without a space, find gives npos, and substr(0, npos) is the whole text, so one call serves
    // both forms.
    auto tab = Uuid::parse(target.substr(0, space));
    if (!tab) return std::nullopt;
    if (space == std::string::npos) return Move{*tab, std::nullopt};
    auto destination = Uuid::parse(target.substr(space + 1));
    // A damaged destination must not turn into an absent one, because moveToGroup takes an absent
    // one as "out of every group".
    if (!destination) return std::nullopt;
    return Move{*tab, destination};
}

// Null both for a text that is no id and for an id the store does not find, so callers need a
// single test.
std::shared_ptr<BrowserTab> tabOf(BrowserStore& store, const std::string& target) {
    auto id = Uuid::parse(target);
    return id ? store.tabWithID(*id) : nullptr;
}

}  // namespace

// The single space is the separator parseMove looks for, so the two must change together.
std::string moveTarget(const Uuid& tab, const std::optional<Uuid>& destination) {
    return destination ? tab.text() + " " + destination->text() : tab.text();
}

Glib::RefPtr<Gio::Menu> workspaceMenu(const BrowserStore& store) {
    auto menu = Gio::Menu::create();
    auto workspaces = Gio::Menu::create();
    for (const auto& workspace : store.workspaces.get()) {
        // With no active workspace the comparison is false for each one, and none gets the check
        // mark.
        const bool active = store.activeWorkspaceID.get() == workspace.id;
        workspaces->append_item(withIcon(
            sidebarMenuItem(workspace.name, sidebaraction::switchWorkspace, workspace.id.text()),
            active ? "checkmark" : "square.stack"));
    }
    menu->append_section(workspaces);
    auto commands = Gio::Menu::create();
    commands->append_item(
        sidebarMenuItem(localizedText("Create Workspace…", "Çalışma Alanı Oluştur…"), sidebaraction::createWorkspace, ""));
    // Rename and Delete act on the active workspace, so without one they are left out altogether
    // rather than dimmed.
    if (const auto& active = store.activeWorkspaceID.get()) {
        commands->append_item(
            sidebarMenuItem(localizedText("Rename…", "Yeniden Adlandır…"), sidebaraction::renameWorkspace, active->text()));
        // Deleting moves the tabs to another workspace, so the item is dimmed unless at least two
        // exist.
        commands->append_item(item(
            localizedText("Delete Workspace and Move Its Tabs", "Çalışma Alanını Sil ve Sekmeleri Taşı"),
            sidebaraction::deleteWorkspace, active->text(), store.workspaces.get().size() >= 2));
    }
    menu->append_section(commands);
    return menu;
}

// Builds two sections: what can be done with the tab, then closing and media. An entry that does
// not apply now is either dimmed, to keep its place in the menu, or left out, as with the media
// item of a silent tab and Close Tab on a pinned one.
Glib::RefPtr<Gio::Menu> tabRowMenu(const BrowserStore& store, const BrowserTab& tab) {
    const std::string id = tab.id().text();
    const bool pinned = tab.pinned.get();
    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append_item(item(localizedText("Rename…", "Yeniden Adlandır…"), sidebaraction::renameTab, id));
    // A tab without an address has nothing to copy, so the item is dimmed.
    first->append_item(item(localizedText("Copy Link", "Bağlantıyı Kopyala"), sidebaraction::copyLink, id,
                            tab.url.get().has_value()));
    first->append_item(item(localizedText("Reload", "Yeniden Yükle"), sidebaraction::reloadTab, id));
    first->append_item(item(pinned ? localizedText("Unpin", "Sabitlemeyi Kaldır")
                                   : localizedText("Pin Tab", "Sekmeyi Sabitle"),
                            sidebaraction::togglePin, id));
    first->append_item(item(localizedText("Duplicate Tab", "Sekmeyi Çoğalt"), sidebaraction::duplicateTab, id));

    const std::string groupLabel = localizedText("Move to Group", "Gruba Taşı");
    if (pinned) {
        // A pinned tab gets a plain dimmed item in place of the submenu, so no group can be chosen
        // for it.
        first->append_item(inertMenuItem(groupLabel));
    } else {
        auto groups = Gio::Menu::create();
        // A target without a destination is what takes the tab out of its group.
        groups->append_item(sidebarMenuItem(localizedText("Ungrouped", "Grupsuz"), sidebaraction::moveToGroup,
                                            moveTarget(tab.id(), std::nullopt)));
        for (const auto& group : store.groups.get())
            groups->append_item(sidebarMenuItem(group.name, sidebaraction::moveToGroup, moveTarget(tab.id(), group.id)));
        // The submenu's label is passed straight to GMenu, where an underscore would mark a
        // mnemonic, so it goes through menuLabel first.
        first->append_submenu(menuLabel(groupLabel), groups);
    }

    const std::string workspaceLabel = localizedText("Move to Workspace", "Çalışma Alanına Taşı");
    // With fewer than two workspaces there is nowhere to move to, and the submenu could come out
    // empty. With three, one of them active, it lists the other two.
    if (store.workspaces.get().size() < 2) {
        first->append_item(inertMenuItem(workspaceLabel));
    } else {
        auto workspaces = Gio::Menu::create();
        for (const auto& workspace : store.workspaces.get()) {
            if (store.activeWorkspaceID.get() == workspace.id) continue;
            workspaces->append_item(
                sidebarMenuItem(workspace.name, sidebaraction::moveToWorkspace, moveTarget(tab.id(), workspace.id)));
        }
        first->append_submenu(menuLabel(workspaceLabel), workspaces);
    }
    first->append_item(
        item(localizedText("Move to a New Window", "Yeni Pencereye Taşı"), sidebaraction::moveToNewWindow, id));
    menu->append_section(first);

    auto second = Gio::Menu::create();
    second->append_item(
        item(localizedText("Close Other Tabs", "Diğer Sekmeleri Kapat"), sidebaraction::closeOtherTabs, id));
    second->append_item(
        item(localizedText("Close Tabs to the Right", "Sağdaki Sekmeleri Kapat"), sidebaraction::closeTabsToRight, id));
    // Playing and paused media share the Stop item, and suspended media gets Resume. Both run the
    // same toggle, so the label tells the state at the time the menu was built. There is no
    // default case, which lets the compiler warn when a new TabMedia value is not handled.
    switch (tab.media.get()) {
    case TabMedia::silent:
        break;
    case TabMedia::suspended:
        second->append_item(
            item(localizedText("Resume Media", "Ortamı Devam Ettir"), sidebaraction::toggleMedia, id));
        break;
    case TabMedia::playing:
    case TabMedia::paused:
        second->append_item(item(localizedText("Stop Media", "Ortamı Durdur"), sidebaraction::toggleMedia, id));
        break;
    }
    if (!pinned) second->append_item(item(localizedText("Close Tab", "Sekmeyi Kapat"), sidebaraction::closeTab, id));
    menu->append_section(second);
    return menu;
}

// Needs only the group, not the store: both items carry its id as text, so the menu keeps no
// reference to the group itself.
Glib::RefPtr<Gio::Menu> groupHeaderMenu(const SidebarGroup& group) {
    auto menu = Gio::Menu::create();
    menu->append_item(sidebarMenuItem(localizedText("Rename…", "Yeniden Adlandır…"), sidebaraction::renameGroup,
                                      group.id.text()));
    menu->append_item(sidebarMenuItem(localizedText("Ungroup", "Grubu Çöz"), sidebaraction::ungroup, group.id.text()));
    return menu;
}

// Each handler gets the store and the item's target text when it runs. A target that does not
// parse as an id is ignored.
void addTabListActions(SidebarActions& actions) {
    using namespace sidebaraction;
    // The handlers keep this pointer, so the SidebarActions object must stay at the same address
    // for as long as they can run.
    SidebarActions* owner = &actions;
    // requestEdit is looked up at the time of the call, so it may be set after the actions are
    // added; while it is empty, edit requests are dropped. Handlers capture this lambda by copy
    // because it is local to the function.
    auto edit = [owner](SidebarEdit request) {
        if (owner->requestEdit) owner->requestEdit(std::move(request));
    };
    // The active workspace is the chosen one: the menu draws its check mark.
    actions.addChoice(
        switchWorkspace,
        [](BrowserStore& store, const std::string& target) {
            if (auto id = Uuid::parse(target)) store.switchWorkspace(*id);
        },
        [](const BrowserStore& store) {
            // The state is the active id in the same text form as the items' targets, since a menu
            // marks the item whose target equals the action's state.
            const auto& active = store.activeWorkspaceID.get();
            return active ? active->text() : std::string();
        });
    actions.add(createWorkspace, [edit](BrowserStore&, const std::string&) { edit(SidebarEdit::newWorkspace()); });
    actions.add(renameWorkspace, [edit](BrowserStore& store, const std::string&) {
        // The target is not read: the edit applies to whichever workspace is active when the item
        // is chosen, and is skipped if there is none.
        if (store.activeWorkspaceID.get()) edit(SidebarEdit::renameActiveWorkspace(store));
    });
    actions.add(deleteWorkspace, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.deleteWorkspace(*id);
    });
    actions.add(createGroup, [edit](BrowserStore&, const std::string&) { edit(SidebarEdit::newGroup()); });
    // The group is searched for again by id, so the edit starts from its present data, and a group
    // deleted in the meantime opens no edit.
    actions.add(renameGroup, [edit](BrowserStore& store, const std::string& target) {
        auto id = Uuid::parse(target);
        for (const auto& group : store.groups.get())
            if (id && group.id == *id) edit(SidebarEdit::renameGroup(group));
    });
    actions.add(ungroup, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.deleteGroup(*id);
    });
    actions.add(toggleGroup, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.toggleGroupCollapsed(*id);
    });
    actions.add(renameTab, [edit](BrowserStore& store, const std::string& target) {
        if (auto tab = tabOf(store, target)) edit(SidebarEdit::renameTab(*tab));
    });
    actions.add(copyLink, [owner](BrowserStore& store, const std::string& target) {
        auto tab = tabOf(store, target);
        // The address is tested again although the menu dims the item without one, as the tab may
        // have changed since. copyText may also be empty, and then nothing is copied.
        if (tab && tab->url.get() && owner->copyText) owner->copyText(tab->url.get()->text());
    });
    actions.add(reloadTab, [](BrowserStore& store, const std::string& target) {
        if (auto tab = tabOf(store, target)) {
            // The menu can be opened on a tab other than the selected one, which may have no web
            // view yet, so one is ensured before the reload.
            tab->ensureWebView();
            tab->reload();
        }
    });
    actions.add(togglePin, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.togglePinned(*id);
    });
    actions.add(duplicateTab, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.duplicateTab(*id);
    });
    actions.add(moveToGroup, [](BrowserStore& store, const std::string& target) {
        // An absent destination is valid here and is passed on, which ungroups the tab.
        if (auto move = parseMove(target)) store.setTabGroup(move->tab, move->destination);
    });
    actions.add(moveToWorkspace, [](BrowserStore& store, const std::string& target) {
        auto move = parseMove(target);
        // Unlike a group move, this one needs a destination: every tab belongs somewhere, so a
        // target holding only the tab's id is ignored.
        if (move && move->destination) store.moveTabToWorkspace(move->tab, *move->destination);
    });
    actions.add(moveToNewWindow, [](BrowserStore& store, const std::string& target) {
        auto id = Uuid::parse(target);
        // moveTabToWindow is a callback that may not be set. It is called last, once the id has
        // parsed and the tab is known to be in this store.
        if (id && store.tabWithID(*id) && store.moveTabToWindow) store.moveTabToWindow(*id);
    });
    actions.add(closeOtherTabs, [](BrowserStore& store, const std::string& target) {
        // This and the next action share one store operation and differ only in the side: both
        // sides here, the tabs after this one below.
        if (auto id = Uuid::parse(target)) store.closeOtherTabs(*id, OtherTabs::bothSides);
    });
    actions.add(closeTabsToRight, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.closeOtherTabs(*id, OtherTabs::toTheRight);
    });
    actions.add(toggleMedia, [](BrowserStore& store, const std::string& target) {
        // The tab decides between stopping and resuming from its state now, not from the label the
        // menu showed.
        if (auto tab = tabOf(store, target)) tab->toggleMediaSuspended();
    });
    actions.add(closeTab, [](BrowserStore& store, const std::string& target) {
        if (auto id = Uuid::parse(target)) store.closeTab(*id);
    });
}

}  // namespace norvale
