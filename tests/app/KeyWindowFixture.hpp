#pragma once

// A browser window of the application shell on a display of the test's own,
// active and under the pointer, so that keys sent with xdotool reach it.

#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>

namespace norvale::test {

// The first widget of type T in a widget tree, the root included.
template <class T>
T* findWidget(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// Types the keys on the test's display, to the window under the pointer.
inline void press(const std::string& keys) { ASSERT_TRUE(runXdotool({"key", "--clearmodifiers", keys})); }

class KeyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        usePrivateDisplay();
        ensureDisplay();
        Gtk::init_gtkmm_internals();
        BrowserWindows::Services services;
        services.primaryRepository = SessionRepository(home.stateFile("session-v1.json"));
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = makePreferences();
        services.blocker = makeBlocker();
        services.favicons = &storetest::noIcons();
        services.frames = &frames;
        if (onManualClock()) services.scheduler = &manualClock;
        windows = BrowserWindows::create(std::move(services));
        windows->restoreWindows();
        controller = windows->activeController();
        controller->bringForward();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().get_width() > 0; }));
        // Without a window manager the keyboard follows the pointer.
        ASSERT_TRUE(runXdotool({"mousemove", "--sync", "600", "400"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
    }

    // The application's settings; in memory unless a test keeps them in a file.
    virtual std::shared_ptr<Preferences> makePreferences() { return std::make_shared<Preferences>(std::nullopt); }
    // Whether the windows' timers run on manualClock instead of the main loop.
    virtual bool onManualClock() const { return false; }

    ManualScheduler manualClock;  // outlives the windows
    // The content blocker; none unless a test needs one.
    virtual std::shared_ptr<ContentBlocker> makeBlocker() { return nullptr; }

    TempStateHome home;
    WindowFrames frames{std::nullopt};
    std::shared_ptr<BrowserWindows> windows;
    std::shared_ptr<BrowserWindowController> controller;
};

}  // namespace norvale::test
