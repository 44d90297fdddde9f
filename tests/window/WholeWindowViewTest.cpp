// The whole browser window as a person meets it: the real application's
// window with its sidebar, chrome and pages served on 127.0.0.1, driven with
// real pointer and keys, and read back from the screen.

#include "chrome/AddressField.hpp"
#include "chrome/LoadProgressBar.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "sidebar/SidebarFooter.hpp"
#include "sidebar/SidebarHeader.hpp"
#include "sidebar/SidebarTabList.hpp"
#include "sidebar/SidebarTabRow.hpp"
#include "sidebar/TabHoverPreview.hpp"
#include "sidebar/TabRowDrag.hpp"

#include "support/FixtureServer.hpp"

#include "WholeWindowFixture.hpp"

namespace norvale {
namespace {

using test::runMainLoopUntil;
using test::runXdotool;
using test::ScreenImage;
using test::screenRect;
using test::spinMainLoop;

// The title goes into both the tab's title and the heading, and the body fills the window's
// height, so the whole page shows one plain ground. The strings enter the markup unescaped: pass
// plain words and CSS colours.
std::string page(const std::string& title, const std::string& background, const std::string& text) {
    return "<!doctype html><title>" + title + "</title><style>html,body{margin:0;height:100%;background:" +
           background + ";color:" + text + ";font:16px sans-serif}</style><body><h1>" + title +
           "</h1><p>A page of the whole-window tests.</p></body>";
}

// Adds the served pages and the helpers of these tests to the started application. A test opens a
// page with `openPage(server.url(...))`, which returns once it has loaded, and then works on the
// sidebar, the tab bar or the page with the pointer.
class WholeWindowViewTest : public test::WholeWindowTest {
protected:
    void SetUp() override {
        test::WholeWindowTest::SetUp();
        // A failed ASSERT in the base's set-up returns from that function only, so the failure has
        // to be asked for here before going on with a window that may not be there.
        if (HasFatalFailure()) return;
        server.serve("/light", page("Light", "#ffffff", "#111111"));
        server.serve("/dark", page("Dark", "#101010", "#eeeeee"));
        server.serve("/other", page("Other", "#f4f4f4", "#222222"));
    }

    // The list is rebuilt first, so that a tab opened a moment ago has its row without waiting for
    // a later turn. The tab must be one the list shows, as the result is a reference. Ask again
    // after tabs or the sidebar's state have changed rather than keeping an old row.
    SidebarTabRow& rowOf(const BrowserTab& tab) {
        sidebar->tabList().rebuildNow();
        SidebarTabRow* row = sidebar->tabList().rowFor(tab.id());
        EXPECT_TRUE(row);
        return *row;
    }

    // Whether any widget at or below `widget` still shows as pressed.
    static bool anyPressed(GtkWidget* widget) {
        // The state is a set of flags, so pressed is tested as one bit: a row that is also hovered
        // or selected still counts.
        if (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_ACTIVE) return true;
        // A row's menu is a child of the row in the widget tree. Popovers are passed over, so that
        // an item pressed in the menu is not taken for a press of the row itself.
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            if (!GTK_IS_POPOVER(child) && anyPressed(child)) return true;
        return false;
    }

    // The same walk through the window's states for each language and appearance; the prefix keeps
    // the pictures of one run apart from those of another.
    void screenshotTour(const std::string& prefix, const std::string& shownPath);

    test::FixtureServer server;
};

// The text and symbols of the sidebar stand out from its glass: light ink
// on the dark scheme, dark ink on the light one.
void expectReadable(const ScreenImage& screen, Gtk::Widget& widget, AppAppearance scheme, const std::string& what) {
    // No rectangle means the widget is not shown. The ASSERT leaves only this helper, so the
    // caller still checks its other widgets and reports each by `what`.
    const auto rect = screenRect(widget);
    ASSERT_TRUE(rect) << what;
    // The ground is the median of the rectangle, which holds only while the ink covers less than
    // half of it. Labels and symbol buttons do; a widget with a large filled area would swap the
    // two.
    const auto ink = screen.inkIn(rect->x, rect->y, rect->width, rect->height);
    if (scheme == AppAppearance::dark) {
        EXPECT_GT(ink.ink, 0.6) << what << " on ground " << ink.ground;
        EXPECT_GT(ink.ink, ink.ground) << what;
    } else {
        EXPECT_LT(ink.ink, 0.4) << what << " on ground " << ink.ground;
        EXPECT_LT(ink.ink, ink.ground) << what;
    }
    // The limits above can be met by a pale pair: ink of 0.62 on a ground of 0.30 is light enough
    // and lighter than its ground, yet its contrast is 0.32 and fails here.
    EXPECT_GT(ink.contrast(), 0.35) << what;
}

// A disabled item draws fainter than an enabled one of the same menu.
void expectDimmed(Gtk::Widget& disabled, Gtk::Widget& enabled) {
    // Both places are found before the one picture is taken, so the two items are measured on the
    // same screen and must be shown together.
    const auto off = screenRect(disabled), on = screenRect(enabled);
    ASSERT_TRUE(off && on);
    const ScreenImage screen;
    const double faint = screen.inkIn(off->x, off->y, off->width, off->height).contrast();
    const double plain = screen.inkIn(on->x, on->y, on->width, on->height).contrast();
    // The limit is relative, so it serves light and dark menus alike: where the enabled item has a
    // contrast of 0.8, the disabled one must stay below 0.6.
    EXPECT_LT(faint, 0.75 * plain) << "disabled " << faint << ", enabled " << plain;
}

// Runs all four pairs of window appearance and page. The mixed pairs tell the two rules apart: in
// a dark window over the light page the docked sidebar must be dark and the floating one light.
// With equal schemes, a sidebar that followed the wrong source would pass as well.
TEST_F(WholeWindowViewTest, SidebarDocksInTheWindowsSchemeAndFloatsInThePagesWithReadableTextAndSymbols) {
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        // Changed on the running window, so the second round also covers a switch from light to
        // dark without a restart.
        delegate->browsers().preferences()->setAppearance(appearance);
        for (const char* path : {"/light", "/dark"}) {
            const AppAppearance pageScheme = std::string(path) == "/dark" ? AppAppearance::dark : AppAppearance::light;
            const std::string where = std::string(appearance == AppAppearance::dark ? "dark" : "light") +
                                      " window, page " + path;
            auto tab = openPage(server.url(path));
            ASSERT_TRUE(tab);

            dockSidebar();
            // Docked, the sidebar keeps the window's scheme through the passes.
            spinMainLoop(PageAppearancePass::interval + 0.5);
            EXPECT_EQ(sidebar->effectiveScheme(), appearance) << where << ", docked";
            // The row is fetched before the picture, since that rebuilds the list. One picture
            // then serves all the widgets, and `where` and `how` name the failing pair.
            auto check = [&](AppAppearance scheme, const std::string& how) {
                const std::string at = where + ", " + how + ": ";
                auto& title = rowOf(*tab).titleLabel();
                const ScreenImage screen;
                expectReadable(screen, sidebar->logoLabel(), scheme, at + "logo");
                expectReadable(screen, sidebar->workspaceRow().nameLabel(), scheme, at + "workspace label");
                expectReadable(screen, sidebar->footer().closedTabsButton(), scheme, at + "closed tabs button");
                expectReadable(screen, sidebar->footer().bookmarksButton(), scheme, at + "bookmarks button");
                expectReadable(screen, sidebar->footer().tabMapButton(), scheme, at + "tab map button");
                expectReadable(screen, sidebar->navigationToolbar().pinButton(), scheme, at + "pin button");
                expectReadable(screen, title, scheme, at + "tab title");
            };
            check(appearance, "docked");

            floatSidebar();
            // The scheme of the page is not there at once, so it is waited for; the check after
            // more than one interval then shows that a further pass does not turn it back.
            ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->effectiveScheme() == pageScheme; })) << where;
            // Over the page it stays in the page's scheme.
            spinMainLoop(PageAppearancePass::interval + 0.5);
            EXPECT_EQ(sidebar->effectiveScheme(), pageScheme) << where << ", floating";
            // The scheme is a value and the check reads pixels, so the window gets time to draw
            // itself in the new colours.
            spinMainLoop(0.3);
            check(pageScheme, "floating");
            // Away from the sidebar it leaves.
            pointAt(controller->window(), 900, 400);
            ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar->get_mapped(); })) << where;
        }
    }
}

// The progress line over the real page: a new tab's first load shows it
// without motion, so that the window draws no frames for it while the page's
// first frame is due; a reload from the keyboard fades it in and out.
TEST_F(WholeWindowViewTest, ANewTabsFirstLoadShowsItsProgressLineStillAndAReloadFadesIt) {
    // About a second of loading: 40 kB in pieces of 2 kB every 50 ms.
    server.route("/slow", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response response;
        // The padding is blank and follows the page's end, so it lengthens the load without
        // changing what is drawn.
        response.body = page("Slow", "#ffffff", "#111111") + std::string(40000, ' ');
        response.chunkBytes = 2000;
        response.chunkIntervalSeconds = 0.05;
        return response;
    });
    LoadProgressBar& line = root->progressBar();
    const auto address = WebAddress::parse(server.url("/slow"));
    // Opened through the store and not with `openPage`, which returns only when loading is over
    // and would miss the line.
    ASSERT_TRUE(address && store().openTab(*address));
    auto tab = store().selectedTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->isLoading.get(); }));
    // Read as soon as loading is reported: a line that was fading in would still be below 1 here.
    // In the same way, the values after the load must be at their ends at once, with no wait for a
    // fade.
    EXPECT_EQ(line.drawnOpacity(), 1);
    EXPECT_LT(line.drawnFraction(), 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get(); }));
    EXPECT_EQ(line.drawnOpacity(), 0);
    EXPECT_EQ(line.drawnFraction(), 1);

    // The key goes to the window because the set-up left the pointer over it and made it active.
    ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", "ctrl+r"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->isLoading.get(); }));
    // These two checks catch the fade on its way, so they come directly after the change of
    // `isLoading`. Any extra wait before them could let the fade finish and fail the test.
    EXPECT_LT(line.drawnOpacity(), 1) << "the line fades in";
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get(); }));
    EXPECT_GT(line.drawnOpacity(), 0.01) << "the line fades out";
    // Below 0.01 counts as gone, the same limit that the check above uses for still visible.
    ASSERT_TRUE(runMainLoopUntil([&] { return line.drawnOpacity() < 0.01; }));
    EXPECT_NEAR(line.drawnFraction(), 1, 0.02);
}

TEST_F(WholeWindowViewTest, RightClickOnThePageLeavesTheFloatingSidebarHidden) {
    ASSERT_TRUE(openPage(server.url("/light")));
    // The sidebar has to start unpinned and hidden, or the checks for its coming in would prove
    // nothing.
    ASSERT_FALSE(store().sidebarPinned.get());
    ASSERT_FALSE(sidebar->get_mapped());
    clickAt(controller->window(), 640, 300, 3);
    Gtk::PopoverMenu* menu = nullptr;
    // The search is repeated on each turn, as the menu need not exist before the click, and one
    // that exists but is not mapped does not count.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            menu = test::findWidget<Gtk::PopoverMenu>(*root);
            return menu && menu->get_mapped();
        }))
        << "the page's menu opens";
    spinMainLoop(0.3);
    // Into the menu again and again, each time at another point near its
    // leading edge, and down its items.
    const auto frame = screenRect(*menu);
    ASSERT_TRUE(frame);
    std::vector<std::pair<int, int>> path;
    // Each of the 13 rounds puts the pointer 80 pixels right of the menu and then back inside, 2
    // pixels further from its leading edge each time. For a menu at x 640 and 200 wide, that gives
    // 920, 640, 920, 642 and so on up to 664.
    for (int dx = 0; dx <= 24; dx += 2) {
        path.emplace_back(frame->x + frame->width + 80, frame->centreY());
        path.emplace_back(frame->x + dx, frame->centreY());
    }
    for (int y = frame->y; y <= frame->y + frame->height; y += 5) path.emplace_back(frame->x + 6, y);
    bool revealed = false;
    // Watches every change of the overlay, as a sidebar that came in and left again during the
    // path would not be seen by a look at the end.
    auto watch = store().observeOverlay([&] {
        if (store().overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar)) revealed = true;
    });
    // The live run keeps the main loop turning along the path. With the loop standing still, the
    // window would not answer the single points and the observer would have nothing to see.
    ASSERT_TRUE(test::runXdotoolLive(test::pointerPath(path, 0.04)));
    watch.disconnect();
    EXPECT_FALSE(revealed) << "the sidebar came in while the pointer was in the menu";
    // Time for a reveal that starts late, after the pointer has come to rest.
    spinMainLoop(0.5);
    EXPECT_FALSE(store().overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar));
    EXPECT_FALSE(sidebar->get_mapped());
    press("Escape");
}

TEST_F(WholeWindowViewTest, HoveringATabShowsItsPreviewInA308PixelFrame) {
    // The hovered tab is the one in the background: the second page opened takes the selection.
    auto first = openPage(server.url("/other"));
    ASSERT_TRUE(openPage(server.url("/light")));
    dockSidebar();
    auto& row = rowOf(*first);
    pointAt(row, row.get_width() / 2.0, row.get_height() / 2.0);
    auto& preview = row.hoverPreview();
    ASSERT_TRUE(runMainLoopUntil([&] { return preview.previewVisible() && preview.popover().get_mapped(); }));
    spinMainLoop(0.3);
    Gtk::Widget* content = preview.popover().get_child();
    ASSERT_TRUE(content);
    // The width GTK reports for a widget leaves out its margins, so both are added to get the
    // width of the whole frame.
    EXPECT_EQ(content->get_width() + content->get_margin_start() + content->get_margin_end(),
              int(TabHoverPreview::contentWidth));
    auto* picture = test::findWidget<Gtk::Picture>(*content);
    ASSERT_TRUE(picture) << "an awake page shows its picture";
    EXPECT_EQ(picture->get_width(), int(TabHoverPreview::snapshotWidth));
    EXPECT_EQ(picture->get_height(), int(TabHoverPreview::pictureHeight));
}

TEST_F(WholeWindowViewTest, ADraggedTabShowsItsRowsPicture) {
    auto first = openPage(server.url("/other"));
    ASSERT_TRUE(openPage(server.url("/light")));
    dockSidebar();
    auto& row = rowOf(*first);
    // The path is laid from the screen point where the button goes down, so it is taken before
    // anything moves.
    const auto at = test::screenPoint(row, row.get_width() / 2.0, row.get_height() / 2.0);
    ASSERT_TRUE(at);
    pointAt(row, row.get_width() / 2.0, row.get_height() / 2.0);
    // Pressed without a release: the button stays down on the X server through the next xdotool
    // runs, until the `mouseup` at the end.
    ASSERT_TRUE(runXdotool({"mousedown", "1"}));
    std::vector<std::pair<int, int>> path;
    // Small steps make a motion GTK can take for a drag, which begins only once the pointer has
    // gone past a threshold. From a centre at 100, 200 they run from 102, 204 to 124, 248.
    for (int step = 1; step <= 12; ++step) path.emplace_back(at->first + 2 * step, at->second + 4 * step);
    ASSERT_TRUE(test::runXdotoolLive(test::pointerPath(path, 0.03)));
    ASSERT_TRUE(runMainLoopUntil([&] { return row.rowDrag().currentDrag() != nullptr; })) << "a drag begins";
    GtkWidget* icon = gtk_drag_icon_get_for_drag(row.rowDrag().currentDrag());
    ASSERT_TRUE(icon);
    // The icon is GTK's own window for the drag and its child is what the person sees. Without a
    // picture set, GTK shows a label for content that is text, hence the check against one.
    GtkWidget* shown = gtk_drag_icon_get_child(GTK_DRAG_ICON(icon));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(GTK_IS_LABEL(shown)) << "no text of the tab's id";
    ASSERT_TRUE(GTK_IS_PICTURE(shown));
    GdkPaintable* picture = gtk_picture_get_paintable(GTK_PICTURE(shown));
    ASSERT_TRUE(picture);
    // The picture has the row's own size, so it is neither scaled nor cut.
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(picture), row.get_width());
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(picture), row.get_height());
    // Escape ends the drag before the button is let go, so that the release is no drop and the
    // tabs keep their order.
    press("Escape");
    ASSERT_TRUE(runXdotool({"mouseup", "1"}));
    spinMainLoop(0.3);
}

TEST_F(WholeWindowViewTest, TheSelectedPillEditsThePagesAddressAndPillsAreTheirGlass) {
    // The tab under test is opened between two others, so its pill has a neighbour on both sides.
    ASSERT_TRUE(openPage(server.url("/other")));
    auto tab = openPage(server.url("/light"));
    ASSERT_TRUE(openPage(server.url("/dark")));
    store().selectTab(tab->id());
    // Something typed earlier in the address field stays behind in it.
    clickAt(controller->window(), 640, 400);
    press("ctrl+l");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().overlay().has_value(); }));
    ASSERT_TRUE(runXdotool({"type", "typed earlier"}));
    spinMainLoop(0.3);
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay().has_value(); }));

    // The bar opens under the pointer at the window's top (below the
    // window's drag handle).
    spinMainLoop(1);
    pointAt(*tabBar, tabBar->get_width() / 2.0, 9);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabBar->isOpen(); }));
    spinMainLoop(0.6);
    const auto& pills = tabBar->pills();
    const auto& tabs = store().tabs.get();
    // A tab that is not found gives the number of tabs as its place, and the assertion on the
    // neighbours then fails.
    const auto selectedAt = std::size_t(
        std::find_if(tabs.begin(), tabs.end(), [&](const auto& each) { return each->id() == tab->id(); }) -
        tabs.begin());
    ASSERT_EQ(pills.size(), tabs.size());
    // Also keeps the loop in range: its index is unsigned, so a selected tab in first place would
    // wrap below zero.
    ASSERT_TRUE(selectedAt > 0 && selectedAt + 1 < pills.size());
    // The selected pill in the middle, its neighbours beside it.
    std::vector<test::ScreenRect> glass;
    for (std::size_t i = selectedAt - 1; i <= selectedAt + 1; ++i) {
        // The child is measured and not the pill, whose own box may be larger than the glass that
        // is seen.
        const auto rect = screenRect(*pills[i]->get_child());
        ASSERT_TRUE(rect);
        glass.push_back(*rect);
        EXPECT_EQ(rect->width, 190) << "pill " << i;
        EXPECT_EQ(rect->height, 32) << "pill " << i;
    }
    // The gap runs from the right edge of one glass to the left edge of the next: one at x 345 and
    // 190 wide ends at 535, so the next must begin at 545.
    EXPECT_EQ(glass[1].x - (glass[0].x + glass[0].width), 10);
    EXPECT_EQ(glass[2].x - (glass[1].x + glass[1].width), 10);
    EXPECT_NEAR(glass[1].centreX(), screenRect(*tabBar)->centreX(), 1);

    auto& selected = *pills[selectedAt];
    // The pill is already the selected one, so the click changes no tab and opens its address for
    // editing.
    clickAt(selected, selected.get_width() / 2.0, selected.get_height() / 2.0);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return store().overlay() == BrowserOverlay::address(AddressIntent::currentTab); }));
    // The field that has the keyboard now (an earlier overlay may still be
    // on its way out).
    GtkWidget* focus = nullptr;
    // The focused widget is the text inside the field, so its parents are walked up to an
    // `AddressField`. The focus is read anew on each turn, as it moves while the overlay opens.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            focus = gtk_root_get_focus(GTK_ROOT(controller->window().gobj()));
            for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
                if (dynamic_cast<AddressField*>(Glib::wrap(w))) return bool(GTK_IS_TEXT(focus));
            return false;
        }))
        << "the address field has the keyboard";
    auto& entry = *Glib::wrap(GTK_TEXT(focus));
    // The page's own address, and not the words typed before into the field.
    EXPECT_EQ(std::string(entry.get_text()), server.url("/light"));
    int start = 0, end = 0;
    ASSERT_TRUE(entry.get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    // GTK gives the selection in characters and the text's `size()` counts characters too, so the
    // two agree beyond ASCII as well. The whole address is selected, so typing replaces it.
    EXPECT_EQ(end, int(entry.get_text().size()));
    press("Escape");
}

// Checks each menu twice over: the state GTK holds for an item and how it looks on the screen. The
// group is made so that the list has a header to click.
TEST_F(WholeWindowViewTest, UnavailableMenuItemsAreInsensitiveAndRowsLetGoOfTheirPress) {
    auto tab = openPage(server.url("/light"));
    auto other = openPage(server.url("/other"));
    const auto group = store().createGroup("Reading");
    ASSERT_TRUE(group);
    store().setTabGroup(other->id(), *group);
    dockSidebar();
    // The reason both items are unavailable below: with a single workspace there is none to move a
    // tab to, and none to take the tabs of a deleted one.
    ASSERT_EQ(store().workspaces.get().size(), 1u);

    auto& row = rowOf(*tab);
    clickAt(row, row.get_width() / 2.0, row.get_height() / 2.0, 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return row.menu() && row.menu()->get_mapped(); }));
    spinMainLoop(0.3);
    // Items are looked up by their English labels, which fits the language this fixture starts in.
    GtkWidget* move = test::menuItemLabelled(GTK_WIDGET(row.menu()->gobj()), "Move to Workspace");
    GtkWidget* reload = test::menuItemLabelled(GTK_WIDGET(row.menu()->gobj()), "Reload");
    ASSERT_TRUE(move && reload);
    EXPECT_FALSE(gtk_widget_is_sensitive(move));
    expectDimmed(*Glib::wrap(move), *Glib::wrap(reload));
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !row.menu()->get_mapped(); }));
    spinMainLoop(0.3);
    // Looked at after the menu has closed: the menu opens in the middle of the click, and a row
    // that missed the release would stay pressed.
    EXPECT_FALSE(anyPressed(GTK_WIDGET(row.gobj()))) << "the row shows no press";

    ASSERT_FALSE(sidebar->tabList().groupHeaders().empty());
    auto& header = *sidebar->tabList().groupHeaders().front();
    clickAt(header, header.get_width() / 2.0, header.get_height() / 2.0, 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return header.menu() && header.menu()->get_mapped(); }));
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !header.menu()->get_mapped(); }));
    spinMainLoop(0.3);
    EXPECT_FALSE(anyPressed(GTK_WIDGET(header.gobj()))) << "the group header shows no press";

    auto& workspaces = sidebar->workspaceRow().menuButton();
    clickAt(workspaces, workspaces.get_width() / 2.0, workspaces.get_height() / 2.0);
    Gtk::Popover* popover = workspaces.get_popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    spinMainLoop(0.3);
    GtkWidget* remove = test::menuItemLabelled(GTK_WIDGET(popover->gobj()), "Delete Workspace and Move Its Tabs");
    GtkWidget* rename = test::menuItemLabelled(GTK_WIDGET(popover->gobj()), "Rename…");
    ASSERT_TRUE(remove && rename);
    EXPECT_FALSE(gtk_widget_is_sensitive(remove));
    expectDimmed(*Glib::wrap(remove), *Glib::wrap(rename));
    press("Escape");
}

// The window in its states, saved where the test's screenshots go: docked
// with a row's menu open, the floating tab bar, and the floating sidebar
// with a tab's preview.
void WholeWindowViewTest::screenshotTour(const std::string& prefix, const std::string& shownPath) {
    // This tab stays unselected and is the one whose menu and preview are shown later, while
    // `shown` is the page behind them.
    auto first = openPage(server.url("/other"));
    auto shown = openPage(server.url(shownPath));
    ASSERT_TRUE(openPage(server.url(shownPath == "/dark" ? "/light" : "/dark")));
    // The page opened last took the selection, so it is given back before the first picture.
    store().selectTab(shown->id());
    spinMainLoop(0.5);

    dockSidebar();
    screenshot(prefix + "-docked");
    auto& row = rowOf(*first);
    clickAt(row, row.get_width() / 2.0, row.get_height() / 2.0, 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return row.menu() && row.menu()->get_mapped(); }));
    screenshot(prefix + "-docked-menu");
    // The menu is closed before the pin is clicked, since an open menu would take that click for
    // itself.
    press("Escape");

    // Unpinned here and not with `floatSidebar`, which would bring the sidebar straight back in:
    // the picture of the tab bar needs it gone. The later call finds it unpinned already and only
    // brings it in.
    auto& pin = sidebar->navigationToolbar().pinButton();
    clickAt(pin, pin.get_width() / 2.0, pin.get_height() / 2.0);
    pointAt(controller->window(), 900, 400);
    ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar->get_mapped(); }));
    pointAt(*tabBar, tabBar->get_width() / 2.0, 9);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabBar->isOpen(); }));
    pointAt(*tabBar, tabBar->get_width() / 2.0 + 40, 20);
    screenshot(prefix + "-floating-bar");

    floatSidebar();
    // The scheme over the page arrives on a later turn; without the wait, the picture could show
    // the sidebar before it.
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->contrastScheme.get().has_value(); }));
    // Fetched again, as `rowOf` rebuilds the list and the row from the docked sidebar is not
    // relied on.
    auto& floatingRow = rowOf(*first);
    pointAt(floatingRow, floatingRow.get_width() / 2.0, floatingRow.get_height() / 2.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return floatingRow.hoverPreview().previewVisible(); }));
    screenshot(prefix + "-floating-preview");
}

// Saves four pictures, from `window-en-light-docked.png` to
// `window-en-light-floating-preview.png`.
TEST_F(WholeWindowViewTest, ScreenshotsInEnglishAndTheLightAppearance) { screenshotTour("window-en-light", "/light"); }

// The base's `SetUp` asks for both values after the object is complete, so these overrides reach
// it; a constructor of the base would still have got the light, English ones.
class TurkishDarkWindowTest : public WholeWindowViewTest {
protected:
    AppAppearance startAppearance() const override { return AppAppearance::dark; }
    AppLanguage startLanguage() const override { return AppLanguage::tr; }
};

TEST_F(TurkishDarkWindowTest, ScreenshotsInTurkishAndTheDarkAppearance) { screenshotTour("window-tr-dark", "/dark"); }

}  // namespace
}  // namespace norvale
