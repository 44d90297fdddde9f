// The shortcut labels the interface shows against the keys the window's key
// table really answers: every label, read back as the key press it names,
// gives its own command.

#include "app/BrowserKeyTable.hpp"
#include "foundation/Language.hpp"
#include "model/ShortcutLabels.hpp"
#include "model/palette/CommandCatalog.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <sstream>

namespace norvale {
namespace {

using Kind = BrowserCommand::Kind;

// The key press a label names: "Ctrl+Shift+M", "Alt+Left", "Ctrl+Page Up",
// "Ctrl++", "F11".
std::optional<KeyStroke> pressOf(const std::string& label) {
    KeyStroke press;
    std::string rest = label;
    const auto take = [&rest](const std::string& prefix) {
        if (rest.rfind(prefix, 0) != 0 || rest.size() == prefix.size()) return false;
        rest.erase(0, prefix.size());
        return true;
    };
    for (bool more = true; more;) {
        more = false;
        if (take("Ctrl+")) more = press.control = true;
        if (take("Shift+")) more = press.shift = true;
        if (take("Alt+")) more = press.alt = true;
    }
    std::string name = rest;
    if (rest == "+") name = "plus";
    else if (rest == "-") name = "minus";
    else if (rest == ",") name = "comma";
    else if (rest == "Page Up") name = "Page_Up";
    else if (rest == "Page Down") name = "Page_Down";
    else if (rest.size() == 1) name = std::string(1, static_cast<char>(std::tolower(rest[0])));
    press.keyval = gdk_keyval_from_name(name.c_str());
    if (press.keyval == GDK_KEY_VoidSymbol || press.keyval == 0) return std::nullopt;
    // With Shift held a letter key gives its capital.
    if (press.shift) press.keyval = gdk_keyval_to_upper(press.keyval);
    return press;
}

std::string describe(const std::optional<KeyEquivalent>& equivalent) {
    if (!equivalent) return "none";
    std::ostringstream out;
    if (const auto* key = std::get_if<MenuKey>(&*equivalent)) {
        out << "menu " << static_cast<int>(*key);
    } else {
        const auto& command = std::get<BrowserCommand>(*equivalent);
        out << rawValue(command.kind);
        if (command.kind == Kind::selectTab) out << " " << command.tabPosition;
    }
    return out.str();
}

// F11 is the main menu's own key for full screen; the command does the same.
std::string expected(const BrowserCommand& command) {
    if (command.kind == Kind::fullScreen) return describe(KeyEquivalent(MenuKey::fullScreen));
    return describe(KeyEquivalent(command));
}

TEST(ShortcutLabelsTest, EveryPaletteCommandShowsTheKeyThatGivesIt) {
    CommandCatalog::Context everything;
    everything.hasPage = true;
    everything.currentHost = "example.com";
    everything.hasHistory = true;
    everything.hasDownloads = true;
    everything.closedTabCount = 1;
    for (AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        int withKeys = 0;
        for (const PaletteCommand& row : CommandCatalog::commands(everything)) {
            const BrowserCommand* command = row.action.command();
            if (!command) continue;
            const auto label = shortcutLabel(*command);
            if (!label) {
                // A command without a key carries a hint, never a key glyph.
                EXPECT_EQ(row.detail.find("Ctrl"), std::string::npos) << row.id;
                continue;
            }
            ++withKeys;
            EXPECT_EQ(row.detail, *label) << row.id;
            const auto press = pressOf(row.detail);
            ASSERT_TRUE(press) << row.id << " " << row.detail;
            EXPECT_EQ(describe(keyEquivalentFor(*press)), expected(*command)) << row.id << " " << row.detail;
        }
        EXPECT_EQ(withKeys, 22);
    }
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(ShortcutLabelsTest, EveryLabelOfTheTableNamesItsOwnKey) {
    for (const auto& [kind, name] : EnumNames<Kind>::values) {
        const BrowserCommand command = kind == Kind::selectTab ? BrowserCommand::selectTab(3) : BrowserCommand(kind);
        const auto label = shortcutLabel(command);
        if (!label) continue;
        for (const char* glyph : {"⌘", "⌥", "⇧", "⌃"}) EXPECT_EQ(label->find(glyph), std::string::npos) << *label;
        const auto press = pressOf(*label);
        ASSERT_TRUE(press) << *label;
        EXPECT_EQ(describe(keyEquivalentFor(*press)), expected(command)) << name << " " << *label;
    }
    EXPECT_EQ(shortcutLabel(BrowserCommand::selectTab(8)), "Ctrl+9");
    EXPECT_FALSE(shortcutLabel(BrowserCommand::selectTab(9)));
}

}  // namespace
}  // namespace norvale
