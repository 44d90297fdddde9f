#pragma once

// The settings panel in the application's window: a key window whose
// preferences live in a file of the test's own, the panel opened with Ctrl+,
// and its controls clicked with the pointer.

#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"

#include "KeyWindowFixture.hpp"
#include "SettingsWidgets.hpp"
#include "support/Display.hpp"
#include "support/Screenshot.hpp"
#include "support/TempFolder.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <string>
#include <vector>

namespace norvale::settingstest {

using test::press;
using test::runMainLoopUntil;

class SettingsPanelTest : public test::KeyWindowTest {
protected:
    std::shared_ptr<Preferences> makePreferences() override {
        g_mkdir_with_parents(home.stateFolder().c_str(), 0700);
        preferencesPath = home.stateFile(StoredPreferences::fileName);
        return std::make_shared<Preferences>(AtomicJSONFile(preferencesPath, StoredPreferences::maximumBytes));
    }
    void TearDown() override {
        // The next test starts in English and light.
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        applyAppearance(AppAppearance::light);
    }

    BrowserStore& store() { return *controller->store(); }
    Preferences& preferences() { return *store().preferences(); }
    Gtk::Window& window() { return controller->window(); }

    // The panel now shown in a window (not one still fading out).
    static BrowserSettingsPanel* shownPanel(Gtk::Window& window) {
        auto* root = test::findWidget<BrowserRootView>(window);
        if (!root) return nullptr;
        auto* bin = root->panelBin(BrowserOverlay::Kind::settings);
        auto* panel = bin ? test::findWidget<BrowserSettingsPanel>(*bin) : nullptr;
        return panel && panel->get_mapped() ? panel : nullptr;
    }
    BrowserSettingsPanel& openWithKeys() {
        press("ctrl+comma");
        EXPECT_TRUE(runMainLoopUntil([&] { return shownPanel(window()) != nullptr; }));
        settle();
        return *shownPanel(window());
    }
    void settle() {
        test::spinMainLoop(0.4);
        if (auto* panel = shownPanel(window())) panel->flush();
    }
    // Clicks the middle of a widget with the pointer, scrolled into view
    // first when it is in the section's scroller.
    void clickWidget(Gtk::Widget& widget) {
        if (auto* panel = shownPanel(window()); panel && widget.is_ancestor(panel->contentScroller())) {
            auto& scroller = panel->contentScroller();
            graphene_point_t top = GRAPHENE_POINT_INIT(0, 0), inContent;
            ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), scroller.get_child()->gobj(), &top, &inContent));
            auto adjustment = scroller.get_vadjustment();
            adjustment->set_value(std::max(0.0, inContent.y - adjustment->get_page_size() / 2));
            // Until the scroller has laid the widget out where it shows.
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    graphene_rect_t bounds;
                    return gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(scroller.gobj()), &bounds) &&
                           bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= scroller.get_height();
                }));
            test::spinMainLoop(0.1);
        }
        ASSERT_TRUE(test::clickMiddleOf(widget.gobj()));
        settle();
    }
    // The record as the file on disk holds it, once the pending save is done.
    StoredPreferences onDisk() {
        EXPECT_TRUE(runMainLoopUntil([&] { return !preferences().savePending(); }));
        return StoredPreferences::fromJSON(json::parse(test::readFile(preferencesPath)));
    }
    void screenshot(const std::string& name) {
        test::spinMainLoop(0.6);
        EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(window().gobj()), test::screenshotPath(name)));
    }

    std::string preferencesPath;
};

}  // namespace norvale::settingstest
