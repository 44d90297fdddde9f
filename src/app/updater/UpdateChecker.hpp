#pragma once

// The program's own update checker: it fetches the signed feed on request or
// once a day, and reports whether a newer release exists and where to read
// about it. It never downloads or runs anything. Main thread only.

#include "app/updater/UpdateFeed.hpp"
#include "app/updater/UpdateFeedClient.hpp"
#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Date.hpp"
#include "foundation/Scheduler.hpp"

#include <sigc++/sigc++.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace norvale {

// What the checker keeps between runs, in "updater-v1.json".
struct StoredUpdaterState {
    int version = 1;
    bool automaticallyChecksForUpdates = true;
    std::optional<Date> lastUpdateCheckDate;

    static StoredUpdaterState fromJSON(const json::Json& j);
    json::Json toJSON() const;
    friend bool operator==(const StoredUpdaterState&, const StoredUpdaterState&) = default;
};

// How one check ended.
struct UpdateCheckOutcome {
    enum class Trigger { personAsked, automatic };
    enum class Result { upToDate, updateAvailable, failed };

    int number = 0;  // counts the checks of this run from 1, so two alike outcomes still differ
    Trigger trigger = Trigger::personAsked;
    Result result = Result::failed;
    std::optional<UpdateRelease> release;   // the feed's release, with upToDate and updateAvailable
    std::optional<UpdateCheckError> error;  // with failed
    std::string runningVersion;

    // The sentence that tells the person, in the interface language.
    std::string message() const;
    friend bool operator==(const UpdateCheckOutcome&, const UpdateCheckOutcome&) = default;
};

class UpdateChecker {
public:
    static constexpr const char* stateFileName = "updater-v1.json";
    static constexpr std::int64_t stateFileMaximumBytes = 4096;
    static constexpr double automaticCheckInterval = 24 * 60 * 60;  // seconds between automatic checks
    // The first automatic check waits this long after start, out of the way of
    // restoring windows.
    static constexpr double automaticCheckStartDelay = 60;
    // How often a pending automatic check looks at the wall clock again, so
    // that time asleep counts towards the day.
    static constexpr double automaticCheckRecheckInterval = 60 * 60;

    struct Settings {
        std::string feedAddress;                    // an https address
        std::array<unsigned char, 32> publicKey{};  // Ed25519
        std::string runningVersion;                 // dot-separated numbers
    };
    struct Options {
        Scheduler* scheduler = nullptr;           // the main loop when absent
        std::function<Date()> clock;              // Date::now when absent
        std::optional<AtomicJSONFile> stateFile;  // kept in memory only when absent
        UpdateFeedTransport transport;
    };

    UpdateChecker(Settings settings, Options options);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Reads the kept state and starts the automatic checks when they are on.
    void start();

    // False before start and while a check runs.
    bool canCheckForUpdates() const { return started_ && !checking_; }
    bool automaticallyChecksForUpdates() const { return state_.automaticallyChecksForUpdates; }
    // This checker never downloads: the option is always off.
    bool automaticallyDownloadsUpdates() const { return false; }
    // The last check that got a signed answer from the feed.
    const std::optional<Date>& lastUpdateCheckDate() const { return state_.lastUpdateCheckDate; }
    const std::optional<UpdateCheckOutcome>& lastOutcome() const { return lastOutcome_; }

    void setAutomaticallyChecksForUpdates(bool on);
    // Refused: automatic download is not offered, so the option stays off.
    void setAutomaticallyDownloadsUpdates(bool on);

    // Starts a check when one can start; does nothing otherwise.
    void checkForUpdates(UpdateCheckOutcome::Trigger trigger = UpdateCheckOutcome::Trigger::personAsked);

    // After any change of the four properties above or of lastOutcome.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

private:
    void scheduleAutomaticCheck();
    void automaticCheckFallsDue();
    bool automaticCheckIsDue() const;
    // The later of the last answered check and the last attempt of this run.
    std::optional<Date> lastCheckOrAttempt() const;
    void finishCheck(UpdateCheckOutcome outcome, bool answered);
    void saveState() const;

    Settings settings_;
    Scheduler* scheduler_;
    std::function<Date()> clock_;
    std::optional<AtomicJSONFile> stateFile_;
    UpdateFeedTransport transport_;
    StoredUpdaterState state_;
    std::optional<UpdateCheckOutcome> lastOutcome_;
    // The wall-clock time of the last check this run, answered or not.
    std::optional<Date> lastAttempt_;
    DelayedTask automaticCheck_;
    GObjectHolder<GCancellable> cancellable_;
    bool started_ = false;
    bool checking_ = false;
    int checksStarted_ = 0;
    sigc::signal<void()> changed_;
    // Completions of fetches hold this weakly.
    std::shared_ptr<UpdateChecker*> lifetime_;
};

}  // namespace norvale
