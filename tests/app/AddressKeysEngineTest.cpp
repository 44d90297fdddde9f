// The address overlay, the find bar and the link previews of a real browser
// window, driven by real keys on a display of this test's own: Ctrl+L through
// the window's key table, a typed text completed from the history and opened,
// a refused address, an address for another application, Ctrl+G and
// Ctrl+Shift+G over a page's matches, Esc on a preview, and the magnifying
// glass that travels from the sidebar into the overlay and back.

#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "foundation/AddressRules.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "sidebar/SidebarHeader.hpp"

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"
#include "KeyWindowFixture.hpp"
#include "page/TabEngineFixtures.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace norvale {
namespace {

using test::runMainLoopUntil;

using test::findWidget;

// Every address a web view shows as its own, in order.
struct LoadStarts {
    explicit LoadStarts(WebKitWebView* view) : view(view) {
        handler = g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, LoadStarts* self) {
                                       if (const char* uri = webkit_web_view_get_uri(v)) self->addresses.push_back(uri);
                                   }),
                                   this);
    }
    ~LoadStarts() { g_signal_handler_disconnect(view, handler); }
    WebKitWebView* view;
    gulong handler = 0;
    std::vector<std::string> addresses;
};

class AddressKeysTest : public test::KeyWindowTest {
protected:
    void SetUp() override {
        test::KeyWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/", "<html><head><title>Home</title></head><body><p>Home</p></body></html>");
        server.serve("/second", "<html><head><title>Second</title></head><body><p>Second</p></body></html>");
        ASSERT_TRUE(store().openTab(storetest::address(server.url("/"))));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto tab = store().selectedTab();
                return tab && tab->url.get() && tab->url.get()->text() == server.url("/") && tab->title.get() == "Home" &&
                       !tab->isLoading.get();
            }));
    }
    BrowserStore& store() { return *controller->store(); }
    static void press(const std::string& keys) { test::press(keys); }
    AddressOverlay* overlay() { return findWidget<AddressOverlay>(controller->window()); }
    BrowserRootView* root() { return findWidget<BrowserRootView>(controller->window()); }
    // Ctrl+L, and the overlay's field with the keyboard.
    AddressOverlay* pressCtrlL() {
        press("ctrl+l");
        EXPECT_TRUE(runMainLoopUntil([&] { return overlay() && overlay()->field().entry().has_focus(); }));
        return overlay();
    }
    // Every load off this machine goes to a proxy on it that is not there:
    // the address is asked for and never reached.
    void keepLoadsOnThisMachine() {
        const char* local[] = {"127.0.0.1", "localhost", nullptr};
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(absentProxy.c_str(), local);
        webkit_network_session_set_proxy_settings(store().websiteDataStore(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }

    test::FixtureServer server;
    // A loopback port that nothing listens on: the discard port.
    std::string absentProxy = "http://127.0.0.1:9";
};

TEST_F(AddressKeysTest, TypedTextCompletesFromHistoryAndReturnOpensTheCompletedAddressInTheTab) {
    keepLoadsOnThisMachine();
    store().history()->recordVisit("https://example.com/", "Example Domain");
    LoadStarts loads(store().selectedTab()->webView());
    AddressOverlay* shown = pressCtrlL();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", "exa"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->field().shownText() == "example.com"; }))
        << shown->field().shownText();
    EXPECT_EQ(store().addressText.get(), "exa");
    press("Return");
    const std::vector<std::string> asked{"https://example.com/"};
    EXPECT_TRUE(runMainLoopUntil([&] { return loads.addresses == asked; })) << ::testing::PrintToString(loads.addresses);
    EXPECT_FALSE(store().overlay());
    EXPECT_FALSE(store().addressError.get());
}

TEST_F(AddressKeysTest, AnOverLongOrUnsupportedAddressIsRefusedUnderTheField) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {std::string(kMaximumAddressLength + 1, 'a'), "This address cannot be opened."},
        {"javascript:alert(1)", "This address type is not supported."},
        // A full-width "@" that the host's mapping would make a delimiter, and
        // a text that leaves no address once its dot segments are gone.
        {"http://bank.example\uFF20" "127.0.0.1/", "This address type is not supported."},
        {"bank.example\uFF20" "127.0.0.1", "This address cannot be opened."},
        {"e:/.///x://x", "This address type is not supported."},
    };
    const std::string current = server.url("/");
    for (const auto& [text, error] : refused) {
        AddressOverlay* shown = pressCtrlL();
        ASSERT_TRUE(shown);
        store().addressText.set(text);
        press("Return");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().addressError.get().has_value(); })) << error;
        EXPECT_EQ(*store().addressError.get(), error);
        EXPECT_EQ(shown->footerText(), error);
        EXPECT_EQ(store().overlay(), BrowserOverlay::address(AddressIntent::currentTab));
        EXPECT_EQ(store().selectedTab()->url.get()->text(), current);
        press("Escape");
        // The panel gone, so that the next Ctrl+L is waited for on a new one.
        ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay() && !overlay(); }));
    }
}

TEST_F(AddressKeysTest, CtrlGAndCtrlShiftGStepThroughThePagesMatches) {
    server.serve("/fruit",
                 "<html><head><title>Fruit</title></head><body><p id=a>apple one</p><p id=b>apple two</p>"
                 "<p id=c>apple three</p></body></html>");
    const auto tab = store().selectedTab();
    tab->navigate(storetest::address(server.url("/fruit")));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title.get() == "Fruit" && !tab->isLoading.get(); }))
        << tab->title.get() << (tab->isLoading.get() ? " (loading)" : "")
        << (tab->failure.get() ? " failed: " + *tab->failure.get() : std::string());
    press("ctrl+f");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().overlay() == BrowserOverlay(BrowserOverlay::Kind::find); }));
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", "apple"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().findText.get() == "apple"; }));
    // The paragraph of the match the page shows selected.
    const auto selected = [&] {
        test::spinMainLoop(0.3);
        const json::Json id = test::evaluate(
            tab->webView(), "(() => { const s = getSelection(); return s.rangeCount ? "
                            "s.getRangeAt(0).startContainer.parentElement.id : ''; })()");
        return id.is_string() ? id.get<std::string>() : std::string();
    };
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"ctrl+g", "a"}, {"ctrl+g", "b"}, {"ctrl+g", "c"}, {"ctrl+g", "a"}, {"ctrl+shift+g", "c"}, {"ctrl+shift+g", "b"}};
    for (const auto& [keys, match] : steps) {
        press(keys);
        EXPECT_EQ(selected(), match) << keys;
    }
    EXPECT_FALSE(store().findMissed.get());
    store().findText.set("pear");
    press("ctrl+g");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().findMissed.get(); }));
}

TEST_F(AddressKeysTest, CtrlLShowsTheCurrentAddressSelectedAndAMailtoAddressAsksForAnotherApplication) {
    AddressOverlay* shown = pressCtrlL();
    ASSERT_TRUE(shown);
    EXPECT_EQ(store().overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    const std::string current = server.url("/");
    EXPECT_EQ(shown->field().shownText(), current);
    int start = 0, end = 0;
    ASSERT_TRUE(shown->field().entry().get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<int>(g_utf8_strlen(current.c_str(), -1)));

    // Typing replaces the selected address.
    const std::string mail = "mailto:someone@example.com";
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "30", mail}));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().addressText.get() == mail; })) << store().addressText.get();
    const auto host = store().hostWindow.lock();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->hasAttachedSheet());
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return host->hasAttachedSheet(); }));
    EXPECT_NE(store().overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    EXPECT_FALSE(store().addressError.get());
    EXPECT_EQ(store().selectedTab()->url.get()->text(), current) << "the page stays";
}

TEST_F(AddressKeysTest, EscClosesTheFrontLinkPreview) {
    ASSERT_TRUE(store().openLinkPreview(storetest::address(server.url("/second"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return root() && root()->previewLayers().size() == 1; }));
    test::spinMainLoop(0.8);
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previews.get().empty(); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return root()->previewLayers().empty(); }));
    EXPECT_EQ(store().tabs.get().size(), 1u);
}

TEST_F(AddressKeysTest, TheMagnifyingGlassTravelsFromTheSidebarPillIntoTheAddressOverlay) {
    // Pinned, so that it stays without the pointer over it.
    store().toggleSidebar();
    ASSERT_EQ(store().overlay(), BrowserOverlay(BrowserOverlay::Kind::sidebar));
    SidebarAddressPill* pill = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            pill = findWidget<SidebarAddressPill>(controller->window());
            return pill && pill->searchSymbol().get_mapped() && pill->searchSymbol().isSource();
        }));
    test::spinMainLoop(0.8);
    AddressOverlay* shown = pressCtrlL();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->searchSymbol().lastTravelStart().first != 0; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !shown->searchSymbol().travelling(); }));
    // It came from the pill, at the window's leading edge, towards the
    // overlay in the middle.
    EXPECT_LT(shown->searchSymbol().lastTravelStart().first, -50);
    EXPECT_EQ(shown->searchSymbol().offsetX(), 0);
    EXPECT_EQ(shown->searchSymbol().offsetY(), 0);

    // Esc gives the pinned sidebar back, and the glass travels home.
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return pill->searchSymbol().lastTravelStart().first > 50; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pill->searchSymbol().travelling(); }));
    EXPECT_EQ(store().overlay(), BrowserOverlay(BrowserOverlay::Kind::sidebar));
}

}  // namespace
}  // namespace norvale
