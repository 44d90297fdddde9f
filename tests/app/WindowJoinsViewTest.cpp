// The whole window as a person meets it, driven by real keys and pointer on
// a display of the test's own: the first key after the browser starts, a
// loopback address completed from the history and opened on its own port,
// the page's right-click menu with each command once, and the find bar's row
// inside its glass.

#include "app/BrowserWindows.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "chrome/find/FindBar.hpp"

#include "app/BrowserProcess.hpp"
#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "KeyWindowFixture.hpp"
#include "page/TabEngineFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace norvale {
namespace {

using test::runMainLoopUntil;

using test::findWidget;

// The started browser takes the very first key it is sent: Ctrl+L opens the
// address field, and what is typed next goes there and is opened.
TEST(FirstKeyTest, CtrlLAsTheFirstKeyAfterLaunchReachesTheAddressField) {
    test::usePrivateDisplay();
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/first", "<title>First</title><p>First");
    server.serve("/typed", "<title>Typed</title><p>Typed");
    test::BrowserProcess browser;
    const pid_t pid = browser.launch({server.url("/first")});
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", "ctrl+l"}));
    test::spinMainLoop(0.5);
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "30", server.url("/typed")}));
    ASSERT_TRUE(test::runXdotool({"key", "Return"}));
    EXPECT_TRUE(runMainLoopUntil([&] { return server.requestCount("/typed") > 0; }));
    kill(pid, SIGTERM);
    browser.waitForExit(pid);
}

class WindowJoinsTest : public test::KeyWindowTest {
protected:
    void SetUp() override {
        test::KeyWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/a.html", "<title>A</title><p>A");
        server.serve("/start", "<title>Start</title><p>Start");
        server.serve("/menu",
                     "<title>Menu</title><style>body{margin:0} a{display:block;position:absolute;left:0;top:0;"
                     "width:100%;height:200px}</style><a id=link href=\"/a.html\">the link</a>");
    }
    BrowserStore& store() { return *controller->store(); }
    AddressOverlay* overlay() { return findWidget<AddressOverlay>(controller->window()); }
    // The selected tab shows the page, loaded.
    bool showing(const std::string& address, const std::string& title) {
        const auto tab = store().selectedTab();
        return tab && tab->url.get() && tab->url.get()->text() == address && tab->title.get() == title &&
               !tab->isLoading.get();
    }

    test::FixtureServer server;
};

TEST_F(WindowJoinsTest, ALoopbackAddressCompletesWithItsPortAndReturnOpensItThere) {
    // The open tab is on another host name, so that only the history
    // completes the typed text.
    const std::string start = "http://localhost:" + std::to_string(server.port()) + "/start";
    ASSERT_TRUE(store().openTab(storetest::address(start)));
    ASSERT_TRUE(runMainLoopUntil([&] { return showing(start, "Start"); }));
    store().history()->recordVisit(server.url("/a.html"), "A");

    test::press("ctrl+l");
    ASSERT_TRUE(runMainLoopUntil([&] { return overlay() && overlay()->field().entry().has_focus(); }));
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", "127.0"}));
    const std::string completed = "127.0.0.1:" + std::to_string(server.port()) + "/a.html";
    ASSERT_TRUE(runMainLoopUntil([&] { return overlay()->field().shownText() == completed; }))
        << overlay()->field().shownText();
    test::press("Return");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return server.requestCount("/a.html") == 1 && showing(server.url("/a.html"), "A"); }));
}

// The texts of the items of a shown menu, without their mnemonic marks; a
// closed menu stays among the page's children, hidden.
void collectMenuTexts(GtkWidget* widget, std::vector<std::string>& out) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && !gtk_widget_get_mapped(child)) continue;
        if (std::string(G_OBJECT_TYPE_NAME(child)) == "GtkModelButton") {
            char* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            std::string plain;
            for (const char* c = text ? text : ""; *c; ++c)
                if (*c != '_') plain += *c;
            g_free(text);
            out.push_back(plain);
        }
        collectMenuTexts(child, out);
    }
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST_F(WindowJoinsTest, ThePagesMenuOffersEachCommandOnce) {
    // A page to go back to.
    ASSERT_TRUE(store().openTab(storetest::address(server.url("/start"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return showing(server.url("/start"), "Start"); }));
    const auto tab = store().selectedTab();
    tab->navigate(storetest::address(server.url("/menu")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showing(server.url("/menu"), "Menu") && tab->canGoBack.get(); }));
    test::spinMainLoop(0.5);
    GtkWidget* page = GTK_WIDGET(tab->webView());
    GtkWidget* window = GTK_WIDGET(controller->window().gobj());

    // Right-clicks at a point of the page, and the texts of the menu shown.
    auto menuAt = [&](double x, double y) {
        const graphene_point_t inPage = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t inWindow;
        EXPECT_TRUE(gtk_widget_compute_point(page, window, &inPage, &inWindow));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        // A synced move waits for the pointer to move: it starts elsewhere.
        EXPECT_TRUE(test::runXdotool({"mousemove", "0", "0", "mousemove", "--sync", std::to_string(static_cast<int>(inWindow.x + dx)),
                                      std::to_string(static_cast<int>(inWindow.y + dy)), "click", "3"}));
        std::vector<std::string> texts;
        runMainLoopUntil(
            [&] {
                texts.clear();
                collectMenuTexts(page, texts);
                return std::find(texts.begin(), texts.end(), "Command Palette") != texts.end();
            });
        test::press("Escape");
        runMainLoopUntil(
            [&] {
                std::vector<std::string> left;
                collectMenuTexts(page, left);
                return left.empty();
            });
        return texts;
    };
    auto count = [](const std::vector<std::string>& texts, const std::string& title) {
        return std::count(texts.begin(), texts.end(), title);
    };

    const int width = gtk_widget_get_width(page);
    const auto pageMenu = menuAt(width / 2.0, 400);
    ASSERT_FALSE(pageMenu.empty());
    for (const char* title : {"Back", "Reload"}) EXPECT_EQ(count(pageMenu, title), 1) << title;
    EXPECT_LE(count(pageMenu, "Forward"), 1);

    const auto linkMenu = menuAt(width / 2.0, 100);
    ASSERT_FALSE(linkMenu.empty());
    const auto newWindow = std::count_if(linkMenu.begin(), linkMenu.end(), [](const std::string& text) {
        const std::string low = lowered(text);
        return low.find("new window") != std::string::npos;
    });
    EXPECT_EQ(newWindow, 1) << ::testing::PrintToString(linkMenu);
}

// Ctrl+F in the window: the bar's row starts 16 points inside its glass and
// ends 16 points before the glass's other edge.
TEST_F(WindowJoinsTest, TheFindBarsRowLiesSixteenPointsInsideItsGlass) {
    ASSERT_TRUE(store().openTab(storetest::address(server.url("/start"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return showing(server.url("/start"), "Start"); }));
    test::press("ctrl+f");
    FindBar* bar = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            bar = findWidget<FindBar>(controller->window());
            return bar && bar->field().entry().has_focus();
        }));
    // Its entrance settled.
    test::spinMainLoop(0.6);
    Gtk::Widget* glass = bar->get_parent();
    ASSERT_TRUE(glass);
    graphene_rect_t row;
    ASSERT_TRUE(gtk_widget_compute_bounds(bar->get_first_child()->gobj(), glass->gobj(), &row));
    EXPECT_EQ(row.origin.x, 16);
    EXPECT_EQ(glass->get_width() - (row.origin.x + row.size.width), 16);
}

}  // namespace
}  // namespace norvale
