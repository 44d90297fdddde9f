#pragma once

// The application: builds the window registry and the services it is
// handed, starts up (appearance, language, main menu, windows, sync, update
// checker, content blocker), answers a new launch and addresses handed over
// by the desktop, and decides how the application quits: running downloads
// pause first, then everything is saved. Main thread only; made once by main
// and kept until the process ends.

#include "app/ApplicationID.hpp"
#include "app/BrowserWindows.hpp"

#include <giomm/menu.h>
#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

namespace norvale {

class AppUpdater;
class Sheet;
struct UpdateCheckOutcome;

class BrowserAppDelegate {
public:
    static constexpr const char* applicationID = norvale::applicationID;

    explicit BrowserAppDelegate(Glib::RefPtr<Gtk::Application> application);
    BrowserAppDelegate(const BrowserAppDelegate&) = delete;
    BrowserAppDelegate& operator=(const BrowserAppDelegate&) = delete;
    ~BrowserAppDelegate();

    // Runs the application until it quits, then ends the registry's work.
    int run(int argc, char* argv[]);

    // The registry, built on first use with the services the windows share.
    BrowserWindows& browsers();
    const Glib::RefPtr<Gtk::Application>& application() const { return application_; }

    void finishLaunching();
    void syncOnActivation();
    // Restores the windows when none is open, then brings the active one
    // forward.
    void showBrowser();
    // The same, but nothing at all while a window is open.
    void ensureWindow();
    // Addresses handed over by the desktop or a second launch.
    void openURLs(const std::vector<std::string>& addresses);
    // Asked to quit: at once without running downloads, else once they have
    // paused.
    void requestQuit();
    bool isPreparingToTerminate() const { return preparingToTerminate_; }
    // The process ends.
    void willTerminate();

    // The main menu on the application, built in the current language, and
    // the actions its items run.
    void buildMainMenu();
    void installActions();
    // Runs a menu action by its name ("newTab", "closeWindow", …).
    void performMenuAction(const std::string& name);

    // Tells the person how update checks end, in a dialog on the active
    // window: every check they asked for, and of the automatic ones only
    // those that found a newer release. Start-up reports the shared
    // updater's checks; one updater at a time.
    void reportUpdateChecks(AppUpdater& updater);

private:
    void applicationActivityChanged();
    // Ends start-up once the launch's addresses are placed: the restored
    // windows' selected tabs load and every window comes forward; sync and
    // the update checks, which the first paint does not need, start once
    // the loop is idle.
    void completeLaunch();
    void startServices();
    void terminate();
    void reportUpdateCheck(const UpdateCheckOutcome& outcome);

    Glib::RefPtr<Gtk::Application> application_;
    std::shared_ptr<BrowserWindows> browsers_;
    bool preparingToTerminate_ = false;
    bool launched_ = false;
    bool applicationActive_ = false;
    bool menuBuilt_ = false;
    bool launchPending_ = false;
    bool servicesStarted_ = false;
    const Uuid languageObserver_ = Uuid::random();
    unsigned logoutInhibit_ = 0;
    sigc::connection updateReports_;
    // The dialog of the last reported check while it is up.
    std::weak_ptr<Sheet> updateSheet_;
};

}  // namespace norvale
