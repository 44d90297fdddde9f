// Popup windows on the real engine, against pages served from 127.0.0.1.

#include "page/popups/PopupWindowController.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace norvale;
using test::evaluate;

namespace {

const double kWait = 60;  // an upper bound only

// A title can arrive while the page is still loading, so both conditions are needed. A null view
// or a title not yet set counts as not settled, which lets callers poll this from the start.
bool settled(WebKitWebView* view, const std::string& title) {
    const char* shown = view ? webkit_web_view_get_title(view) : nullptr;
    return shown && title == shown && !webkit_web_view_is_loading(view);
}

// Gives null unless there is exactly one popup and it is a PopupWindowController, so tests can
// wait on it. The shared pointer it returns keeps the controller alive after the tab has dropped
// it, and the tests rely on that to read isDisposed() at the end.
std::shared_ptr<PopupWindowController> onlyPopup(BrowserTab& tab) {
    if (tab.popups().size() != 1) return nullptr;
    return std::dynamic_pointer_cast<PopupWindowController>(tab.popups().front());
}

TEST(PopupWindowControllerEngineTest, APageOpensClosesAndUsesItsPopup) {
    test::ensureDisplay();
    test::TempFolder folder;
    auto downloads = DownloadCoordinator::create(folder.path(), std::nullopt);
    test::FixtureServer server;
    server.serve("/opener", "<title>Opener</title>");
    server.serve("/popup", "<title>Little</title>");
    // The engine has no way to display a zip file, so going to this address has to end as a
    // download. This is why the tab here gets a real coordinator while other tests pass null.
    server.serve("/archive.zip", "PK", "application/zip");
    SavedTab saved;
    saved.id = Uuid::random();
    saved.url = server.url("/opener");
    auto tab = std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), downloads,
                                            nullptr, nullptr);
    std::vector<std::string> opened;
    // Placement and address are joined into one string, so a single comparison checks both. The
    // callback has to be in place before the popup's page opens its nested window.
    tab->openInTab = [&](const WebAddress& address, TabPlacement placement) {
        opened.push_back(std::string(placement == TabPlacement::front ? "front " : "background ") + address.text());
    };
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(tab->webView(), "Opener"); }, kWait));

    // The browser's own call counts as the person's doing.
    evaluate(tab->webView(), "window.open('/popup', 'little', 'width=100,height=100') !== null");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return onlyPopup(*tab) != nullptr; }, kWait));
    auto popup = onlyPopup(*tab);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return gtk_widget_get_visible(GTK_WIDGET(popup->window())) && settled(popup->webView(), "Little"); },
        kWait));
    int width = 0, height = 0;
    gtk_window_get_default_size(popup->window(), &width, &height);
    // The page asked for 100 by 100, which is below the minimum on both sides, so the window has
    // to get the minimum instead.
    EXPECT_EQ(width, PopupWindowController::minimumSize.width);
    EXPECT_EQ(height, PopupWindowController::minimumSize.height);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return std::string(gtk_window_get_title(popup->window())) == "Little — 127.0.0.1"; }, kWait));

    // Its page's new windows are tabs of the owner's window. (The engine
    // lets the popup's script open one without the person's click here.)
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(popup->webView()), TRUE);
    // The page gets null back because no popup is made for it: the address goes to openInTab, and
    // the tab still has one popup afterwards.
    EXPECT_EQ(evaluate(popup->webView(), "window.open('/nested')"), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.size() == 1; }, kWait));
    EXPECT_EQ(opened[0], "front " + server.url("/nested"));
    EXPECT_EQ(tab->popups().size(), 1u);

    // What it cannot show is the owner's download.
    evaluate(popup->webView(), "location.href = '/archive.zip'; true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return downloads->records().size() == 1; }, kWait));
    EXPECT_EQ(downloads->records().back()->sourceURL(), server.url("/archive.zip"));

    // The page closes its window.
    evaluate(popup->webView(), "window.close(); true");
    // Closing comes last because the popup's web view is gone afterwards. The local shared pointer
    // still holds the controller, so its state can be read once the tab's list is empty.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->popups().empty(); }, kWait));
    EXPECT_TRUE(popup->isDisposed());
    EXPECT_FALSE(popup->webView());
}

TEST(PopupWindowControllerEngineTest, OneClickOpensOnePopupHoweverManyThePageAsksFor) {
    // Real clicks: on a display of this test's own, where no other window
    // takes them.
    test::usePrivateDisplay();
    test::ensureDisplay();
    test::FixtureServer server;
    // The body has no margin and fills the view, so a click in the middle lands on the page. One
    // click makes 20 attempts with different queries; asked counts the attempts and opened counts
    // those that got a window.
    server.serve("/opener", R"(<title>Opener</title><body style="margin:0;height:100vh"><script>
      window.asked = 0; window.opened = 0;
      document.addEventListener('click', () => {
        for (let i = 0; i < 20; i++) { window.asked++; if (window.open('/popup?' + i)) window.opened++; }
      });
    </script></body>)");
    server.serve("/popup", "<title>Little</title>");
    auto tab = test::makeEngineTab(server.url("/opener"));
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(tab->webView(), "Opener"); }, kWait));
    // Until the window has been laid out its width is 0, and the middle computed below would be
    // the wrong point.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_width(shown.window) > 0; }, kWait));
    test::spinMainLoop(0.3);
    // The middle of the web view on the screen; without a window manager the
    // window's surface sits at 0,0.
    GtkWidget* view = tab->browserWebView()->widget();
    const graphene_point_t inView = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(view)) / 2,
                                                        static_cast<float>(gtk_widget_get_height(view)) / 2);
    graphene_point_t middle;
    // The point is moved from the view's coordinates to the window's, and the surface transform
    // then adds the offset of the window inside its surface. An 800 by 600 view placed 40 below
    // the window's top has its middle at 400,340 before that offset.
    ASSERT_TRUE(gtk_widget_compute_point(view, shown.window, &inView, &middle));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(shown.window), &dx, &dy);
    ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", std::to_string(static_cast<int>(middle.x + dx)),
                                  std::to_string(static_cast<int>(middle.y + dy))}));
    test::spinMainLoop(0.2);

    for (int click = 1; click <= 2; ++click) {
        ASSERT_TRUE(test::runXdotool({"click", "1"}));
        // The count reaches 20 after the first click and 40 after the second, which shows that the
        // handler ran to its end. The short spin that follows gives a surplus popup time to appear
        // before the popups are counted.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return evaluate(tab->webView(), "window.asked") == 20 * click; },
                                           kWait));
        test::spinMainLoop(0.3);
        EXPECT_EQ(tab->popups().size(), 1u) << "after click " << click;
        // The total is 1 and then 2, so a second click gets its own popup: the limit holds for a
        // click, not for the life of the page.
        EXPECT_EQ(evaluate(tab->webView(), "window.opened"), click);
        // The popup would sit over the page, at 0,0 too: it goes before the
        // next click.
        for (const auto& popup : tab->popups())
            if (auto controller = std::dynamic_pointer_cast<PopupWindowController>(popup))
                gtk_window_close(controller->window());
        // A popup left over here would take the next click and also raise the next count to 2.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->popups().empty(); }, kWait));
        test::spinMainLoop(0.2);
    }
    tab->dispose();
}

TEST(PopupWindowControllerEngineTest, ClosingTheOwnerTabClosesItsPopups) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/opener", "<title>Opener</title>");
    server.serve("/popup", "<title>Little</title>");
    SavedTab saved;
    saved.id = Uuid::random();
    saved.url = server.url("/opener");
    auto tab = std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr,
                                            nullptr, nullptr);
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(tab->webView(), "Opener"); }, kWait));
    evaluate(tab->webView(), "window.open('/popup') !== null");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return onlyPopup(*tab) != nullptr; }, kWait));
    auto popup = onlyPopup(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(popup->webView(), "Little"); }, kWait));

    tab->dispose();
    // The list has to be empty as soon as dispose() returns, so it is read without waiting, while
    // the popup itself may take some turns of the main loop to finish.
    EXPECT_TRUE(tab->popups().empty());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return popup->isDisposed(); }, kWait));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popup->window())));
}

TEST(PopupWindowControllerEngineTest, AFailedLoadAsksOnceAndCanCloseThePopup) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/opener", "<title>Opener</title>");
    std::string refused;
    {
        // This server exists just long enough to hand out an address. It is gone at the end of the
        // block, so nothing answers there and the popup's load fails.
        test::FixtureServer gone;
        refused = gone.url("/nothing");
    }
    SavedTab saved;
    saved.id = Uuid::random();
    saved.url = server.url("/opener");
    auto tab = std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr,
                                            nullptr, nullptr);
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled(tab->webView(), "Opener"); }, kWait));
    evaluate(tab->webView(), "window.open('" + refused + "') !== null");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return onlyPopup(*tab) != nullptr; }, kWait));
    auto popup = onlyPopup(*tab);
    // The dialog is looked for on the popup's own window, not on the owner's.
    GtkWidget* sheet = test::waitForDialog(GTK_WIDGET(popup->window()));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(test::dialogTexts(sheet).first, "The window could not be loaded");
    // Another failure while the sheet is up asks nothing more.
    popup->showLoadError("again");
    EXPECT_EQ(test::dialogsOn(GTK_WIDGET(popup->window())).size(), 1u);

    // Sends the dialog the response of its second button, as a click would. That answer has to
    // close the popup and take it off the tab's list.
    gtk_dialog_response(GTK_DIALOG(sheet), sheetresponse::secondButton);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->popups().empty(); }, kWait));
    EXPECT_TRUE(popup->isDisposed());
}

}  // namespace
