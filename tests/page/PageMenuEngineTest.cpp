// The page's right-click menu on the real engine: what the page reports under
// the pointer, the browser's sections after the engine's own items, Shift,
// and where a chosen command goes.

#include "TabEngineFixtures.hpp"
#include "page/tab/PageScripts.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace norvale;

namespace {

// Four things to right-click, one above the other.
const char* const kMenuPage = R"(<title>Menu</title>
<style>
  body { margin: 0; }
  #link, #image, #video, #text { display: block; position: absolute; left: 0; width: 400px; height: 80px; margin: 0; }
  #link { top: 0; } #image { top: 100px; } #video { top: 200px; background: black; } #text { top: 300px; }
</style>
<a id="link" href="/target?utm_source=news&id=7">the link</a>
<img id="image" src="/picture.svg">
<video id="video" src="/clip.webm"></video>
<p id="text">Some words to select.</p>
<script>
  window.selectText = () => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('text'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  };
</script>)";

const char* const kPicture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="80"><rect width="400" height="80" fill="teal"/></svg>)";

// A menu as a list: "engine" for each of the engine's own items, "---" for a
// separator, the command's raw value for a browser item, and "{...}" for a
// submenu of browser items.
struct MenuRecord {
    // Keeps the menu from showing.
    bool suppress = true;
    // Grows with each menu, so a test that clicks can wait for it to pass the value it had before.
    int opened = 0;
    std::vector<std::string> items;
    // The target the view held when the menu opened.
    PageContextTarget target;
    // Keyed by the command's raw value. Each holder has its own reference, so a test can activate
    // the action after the menu is gone.
    std::map<std::string, GObjectHolder<GAction>> actions;
};

// Appends a description of the menu to `out` and returns "engine" if it found no browser item at
// any depth, otherwise "browser". Separators do not affect the result. Calls itself for submenus,
// so browser commands inside them land in record.actions as well.
std::string describe(WebKitContextMenu* menu, MenuRecord& record, std::vector<std::string>& out) {
    bool engineOnly = true;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            out.push_back("---");
        } else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            // The names are gathered apart from `out`: a submenu without browser items is reduced
            // to a single "engine", while one with them becomes one string, such as
            // "{reopen-0,reopen-1}".
            std::vector<std::string> children;
            if (describe(submenu, record, children) == "engine") {
                out.push_back("engine");
                continue;
            }
            std::string joined;
            for (const auto& child : children) joined += (joined.empty() ? "" : ",") + child;
            out.push_back("{" + joined + "}");
            engineOnly = false;
        } else {
            GAction* action = webkit_context_menu_item_get_gaction(item);
            // An item may have no action; its empty name then fails the prefix check and it counts
            // as the engine's.
            const std::string name = action ? g_action_get_name(action) : "";
            const std::string prefix = BrowserWebView::pageMenuActionPrefix;
            if (name.rfind(prefix, 0) != 0) {
                out.push_back("engine");
                continue;
            }
            out.push_back(name.substr(prefix.size()));
            record.actions[out.back()] = GObjectHolder<GAction>::retain(action);
            engineOnly = false;
        }
    }
    return engineOnly ? "engine" : "browser";
}

// Records every menu of the tab's view after the browser added its part, and
// keeps it from showing.
void recordMenus(BrowserTab& tab, MenuRecord& record) {
    // Freed by the closure's destroy notify below, when the handler goes. It holds plain pointers,
    // so the tab and the record must outlive any menu the view opens.
    struct Data {
        BrowserTab* tab;
        MenuRecord* record;
    };
    // This must be connected after the browser's own handler, since handlers run in the order of
    // their connection; hence the call after ensureWebView() in MenuPage.
    g_signal_connect_data(
        tab.webView(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer raw) -> gboolean {
            auto* data = static_cast<Data*>(raw);
            MenuRecord& record = *data->record;
            record.items.clear();
            record.actions.clear();
            describe(menu, record, record.items);
            // Copied, so a later report from the page does not change what the record says the
            // menu was opened with.
            record.target = data->tab->browserWebView()->target;
            ++record.opened;
            return record.suppress;
        }),
        new Data{&tab, &record}, [](gpointer raw, GClosure*) { delete static_cast<Data*>(raw); }, G_CONNECT_DEFAULT);
}

// The part after the engine's last item.
std::vector<std::string> browserPart(const std::vector<std::string>& items) {
    // {"engine", "---", "pageReload"} gives {"---", "pageReload"}. Without an engine item the
    // whole list comes back; with one in last place, an empty list.
    std::size_t start = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == "engine") start = i + 1;
    return {items.begin() + static_cast<std::ptrdiff_t>(start), items.end()};
}

int engineItems(const std::vector<std::string>& items) {
    int count = 0;
    for (const auto& item : items) count += item == "engine";
    return count;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> kLinkPart = {"---",           "linkBackgroundTab", "linkNewWindow", "linkPrivateWindow",
                                            "linkCopyClean", "linkQRCode"};
const std::vector<std::string> kPagePart = {"---", "pageReload", "pagePrint", "pagePalette"};
// One string after the separator, since describe() joins a submenu's commands into one entry.
const std::vector<std::string> kDeveloperSubmenu = {
    "---", "{developerConsole,developerReloadFromOrigin,developerMobileView,developerSiteBlocker}"};

PageContextState developerState() {
    PageContextState state;
    state.developerToolsEnabled = true;
    state.host = "127.0.0.1";
    return state;
}

// The server is declared first and so destroyed last, after the tab that loads from it. The
// handlers hold `this`, so the object has to stay where it was built.
struct MenuPage {
    test::FixtureServer server;
    std::unique_ptr<BrowserTab> tab;
    MenuRecord record;
    std::vector<std::pair<PageContextAction, PageContextTarget>> chosen;
    PageContextState state = developerState();

    MenuPage() {
        // Served before the tab makes its view, which starts the load. The link's target and the
        // video's clip are not served: the tests read only their addresses.
        server.serve("/menu", kMenuPage);
        server.serve("/picture.svg", kPicture, "image/svg+xml");
        tab = test::makeEngineTab(server.url("/menu"));
        tab->pageContextHandler = [this](const PageContextAction& action, const PageContextTarget& target) {
            chosen.emplace_back(action, target);
        };
        // Returns the state as it is at the call, so a test can change page.state between two
        // menus.
        tab->contextStateProvider = [this] { return state; };
        tab->ensureWebView();
        recordMenus(*tab, record);
    }
    WebKitWebView* view() const { return tab->webView(); }

    // The engine opens its menu, with two items of its own and no event: one
    // that stays and one that the browser's own Reload replaces.
    void openMenu() {
        // The menu is released when this returns, so what a test needs later is in the record. The
        // signal runs its handlers before the emit returns, so the record is filled by then.
        GObjectHolder<WebKitContextMenu> menu = GObjectHolder<WebKitContextMenu>::adopt(webkit_context_menu_new());
        webkit_context_menu_append(menu.get(),
                                   webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_STOP));
        webkit_context_menu_append(menu.get(),
                                   webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
        // The hit test names just the document, no link or image, so the sections for those have
        // to come from what the page reported.
        auto hit = GObjectHolder<GObject>::adopt(G_OBJECT(
            g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr)));
        gboolean handled = FALSE;
        g_signal_emit_by_name(view(), "context-menu", menu.get(), hit.get(), &handled);
    }

    // The page reports a right-click on the element as its script sees one.
    void reportRightClickOn(const std::string& id) {
        // The report arrives asynchronously, so its time stamp tells that the new one has come and
        // not the one before. The event is scripted and opens no menu; a test calls openMenu()
        // after it. On a timeout ASSERT leaves this function only, not the test.
        const double before = tab->browserWebView()->target.capturedAt;
        test::evaluate(view(), "document.getElementById('" + id +
                                   "').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}));  true");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->browserWebView()->target.capturedAt > before; },
                                           test::kEngineWait));
    }
};

TEST(PageMenuEngineTest, ReportedTargetsGiveTheirSectionsAfterTheEnginesItems) {
    test::ensureDisplay();
    MenuPage page;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*page.tab, "Menu"); }, test::kEngineWait));

    struct Case {
        const char* element;
        const char* before;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"link", "", joined({kLinkPart, kPagePart, kDeveloperSubmenu})},
        {"image", "", joined({{"---", "imageSearch", "imageSave"}, kPagePart, kDeveloperSubmenu})},
        // Picture in Picture is not offered: a video adds nothing of its own.
        {"video", "", joined({kPagePart, kDeveloperSubmenu})},
        {"text", "selectText()", joined({{"---", "selectionTranslate"}, kPagePart, kDeveloperSubmenu})},
        // A selection shows beside a link's commands.
        {"link", "selectText()", joined({kLinkPart, {"---", "selectionTranslate"}, kPagePart, kDeveloperSubmenu})},
    };
    for (const auto& c : cases) {
        // Clears what the case before selected, so each case starts without a selection. An empty
        // `before` leaves a bare semicolon, which is a valid statement.
        test::evaluate(page.view(), std::string("getSelection().removeAllRanges(); ") + c.before + "; true");
        page.reportRightClickOn(c.element);
        page.openMenu();
        EXPECT_EQ(page.record.items.front(), "engine") << c.element;
        // openMenu() puts in Stop and Reload; the browser's Reload takes the place of the
        // engine's, which leaves Stop.
        EXPECT_EQ(engineItems(page.record.items), 1) << c.element;
        EXPECT_EQ(browserPart(page.record.items), c.expected) << c.element << " " << c.before;
    }

    // A section whose entries are all hidden leaves no separator behind.
    test::evaluate(page.view(), "getSelection().removeAllRanges(); true");
    page.state.hiddenItems = {"linkBackgroundTab", "linkNewWindow", "linkPrivateWindow", "linkCopyClean", "linkQRCode"};
    page.reportRightClickOn("link");
    page.openMenu();
    EXPECT_EQ(browserPart(page.record.items), joined({kPagePart, kDeveloperSubmenu}));
    page.state.hiddenItems.clear();

    // A report that is not fresh decorates nothing, and neither does the
    // empty target.
    page.reportRightClickOn("link");
    // Five seconds is already too old. The page and developer sections do not depend on the target
    // and stay.
    page.tab->browserWebView()->target.capturedAt = PageContextTarget::clockSeconds() - 5;
    page.openMenu();
    EXPECT_EQ(browserPart(page.record.items), joined({kPagePart, kDeveloperSubmenu}));
    page.tab->browserWebView()->target = PageContextTarget::empty();
    page.openMenu();
    EXPECT_EQ(browserPart(page.record.items), joined({kPagePart, kDeveloperSubmenu}));
}

TEST(PageMenuEngineTest, AChosenCommandReachesTheTabsOwnerWithItsTarget) {
    test::ensureDisplay();
    MenuPage page;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*page.tab, "Menu"); }, test::kEngineWait));
    const Uuid untitled = Uuid::random();
    const Uuid titled = Uuid::random();
    // Named by position in this list, reopen-0 and reopen-1, and a tab without a title is listed
    // too. Activating reopen-1 has to lead back to the id of the second.
    page.state.closedTabs = {{untitled, ""}, {titled, "Closed"}};

    page.reportRightClickOn("link");
    const PageContextTarget reported = page.tab->browserWebView()->target;
    page.openMenu();
    EXPECT_EQ(browserPart(page.record.items),
              joined({kLinkPart, kPagePart, {"{reopen-0,reopen-1}"}, kDeveloperSubmenu}));
    auto copy = page.record.actions.at("linkCopyClean");
    auto reopen = page.record.actions.at("reopen-1");

    // The page reports another right-click while the menu is open: the
    // command still acts on what the menu was built for.
    page.reportRightClickOn("image");
    g_action_activate(copy.get(), nullptr);
    g_action_activate(reopen.get(), nullptr);
    ASSERT_EQ(page.chosen.size(), 2u);
    EXPECT_EQ(page.chosen[0].first, PageContextAction::item(PageContextItem::linkCopyClean));
    EXPECT_EQ(page.chosen[0].second, reported);
    // The address arrives with its utm_source still in it: the menu passes the target on as
    // reported and leaves the cleaning to whoever handles the command.
    EXPECT_EQ(page.chosen[0].second.linkURL, page.server.url("/target?utm_source=news&id=7"));
    EXPECT_EQ(page.chosen[0].second.linkText, "the link");
    EXPECT_EQ(page.chosen[1].first, PageContextAction::reopenClosedTab(titled));

    // Once the owner's handler is gone, and once the web view is, a chosen
    // item does nothing.
    page.tab->pageContextHandler = nullptr;
    g_action_activate(copy.get(), nullptr);
    page.tab->dispose();
    g_action_activate(copy.get(), nullptr);
    EXPECT_EQ(page.chosen.size(), 2u);
}

TEST(PageMenuEngineTest, AViewWithoutTheTabsHooksKeepsTheEnginesMenu) {
    test::ensureDisplay();
    MenuPage page;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*page.tab, "Menu"); }, test::kEngineWait));
    page.reportRightClickOn("link");
    // The link's report is fresh, so its commands are missing only because the hook is. The
    // engine's Reload is not replaced either, hence two engine items.
    page.tab->browserWebView()->contextState = nullptr;
    page.openMenu();
    EXPECT_EQ(page.record.items, (std::vector<std::string>{"engine", "engine"}));
    EXPECT_TRUE(page.chosen.empty());
}

// Real right-clicks and a real Shift key, on a display of this test's own.
TEST(PageMenuEngineTest, RealRightClicksAndShift) {
    // The test moves the pointer and presses keys for the whole display, so it asks for its own
    // before ensureDisplay().
    test::usePrivateDisplay();
    test::ensureDisplay();
    MenuPage page;
    // The default 600 by 400 window shows all four elements: the lowest one ends at 380 pixels.
    // Declared after the page, it is destroyed before the tab.
    test::ShownWindow shown(page.tab->browserWebView()->widget());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*page.tab, "Menu"); }, test::kEngineWait));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_width(shown.window) > 0; }, test::kEngineWait));
    test::spinMainLoop(0.3);
    double dx = 0, dy = 0;
    // The window widget can sit at an offset inside its surface. The click adds this offset but no
    // window position, so it relies on the surface being at the screen's origin.
    gtk_native_get_surface_transform(GTK_NATIVE(shown.window), &dx, &dy);

    auto rightClick = [&](const std::string& id, std::vector<std::string> keys) {
        // Takes the middle of the element in view coordinates. The link spans 0 to 400 and 0 to
        // 80, so its point is 200, 40, which is then moved into the window and its surface.
        const auto box = test::evaluate(
            page.view(), "(() => { const r = document.getElementById('" + id +
                             "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        const graphene_point_t inView = GRAPHENE_POINT_INIT(box[0].get<float>(), box[1].get<float>());
        graphene_point_t inWindow;
        ASSERT_TRUE(gtk_widget_compute_point(page.tab->browserWebView()->widget(), shown.window, &inView, &inWindow));
        // Read before the click, since the menu can open as soon as the main loop runs.
        const int opened = page.record.opened;
        // A synced move waits for the pointer to move: it starts elsewhere.
        std::vector<std::string> args = {"mousemove",
                                         "0",
                                         "0",
                                         "mousemove",
                                         "--sync",
                                         std::to_string(static_cast<int>(inWindow.x + dx)),
                                         std::to_string(static_cast<int>(inWindow.y + dy))};
        // Keys go down before the click so that it carries them as modifiers, and up again in the
        // same run so that none stays held for the next click.
        for (const auto& key : keys) args.insert(args.end(), {"keydown", key});
        args.insert(args.end(), {"click", "3"});
        for (const auto& key : keys) args.insert(args.end(), {"keyup", key});
        ASSERT_TRUE(test::runXdotool(args));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return page.record.opened > opened; }, test::kEngineWait)) << id;
    };

    rightClick("link", {});
    // The real engine chooses its own items, so their number is not fixed.
    EXPECT_GT(engineItems(page.record.items), 0);
    EXPECT_EQ(browserPart(page.record.items), joined({kLinkPart, kPagePart, kDeveloperSubmenu}));
    EXPECT_EQ(page.record.target.linkURL, page.server.url("/target?utm_source=news&id=7"));
    g_action_activate(page.record.actions.at("linkCopyClean").get(), nullptr);
    ASSERT_EQ(page.chosen.size(), 1u);
    EXPECT_EQ(page.chosen[0].first, PageContextAction::item(PageContextItem::linkCopyClean));
    EXPECT_EQ(page.chosen[0].second.linkURL, page.server.url("/target?utm_source=news&id=7"));

    rightClick("image", {});
    EXPECT_EQ(browserPart(page.record.items),
              joined({{"---", "imageSearch", "imageSave"}, kPagePart, kDeveloperSubmenu}));
    EXPECT_EQ(page.record.target.imageURL, page.server.url("/picture.svg"));

    rightClick("video", {});
    EXPECT_EQ(browserPart(page.record.items), joined({kPagePart, kDeveloperSubmenu}));
    EXPECT_EQ(page.record.target.media, PageContextTarget::Media::video);
    EXPECT_EQ(page.record.target.mediaURL, page.server.url("/clip.webm"));

    test::evaluate(page.view(), "selectText(); true");
    rightClick("text", {});
    EXPECT_EQ(browserPart(page.record.items), joined({{"---", "selectionTranslate"}, kPagePart, kDeveloperSubmenu}));
    EXPECT_EQ(page.record.target.selection, "Some words to select.");

    // Shift on the click, then held on the keyboard while a menu opens
    // without an event of its own: the developer section comes flat.
    test::evaluate(page.view(), "getSelection().removeAllRanges(); true");
    // The same four commands as in kDeveloperSubmenu, as entries of their own instead of one
    // joined string.
    const std::vector<std::string> flatDeveloper = {"---", "developerConsole", "developerReloadFromOrigin",
                                                    "developerMobileView", "developerSiteBlocker"};
    rightClick("link", {"shift"});
    EXPECT_EQ(browserPart(page.record.items), joined({kLinkPart, kPagePart, flatDeveloper}));
    ASSERT_TRUE(test::runXdotool({"keydown", "shift"}));
    // Lets GTK take in the key press before the menu opens; openMenu() sends no event that could
    // carry the modifier.
    test::spinMainLoop(0.2);
    page.reportRightClickOn("link");
    page.openMenu();
    ASSERT_TRUE(test::runXdotool({"keyup", "shift"}));
    EXPECT_EQ(browserPart(page.record.items), joined({kLinkPart, kPagePart, flatDeveloper}));

    // The menu as the engine shows it: choosing the browser's item there
    // reaches the tab's owner.
    page.record.suppress = false;
    // The earlier click left an entry here, and the wait below is for exactly one.
    page.chosen.clear();
    GtkWidget* webView = page.tab->browserWebView()->widget();
    rightClick("link", {});
    // The menu's widgets can appear after the signal, so the item is looked for until it is there.
    GtkWidget* copyClean = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return (copyClean = test::menuItemLabelled(webView, "Copy Link Cleanly")) != nullptr; }, test::kEngineWait));
    g_signal_emit_by_name(copyClean, "clicked");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.chosen.size() == 1; }, test::kEngineWait));
    EXPECT_EQ(page.chosen[0].first, PageContextAction::item(PageContextItem::linkCopyClean));
    EXPECT_EQ(page.chosen[0].second.linkURL, page.server.url("/target?utm_source=news&id=7"));
}

}  // namespace
