// The shell's tables: which handed-over addresses open, which key presses
// give commands, and the remembered window sizes.

#include "app/BrowserKeyTable.hpp"
#include "app/OpenAddresses.hpp"
#include "app/WindowFrames.hpp"

#include "support/TempFolder.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace norvale {
namespace {

using Kind = BrowserCommand::Kind;

TEST(OpenAddressesTest, OnlyWebAddressesAndPlainLocalFilesOpen) {
    const std::string longPath = "file:///" + std::string(8192 - 8, 'a');
    struct Case {
        std::string address;
        bool opens;
    };
    const std::vector<Case> cases{
        {"https://example.com/page", true},
        {"HTTP://Example.com/", true},
        {"http://127.0.0.1:8080/page", true},
        {"http://user@example.com/", false},
        {"https://user:pass@example.com/", false},
        {"https://:pass@example.com/", false},
        {"ftp://example.com/file", false},
        {"javascript:alert(1)", false},
        {"http:///nohost", false},
        {"file:///home/a/page.html", true},
        {"file://localhost/home/a/page.html", true},
        {"file://LOCALHOST/home/a/page.html", true},
        {"file://server/share/page.html", false},
        {"file://localhost:8080/page.html", false},
        {longPath, true},
        {longPath + "a", false},
        {"not an address", false},
    };
    for (const auto& c : cases) {
        const auto accepted = acceptedOpenAddresses({c.address});
        EXPECT_EQ(accepted.size() == 1, c.opens) << c.address;
    }
    // Order is kept and refused ones simply drop out.
    const auto accepted =
        acceptedOpenAddresses({"https://b.example/", "ftp://x/", "https://a.example/", "file:///tmp/x"});
    ASSERT_EQ(accepted.size(), 3u);
    EXPECT_EQ(accepted[0].text(), "https://b.example/");
    EXPECT_EQ(accepted[1].text(), "https://a.example/");
    EXPECT_EQ(accepted[2].text(), "file:///tmp/x");
}

std::string describe(const std::optional<KeyEquivalent>& equivalent) {
    if (!equivalent) return "nothing";
    if (const auto* key = std::get_if<MenuKey>(&*equivalent)) return "menu key " + std::to_string(int(*key));
    const auto& command = std::get<BrowserCommand>(*equivalent);
    std::string text(rawValue(command.kind));
    if (command.kind == Kind::selectTab) text += " " + std::to_string(command.tabPosition);
    return text;
}

TEST(BrowserKeyTableTest, KeysGiveTheirCommands) {
    struct Case {
        const char* name;
        KeyStroke press;
        std::optional<KeyEquivalent> expected;
    };
    auto ctrl = [](unsigned keyval) { return KeyStroke{keyval, {}, false, true, false, false}; };
    auto ctrlShift = [](unsigned keyval) { return KeyStroke{keyval, {}, true, true, false, false}; };
    auto alt = [](unsigned keyval) { return KeyStroke{keyval, {}, false, false, true, false}; };
    auto plain = [](unsigned keyval) { return KeyStroke{keyval, {}, false, false, false, false}; };
    KeyStroke cyrillicT = ctrl(GDK_KEY_Cyrillic_ie);
    cyrillicT.otherLayoutKeyvals = {GDK_KEY_t};
    KeyStroke superCtrlT = ctrl(GDK_KEY_t);
    superCtrlT.systemModifier = true;
    KeyStroke ctrlAltT{GDK_KEY_t, {}, false, true, true, false};

    const std::vector<Case> cases{
        {"Ctrl+1", ctrl(GDK_KEY_1), BrowserCommand::selectTab(0)},
        {"Ctrl+8", ctrl(GDK_KEY_8), BrowserCommand::selectTab(7)},
        {"Ctrl+9 is the last tab", ctrl(GDK_KEY_9), BrowserCommand::selectTab(8)},
        {"Ctrl+=", ctrl(GDK_KEY_equal), BrowserCommand(Kind::zoomIn)},
        {"Ctrl+plus", ctrl(GDK_KEY_plus), BrowserCommand(Kind::zoomIn)},
        {"Ctrl+KP_Add", ctrl(GDK_KEY_KP_Add), BrowserCommand(Kind::zoomIn)},
        {"Ctrl+Shift+=", ctrlShift(GDK_KEY_plus), BrowserCommand(Kind::zoomIn)},
        {"Ctrl+minus", ctrl(GDK_KEY_minus), BrowserCommand(Kind::zoomOut)},
        {"Ctrl+KP_Subtract", ctrl(GDK_KEY_KP_Subtract), BrowserCommand(Kind::zoomOut)},
        {"Ctrl+0", ctrl(GDK_KEY_0), BrowserCommand(Kind::zoomReset)},
        {"Ctrl+KP_0", ctrl(GDK_KEY_KP_0), BrowserCommand(Kind::zoomReset)},
        {"Ctrl+KP_0 without Num Lock", ctrl(GDK_KEY_KP_Insert), BrowserCommand(Kind::zoomReset)},
        {"Ctrl+T", ctrl(GDK_KEY_t), BrowserCommand(Kind::newTab)},
        {"Ctrl+T with Caps Lock", ctrl(GDK_KEY_T), BrowserCommand(Kind::newTab)},
        {"Ctrl+W", ctrl(GDK_KEY_w), BrowserCommand(Kind::closeTab)},
        {"Ctrl+L", ctrl(GDK_KEY_l), BrowserCommand(Kind::address)},
        {"Ctrl+H is history", ctrl(GDK_KEY_h), BrowserCommand(Kind::history)},
        {"Ctrl+Y is nothing", ctrl(GDK_KEY_y), std::nullopt},
        {"Ctrl+comma", ctrl(GDK_KEY_comma), BrowserCommand(Kind::settings)},
        {"Ctrl+K", ctrl(GDK_KEY_k), BrowserCommand(Kind::palette)},
        {"Ctrl+Page_Up", ctrl(GDK_KEY_Page_Up), BrowserCommand(Kind::previousTab)},
        {"Ctrl+Page_Down", ctrl(GDK_KEY_Page_Down), BrowserCommand(Kind::nextTab)},
        {"Ctrl+Tab", ctrl(GDK_KEY_Tab), BrowserCommand(Kind::nextTab)},
        {"Ctrl+Shift+Tab", ctrlShift(GDK_KEY_ISO_Left_Tab), BrowserCommand(Kind::previousTab)},
        {"Ctrl+Shift+T reopens", ctrlShift(GDK_KEY_T), BrowserCommand(Kind::reopenClosedTab)},
        {"Ctrl+Shift+B pins the tab bar", ctrlShift(GDK_KEY_B), BrowserCommand(Kind::toggleTopbar)},
        {"Ctrl+Shift+M", ctrlShift(GDK_KEY_M), BrowserCommand(Kind::tabMap)},
        {"Ctrl+Shift+G", ctrlShift(GDK_KEY_G), BrowserCommand(Kind::findPrevious)},
        {"Ctrl+Shift+J", ctrlShift(GDK_KEY_J), BrowserCommand(Kind::downloads)},
        {"Alt+Left", alt(GDK_KEY_Left), BrowserCommand(Kind::back)},
        {"Alt+Right", alt(GDK_KEY_Right), BrowserCommand(Kind::forward)},
        {"Left alone", plain(GDK_KEY_Left), std::nullopt},
        {"Ctrl+Alt+T", ctrlAltT, std::nullopt},
        {"Super+Ctrl+T", superCtrlT, std::nullopt},
        {"Ctrl+T on a Cyrillic layout", cyrillicT, BrowserCommand(Kind::newTab)},
        {"Ctrl+Z stays with the field", ctrl(GDK_KEY_z), std::nullopt},
        {"Ctrl+C stays with the field", ctrl(GDK_KEY_c), std::nullopt},
        {"Ctrl+V stays with the field", ctrl(GDK_KEY_v), std::nullopt},
        {"Ctrl+A stays with the field", ctrl(GDK_KEY_a), std::nullopt},
        {"Ctrl+Shift+Z stays with the field", ctrlShift(GDK_KEY_Z), std::nullopt},
        {"T alone", plain(GDK_KEY_t), std::nullopt},
        {"F11", plain(GDK_KEY_F11), MenuKey::fullScreen},
        {"F10", plain(GDK_KEY_F10), MenuKey::showMenuBar},
        {"Ctrl+Q", ctrl(GDK_KEY_q), MenuKey::quit},
        {"Ctrl+M", ctrl(GDK_KEY_m), MenuKey::minimize},
        {"Ctrl+Shift+W", ctrlShift(GDK_KEY_W), MenuKey::closeWindow},
        {"Ctrl+Shift+L", ctrlShift(GDK_KEY_L), MenuKey::fillLogin},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(keyEquivalentFor(c.press)), describe(c.expected)) << c.name;
}

TEST(BrowserKeyTableTest, TurkishLettersWithoutALatinKeyGiveNothing) {
    // "ı" on a Turkish Q layout has no Latin fallback of its own: it is no
    // shortcut, while the layout's own Latin keys work as anywhere.
    EXPECT_FALSE(keyEquivalentFor(KeyStroke{GDK_KEY_idotless, {}, false, true, false, false}));
    EXPECT_EQ(describe(keyEquivalentFor(KeyStroke{GDK_KEY_idotless, {GDK_KEY_i}, false, true, false, false})),
              "nothing");
    EXPECT_EQ(describe(keyEquivalentFor(KeyStroke{GDK_KEY_scedilla, {GDK_KEY_semicolon}, false, true, false, false})),
              "nothing");
    EXPECT_EQ(describe(keyEquivalentFor(KeyStroke{GDK_KEY_gbreve, {GDK_KEY_t}, false, true, false, false})),
              describe(BrowserCommand(Kind::newTab)));
}

TEST(BrowserKeyTableTest, TheKeyTheMenuShowsGivesItsCommand) {
    std::vector<KeyEquivalent> all;
    for (const auto& [kind, name] : EnumNames<Kind>::values)
        if (kind != Kind::selectTab) all.emplace_back(BrowserCommand(kind));
    for (int position = 0; position <= 8; ++position) all.emplace_back(BrowserCommand::selectTab(position));
    for (MenuKey key : {MenuKey::quit, MenuKey::closeWindow, MenuKey::minimize, MenuKey::fullScreen, MenuKey::fillLogin,
                        MenuKey::showMenuBar})
        all.emplace_back(key);
    int shown = 0;
    for (const auto& equivalent : all) {
        const auto accelerator = menuAccelerator(equivalent);
        if (!accelerator) continue;
        ++shown;
        guint keyval = 0;
        GdkModifierType modifiers{};
        ASSERT_TRUE(gtk_accelerator_parse(accelerator->c_str(), &keyval, &modifiers)) << *accelerator;
        const KeyStroke press{keyval,
                              {},
                              bool(modifiers & GDK_SHIFT_MASK),
                              bool(modifiers & GDK_CONTROL_MASK),
                              bool(modifiers & GDK_ALT_MASK),
                              false};
        EXPECT_EQ(describe(keyEquivalentFor(press)), describe(equivalent)) << *accelerator;
    }
    // Only the full-screen command (whose key is the menu's), site data and
    // the bookmarks panel have no key of their own.
    EXPECT_EQ(shown, int(all.size()) - 3);
    EXPECT_FALSE(menuAccelerator(BrowserCommand::selectTab(9)));
}

TEST(WindowFramesTest, SizesComeBackByNameAndTheOldestNamesGoFirst) {
    test::TempFolder folder;
    const std::string path = folder.file("window-frames-v1.json");
    {
        WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
        frames.remember({"Norvale.MainWindow", 900, 700, false});
        frames.remember({"Norvale.PrivateWindow", 800, 600, true});
        frames.remember({"bad", 0, 600, false});
        frames.save();
    }
    WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
    EXPECT_EQ(frames.frame("Norvale.MainWindow"), (WindowFrame{"Norvale.MainWindow", 900, 700, false}));
    EXPECT_EQ(frames.frame("Norvale.PrivateWindow"), (WindowFrame{"Norvale.PrivateWindow", 800, 600, true}));
    EXPECT_FALSE(frames.frame("bad"));

    for (std::size_t i = 0; i < WindowFrames::maximumFrames; ++i)
        frames.remember({"Norvale.Window." + std::to_string(i), 700, 500, false});
    EXPECT_FALSE(frames.frame("Norvale.MainWindow"));
    EXPECT_TRUE(frames.frame("Norvale.Window.0"));
}

TEST(WindowFramesTest, AnUnreadableFileStartsWithoutSizes) {
    test::TempFolder folder;
    const std::string path = folder.file("window-frames-v1.json");
    test::writeFile(path, "{\"version\":1,\"frames\":[{\"name\":\"Norvale.MainWindow\",\"width\":-3");
    WindowFrames frames(AtomicJSONFile(path, WindowFrames::maximumBytes));
    EXPECT_FALSE(frames.frame("Norvale.MainWindow"));
    test::writeFile(path,
                    "{\"version\":1,\"frames\":[{\"name\":\"Norvale.MainWindow\",\"width\":99999,\"height\":10}]}");
    EXPECT_FALSE(WindowFrames(AtomicJSONFile(path, WindowFrames::maximumBytes)).frame("Norvale.MainWindow"));
}

}  // namespace
}  // namespace norvale
