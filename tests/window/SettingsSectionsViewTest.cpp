// The Right-Click, Sync and About sections of the settings panel in the
// application as a person starts it: the About section with the update
// checker the build has (none) and with one against a signed feed on an
// https server of the test, whose answers reach the person as the
// application's notice; and the three sections photographed.

#include "app/updater/SettingsUpdater.hpp"
#include "foundation/visual/Resources.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "services/downloads/DownloadDestinations.hpp"

#include "app/SettingsWidgets.hpp"
#include "app/SyncPeer.hpp"
#include "app/UpdateSigning.hpp"
#include "support/FixtureServer.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/dropdown.h>
#include <glib/gstdio.h>

#include "WholeWindowFixture.hpp"

namespace norvale {
namespace {

using namespace settingstest;
using test::runMainLoopUntil;

class SettingsSectionsTest : public test::WholeWindowTest {
protected:
    void SetUp() override {
        // Sync is available when the folder exists as the service starts.
        g_mkdir_with_parents(syncFolder().c_str(), 0700);
        WholeWindowTest::SetUp();
    }
    // In the state folder of the test's application.
    std::string syncFolder() const {
        return home.dataHome() + "/tr.tovel.Norvale.WholeWindow/" + SyncFolderStore::folderName;
    }
    void TearDown() override {
        // The panel lets go of the test's updater before it goes.
        if (shownPanel()) closePanel();
        showUpdaterInSettings(nullptr);
        delegate->reportUpdateChecks(AppUpdater::shared());
    }

    BrowserSettingsPanel* shownPanel() {
        auto* bin = root->panelBin(BrowserOverlay::Kind::settings);
        auto* panel = bin ? test::findWidget<BrowserSettingsPanel>(*bin) : nullptr;
        return panel && panel->get_mapped() ? panel : nullptr;
    }
    BrowserSettingsPanel& openSection(SettingsSection section) {
        press("ctrl+comma");
        EXPECT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }));
        auto& panel = *shownPanel();
        test::spinMainLoop(0.3);
        click(panel.sectionRow(section));
        EXPECT_EQ(panel.selectedSection(), section);
        return panel;
    }
    void closePanel() {
        press("Escape");
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return !store().overlay() && !root->panelBin(BrowserOverlay::Kind::settings) && !root->leavingPanelCount(); }));
    }
    // A click in the middle of the widget, scrolled into view first when it is
    // in the section's scroller.
    void click(Gtk::Widget& widget) {
        if (auto* panel = shownPanel(); panel && widget.is_ancestor(panel->contentScroller())) {
            auto& scroller = panel->contentScroller();
            graphene_point_t top = GRAPHENE_POINT_INIT(0, 0), inContent;
            ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), scroller.get_child()->gobj(), &top, &inContent));
            auto adjustment = scroller.get_vadjustment();
            adjustment->set_value(std::max(0.0, inContent.y - adjustment->get_page_size() / 2));
            test::spinMainLoop(0.2);
        }
        ASSERT_TRUE(test::clickMiddleOf(widget.gobj()));
        settle();
    }
    void settle() {
        test::spinMainLoop(0.3);
        if (auto* panel = shownPanel()) panel->flush();
    }

    // An updater against the test's feed, shown in the settings and reported
    // by the application from now on.
    AppUpdater& configuredUpdater() {
        server.serve("/feed.json", key.feed(test::UpdateSigningKey::release("9.0.0")), "application/json");
        AppUpdater::Setup setup;
        setup.configuration = {server.url("/feed.json"), key.publicKeyBase64()};
        setup.runningVersion = "1.4.0";
        setup.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
        setup.checker.stateFile = AtomicJSONFile(home.stateFile("test-updater.json"), UpdateChecker::stateFileMaximumBytes);
        setup.checker.transport.trustedCertificates = test::FixtureServer::trustedCertificates();
        updater = std::make_unique<AppUpdater>(std::move(setup));
        showUpdaterInSettings(updater.get());
        delegate->reportUpdateChecks(*updater);
        updater->configure();
        return *updater;
    }
    // The application's dialog on the window, once it shows `text`.
    Gtk::Widget* dialogShowing(const std::string& text) {
        Gtk::Widget* found = nullptr;
        runMainLoopUntil(
            [&] {
                for (GtkWidget* window : test::windowsOn(GTK_WINDOW(controller->window().gobj())))
                    if (gtk_widget_get_visible(window) && shows(*Glib::wrap(window), text)) found = Glib::wrap(window);
                return found != nullptr;
            });
        return found;
    }
    void dismiss(Gtk::Widget& dialog, const std::string& button) {
        auto* shown = buttonShowing(dialog, button);
        ASSERT_NE(shown, nullptr) << button;
        // The dialog takes the pointer once it is on the screen.
        ASSERT_TRUE(runMainLoopUntil([&] { return shown->get_mapped() && shown->get_width() > 0; }));
        test::spinMainLoop(0.3);
        clickAt(*shown, shown->get_width() / 2.0, shown->get_height() / 2.0);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (GtkWidget* window : test::windowsOn(GTK_WINDOW(controller->window().gobj())))
                    if (gtk_widget_get_visible(window)) return false;
                return true;
            }));
    }

    test::FixtureServer server{test::FixtureServer::Scheme::https};
    test::UpdateSigningKey key;
    std::unique_ptr<AppUpdater> updater;
};

TEST_F(SettingsSectionsTest, AboutShowsTheBuildsUpdaterAndOneAgainstASignedFeed) {
    // This build names no feed.
    auto* panel = &openSection(SettingsSection::about);
    auto* content = &panel->contentScroller();
    EXPECT_TRUE(shows(*content, "Norvale · Version " + buildVersion()));
    EXPECT_TRUE(shows(*content, "Software Updates"));
    EXPECT_TRUE(shows(*content, "Software updates are not configured for this build."));
    EXPECT_TRUE(all<Gtk::Switch>(*content).empty());
    EXPECT_EQ(buttonShowing(*content, "Check for Updates…"), nullptr);
    auto* logo = test::findWidget<AboutLogo>(*content);
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->dark());
    closePanel();

    // An updater that checks: a fresh one has never checked.
    auto& checker = configuredUpdater();
    panel = &openSection(SettingsSection::about);
    content = &panel->contentScroller();
    auto* automatic = switchLabelled(*content, "Automatically check for updates");
    auto* download = switchLabelled(*content, "Automatically download and install updates");
    ASSERT_TRUE(automatic && download);
    EXPECT_TRUE(automatic->get_active());
    EXPECT_TRUE(automatic->is_sensitive());
    EXPECT_FALSE(download->get_active());
    EXPECT_FALSE(download->is_sensitive()) << "the checker downloads nothing";
    EXPECT_TRUE(shows(*content, "Norvale checks a signed feed and tells you about a newer version; it downloads "
                                "and installs nothing."));
    EXPECT_FALSE(shows(*content, "Last checked"));
    auto* check = buttonShowing(*content, "Check for Updates…");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->is_sensitive());

    // The switch reads back what the checker holds.
    click(*automatic);
    EXPECT_FALSE(checker.automaticallyChecksForUpdates());
    EXPECT_FALSE(automatic->get_active());
    click(*automatic);
    EXPECT_TRUE(checker.automaticallyChecksForUpdates());

    // A newer signed release: the notice, and the last check is shown.
    click(*check);
    auto* notice = dialogShowing("Norvale 9.0.0 is available. This is version 1.4.0.");
    ASSERT_NE(notice, nullptr);
    dismiss(*notice, "Later");
    settle();
    EXPECT_TRUE(shows(*content, "Last checked"));
    EXPECT_TRUE(check->is_sensitive());

    // A feed signed by another key: the failure, never the update.
    const test::UpdateSigningKey stranger;
    server.serve("/feed.json", stranger.feed(test::UpdateSigningKey::release("9.1.0")), "application/json");
    click(*check);
    auto* failure = dialogShowing("The update information failed its signature check and was ignored.");
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(shows(*failure, "Norvale 9.1.0 is available. This is version 1.4.0."));
    dismiss(*failure, "Done");
}

// The sync status line of the open panel is in the language just chosen,
// though the status itself has not changed since.
TEST_F(SettingsSectionsTest, TheSyncStatusFollowsALanguageChangeAtOnce) {
    auto* panel = &openSection(SettingsSection::sync);
    auto* syncSwitch =
        switchLabelled(panel->contentScroller(), "Automatically sync bookmarks and open tabs with the sync folder");
    ASSERT_NE(syncSwitch, nullptr);
    ASSERT_TRUE(syncSwitch->get_active());
    click(*syncSwitch);
    ASSERT_FALSE(syncSwitch->get_active());
    EXPECT_TRUE(shows(panel->contentScroller(), "Sync is off."));

    click(panel->sectionRow(SettingsSection::general));
    auto pickers = all<Gtk::DropDown>(panel->contentScroller());
    ASSERT_EQ(pickers.size(), 3u);
    pickers[1]->set_selected(1);  // Türkçe
    settle();
    ASSERT_EQ(LanguageCenter::shared().language(), AppLanguage::tr);
    click(panel->sectionRow(SettingsSection::sync));
    EXPECT_TRUE(shows(panel->contentScroller(), "Eşitleme kapalı."));
    EXPECT_FALSE(shows(panel->contentScroller(), "Sync is off."));

    // A change made elsewhere while the section is shown.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    settle();
    EXPECT_TRUE(shows(panel->contentScroller(), "Sync is off."));
}

// The three sections with something to show: a stored image folder, another
// computer's pages, an updater that has checked.
class SettingsScreenshotsTest : public SettingsSectionsTest {
protected:
    void photograph(const std::string& suffix) {
        // A page of this window is selected, as when a person works in it.
        pages.serve("/", "<title>Norvale</title><body style='font: 20px sans-serif'>A page</body>");
        openPage(pages.url("/"));
        test::TempFolder place;
        const std::string pictures = place.file("Pictures");
        g_mkdir(pictures.c_str(), 0700);
        store().preferences()->setImageDirectoryBookmark(makeFolderBookmark(pictures));
        ASSERT_EQ(SyncFolderStore::folderInStateFolder(), syncFolder());
        test::SyncPeer other(syncFolder(), "Workshop");
        other.pages = {{Uuid::random(), "Release notes", "https://example.test/notes"},
                       {Uuid::random(), "", "https://example.test/untitled"}};
        other.sync->push();
        configuredUpdater();

        auto* panel = &openSection(SettingsSection::contextMenu);
        screenshot("settings-rightclick-" + suffix);
        // Its end: the developer commands and the image folder.
        auto adjustment = panel->contentScroller().get_vadjustment();
        adjustment->set_value(adjustment->get_upper());
        settle();
        screenshot("settings-rightclick-end-" + suffix);

        const bool turkish = startLanguage() == AppLanguage::tr;
        click(panel->sectionRow(SettingsSection::sync));
        // A refresh brings the other computer's pages in.
        click(*buttonShowing(panel->contentScroller(), turkish ? "Eşitlemeyi Yenile" : "Refresh Sync"));
        ASSERT_TRUE(runMainLoopUntil([&] { return shows(panel->contentScroller(), "Workshop"); }));
        test::spinMainLoop(2.5);
        panel->contentScroller().get_vadjustment()->set_value(0);
        settle();
        screenshot("settings-sync-" + suffix);

        click(panel->sectionRow(SettingsSection::about));
        click(*buttonShowing(panel->contentScroller(), turkish ? "Güncellemeleri Kontrol Et…" : "Check for Updates…"));
        auto* notice = dialogShowing(turkish ? "Norvale 9.0.0 çıktı. Kullandığınız sürüm: 1.4.0."
                                             : "Norvale 9.0.0 is available. This is version 1.4.0.");
        ASSERT_NE(notice, nullptr);
        dismiss(*notice, turkish ? "Sonra" : "Later");
        settle();
        auto* logo = test::findWidget<AboutLogo>(panel->contentScroller());
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->dark(), startAppearance() == AppAppearance::dark);
        screenshot("settings-about-" + suffix);
    }

    test::FixtureServer pages;
};

TEST_F(SettingsScreenshotsTest, InEnglishAndTheLightAppearance) { photograph("en-light"); }

class TurkishDarkSettingsScreenshotsTest : public SettingsScreenshotsTest {
protected:
    AppAppearance startAppearance() const override { return AppAppearance::dark; }
    AppLanguage startLanguage() const override { return AppLanguage::tr; }
};

TEST_F(TurkishDarkSettingsScreenshotsTest, InTurkishAndTheDarkAppearance) { photograph("tr-dark"); }

}  // namespace
}  // namespace norvale
