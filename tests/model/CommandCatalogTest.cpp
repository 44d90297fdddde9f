/*
 * Checks the rows of the command palette. CommandCatalog::commands turns a Context, a plain set of
 * facts about the window, into rows of ID, title, detail and action. One test compares the full
 * list with a table in two languages; others change single facts and look at which rows remain or
 * how toggles read. Titles follow the language held by the shared LanguageCenter, so it has to be
 * set before the rows are built. The last test covers equality and raw names of the values the
 * rows carry.
 */
#include "model/palette/CommandCatalog.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace norvale;

namespace {

using K = BrowserCommand::Kind;

// The starting point of the tests: with these facts no row is left out, and both the blocker and
// history recording are on. Cases copy it and take away what they are about, so a new condition in
// the catalogue has to be met here as well.
CommandCatalog::Context everything() {
    CommandCatalog::Context c;
    c.hasPage = true;
    c.currentHost = "news.example.com";
    c.blockerEnabled = true;
    c.blockedOnCurrentSite = true;
    c.historyRecording = true;
    c.hasHistory = true;
    c.hasDownloads = true;
    c.closedTabCount = 3;
    return c;
}

// Order and duplicates are kept, so comparing two of these lists checks the sequence of the rows
// and not just which ones are there.
std::vector<std::string> ids(const std::vector<PaletteCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(c.id);
    return out;
}

// The result refers to an element of the given vector. Pass a named list that lives on, not the
// temporary returned by commands(), if the reference is to be kept.
const PaletteCommand& find(const std::vector<PaletteCommand>& commands, const std::string& id) {
    auto it = std::find_if(commands.begin(), commands.end(), [&](const PaletteCommand& c) { return c.id == id; });
    if (it == commands.end()) throw std::runtime_error("no command " + id);
    return *it;
}

class CommandCatalogTest : public ::testing::Test {
protected:
    // The language is shared by the whole process, so a test that leaves Turkish behind would
    // change the texts of later ones. TearDown also runs when an ASSERT has ended the test early.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

// Every row of the catalogue in both languages, for a window where every
// condition holds; the toggles read as the context says.
TEST_F(CommandCatalogTest, ListsEveryRowInOrderWithItsTextsAndAction) {
    struct Row {
        const char* id;
        const char* englishTitle;
        const char* englishDetail;
        const char* turkishTitle;
        const char* turkishDetail;
        PaletteAction action;
    };
    // ID and action are the same in both languages. So are the details that name keys, while
    // details made of words are translated. Since everything is switched on, the toggle rows offer
    // to turn things off.
    const Row rows[] = {
        {"cmd.tabMap", "Tab Map", "Ctrl+Shift+M", "Tab Map", "Ctrl+Shift+M", K::tabMap},
        {"cmd.openFile", "Open File…", "Ctrl+O", "Dosya Aç…", "Ctrl+O", K::openFile},
        {"cmd.newTab", "New Tab", "Ctrl+T", "Yeni Sekme", "Ctrl+T", K::newTab},
        {"cmd.newWindow", "New Window", "Ctrl+N", "Yeni Pencere", "Ctrl+N", K::newWindow},
        {"cmd.address", "Address or Search", "Ctrl+L", "Adres veya Ara", "Ctrl+L", K::address},
        {"cmd.topbar", "Pin / Release Tab Topbar", "Ctrl+Shift+B", "Sekme Üst Çubuğunu Sabitle / Serbest Bırak",
         "Ctrl+Shift+B", K::toggleTopbar},
        {"cmd.sidebar", "Toggle Sidebar", "Ctrl+B", "Kenar Çubuğunu Aç/Kapat", "Ctrl+B", K::sidebar},
        {"cmd.bookmarks", "Bookmarks / Import", "Favorites and folders", "Yer İmleri / İçe Aktar",
         "Favoriler ve klasörler", K::bookmarks},
        {"cmd.settings", "Settings", "Ctrl+,", "Ayarlar", "Ctrl+,", K::settings},
        {"cmd.bookmarkPage", "Bookmark This Page", "Ctrl+D", "Bu Sayfayı Yer İmlerine Kaydet", "Ctrl+D",
         K::bookmarkPage},
        {"cmd.find", "Find in Page", "Ctrl+F", "Sayfada Bul", "Ctrl+F", K::find},
        {"cmd.reload", "Reload", "Ctrl+R", "Yeniden Yükle", "Ctrl+R", K::reload},
        {"cmd.back", "Back", "Alt+Left", "Geri", "Alt+Left", K::back},
        {"cmd.forward", "Forward", "Alt+Right", "İleri", "Alt+Right", K::forward},
        {"cmd.print", "Print or Save as PDF", "Ctrl+P", "Yazdır veya PDF Olarak Kaydet", "Ctrl+P", K::printPage},
        {"cmd.zoomIn", "Zoom In", "Ctrl++", "Yakınlaştır", "Ctrl++", K::zoomIn},
        {"cmd.zoomOut", "Zoom Out", "Ctrl+-", "Uzaklaştır", "Ctrl+-", K::zoomOut},
        {"cmd.zoomReset", "Actual Size", "Ctrl+0", "Gerçek Boyut", "Ctrl+0", K::zoomReset},
        {"cmd.closeTab", "Close Tab", "Ctrl+W", "Sekmeyi Kapat", "Ctrl+W", K::closeTab},
        {"cmd.reopen", "Reopen Closed Tab", "Ctrl+Shift+T", "Kapatılan Sekmeyi Aç", "Ctrl+Shift+T", K::reopenClosedTab},
        {"cmd.downloads", "Downloads", "Ctrl+Shift+J", "İndirmeler", "Ctrl+Shift+J", K::downloads},
        {"cmd.history", "Show History", "Ctrl+H", "Geçmişi Göster", "Ctrl+H", K::history},
        {"cmd.clearHistory", "Clear History", "Deletes every record", "Geçmişi Temizle", "Tüm kayıtları siler",
         PaletteAction::ClearHistory{}},
        {"cmd.toggleHistory", "Stop Keeping History", "Privacy", "Geçmiş Tutmayı Kapat", "Gizlilik",
         PaletteAction::ToggleHistoryRecording{}},
        {"cmd.siteData", "Privacy and Site Data", "Cookies and cache", "Gizlilik ve Site Verisi", "Çerez ve önbellek",
         K::siteData},
        {"cmd.toggleBlocker", "Turn Off Content Blocker", "All sites", "İçerik Engelleyiciyi Kapat", "Tüm siteler",
         PaletteAction::ToggleBlocker{}},
        {"cmd.blockerSite", "Turn Off Blocking on This Site (news.example.com)", "Site exception",
         "Bu Sitede Engellemeyi Kapat (news.example.com)", "Site istisnası",
         PaletteAction::ToggleBlockerForSite{"news.example.com"}},
        {"cmd.fullScreen", "Toggle Full Screen", "F11", "Tam Ekran Aç/Kapat", "F11", K::fullScreen},
    };
    // The first list relies on English being in force when the test starts. The rows hold finished
    // text, so changing the language afterwards leaves this list as it is.
    const auto english = CommandCatalog::commands(everything());
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    const auto turkish = CommandCatalog::commands(everything());
    // Both sizes are settled before the loop, which uses one index for all three lists and would
    // otherwise run past the end of a shorter one.
    ASSERT_EQ(english.size(), std::size(rows));
    ASSERT_EQ(turkish.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(english[i], (PaletteCommand{r.id, r.englishTitle, r.englishDetail, r.action})) << r.id;
        EXPECT_EQ(turkish[i], (PaletteCommand{r.id, r.turkishTitle, r.turkishDetail, r.action})) << r.id;
    }
}

// Each case changes the full context and compares the complete list of IDs, so it shows which rows
// go and also that no others do.
TEST_F(CommandCatalogTest, ConditionsLeaveOutWhatTheWindowCannotDo) {
    // These 12 of the 28 rows depend on no condition. Taking out the 11 that need a page, the 3
    // for history, the one for downloads and the one for reopening leaves the same 12.
    const std::vector<std::string> always = {"cmd.tabMap",   "cmd.openFile", "cmd.newTab",        "cmd.newWindow",
                                             "cmd.address",  "cmd.topbar",   "cmd.sidebar",       "cmd.bookmarks",
                                             "cmd.settings", "cmd.siteData", "cmd.toggleBlocker", "cmd.fullScreen"};
    // The list is taken by value, so the full one stays intact for the next case, and the rest
    // keeps its order. A mistyped ID removes nothing, which leaves the expected list too long and
    // makes the case fail.
    const auto without = [](std::vector<std::string> list, std::initializer_list<const char*> gone) {
        for (const char* id : gone) list.erase(std::remove(list.begin(), list.end(), id), list.end());
        return list;
    };
    const auto all = ids(CommandCatalog::commands(everything()));
    struct Case {
        const char* name;
        void (*change)(CommandCatalog::Context&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", [](CommandCatalog::Context& c) { c = {}; }, always},
        {"no page",
         [](CommandCatalog::Context& c) {
             // The host goes with the page. The last case removes the host alone and loses only
             // the site row, so the other ten here hang on hasPage.
             c.hasPage = false;
             c.currentHost.reset();
         },
         without(all, {"cmd.bookmarkPage", "cmd.find", "cmd.reload", "cmd.back", "cmd.forward", "cmd.print",
                       "cmd.zoomIn", "cmd.zoomOut", "cmd.zoomReset", "cmd.closeTab", "cmd.blockerSite"})},
        {"nothing to reopen", [](CommandCatalog::Context& c) { c.closedTabCount = 0; }, without(all, {"cmd.reopen"})},
        {"private window",
         [](CommandCatalog::Context& c) {
             // hasHistory is what removes the three rows. Recording switched off by itself keeps
             // the toggle, as the next test shows, since the row is then needed to switch it on
             // again.
             c.hasHistory = false;
             c.historyRecording = false;
         },
         without(all, {"cmd.history", "cmd.clearHistory", "cmd.toggleHistory"})},
        {"no downloads", [](CommandCatalog::Context& c) { c.hasDownloads = false; }, without(all, {"cmd.downloads"})},
        {"page without a host", [](CommandCatalog::Context& c) { c.currentHost.reset(); },
         without(all, {"cmd.blockerSite"})},
    };
    for (const Case& test : cases) {
        CommandCatalog::Context context = everything();
        test.change(context);
        EXPECT_EQ(ids(CommandCatalog::commands(context)), test.expected) << test.name;
    }
    // No row runs the palette itself, find next/previous, tab cycling or a
    // tab position.
    for (const auto& command : CommandCatalog::commands(everything())) {
        // Actions such as ClearHistory carry no browser command and give null here; they have no
        // kind to compare.
        const BrowserCommand* c = command.action.command();
        if (!c) continue;
        // Only the kind is compared, so a row selecting a tab would be caught whatever position it
        // names.
        for (K hidden : {K::palette, K::findNext, K::findPrevious, K::previousTab, K::nextTab, K::selectTab})
            EXPECT_NE(c->kind, hidden) << command.id;
    }
}

// Titles name what choosing the row will do and not the present state: with the blocker off the
// row reads "Turn On". find throws on a missing ID, so the test also shows that these rows stay
// while their settings are off.
TEST_F(CommandCatalogTest, TogglesReadAsTheSettingTheyWouldChange) {
    CommandCatalog::Context c = everything();
    c.blockerEnabled = false;
    c.blockedOnCurrentSite = false;  // with the blocker off no site is blocked
    c.historyRecording = false;
    // A host in its encoded form would look different if the catalogue converted it for display.
    c.currentHost = "xn--tst-qla.example";
    for (AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        // The rows are built again for each language, as a list made earlier keeps its old texts.
        LanguageCenter::shared().setLanguage(language);
        const auto commands = CommandCatalog::commands(c);
        const bool tr = language == AppLanguage::tr;
        EXPECT_EQ(find(commands, "cmd.toggleBlocker").title,
                  tr ? "İçerik Engelleyiciyi Aç" : "Turn On Content Blocker");
        EXPECT_EQ(find(commands, "cmd.toggleHistory").title, tr ? "Geçmiş Tutmayı Aç" : "Start Keeping History");
        // The host stands exactly as the context holds it.
        EXPECT_EQ(find(commands, "cmd.blockerSite").title, tr ? "Bu Sitede Engellemeyi Aç (xn--tst-qla.example)"
                                                              : "Turn On Blocking on This Site (xn--tst-qla.example)");
        // The action carries the host itself, in the same form as the title, so it does not have
        // to be read out of the text.
        EXPECT_EQ(find(commands, "cmd.blockerSite").action,
                  PaletteAction(PaletteAction::ToggleBlockerForSite{"xn--tst-qla.example"}));
    }
}

// Equality has to look at the kind and at the data that goes with it, since the catalogue tests
// compare whole rows.
TEST_F(CommandCatalogTest, ActionsAndCommandsCompareByCaseAndPayload) {
    EXPECT_EQ(BrowserCommand::selectTab(3), BrowserCommand::selectTab(3));
    EXPECT_NE(BrowserCommand::selectTab(3), BrowserCommand::selectTab(4));
    // A payload of zero must not be taken for a command without one.
    EXPECT_NE(BrowserCommand::selectTab(0), BrowserCommand(K::sidebar));
    EXPECT_EQ(BrowserCommand(K::reload), BrowserCommand(K::reload));
    // A bare kind and a command wrapped around it must give the same action, because the table
    // above uses the short form.
    EXPECT_EQ(PaletteAction(K::zoomIn), PaletteAction(BrowserCommand(K::zoomIn)));
    EXPECT_NE(PaletteAction(K::zoomIn), PaletteAction(K::zoomOut));
    EXPECT_NE(PaletteAction(PaletteAction::ToggleBlockerForSite{"a.test"}),
              PaletteAction(PaletteAction::ToggleBlockerForSite{"b.test"}));
    // Neither of these holds any data, so only the choice of type can tell them apart.
    EXPECT_NE(PaletteAction(PaletteAction::ToggleBlocker{}), PaletteAction(PaletteAction::ToggleHistoryRecording{}));
    EXPECT_EQ(PaletteAction(PaletteAction::ClearHistory{}), PaletteAction(PaletteAction::ClearHistory{}));
    // Raw values are the case names, for every one of the 30 commands.
    EXPECT_EQ(allCases<K>().size(), 30u);
    // Conversion is tried in both directions, from value to name and back. Renaming a case
    // therefore changes its raw value too.
    EXPECT_EQ(rawValue(K::reopenClosedTab), "reopenClosedTab");
    EXPECT_EQ(fromRawValue<K>("fullScreen"), K::fullScreen);
}

}  // namespace
