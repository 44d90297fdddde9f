// The sidebar's menus as GMenu models, headless: which items a tab row's,
// the workspace's and a group header's menu hold for the window's state,
// which of them are dimmed, their escaped labels, and what their actions do
// to the window model. Also the recently closed menu and the tabs the
// keyboard steps through.

#include "model/StoreFixture.hpp"
#include "sidebar/SidebarActions.hpp"
#include "sidebar/SidebarEdit.hpp"
#include "sidebar/SidebarFooter.hpp"
#include "sidebar/SidebarKeyboard.hpp"
#include "sidebar/SidebarMenus.hpp"

#include <giomm/init.h>
#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

// One menu item as a reader sees it: "label -> action(target)", a dimmed
// item as "label (dimmed)", a submenu as "label > [items]", and "--"
// between sections.
std::vector<std::string> entries(GMenuModel* model) {
    // Walks the model recursively. Each item is tried in this order: as a section, whose entries
    // are added flat to the list; as a submenu, whose entries are joined into one string; and last
    // as a plain item with an action and a target.
    std::vector<std::string> out;
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        // The link getter returns a new reference, so the section and, further down, the submenu
        // are unreferenced after use.
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            // The separator is written when something came before, so a menu that begins with a
            // section has no leading "--".
            if (!out.empty()) out.push_back("--");
            auto inner = entries(section);
            out.insert(out.end(), inner.begin(), inner.end());
            g_object_unref(section);
            continue;
        }
        gchar* label = nullptr;
        // The "s" format hands out a copy that must be freed. A missing label leaves the pointer
        // null and gives an empty text.
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        std::string text = label ? label : "";
        g_free(label);
        if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            text += " > [";
            bool first = true;
            for (const auto& inner : entries(submenu)) {
                text += (first ? "" : ", ") + inner;
                first = false;
            }
            text += "]";
            g_object_unref(submenu);
            out.push_back(text);
            continue;
        }
        // Stays null when the item has no action, and such an item counts as dimmed as well;
        // g_free accepts null.
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // A dimmed item names the action that is never enabled.
        if (!action || sidebarActionName(sidebaraction::unavailable) == action) {
            g_free(action);
            out.push_back(text + " (dimmed)");
            continue;
        }
        // The type is not checked here, so targets must be string variants. The string belongs to
        // the variant and is copied into targetText before the unref. Without a target the
        // brackets stay empty.
        GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, nullptr);
        std::string targetText = target ? g_variant_get_string(target, nullptr) : "";
        if (target) g_variant_unref(target);
        out.push_back(text + " -> " + std::string(action) + "(" + targetText + ")");
        g_free(action);
    }
    return out;
}

std::vector<std::string> entries(const Glib::RefPtr<Gio::Menu>& menu) { return entries(G_MENU_MODEL(menu->gobj())); }

// The C++ wrappers of GIO, which menus and actions are.
struct GioReady {
    GioReady() { Gio::init(); }
};

// Members are set up in the order they are declared: GIO first, then the fixture, then the store
// opened from it. The destructor tears the store down while the fixture still exists.
struct MenuWindow {
    GioReady gio;
    Window model;
    std::shared_ptr<BrowserStore> store = model.open();
    // Adds a tab at the end of the list, so the order of calls is the order in the window. The tab
    // is wired to the store before it enters the list.
    std::shared_ptr<BrowserTab> tab(const std::string& url = "https://example.com/") {
        auto made = model.looseTab(*store, url);
        store->wireTab(made);
        store->tabs.edit([&](auto& tabs) { tabs.push_back(made); });
        return made;
    }
    // Makes the value and no more; a test puts it in the store's workspaces and picks the active
    // one itself.
    BrowserWorkspace workspace(const std::string& name) {
        BrowserWorkspace w;
        w.id = Uuid::random();
        w.name = name;
        return w;
    }
    ~MenuWindow() { store->tearDown(); }
};

TEST(SidebarMenusTest, TheRowMenuFollowsTheTabAndTheWindow) {
    MenuWindow w;
    auto tab = w.tab();
    const std::string id = tab->id().text();
    // The underscore checks the escaping: GTK reads a single one in a label as the mark of a
    // mnemonic, so Read_later has to come out as Read__later.
    const SidebarGroup reading{Uuid::random(), "Read_later", false};
    w.store->groups.set({reading});

    // A move to a group carries its data in one string: the tab's id, a space and the group's id.
    // Ungrouped has the tab's id alone. Move to Workspace is dimmed while there is no other
    // workspace to offer.
    EXPECT_EQ(entries(tabRowMenu(*w.store, *tab)),
              (std::vector<std::string>{
                  "Rename… -> sidebar.rename-tab(" + id + ")",
                  "Copy Link -> sidebar.copy-link(" + id + ")",
                  "Reload -> sidebar.reload-tab(" + id + ")",
                  "Pin Tab -> sidebar.toggle-pin(" + id + ")",
                  "Duplicate Tab -> sidebar.duplicate-tab(" + id + ")",
                  "Move to Group > [Ungrouped -> sidebar.move-to-group(" + id + "), Read__later -> sidebar.move-to-group(" +
                      id + " " + reading.id.text() + ")]",
                  "Move to Workspace (dimmed)",
                  "Move to a New Window -> sidebar.move-to-new-window(" + id + ")",
                  "--",
                  "Close Other Tabs -> sidebar.close-other-tabs(" + id + ")",
                  "Close Tabs to the Right -> sidebar.close-tabs-to-right(" + id + ")",
                  "Close Tab -> sidebar.close-tab(" + id + ")",
              }));

    // Pinned, playing, in a window of two workspaces.
    tab->pinned.set(true);
    tab->media.set(TabMedia::playing);
    const auto personal = w.workspace("Personal"), work = w.workspace("Work_2");
    w.store->workspaces.set({personal, work});
    w.store->activeWorkspaceID.set(personal.id);
    // Positions count the separator: 0 to 7 are the first section, 8 is "--" and the closing items
    // begin at 9. With media playing, 11 is Stop Media, and the missing Close Tab keeps the total
    // at 12.
    auto pinned = entries(tabRowMenu(*w.store, *tab));
    EXPECT_EQ(pinned.at(3), "Unpin -> sidebar.toggle-pin(" + id + ")");
    EXPECT_EQ(pinned.at(5), "Move to Group (dimmed)");
    EXPECT_EQ(pinned.at(6), "Move to Workspace > [Work__2 -> sidebar.move-to-workspace(" + id + " " +
                                work.id.text() + ")]");
    EXPECT_EQ(pinned.at(11), "Stop Media -> sidebar.toggle-media(" + id + ")");
    EXPECT_EQ(pinned.size(), 12u) << "a pinned tab has no Close Tab";

    struct MediaCase {
        TabMedia media;
        std::optional<std::string> item;
    };
    tab->pinned.set(false);
    for (const MediaCase& c : {MediaCase{TabMedia::silent, std::nullopt}, MediaCase{TabMedia::paused, "Stop Media"},
                               MediaCase{TabMedia::suspended, "Resume Media"}}) {
        // Unpinned again, the menu has 12 entries including Close Tab, and a media item makes 13.
        // Paused media still offers Stop, while suspended media offers Resume.
        tab->media.set(c.media);
        const auto items = entries(tabRowMenu(*w.store, *tab));
        const bool has = std::any_of(items.begin(), items.end(), [&](const std::string& e) {
            return c.item && e.rfind(*c.item + " -> sidebar.toggle-media", 0) == 0;
        });
        EXPECT_EQ(has, c.item.has_value()) << int(c.media);
        EXPECT_EQ(items.size(), c.item ? 13u : 12u) << int(c.media);
    }

    // Without an address there is nothing to copy.
    tab->url.set(std::nullopt);
    EXPECT_EQ(entries(tabRowMenu(*w.store, *tab)).at(1), "Copy Link (dimmed)");

    // The language is shared by the whole process, so it is set back to English below; later tests
    // compare English labels.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    auto turkish = entries(tabRowMenu(*w.store, *tab));
    EXPECT_EQ(turkish.at(0), "Yeniden Adlandır… -> sidebar.rename-tab(" + id + ")");
    EXPECT_EQ(turkish.back(), "Sekmeyi Kapat -> sidebar.close-tab(" + id + ")");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(SidebarMenusTest, TheWorkspaceMenuListsEveryWorkspaceAndOffersDeleteOnlyWithTwo) {
    MenuWindow w;
    w.store->workspaces.set({});
    w.store->activeWorkspaceID.set(std::nullopt);
    EXPECT_EQ(entries(workspaceMenu(*w.store)).back(), "Create Workspace… -> sidebar.create-workspace()")
        << "without an active workspace there is nothing to rename or delete";

    const auto personal = w.workspace("Per_sonal");
    w.store->workspaces.set({personal});
    w.store->activeWorkspaceID.set(personal.id);
    const std::string pid = personal.id.text();
    // Workspaces form the first section and the commands the second. With one workspace Delete
    // stays visible but dimmed, because its tabs would have no other workspace to move to.
    EXPECT_EQ(entries(workspaceMenu(*w.store)),
              (std::vector<std::string>{"Per__sonal -> sidebar.switch-workspace(" + pid + ")", "--",
                                        "Create Workspace… -> sidebar.create-workspace()",
                                        "Rename… -> sidebar.rename-workspace(" + pid + ")",
                                        "Delete Workspace and Move Its Tabs (dimmed)"}));

    const auto work = w.workspace("Work");
    w.store->workspaces.set({personal, work});
    const auto items = entries(workspaceMenu(*w.store));
    EXPECT_EQ(items.at(1), "Work -> sidebar.switch-workspace(" + work.id.text() + ")");
    EXPECT_EQ(items.back(), "Delete Workspace and Move Its Tabs -> sidebar.delete-workspace(" + pid + ")");

    // The active workspace carries the check mark.
    auto menu = workspaceMenu(*w.store);
    // entries() does not report symbols, so the attribute is read straight from the first section,
    // which holds the workspaces in list order. A missing attribute leaves the symbol null, which
    // EXPECT_STREQ reports as a mismatch.
    GMenuModel* section = g_menu_model_get_item_link(G_MENU_MODEL(menu->gobj()), 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(section);
    for (int i = 0; i < 2; ++i) {
        gchar* symbol = nullptr;
        g_menu_model_get_item_attribute(section, i, "norvale-symbol", "s", &symbol);
        EXPECT_STREQ(symbol, i == 0 ? "checkmark" : "square.stack");
        g_free(symbol);
    }
    g_object_unref(section);
}

TEST(SidebarMenusTest, TheGroupHeaderMenuRenamesAndUngroups) {
    GioReady gio;
    const SidebarGroup group{Uuid::random(), "News", false};
    EXPECT_EQ(entries(groupHeaderMenu(group)),
              (std::vector<std::string>{"Rename… -> sidebar.rename-group(" + group.id.text() + ")",
                                        "Ungroup -> sidebar.ungroup(" + group.id.text() + ")"}));
}

TEST(SidebarMenusTest, TheMenuActionsActOnTheWindow) {
    MenuWindow w;
    auto first = w.tab("https://one.example/");
    auto second = w.tab("https://two.example/a_b");
    // Actions are reached by name with a string target, just as the menu items name them. Those of
    // the tab list can be activated once addTabListActions has registered them. The two callbacks
    // record the edit requests and the copied text.
    SidebarActions actions(w.store);
    addTabListActions(actions);
    std::vector<SidebarEdit> edits;
    std::vector<std::string> copied;
    actions.requestEdit = [&](SidebarEdit edit) { edits.push_back(std::move(edit)); };
    actions.copyText = [&](const std::string& text) { copied.push_back(text); };

    EXPECT_TRUE(actions.activate(sidebaraction::togglePin, second->id().text()));
    EXPECT_TRUE(second->pinned.get());
    EXPECT_EQ(idsOf(w.store->tabs.get()), (std::vector<Uuid>{second->id(), first->id()})) << "pinned go first";

    ASSERT_TRUE(actions.activate(sidebaraction::copyLink, second->id().text()));
    // The address keeps its single underscore: the doubling is for menu labels and must not reach
    // copied text.
    EXPECT_EQ(copied, std::vector<std::string>{"https://two.example/a_b"});

    second->customTitle.set("Mine");
    ASSERT_TRUE(actions.activate(sidebaraction::renameTab, second->id().text()));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, (SidebarEdit::Kind{SidebarEdit::Kind::Case::tab, second->id()}));
    EXPECT_EQ(edits[0].text, "Mine");

    const SidebarGroup group{Uuid::random(), "News", false};
    // The action gets no more than an id and finds the group's name in the store, so the group has
    // to be listed first.
    w.store->groups.set({group});
    ASSERT_TRUE(actions.activate(sidebaraction::renameGroup, group.id.text()));
    ASSERT_TRUE(actions.activate(sidebaraction::createWorkspace, ""));
    ASSERT_TRUE(actions.activate(sidebaraction::createGroup, ""));
    ASSERT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits[1].kind, (SidebarEdit::Kind{SidebarEdit::Kind::Case::group, group.id}));
    EXPECT_EQ(edits[1].title, "The group's name");
    EXPECT_EQ(edits[1].text, "News");
    EXPECT_EQ(edits[2].kind.what, SidebarEdit::Kind::Case::newWorkspace);
    EXPECT_EQ(edits[3].kind.what, SidebarEdit::Kind::Case::newGroup);
    EXPECT_NE(edits[2].id, edits[3].id) << "every request is a new one";

    std::vector<Uuid> moved;
    w.store->moveTabToWindow = [&](const Uuid& id) { moved.push_back(id); };
    ASSERT_TRUE(actions.activate(sidebaraction::moveToNewWindow, first->id().text()));
    EXPECT_EQ(moved, std::vector<Uuid>{first->id()});

    // Targets that name nothing change nothing.
    for (const char* target : {"", "not a tab", "0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
        // True means that the action was found, not that it did something: an empty target, one
        // that is no id and the id of no tab all give true, while the unknown name below gives
        // false.
        EXPECT_TRUE(actions.activate(sidebaraction::togglePin, target));
        EXPECT_TRUE(actions.activate(sidebaraction::moveToNewWindow, target));
    }
    EXPECT_EQ(idsOf(w.store->tabs.get()), (std::vector<Uuid>{second->id(), first->id()}));
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_FALSE(actions.activate("no-such-action", ""));

    // The model is held weakly: once it is gone an action does nothing.
    SidebarActions orphan{std::weak_ptr<BrowserStore>()};
    addTabListActions(orphan);
    // Returns true again, since the action is registered. The tab was pinned above, so a toggle
    // that got through would leave it unpinned.
    EXPECT_TRUE(orphan.activate(sidebaraction::togglePin, second->id().text()));
    EXPECT_TRUE(second->pinned.get());
}

TEST(SidebarMenusTest, TheRecentlyClosedMenuEscapesTitlesAndSaysWhenItIsEmpty) {
    GioReady gio;
    EXPECT_EQ(entries(closedTabsMenu({})), std::vector<std::string>{"No closed tabs (dimmed)"});
    const ClosedTabSummary newer{Uuid::random(), "snake_case_notes"}, older{Uuid::random(), "Older"};
    EXPECT_EQ(entries(closedTabsMenu({newer, older})),
              (std::vector<std::string>{"snake__case__notes -> sidebar.reopen-closed-tab(" + newer.id.text() + ")",
                                        "Older -> sidebar.reopen-closed-tab(" + older.id.text() + ")"}));
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(entries(closedTabsMenu({})), std::vector<std::string>{"Kapatılmış sekme yok (dimmed)"});
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    struct Case {
        const char* text;
        const char* label;
    };
    // Each underscore is doubled on its own, also those already in a pair: two become four.
    for (const Case& c : {Case{"", ""}, Case{"_", "__"}, Case{"a__b", "a____b"}, Case{"plain", "plain"}})
        EXPECT_EQ(menuLabel(c.text), c.label);
}

TEST(SidebarMenusTest, NavigableTabsLeaveOutOnlyTheMembersOfCollapsedGroups) {
    MenuWindow w;
    // Declarators are initialised from left to right, so the tabs enter the store in this order
    // and the expected list follows it.
    auto pinnedInGroup = w.tab(), open = w.tab(), hidden = w.tab(), loose = w.tab(), orphan = w.tab();
    const SidebarGroup expanded{Uuid::random(), "Open", false}, collapsed{Uuid::random(), "Shut", true};
    w.store->groups.set({expanded, collapsed});
    pinnedInGroup->pinned.set(true);
    pinnedInGroup->groupID.set(collapsed.id);  // a pinned tab always shows
    open->groupID.set(expanded.id);
    hidden->groupID.set(collapsed.id);
    orphan->groupID.set(Uuid::random());  // a group that is gone
    // The tab named hidden is the one left out: its group is listed and collapsed, and it is not
    // pinned. The loose tab has no group and the orphan's group is not in the list, so neither
    // counts as collapsed.
    EXPECT_EQ(idsOf(navigableTabs(w.store->tabs.get(), w.store->groups.get())),
              (std::vector<Uuid>{pinnedInGroup->id(), open->id(), loose->id(), orphan->id()}));
    EXPECT_TRUE(navigableTabs({}, w.store->groups.get()).empty());
}

TEST(SidebarMenusTest, NameRequestsAndTheTextsTheyMaySave) {
    MenuWindow w;
    EXPECT_EQ(activeWorkspaceName(*w.store), "Personal");
    const auto reading = w.workspace("Reading");
    w.store->workspaces.set({reading});
    w.store->activeWorkspaceID.set(reading.id);
    // The request takes its id and its starting text from the active workspace, so the list and
    // the active id are set first.
    const auto rename = SidebarEdit::renameActiveWorkspace(*w.store);
    EXPECT_EQ(rename.kind, (SidebarEdit::Kind{SidebarEdit::Kind::Case::workspace, reading.id}));
    EXPECT_EQ(rename.title, "The workspace's name");
    EXPECT_EQ(rename.text, "Reading");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(SidebarEdit::newGroup().title, "Yeni sekme grubu");
    EXPECT_EQ(SidebarEdit::newWorkspace().title, "Yeni çalışma alanı");
    // With no active workspace the name falls back to a default in the current language, so this
    // check runs before English is restored.
    w.store->activeWorkspaceID.set(std::nullopt);
    EXPECT_EQ(activeWorkspaceName(*w.store), "Kişisel");
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    struct Case {
        const char* text;
        bool savable;
    };
    // A name needs at least one character that is not white space, and Unicode spaces such as the
    // no-break space U+00A0 and the em space U+2003 do not count. Spaces around a letter do not
    // prevent saving.
    for (const Case& c : {Case{"", false}, Case{" \t\n\r", false}, Case{"\u00a0\u2003", false},
                          Case{" a ", true}, Case{"x", true}})
        EXPECT_EQ(isSavableName(c.text), c.savable) << "'" << c.text << "'";
}

}  // namespace
