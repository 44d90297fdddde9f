#pragma once

// The application's one update checker, as the menu and the settings see it:
// it decides whether this build checks for updates at all, mirrors the
// checker's state into observable properties, and forwards the check command
// and the two automatic options. Main thread only.
//
// A build checks for updates only when it names an https feed and the
// Ed25519 public key that signs it (the CMake cache variables
// NORVALE_UPDATE_FEED and NORVALE_UPDATE_PUBLIC_KEY, empty by default), and
// never while NORVALE_TEST_HOST is "1".

#include "app/updater/UpdateChecker.hpp"
#include "foundation/Observable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

// What a build names for its updates; an empty text names nothing.
struct UpdaterConfiguration {
    std::string feedAddress;
    std::string publicKey;  // standard Base64 of the 32 key bytes
};

// The configuration and version this build was made with.
UpdaterConfiguration buildUpdaterConfiguration();
std::string buildVersion();

class AppUpdater {
public:
    enum class Option { automaticChecks, automaticDownloads };

    static constexpr const char* testHostVariable = "NORVALE_TEST_HOST";
    // The checker never downloads: the settings show that switch off and
    // disabled.
    static constexpr bool offersAutomaticDownload = false;

    struct Setup {
        UpdaterConfiguration configuration;
        std::string runningVersion;
        // Reads a process environment variable; g_getenv when absent.
        std::function<std::optional<std::string>(const char* name)> environment;
        UpdateChecker::Options checker;  // also gives the scheduler of refreshes
    };
    // The build's configuration and version, the process environment, and the
    // checker's state file in the state folder.
    static Setup buildSetup();

    // Made with buildSetup() on first use.
    static AppUpdater& shared();

    explicit AppUpdater(Setup setup);
    ~AppUpdater();
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    bool isConfigured() const { return isConfigured_.get(); }
    bool canCheckForUpdates() const { return canCheckForUpdates_.get(); }
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_.get(); }
    bool automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_.get(); }
    const std::optional<Date>& lastUpdateCheckDate() const { return lastUpdateCheckDate_.get(); }
    // How the last check of this run ended, for the window that reports it:
    // the newer release and its page, or why there is no answer.
    const std::optional<UpdateCheckOutcome>& lastCheckOutcome() const { return lastCheckOutcome_.get(); }

    sigc::connection observeIsConfigured(sigc::slot<void()> slot) { return isConfigured_.observe(std::move(slot)); }
    sigc::connection observeCanCheckForUpdates(sigc::slot<void()> slot) {
        return canCheckForUpdates_.observe(std::move(slot));
    }
    sigc::connection observeAutomaticallyChecksForUpdates(sigc::slot<void()> slot) {
        return automaticallyChecksForUpdates_.observe(std::move(slot));
    }
    sigc::connection observeAutomaticallyDownloadsUpdates(sigc::slot<void()> slot) {
        return automaticallyDownloadsUpdates_.observe(std::move(slot));
    }
    sigc::connection observeLastUpdateCheckDate(sigc::slot<void()> slot) {
        return lastUpdateCheckDate_.observe(std::move(slot));
    }
    sigc::connection observeLastCheckOutcome(sigc::slot<void()> slot) {
        return lastCheckOutcome_.observe(std::move(slot));
    }

    // Decides, creates, observes and starts the checker; does nothing once
    // configured, and silently leaves the updater unconfigured when the build
    // names no valid feed and key or the test host variable is "1".
    void configure();
    // The feed must be an https address (scheme written exactly "https") with
    // a host and no user name, password or fragment; the key must be strict
    // standard Base64 of exactly 32 bytes.
    static bool hasValidConfiguration(const UpdaterConfiguration& configuration);

    // Copies the checker's four values and its last outcome into the
    // observable properties; nothing without a checker.
    void refresh();
    // Refreshes on a later turn of the main loop, unless the updater is gone
    // by then.
    void scheduleRefresh();
    // A check asked for by the person, when one can start now.
    void checkForUpdates();
    // Sets the option on the checker when there is one, then refreshes, so a
    // switch shows what the checker holds.
    void setUpdaterOption(Option option, bool on);

private:
    Setup setup_;
    Scheduler* scheduler_;
    Observable<bool> isConfigured_{false};
    Observable<bool> canCheckForUpdates_{false};
    Observable<bool> automaticallyChecksForUpdates_{false};
    Observable<bool> automaticallyDownloadsUpdates_{false};
    Observable<std::optional<Date>> lastUpdateCheckDate_;
    Observable<std::optional<UpdateCheckOutcome>> lastCheckOutcome_;
    std::unique_ptr<UpdateChecker> controller_;
    sigc::connection observation_;
    // Scheduled refreshes hold this weakly.
    std::shared_ptr<AppUpdater*> lifetime_;
};

}  // namespace norvale
