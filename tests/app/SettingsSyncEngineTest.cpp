// The Sync section in the application's window, over the window's real sync
// service and its sync folder, which another computer's sync service shares
// (as the file-sync tool would make it): that computer's pages, the refresh,
// the switch through the preferences file, the time that counts on, and the
// missing folder.

#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/sync/BrowserSync.hpp"
#include "services/sync/SyncFolderStore.hpp"

#include "SettingsPanelFixture.hpp"
#include "SyncPeer.hpp"
#include "support/FixtureServer.hpp"

#include <glib/gstdio.h>

namespace norvale {
namespace {

using namespace settingstest;

const std::string kOnText = "Sync is on. The sync folder decides when the transfer happens.";

class SettingsSyncTest : public SettingsPanelTest {
protected:
    void SetUp() override {
        // Sync is available when the folder exists as the service starts.
        if (withFolder()) g_mkdir_with_parents(home.stateFile(SyncFolderStore::folderName).c_str(), 0700);
        SettingsPanelTest::SetUp();
    }
    virtual bool withFolder() const { return true; }

    BrowserSettingsPanel& openSync() {
        auto& panel = openWithKeys();
        clickWidget(panel.sectionRow(SettingsSection::sync));
        EXPECT_EQ(panel.selectedSection(), SettingsSection::sync);
        return panel;
    }
    // The label under the device name: the time since its last change.
    static Gtk::Label* timeUnder(Gtk::Widget& content, const std::string& device) {
        for (auto* label : all<Gtk::Label>(content))
            if (label->get_text().raw() == device)
                return dynamic_cast<Gtk::Label*>(label->get_next_sibling());
        return nullptr;
    }

    test::FixtureServer server;
};

TEST_F(SettingsSyncTest, TheOtherComputersPagesRefreshAndTheSwitch) {
    auto& sync = *windows->sync();
    ASSERT_TRUE(sync.available());
    // A page of this window is selected, as when a person works in it.
    server.serve("/here", "<title>Here</title>");
    ASSERT_TRUE(store().openTab(*WebAddress::parse(server.url("/here"))));
    test::SyncPeer other(home.stateFile(SyncFolderStore::folderName), "Workshop");
    other.pages = {{Uuid::random(), "Release notes", server.url("/notes")},
                   {Uuid::random(), "", server.url("/untitled")}};

    auto* panel = &openSync();
    auto* content = &panel->contentScroller();
    // A fresh installation: the switch on, the refresh offered.
    const std::string switchText = "Automatically sync bookmarks and open tabs with the sync folder";
    ASSERT_NE(switchLabelled(*content, switchText), nullptr);
    EXPECT_TRUE(switchLabelled(*content, switchText)->get_active());
    EXPECT_TRUE(switchLabelled(*content, switchText)->is_sensitive());
    auto* refresh = buttonShowing(*content, "Refresh Sync");
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->is_drawable());

    // The other computer's pages arrive by themselves, an empty title shown
    // as the address; this computer is never listed.
    other.sync->push();
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*content, "Workshop"); }));
    settle();
    EXPECT_NE(buttonShowing(*content, "Release notes"), nullptr);
    EXPECT_NE(buttonShowing(*content, server.url("/untitled")), nullptr);

    // Refresh Sync: the status says sync is on, and this computer's pages
    // reach the other one.
    clickWidget(*refresh);
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(*content, kOnText); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !other.sync->otherDevices().empty(); }));
    EXPECT_EQ(other.sync->otherDevices().front().id, sync.deviceID());
    settle();
    for (const auto& device : sync.devices())
        if (device.id == sync.deviceID()) EXPECT_FALSE(shows(*content, device.name)) << device.name;

    // The time since the other computer's change counts on while shown.
    auto* time = timeUnder(*content, "Workshop");
    ASSERT_NE(time, nullptr);
    const std::string first = time->get_text();
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(runMainLoopUntil([&] { return time->get_text().raw() != first; })) << first;

    // Off: stored, "Sync is off.", no devices, no refresh; on again: the
    // refresh is back and a synchronisation brings the devices back.
    clickWidget(*switchLabelled(*content, switchText));
    EXPECT_EQ(onDisk().syncEnabled, false);
    EXPECT_TRUE(shows(*content, "Sync is off."));
    EXPECT_FALSE(shows(*content, "Workshop"));
    EXPECT_FALSE(buttonShowing(*content, "Refresh Sync")->is_drawable());
    clickWidget(*switchLabelled(*content, switchText));
    EXPECT_EQ(onDisk().syncEnabled, true);
    // The status follows the push, which comes a moment later.
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(*content, kOnText); }));
    EXPECT_TRUE(buttonShowing(*content, "Refresh Sync")->is_drawable());
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*content, "Workshop"); }));

    // A page button opens its page here in front and closes the panel.
    settle();
    clickWidget(*buttonShowing(*content, "Release notes"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    const auto selected = store().selectedTab();
    ASSERT_TRUE(selected && selected->url.get());
    EXPECT_EQ(selected->url.get()->text(), server.url("/notes"));
}

class SettingsSyncWithoutFolderTest : public SettingsSyncTest {
protected:
    bool withFolder() const override { return false; }
};

TEST_F(SettingsSyncWithoutFolderTest, TheSwitchIsDisabledAndTheStatusNamesTheFolder) {
    auto& panel = openSync();
    auto& content = panel.contentScroller();
    auto* toggle = switchLabelled(content, "Automatically sync bookmarks and open tabs with the sync folder");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->get_active());
    EXPECT_FALSE(toggle->is_sensitive());
    EXPECT_TRUE(shows(content, "The sync folder " + home.stateFile(SyncFolderStore::folderName) +
                                   " does not exist. Create it, share it with your file-sync tool and restart "
                                   "Norvale."));
    EXPECT_FALSE(buttonShowing(content, "Refresh Sync")->is_drawable());
}

}  // namespace
}  // namespace norvale
