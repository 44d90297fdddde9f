// The console panel in the application's window over a real page from a
// server on 127.0.0.1: the page's logged lines with their symbols and
// colours, lines typed with real keys and run in the page's own world,
// errors, blank and too-long input, Clear with the pointer, following the
// newest line, and a submit after developer tools were switched off.

#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/console/PageConsole.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/console/ConsolePanel.hpp"

#include "KeyWindowFixture.hpp"
#include "PanelPointer.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"

#include <gtest/gtest.h>
#include <gtkmm/image.h>

#include <algorithm>

namespace norvale {
namespace {

using test::press;
using test::runMainLoopUntil;
using Level = PageConsole::Level;

const char* loggingPage =
    "<!doctype html><title>logs</title><script>"
    "var pageSecret = 41;"
    "console.log('plain line');"
    "console.warn('careful now');"
    "console.error('it broke');"
    "</script>";

std::string manyLinesPage() {
    return "<!doctype html><title>many</title><script>"
           "for (let i = 0; i < 60; i++) console.log('line ' + i + ' ' + 'x'.repeat(i * 3));"
           "</script>";
}

class ConsolePanelTest : public test::KeyWindowTest {
protected:
    void SetUp() override {
        test::KeyWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/logs.html", loggingPage);
        server.serve("/many.html", manyLinesPage());
    }
    void TearDown() override {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        applyAppearance(AppAppearance::light);
    }

    BrowserStore& store() { return *controller->store(); }
    Gtk::Window& window() { return controller->window(); }
    PageConsole& console() { return store().selectedTab()->console(); }

    void visit(const std::string& path, std::size_t lines) {
        ASSERT_TRUE(store().openTab(storetest::address(server.url(path))));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto tab = store().selectedTab();
                return tab && !tab->isLoading.get() && tab->console().entries().size() >= lines;
            }));
    }
    ConsolePanel* panel() {
        auto* root = test::findWidget<BrowserRootView>(window());
        TransitionBin* bin = root ? root->panelBin(BrowserOverlay::Kind::console) : nullptr;
        return bin && bin->presented() ? test::findWidget<ConsolePanel>(*bin) : nullptr;
    }
    ConsolePanel& open() {
        store().showConsole();
        EXPECT_TRUE(runMainLoopUntil([&] { return panel() && panel()->field().entry().has_focus(); }));
        test::spinMainLoop(0.3);
        return *panel();
    }
    // Typed with real keys, then Enter.
    void submit(const std::string& line) {
        ASSERT_TRUE(test::runXdotool({"type", "--delay", "20", line}));
        ASSERT_TRUE(runMainLoopUntil([&] { return store().consoleInput.get() == line; }))
            << store().consoleInput.get();
        press("Return");
        test::spinMainLoop(0.2);
    }
    // Waits until the console's last line is `text` and the panel shows it
    // and the line before it (the list makes the rows that come into view on
    // its next frame).
    bool lastLineIs(Level level, const std::string& text) {
        return runMainLoopUntil(
            [&] {
                const auto& entries = console().entries();
                if (entries.empty() || entries.back().level != level || entries.back().text != text || !panel() ||
                    panel()->refreshPending() || panel()->list().rowIDs().size() != entries.size())
                    return false;
                const std::size_t from = entries.size() >= 2 ? entries.size() - 2 : 0;
                for (std::size_t i = from; i < entries.size(); ++i)
                    if (!panel()->list().rowWidget(entries[i].id.text())) return false;
                return true;
            });
    }
    static std::string iconOf(Gtk::Widget& row) {
        auto* image = test::findWidget<Gtk::Image>(row);
        return image ? std::string(image->get_icon_name()) : std::string();
    }
    static Gtk::Label* textOf(Gtk::Widget& row) { return test::findWidget<Gtk::Label>(row); }

    test::FixtureServer server;
};

TEST_F(ConsolePanelTest, PageLinesAndTypedLinesWithTheirSymbolsColoursAndAnswers) {
    visit("/logs.html", 3);
    ConsolePanel& shown = open();
    EXPECT_EQ(shown.hostLabel().get_text().raw(), "127.0.0.1");
    EXPECT_TRUE(shown.hostLabel().is_drawable());
    EXPECT_TRUE(shown.clearButton().is_drawable());
    EXPECT_FALSE(shown.listArea().emptyShown());

    // Each level's symbol, and warnings and errors in the primary colour.
    struct Shown {
        Level level;
        std::string text;
        std::string symbol;
        bool dim;
    };
    const std::vector<Shown> pageLines{{Level::log, "plain line", "text.alignleft", true},
                                       {Level::warn, "careful now", "exclamationmark.triangle", false},
                                       {Level::error, "it broke", "exclamationmark.octagon", false}};
    const auto& entries = console().entries();
    ASSERT_EQ(entries.size(), pageLines.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Shown& want = pageLines[i];
        EXPECT_EQ(entries[i].level, want.level);
        Gtk::Widget* row = shown.list().rowWidget(entries[i].id.text());
        ASSERT_TRUE(row) << want.text;
        EXPECT_EQ(iconOf(*row), symbolIconName(want.symbol)) << want.text;
        Gtk::Label* text = textOf(*row);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->get_text().raw(), want.text);
        EXPECT_EQ(text->has_css_class("dim-label"), want.dim) << want.text;
        EXPECT_TRUE(text->get_selectable());
        EXPECT_FALSE(text->get_use_markup());
    }

    // Typed JavaScript runs in the page's own world, where its globals are.
    submit("pageSecret + 1");
    ASSERT_TRUE(lastLineIs(Level::result, "42"));
    EXPECT_EQ(store().consoleInput.get(), "");
    const auto& withAnswer = console().entries();
    const auto& input = withAnswer[withAnswer.size() - 2];
    EXPECT_EQ(input.level, Level::input);
    EXPECT_EQ(input.text, "pageSecret + 1");
    EXPECT_EQ(iconOf(*shown.list().rowWidget(input.id.text())), symbolIconName("chevron.right"));
    EXPECT_EQ(iconOf(*shown.list().rowWidget(withAnswer.back().id.text())), symbolIconName("arrow.turn.down.right"));

    submit("1+1");
    ASSERT_TRUE(lastLineIs(Level::result, "2"));

    // A line that throws: its error as the answer.
    submit("throw new Error('no luck')");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto& now = console().entries();
            return now.back().level == Level::result && now.back().text.find("no luck") != std::string::npos;
        }));

    // Spaces only: nothing runs and the spaces stay.
    const std::size_t before = console().entries().size();
    submit("   ");
    test::spinMainLoop(0.5);
    EXPECT_EQ(console().entries().size(), before);
    EXPECT_EQ(store().consoleInput.get(), "   ");

    // Too long: the notice, and the line left as it was.
    store().consoleInput.set(std::string(8193, 'a'));
    test::spinMainLoop(0.1);
    press("Return");
    test::spinMainLoop(0.3);
    EXPECT_EQ(store().notice.get(), "The console line is too long.");
    EXPECT_EQ(store().consoleInput.get().size(), 8193u);
    EXPECT_EQ(console().entries().size(), before);
    store().consoleInput.set("");

    // Clear with the pointer: the empty state, and no Clear button.
    test::clickWidget(window(), shown.clearButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return console().entries().empty() && !shown.refreshPending(); }));
    test::spinMainLoop(0.2);
    EXPECT_TRUE(shown.listArea().emptyShown());
    EXPECT_EQ(shown.emptyState().messageLabel().get_text().raw(), "No output.");
    EXPECT_FALSE(shown.clearButton().get_visible());
    EXPECT_TRUE(shown.field().is_drawable());
}

TEST_F(ConsolePanelTest, OpeningShowsTheOldestLinesAndANewLineScrollsToTheBottom) {
    visit("/many.html", 60);
    ConsolePanel& shown = open();
    auto adjustment = shown.list().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 50; }));
    test::spinMainLoop(0.3);
    EXPECT_EQ(adjustment->get_value(), 0);

    submit("'the end'");
    ASSERT_TRUE(lastLineIs(Level::result, "the end"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1; }))
        << adjustment->get_value() << " of " << adjustment->get_upper() - adjustment->get_page_size();
}

TEST_F(ConsolePanelTest, ASubmitAfterDeveloperToolsWereSwitchedOffRunsNothing) {
    visit("/logs.html", 3);
    open();
    store().preferences()->setDeveloperToolsEnabled(false);
    const std::size_t before = console().entries().size();
    submit("document.title = 'changed'");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    EXPECT_TRUE(store().notice.get().has_value());
    test::spinMainLoop(0.5);
    EXPECT_EQ(console().entries().size(), before);
    EXPECT_EQ(store().selectedTab()->title.get(), "logs");
}

// The panel as a person sees it, in English and light, then in Turkish and
// dark: the page's three levels, a typed line and its answer.
TEST_F(ConsolePanelTest, Screenshots) {
    visit("/logs.html", 3);
    open();
    submit("pageSecret + 1");
    ASSERT_TRUE(lastLineIs(Level::result, "42"));
    test::spinMainLoop(0.6);
    EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(window().gobj()), test::screenshotPath("console-light-en.png")));

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    applyAppearance(AppAppearance::dark);
    test::spinMainLoop(0.6);
    EXPECT_EQ(panel()->field().entry().get_placeholder_text().raw(), "JavaScript yazın");
    EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(window().gobj()), test::screenshotPath("console-dark-tr.png")));
}

}  // namespace
}  // namespace norvale
