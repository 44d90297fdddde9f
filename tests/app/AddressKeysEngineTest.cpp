// The address overlay and the link previews of a real browser window, driven
// by real keys on a display of this test's own: Ctrl+L through the window's
// key table, an address for another application, Esc on a preview, and the
// magnifying glass that travels from the sidebar into the overlay and back.

#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "sidebar/SidebarHeader.hpp"

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace norvale {
namespace {

using test::runMainLoopUntil;

template <class T>
T* findWidget(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findWidget<T>(*child)) return found;
    return nullptr;
}

class AddressKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::usePrivateDisplay();
        test::ensureDisplay();
        Gtk::init_gtkmm_internals();
        server.serve("/", "<html><head><title>Home</title></head><body><p>Home</p></body></html>");
        server.serve("/second", "<html><head><title>Second</title></head><body><p>Second</p></body></html>");
        BrowserWindows::Services services;
        services.primaryRepository = SessionRepository(home.stateFile("session-v1.json"));
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = std::make_shared<Preferences>(std::nullopt);
        services.favicons = &storetest::noIcons();
        services.frames = &frames;
        windows = BrowserWindows::create(std::move(services));
        windows->restoreWindows();
        controller = windows->activeController();
        controller->bringForward();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().get_width() > 0; }));
        // Without a window manager the keyboard follows the pointer.
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "600", "400"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
        ASSERT_TRUE(store().openTab(storetest::address(server.url("/"))));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto tab = store().selectedTab();
                return tab && tab->url.get() && tab->url.get()->text() == server.url("/") && !tab->isLoading.get();
            },
            20));
    }
    BrowserStore& store() { return *controller->store(); }
    void press(const std::string& keys) { ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", keys})); }
    AddressOverlay* overlay() { return findWidget<AddressOverlay>(controller->window()); }
    BrowserRootView* root() { return findWidget<BrowserRootView>(controller->window()); }
    // Ctrl+L, and the overlay's field with the keyboard.
    AddressOverlay* pressCtrlL() {
        press("ctrl+l");
        EXPECT_TRUE(runMainLoopUntil([&] { return overlay() && overlay()->field().entry().has_focus(); }, 10));
        return overlay();
    }

    test::TempStateHome home;
    test::FixtureServer server;
    WindowFrames frames{std::nullopt};
    std::shared_ptr<BrowserWindows> windows;
    std::shared_ptr<BrowserWindowController> controller;
};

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
    ASSERT_TRUE(runMainLoopUntil([&] { return store().addressText.get() == mail; }, 10)) << store().addressText.get();
    const auto host = store().hostWindow.lock();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->hasAttachedSheet());
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return host->hasAttachedSheet(); }, 10));
    EXPECT_NE(store().overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    EXPECT_FALSE(store().addressError.get());
    EXPECT_EQ(store().selectedTab()->url.get()->text(), current) << "the page stays";
}

TEST_F(AddressKeysTest, EscClosesTheFrontLinkPreview) {
    ASSERT_TRUE(store().openLinkPreview(storetest::address(server.url("/second"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return root() && root()->previewLayers().size() == 1; }, 10));
    test::spinMainLoop(0.8);
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().previews.get().empty(); }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return root()->previewLayers().empty(); }, 10));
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
        },
        10));
    test::spinMainLoop(0.8);
    AddressOverlay* shown = pressCtrlL();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->searchSymbol().lastTravelStart().first != 0; }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return !shown->searchSymbol().travelling(); }, 10));
    // It came from the pill, at the window's leading edge, towards the
    // overlay in the middle.
    EXPECT_LT(shown->searchSymbol().lastTravelStart().first, -50);
    EXPECT_EQ(shown->searchSymbol().offsetX(), 0);
    EXPECT_EQ(shown->searchSymbol().offsetY(), 0);

    // Esc gives the pinned sidebar back, and the glass travels home.
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return pill->searchSymbol().lastTravelStart().first > 50; }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pill->searchSymbol().travelling(); }, 10));
    EXPECT_EQ(store().overlay(), BrowserOverlay(BrowserOverlay::Kind::sidebar));
}

}  // namespace
}  // namespace norvale
