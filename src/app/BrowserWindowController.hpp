#pragma once

// Owns one browser window and its model: configures the window, keeps its
// size on screen and remembered under its frame name, runs window commands
// on the model, and tells the window registry when the window becomes active
// and when it closes. Main thread only.

#include "app/BrowserWindow.hpp"
#include "model/BrowserCommand.hpp"
#include "model/store/BrowserStore.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Application;
}

namespace norvale {

class WindowFrames;
class BrowserRootView;

class BrowserWindowController : public std::enable_shared_from_this<BrowserWindowController> {
public:
    static constexpr const char* mainFrameName = "Norvale.MainWindow";
    static constexpr const char* privateFrameName = "Norvale.PrivateWindow";
    static constexpr const char* windowFramePrefix = "Norvale.Window.";

    // The window is made at once but not shown. `application` may be none
    // (tests); `frames` keeps the sizes (the state file's when none).
    static std::shared_ptr<BrowserWindowController> create(std::shared_ptr<BrowserStore> store, std::string frameName,
                                                           Gtk::Application* application = nullptr,
                                                           WindowFrames* frames = nullptr);
    ~BrowserWindowController();
    BrowserWindowController(const BrowserWindowController&) = delete;
    BrowserWindowController& operator=(const BrowserWindowController&) = delete;

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    BrowserWindow& window() { return *window_; }
    const std::string& frameName() const { return frameName_; }
    // The window is the active (key) window of the desktop.
    bool isKey() const;
    bool isClosed() const { return closed_; }

    // Set by the registry; each holds the registry weakly.
    std::function<void()> didClose;
    std::function<void()> didBecomeKey;
    std::function<void()> newWindowHandler;
    // Main-menu keys that act on the application or the window; set by the
    // application delegate.
    std::function<void(MenuKey key)> menuKeyHandler;

    // Runs a window command on this window; nothing while a dialog is
    // attached.
    void perform(const BrowserCommand& command);
    // Shrinks the window into its monitor's work area; nothing in full
    // screen or maximized.
    void fitToScreen();
    // Shown, made active and given to the page's keyboard focus.
    void bringForward();
    // Shown without being raised or taking the focus from another window.
    void showInBackground();
    // As if the window's close button were pressed.
    void close();
    void toggleFullScreen();
    void minimize();
    // Notes the window's current size under its frame name.
    void rememberFrame();

private:
    struct Key {};

public:
    BrowserWindowController(Key, std::shared_ptr<BrowserStore> store, std::string frameName, WindowFrames& frames);

private:
    void configure(Gtk::Application* application);
    bool dismiss();
    void windowHidden();
    void activeChanged();

    std::shared_ptr<BrowserStore> store_;
    std::string frameName_;
    WindowFrames& frames_;
    std::unique_ptr<BrowserWindow> window_;
    BrowserRootView* root_ = nullptr;
    bool closed_ = false;
};

// The window's content: the root view of the selected tab's page and the
// chrome around it. `perform` runs a window command.
BrowserRootView& makeWindowContent(const std::shared_ptr<BrowserStore>& store,
                               std::function<void(const BrowserCommand& command)> perform);

}  // namespace norvale
