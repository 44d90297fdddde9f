/*
 * Exercises the search behind the command palette: a query, the open tabs, history entries and a
 * command catalogue go in, and one flat list of rows comes out, tabs before history or commands.
 * The helpers above the fixture build the inputs, and titles() splits the rows by group again so
 * each group can be compared on its own. Expected texts depend on the language set in the shared
 * LanguageCenter, so a test that needs Turkish titles switches it before building the catalogue,
 * and the fixture puts English back afterwards.
 */
#include "model/palette/CommandPalette.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

#include "support/Locale.hpp"

using namespace norvale;

namespace {

// Fixed ids keep the window part of a tab row's id predictable. parse() gives an optional that is
// dereferenced at once, so the text must be a well-formed UUID.
const Uuid kThisWindow = *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001");
const Uuid kOtherWindow = *Uuid::parse("BBBBBBBB-0000-4000-8000-000000000002");

// Every call draws a fresh tab id, so two tabs with the same title and address are still different
// tabs. `here` sets both the window id and the flag, which keeps the two in agreement.
PaletteTab tab(const std::string& title, std::optional<std::string> url, bool here = true) {
    return {here ? kThisWindow : kOtherWindow, Uuid::random(), title, std::move(url), here};
}

// The date and the last number are the same for every entry, so entries differ by address and
// title alone.
HistoryEntry visit(const std::string& url, const std::string& title) { return {url, title, Date{1000}, 1}; }

// The titles, their order and the index 11 expected below all belong to the catalogue built from
// this context. Changing a flag here can shift them.
CommandCatalog::Context pageContext() {
    CommandCatalog::Context c;
    c.hasPage = true;
    c.currentHost = "example.com";
    c.hasHistory = true;
    c.historyRecording = true;
    c.hasDownloads = true;
    return c;
}

// Picks the rows whose `kind` variant holds the alternative at index `kind`, in the order they
// came, so a comparison with its result also checks the order inside the group.
std::vector<std::string> titles(const std::vector<PaletteResult>& rows, std::size_t kind) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.kind.index() == kind) out.push_back(r.title);
    return out;
}
// Positions of the alternatives in the variant PaletteResult::kind. They must follow its
// declaration: reordering the variant would make titles() pick the wrong group without a compile
// error.
constexpr std::size_t kTab = 0, kHistory = 1, kCommand = 2;

class CommandPaletteTest : public ::testing::Test {
protected:
    // The language is shared by the whole process. Resetting it here, rather than at the end of a
    // test, also covers a test that an ASSERT leaves early.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

TEST_F(CommandPaletteTest, BlankQueryListsTheFirstTabsAndCommandsAndNoHistory) {
    std::vector<PaletteTab> tabs;
    // Ten tabs, more than the six that are expected back, so the cut shows.
    for (int i = 0; i < 10; ++i)
        tabs.push_back(tab("Page " + std::to_string(i), "https://p" + std::to_string(i) + ".test/"));
    const std::vector<HistoryEntry> history = {visit("https://h.test/", "Visited")};
    const auto commands = CommandCatalog::commands(pageContext());
    // The last query is a no-break space and an em space: blank means Unicode white space too, not
    // just the ASCII kind.
    for (const char* query : {"", "   ", " \n\t \r\n", "\u00A0\u2003"}) {
        const auto rows = CommandPalette::results(query, tabs, history, commands);
        // 6 tabs + 8 commands + 0 history rows = 14.
        ASSERT_EQ(rows.size(), 14u) << '"' << query << '"';
        EXPECT_EQ(titles(rows, kTab),
                  (std::vector<std::string>{"Page 0", "Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
        EXPECT_EQ(titles(rows, kCommand),
                  (std::vector<std::string>{"Tab Map", "Open File…", "New Tab", "New Window", "Address or Search",
                                            "Pin / Release Tab Topbar", "Toggle Sidebar", "Bookmarks / Import"}));
        // A history entry was passed in, so its absence is the palette's decision and not a lack
        // of input.
        EXPECT_TRUE(titles(rows, kHistory).empty());
    }
}

TEST_F(CommandPaletteTest, QueryIsTrimmedAndMatchedWithoutCase) {
    const std::vector<PaletteTab> tabs = {
        tab("Zoom meeting", "https://meet.test/"),
        tab("Weather", "https://weather.test/"),
        tab("Docs", "https://zoom.test/docs"),  // address only
        tab("Untitled zoOm notes", std::nullopt),
    };
    const auto rows = CommandPalette::results("  ZOOM \n", tabs, {}, CommandCatalog::commands(pageContext()));
    // "Docs" matches through its address alone, and the untitled tab has no address at all, so a
    // missing one must be skipped without harm. "Weather" has the word in neither.
    EXPECT_EQ(titles(rows, kTab), (std::vector<std::string>{"Zoom meeting", "Docs", "Untitled zoOm notes"}));
    EXPECT_EQ(titles(rows, kCommand), (std::vector<std::string>{"Zoom In", "Zoom Out"}));
    // Tab rows come first, then commands.
    EXPECT_EQ(rows[0].id.rfind("tab:", 0), 0u);
    EXPECT_EQ(rows[3].id, "cmd:cmd.zoomIn");
}

TEST_F(CommandPaletteTest, RowsCarryTheirIdsDetailsAndValues) {
    // Same title and address in two windows: both must be listed, as rows are not merged by
    // content.
    const PaletteTab here = tab("Mail", "https://mail.test/");
    const PaletteTab there = tab("Mail", "https://mail.test/", false);
    const HistoryEntry entry = visit("https://mail.test/inbox", "Mail inbox");
    const auto commands = CommandCatalog::commands(pageContext());
    const auto rows = CommandPalette::results("mail", {here, there}, {entry}, commands);
    ASSERT_EQ(rows.size(), 3u);

    EXPECT_EQ(rows[0], (PaletteResult{"tab:" + kThisWindow.text() + "|" + here.tabID.text(), "Mail",
                                      "Tab in this window", here}));
    EXPECT_EQ(rows[1], (PaletteResult{"tab:" + kOtherWindow.text() + "|" + there.tabID.text(), "Mail",
                                      "In another window", there}));
    // "tab:" is 4 characters; two UUIDs of 36 and the bar between them make 73.
    EXPECT_EQ(rows[0].id.size(), 4u + 73u);
    EXPECT_EQ(rows[2], (PaletteResult{"history:https://mail.test/inbox", "Mail inbox", "History", entry}));

    const auto reload = CommandPalette::results("reload", {}, {}, commands);
    ASSERT_EQ(reload.size(), 1u);
    // The row carries the command itself as its value. The index ties this line to the catalogue's
    // order, so a command added before Reload moves it.
    EXPECT_EQ(reload[0], (PaletteResult{"cmd:cmd.reload", "Reload", "Ctrl+R", commands[11]}));

    // Only the language changes; the inputs are the same objects as before. The new details show
    // that they are looked up when results() runs.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    const auto turkish = CommandPalette::results("mail", {here, there}, {entry}, commands);
    EXPECT_EQ(turkish[0].detail, "Bu penceredeki sekme");
    EXPECT_EQ(turkish[1].detail, "Başka pencerede");
    EXPECT_EQ(turkish[2].detail, "Geçmiş");
}

TEST_F(CommandPaletteTest, EachGroupIsCutToItsLimitInIncomingOrder) {
    std::vector<PaletteTab> tabs;
    // Even numbers are in this window and odd ones in the other. The expected order 0 to 5 shows
    // that rows are not regrouped by window.
    for (int i = 0; i < 9; ++i) tabs.push_back(tab("News " + std::to_string(i), std::nullopt, i % 2 == 0));
    // A tab that does not match sits third, within the first six. "News 5" is still expected, so
    // the limit counts matches and not the tabs looked at.
    tabs.insert(tabs.begin() + 2, tab("Weather", "https://weather.test/"));
    std::vector<HistoryEntry> history;
    for (int i = 0; i < 9; ++i)
        history.push_back(visit("https://h" + std::to_string(i) + ".test/", "H" + std::to_string(i)));

    const auto rows = CommandPalette::results("news", tabs, history, {});
    EXPECT_EQ(titles(rows, kTab),
              (std::vector<std::string>{"News 0", "News 1", "News 2", "News 3", "News 4", "News 5"}));
    // The history store already matched and ordered its entries: they are
    // taken as given, only cut.
    EXPECT_EQ(titles(rows, kHistory), (std::vector<std::string>{"H0", "H1", "H2", "H3", "H4", "H5"}));

    // "e" is in more than eight command titles; the first eight in catalogue
    // order stay.
    const auto commands = CommandCatalog::commands(pageContext());
    std::vector<std::string> expected;
    // Looks for a lower-case "e" while the query below is "E", so the comparison covers case
    // folding as well as the limit.
    for (const auto& c : commands)
        if (expected.size() < 8 && c.title.find('e') != std::string::npos) expected.push_back(c.title);
    const auto manyCommands = titles(CommandPalette::results("E", {}, {}, commands), kCommand);
    EXPECT_EQ(manyCommands, expected);
    // Without this, a catalogue with fewer matches would satisfy the comparison above and the cut
    // would go untested.
    EXPECT_EQ(manyCommands.size(), 8u);
}

TEST_F(CommandPaletteTest, OnlyTitlesOfCommandsAreSearched) {
    const auto commands = CommandCatalog::commands(pageContext());
    // "ctrl" and "Ctrl+R" occur in shortcut details and "cmd." in row ids, so none of them may
    // find a row. "privacy" is a word in a title and finds exactly that command.
    for (const char* query : {"ctrl", "Ctrl+R", "cmd.", "⌘", "privacy"}) {
        const auto rows = CommandPalette::results(query, {}, {}, commands);
        std::vector<std::string> found = titles(rows, kCommand);
        if (std::string(query) == "privacy")
            EXPECT_EQ(found, (std::vector<std::string>{"Privacy and Site Data"})) << "details are not searched";
        else
            EXPECT_TRUE(found.empty()) << query;
    }
}

TEST_F(CommandPaletteTest, TurkishQueriesMatchTurkishTitlesInAnyCase) {
    norvale::test::TurkishLocale desktop;  // the process locale must not matter
    // Must come before the catalogue is built, because each command stores its title as text.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    const auto commands = CommandCatalog::commands(pageContext());
    const std::vector<PaletteTab> tabs = {tab("İstanbul haberleri", "https://haber.test/"),
                                          tab("Index of /files", "https://files.test/")};
    struct Case {
        const char* query;
        std::vector<std::string> tabs;
        std::vector<std::string> commands;
    };
    // Upper-case I, dotted İ and small i have to meet in one form: "ILERI" finds "İleri", and
    // "index" finds "Index of /files". The lists are complete, so an extra match fails a case just
    // as a missing one does.
    const Case cases[] = {
        {"geçmiş", {}, {"Geçmişi Göster", "Geçmişi Temizle", "Geçmiş Tutmayı Kapat"}},
        {"GEÇMİŞ", {}, {"Geçmişi Göster", "Geçmişi Temizle", "Geçmiş Tutmayı Kapat"}},
        {"history", {}, {}},  // the ids hold it, the titles do not
        {"ileri", {}, {"İleri"}},
        {"İLERİ", {}, {"İleri"}},
        {"ILERI", {}, {"İleri"}},
        {"istanbul", {"İstanbul haberleri"}, {}},
        {"ISTANBUL", {"İstanbul haberleri"}, {}},
        {"index", {"Index of /files"}, {}},  // a Turkish desktop must not make "I" a dotless ı
        {"yakınlaştır", {}, {"Yakınlaştır"}},
        {"İndir", {}, {"İndirmeler"}},
    };
    for (const Case& c : cases) {
        // No history is passed, so the two comparisons below account for every row.
        const auto rows = CommandPalette::results(c.query, tabs, {}, commands);
        EXPECT_EQ(titles(rows, kTab), c.tabs) << c.query;
        EXPECT_EQ(titles(rows, kCommand), c.commands) << c.query;
    }
}

}  // namespace
