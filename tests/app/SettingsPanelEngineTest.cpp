// The settings panel in the application's window: opened with Ctrl+, and
// driven with real keys and pointer, its controls stored in the preferences
// file on disk, the language reaching another window's panel, the
// default-browser command against a data folder of the test's own, and the
// download folder line.

#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/InstalledApplication.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"

#include "SettingsPanelFixture.hpp"
#include "support/Display.hpp"
#include "support/Screenshot.hpp"
#include "support/TempFolder.hpp"

#include <gdk/x11/gdkx.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

#include <vector>

namespace norvale {
namespace {

using namespace settingstest;

// Walks one open, switch, close and reopen cycle. It shows that the scroll position and the chosen
// section are both reset: the first when the section changes, the second when the panel is opened
// again.
TEST_F(SettingsPanelTest, CtrlCommaOpensGeneralAndSwitchingSectionsStartsAtTheTop) {
    // Held as a pointer because the panel is closed and opened again below, and the second opening
    // has to be looked up afresh.
    auto* panel = &openWithKeys();
    EXPECT_EQ(panel->selectedSection(), SettingsSection::general);
    EXPECT_EQ(panel->titleLabel().get_text(), "Settings");
    EXPECT_TRUE(panel->sectionArea().showsSideList());
    EXPECT_TRUE(panel->sectionRow(SettingsSection::general).is_drawable());
    EXPECT_FALSE(panel->sectionMenu().is_drawable());
    EXPECT_GE(panel->sectionArea().get_width(), settingsWideLayoutWidth);

    // Scrolled down in General, Downloads opens at its top.
    auto adjustment = panel->contentScroller().get_vadjustment();
    // General must be taller than the visible page, or there would be nothing to scroll and the
    // later check for 0 would prove nothing. The height is known only after layout, hence the
    // wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    // The adjustment clamps to upper minus page size, so with an upper of 1000 and a page of 600
    // this lands on 400, the very bottom.
    adjustment->set_value(adjustment->get_upper());
    EXPECT_GT(adjustment->get_value(), 0);
    clickWidget(panel->sectionRow(SettingsSection::downloads));
    EXPECT_EQ(panel->selectedSection(), SettingsSection::downloads);
    EXPECT_EQ(panel->contentScroller().get_vadjustment()->get_value(), 0);
    EXPECT_TRUE(shows(*panel, "Save folder: Downloads"));

    // The switch flipped with the pointer is stored as true in the file.
    auto switches = all<Gtk::Switch>(panel->contentScroller());
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_FALSE(switches[0]->get_active());
    clickWidget(*switches[0]);
    EXPECT_TRUE(switches[0]->get_active());
    // onDisk() waits until no save is pending before it parses the file, so this sees the flipped
    // value and not the record from before the click.
    EXPECT_EQ(onDisk().askDownloadLocation, true);

    // Esc closes; the next opening shows General again.
    press("Escape");
    auto* root = test::findWidget<BrowserRootView>(window());
    // All three conditions are needed before Ctrl+, is pressed again: the overlay is cleared, its
    // bin is gone and no panel is still leaving. Otherwise openWithKeys() could return the panel
    // that is on its way out.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !store().overlay() && !root->panelBin(BrowserOverlay::Kind::settings) && !root->leavingPanelCount(); }));
    panel = &openWithKeys();
    EXPECT_EQ(panel->selectedSection(), SettingsSection::general);
}

// The counterpart of the wide case: the window is narrowed before the panel opens, so the panel's
// first layout is already below settingsWideLayoutWidth, and the list and the menu swap
// visibility.
TEST_F(SettingsPanelTest, BelowTheWideWidthTheSectionsAreAMenu) {
    const auto xid = gdk_x11_surface_get_xid(window().get_surface()->gobj());
    ASSERT_TRUE(test::runXdotool({"windowsize", std::to_string(xid), "560", "700"}));
    // The resize goes through the X server and reaches GTK later. The limit of 580 leaves 20
    // pixels of slack over the 560 asked for.
    ASSERT_TRUE(runMainLoopUntil([&] { return window().get_width() <= 580; })) << window().get_width();
    auto& panel = openWithKeys();
    EXPECT_LT(panel.sectionArea().get_width(), settingsWideLayoutWidth);
    EXPECT_FALSE(panel.sectionArea().showsSideList());
    EXPECT_TRUE(panel.sectionMenu().is_drawable());
    EXPECT_FALSE(panel.sectionRow(SettingsSection::general).is_drawable());
    clickWidget(panel.sectionMenu());
    auto* privacy = buttonShowing(*panel.sectionMenu().get_popover(), "Privacy");
    ASSERT_NE(privacy, nullptr);
    // The click on the menu only starts the popover opening; its button is used once it can be
    // drawn.
    ASSERT_TRUE(runMainLoopUntil([&] { return privacy->is_drawable(); }));
    g_signal_emit_by_name(privacy->gobj(), "clicked");  // the popover is a surface of its own
    settle();
    EXPECT_EQ(panel.selectedSection(), SettingsSection::privacy);
    EXPECT_TRUE(shows(panel.sectionMenu(), "Privacy"));
}

// Every switch and picker of the three sections, written and read back from
// the file; a switch turned off is stored as false.
TEST_F(SettingsPanelTest, EveryControlRoundTripsThroughTheFile) {
    auto& panel = openWithKeys();
    auto switches = all<Gtk::Switch>(panel.contentScroller());
    auto pickers = all<Gtk::DropDown>(panel.contentScroller());
    ASSERT_EQ(switches.size(), 3u);
    ASSERT_EQ(pickers.size(), 3u);
    // Everything must start on, so that switching it off is a real change that triggers a save.
    for (auto* s : switches) EXPECT_TRUE(s->get_active());
    for (auto* s : switches) s->set_active(false);
    // Pickers are reached by position: 0 is the search engine, 1 the language and 2 the
    // appearance. The language is left alone here because the texts looked up further down are
    // English.
    pickers[0]->set_selected(1);  // DuckDuckGo
    pickers[2]->set_selected(1);  // dark
    // One read covers all five changes. The result is a copy, so later changes need a new onDisk()
    // call.
    auto stored = onDisk();
    EXPECT_EQ(stored.restoreWindows, false);
    EXPECT_EQ(stored.automaticallySleepsTabs, false);
    EXPECT_EQ(stored.selectNewLinkTabs, false);
    EXPECT_EQ(stored.searchEngine, SearchEngine::duckDuckGo);
    EXPECT_EQ(stored.appearance, AppAppearance::dark);
    // The appearance is applied beyond this panel as well as stored, which is why the fixture's
    // TearDown puts light back for the next test.
    EXPECT_EQ(appliedAppearance(), AppAppearance::dark);

    // A change made elsewhere shows in the open panel.
    preferences().setFlag(&StoredPreferences::restoreWindows, true);
    settle();
    // This is the pointer collected before the change, so the check relies on the panel updating
    // that same switch in place.
    EXPECT_TRUE(switches[0]->get_active());

    panel.selectSection(SettingsSection::privacy);
    settle();
    // The widgets have to be collected again after a section change; the earlier pointers belong
    // to General's content.
    switches = all<Gtk::Switch>(panel.contentScroller());
    ASSERT_EQ(switches.size(), 2u);
    switches[0]->set_active(false);
    EXPECT_EQ(onDisk().historyEnabled, false);
    switches[1]->set_active(false);
    EXPECT_EQ(onDisk().contentBlockerEnabled, false);
    // The message is read from the window's store, not from the panel's own labels.
    EXPECT_EQ(store().notice.get(),
              "The content blocker was updated. Reload the page for content that already loaded.");
    switches[1]->set_active(true);
    EXPECT_EQ(onDisk().contentBlockerEnabled, true);

    // The way to the site data panel clears the address error.
    store().addressError.set("Not an address");
    auto* manage = buttonShowing(panel, "Manage Cookies and Site Data");
    ASSERT_NE(manage, nullptr);
    // The click replaces the settings overlay with the site data one, so from here on the checks
    // go through the store and no longer use the panel.
    clickWidget(*manage);
    EXPECT_EQ(store().overlay(), BrowserOverlay(BrowserOverlay::Kind::siteData));
    EXPECT_FALSE(store().addressError.get());
}

// The language is changed through one window's picker, and the second window, which is never
// touched, has to follow without being reopened.
TEST_F(SettingsPanelTest, TurkishRetitlesEveryOpenWindowAtOnce) {
    auto& panel = openWithKeys();
    auto second = windows->newWindow(std::nullopt, WindowPrivacy::ordinary);
    second->bringForward();
    // The second panel is opened through its store; openWithKeys() waits for and returns only the
    // fixture window's panel.
    second->store()->setOverlay(BrowserOverlay::Kind::settings);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel(second->window()) != nullptr; }));
    auto& other = *shownPanel(second->window());
    EXPECT_EQ(other.titleLabel().get_text().raw(), "Settings");

    auto pickers = all<Gtk::DropDown>(panel.contentScroller());
    ASSERT_EQ(pickers.size(), 3u);
    pickers[1]->set_selected(1);  // Türkçe
    test::spinMainLoop(0.2);
    // Both panels are flushed by hand because settle() flushes only the one in the fixture's own
    // window.
    panel.flush();
    other.flush();
    EXPECT_EQ(panel.titleLabel().get_text().raw(), "Ayarlar");
    EXPECT_EQ(other.titleLabel().get_text().raw(), "Ayarlar");
    EXPECT_TRUE(shows(other, "Genel"));
    EXPECT_TRUE(shows(panel, "Arama motoru"));
    // The options keep their own spelling.
    pickers = all<Gtk::DropDown>(panel.contentScroller());
    auto options = std::dynamic_pointer_cast<Gtk::StringList>(pickers[1]->get_model());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->get_string(0).raw(), "English");
    EXPECT_EQ(onDisk().language, AppLanguage::tr);
    second->window().close();
}

// Installs a copy of the desktop file in the test's data folder, then checks the outcome in three
// places: the message, the written association list and the message's return after a change of
// section.
TEST_F(SettingsPanelTest, MakeDefaultBrowserWritesBothSchemesAndShowsOnlyInGeneral) {
    const std::string folder = home.dataHome() + "/applications";
    g_mkdir_with_parents(folder.c_str(), 0700);
    std::string desktop = test::readFile(std::string(NORVALE_TEST_FIXTURES) + "/../resources/desktop/tr.tovel.Norvale.desktop");
    // The registry skips entries whose program is missing.
    for (std::size_t at = desktop.find("Exec="); at != std::string::npos; at = desktop.find("Exec=", at + 1)) {
        const std::size_t end = desktop.find('\n', at);
        desktop.replace(at, end - at, "Exec=true %U");
    }
    desktop += "\n";
    // The file name must equal thisApplicationID(), the name the panel looks the entry up by and
    // the one expected in the list below.
    test::writeFile(folder + "/" + thisApplicationID(), desktop);

    auto& panel = openWithKeys();
    auto* button = buttonShowing(panel, "Make Default Browser…");
    ASSERT_NE(button, nullptr);
    clickWidget(*button);
    const std::string success = "Norvale was set as the default browser for HTTP and HTTPS links.";
    EXPECT_TRUE(shows(panel, success));
    const std::string list = test::readFile(std::string(g_getenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
    // The "=" is part of the search text, so the https line cannot satisfy the check for http.
    EXPECT_NE(list.find("x-scheme-handler/http=" + thisApplicationID()), std::string::npos) << list;
    EXPECT_NE(list.find("x-scheme-handler/https=" + thisApplicationID()), std::string::npos) << list;

    // The result belongs to General: it disappears in Downloads but is kept by the panel, and
    // shows again on return without another click.
    panel.selectSection(SettingsSection::downloads);
    settle();
    EXPECT_FALSE(shows(panel, success));
    panel.selectSection(SettingsSection::general);
    settle();
    EXPECT_TRUE(shows(panel, success));
}

// No desktop file is written here, so the lookup fails, and the message must name the entry that
// was sought.
TEST_F(SettingsPanelTest, WithoutTheDesktopFileTheFailureIsShown) {
    auto& panel = openWithKeys();
    auto* button = buttonShowing(panel, "Make Default Browser…");
    ASSERT_NE(button, nullptr);
    clickWidget(*button);
    EXPECT_TRUE(shows(panel, "The default browser could not be changed: The desktop file " + thisApplicationID() +
                                 " was not found."));
}

TEST_F(SettingsPanelTest, TheFolderLineNamesTheChosenFolderOrAsksAgain) {
    test::TempFolder place;
    const std::string projects = place.file("Projects");
    g_mkdir(projects.c_str(), 0700);
    auto* panel = &openWithKeys();
    panel->selectSection(SettingsSection::downloads);
    settle();
    EXPECT_TRUE(shows(*panel, "Save folder: Downloads"));

    // A cancelled chooser changes nothing.
    BrowserSettingsPanel::downloadFolderChosen(store().preferences(), panel->lifeToken(), false, projects);
    settle();
    EXPECT_TRUE(shows(*panel, "Save folder: Downloads"));
    EXPECT_FALSE(panel->folderMessage());

    BrowserSettingsPanel::downloadFolderChosen(store().preferences(), panel->lifeToken(), true, projects);
    settle();
    EXPECT_TRUE(shows(*panel, "Save folder: Projects"));
    EXPECT_TRUE(onDisk().downloadDirectoryBookmark.has_value());
    // Set on the language center and not through the preferences. Only the words around the
    // folder's name are translated, and English is restored because the later texts are matched in
    // English.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    settle();
    EXPECT_TRUE(shows(*panel, "Kayıt klasörü: Projects"));
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    settle();

    // Once the folder is gone the line asks for it again, still stored.
    g_rmdir(projects.c_str());
    // Leaving the section and coming back makes the panel look at the folder again after its
    // removal.
    panel->selectSection(SettingsSection::general);
    panel->selectSection(SettingsSection::downloads);
    settle();
    EXPECT_TRUE(shows(*panel, "Choose the save folder again."));
    EXPECT_TRUE(preferences().stored().downloadDirectoryBookmark.has_value());

    auto* back = buttonShowing(*panel, "Back to Downloads");
    ASSERT_NE(back, nullptr);
    clickWidget(*back);
    EXPECT_TRUE(shows(*panel, "Save folder: Downloads"));
    // Going back removes the stored bookmark altogether; having none is what the line shows as
    // Downloads.
    EXPECT_FALSE(onDisk().downloadDirectoryBookmark.has_value());
}

// Saves six pictures, three sections in English and light and then the same three in Turkish and
// dark, with names such as "settings-general-en-light.png". The warning is set before the panel
// opens so that it is there from the start.
TEST_F(SettingsPanelTest, Screenshots) {
    preferences().setWarning("The preferences could not be saved: example warning.");
    auto& panel = openWithKeys();
    const std::pair<SettingsSection, const char*> sections[] = {
        {SettingsSection::general, "general"}, {SettingsSection::downloads, "downloads"},
        {SettingsSection::privacy, "privacy"}};
    for (const auto& [section, name] : sections) {
        panel.selectSection(section);
        // No settle() is needed after the section change, since screenshot() runs the main loop
        // for 0.6 seconds before saving.
        screenshot(std::string("settings-") + name + "-en-light.png");
    }
    preferences().setLanguage(AppLanguage::tr);
    preferences().setAppearance(AppAppearance::dark);
    for (const auto& [section, name] : sections) {
        panel.selectSection(section);
        screenshot(std::string("settings-") + name + "-tr-dark.png");
    }
    // The warning is shown as it was passed in, so it stays English in the Turkish panel.
    EXPECT_TRUE(shows(panel, "The preferences could not be saved: example warning."));
    panel.selectSection(SettingsSection::about);
    settle();
    // The warning is still set at this point; About simply has no label for it.
    EXPECT_EQ(panel.warningLabel(), nullptr);
}

}  // namespace
}  // namespace norvale
