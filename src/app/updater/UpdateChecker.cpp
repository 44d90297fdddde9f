/*
 * Runs update checks one at a time and plans the automatic ones. A check goes from
 * checkForUpdates() through the fetch and readUpdateFeed() to finishCheck(), which records the
 * time, stores the outcome, plans the next automatic check and signals observers. The timer leads
 * back through automaticCheckFallsDue(), which either starts a check or waits again. start() must
 * come first, since checks and timers are refused until then.
 */
#include "app/updater/UpdateChecker.hpp"

#include "foundation/Language.hpp"

#include <algorithm>

namespace norvale {

StoredUpdaterState StoredUpdaterState::fromJSON(const json::Json& j) {
    StoredUpdaterState s;
    s.version = json::required<int>(j, "version");
    s.automaticallyChecksForUpdates = json::required<bool>(j, "automaticallyChecksForUpdates");
    s.lastUpdateCheckDate = json::optional<Date>(j, "lastUpdateCheckDate");
    return s;
}

json::Json StoredUpdaterState::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "version", version);
    json::put(j, "automaticallyChecksForUpdates", automaticallyChecksForUpdates);
    json::put(j, "lastUpdateCheckDate", lastUpdateCheckDate);
    return j;
}

std::string UpdateCheckOutcome::message() const {
    switch (result) {
        case Result::upToDate:
            return localizedText("Norvale is up to date: version " + runningVersion + " is the newest.",
                                 "Norvale güncel: en yeni sürüm " + runningVersion + ".");
        // Reads release without a test: the fetch callback sets this result only after storing the
        // release.
        case Result::updateAvailable:
            return localizedText(
                "Norvale " + release->version + " is available. This is version " + runningVersion + ".",
                "Norvale " + release->version + " çıktı. Kullandığınız sürüm: " + runningVersion + ".");
        case Result::failed:
            return error ? error->description() : std::string();
    }
    return {};
}

UpdateChecker::UpdateChecker(Settings settings, Options options)
    : settings_(std::move(settings)),
      scheduler_(options.scheduler ? options.scheduler : &Scheduler::main()),
      clock_(options.clock ? std::move(options.clock) : std::function<Date()>(&Date::now)),
      stateFile_(std::move(options.stateFile)),
      transport_(std::move(options.transport)),
      automaticCheck_(*scheduler_),
      cancellable_(GObjectHolder<GCancellable>::adopt(g_cancellable_new())),
      lifetime_(std::make_shared<UpdateChecker*>(this)) {}

// Cancelling stops a fetch still under way. lifetime_ is still held while this body runs, so a
// completion delivered during the cancel is stopped by the callback's test for cancelled, and a
// later one by the expired weak pointer.
UpdateChecker::~UpdateChecker() { g_cancellable_cancel(cancellable_.get()); }

void UpdateChecker::start() {
    if (started_) return;
    // Set before scheduleAutomaticCheck(), which only cancels the timer while this is false.
    started_ = true;
    if (stateFile_) {
        // An unreadable file has been set aside; the checker then starts over
        // with the defaults.
        try {
            // state_ is assigned only after the whole file has been read, so a failure halfway
            // leaves the defaults untouched.
            if (auto stored = stateFile_->load<StoredUpdaterState>()) state_ = *stored;
        } catch (const std::exception&) {
        }
    }
    scheduleAutomaticCheck();
    changed_.emit();
}

void UpdateChecker::setAutomaticallyChecksForUpdates(bool on) {
    if (state_.automaticallyChecksForUpdates == on) return;
    state_.automaticallyChecksForUpdates = on;
    saveState();
    // Switching off cancels the pending timer but not a check already running; switching on plans
    // a check even if the last one is long past.
    scheduleAutomaticCheck();
    changed_.emit();
}

void UpdateChecker::setAutomaticallyDownloadsUpdates(bool) {}

void UpdateChecker::checkForUpdates(UpdateCheckOutcome::Trigger trigger) {
    if (!canCheckForUpdates()) return;
    // Set before the signal and the fetch, so observers see that no check can start and a call
    // made from a slot is refused.
    checking_ = true;
    const int number = ++checksStarted_;
    changed_.emit();
    std::weak_ptr<UpdateChecker*> weak = lifetime_;
    fetchUpdateFeed(
        settings_.feedAddress, maximumFeedBytes, transport_, cancellable_.get(),
        [weak, trigger, number](UpdateFeedResponse response) {
            auto alive = weak.lock();
            if (!alive || response.outcome == UpdateFeedResponse::Outcome::cancelled) return;
            UpdateChecker& self = **alive;
            UpdateCheckOutcome outcome;
            outcome.number = number;
            outcome.trigger = trigger;
            outcome.runningVersion = self.settings_.runningVersion;
            // Moves the outcome away, so each use must return at once. Passing false keeps the
            // date of the last answered check unchanged.
            const auto fail = [&](UpdateCheckError::Kind kind) {
                outcome.result = UpdateCheckOutcome::Result::failed;
                outcome.error = UpdateCheckError(kind);
                self.finishCheck(std::move(outcome), false);
            };
            switch (response.outcome) {
                case UpdateFeedResponse::Outcome::refused:
                case UpdateFeedResponse::Outcome::failed:
                // Already handled by the early return above; listed so that the switch names this
                // value too.
                case UpdateFeedResponse::Outcome::cancelled:
                    return fail(UpdateCheckError::Kind::unreachable);
                case UpdateFeedResponse::Outcome::tooLarge:
                    return fail(UpdateCheckError::Kind::unreadable);
                case UpdateFeedResponse::Outcome::body:
                    break;
            }
            auto read = readUpdateFeed(response.body, self.settings_.publicKey);
            if (auto* error = std::get_if<UpdateCheckError>(&read)) return fail(error->kind());
            outcome.release = std::get<UpdateRelease>(std::move(read));
            // A running version that does not parse becomes an empty list, which compares as
            // zeros: release 1.0 then counts as newer, 0.0 as up to date.
            const auto running = parseReleaseVersion(outcome.runningVersion).value_or(std::vector<unsigned long>{});
            // The release version is dereferenced unchecked because readUpdateFeed() rejects a
            // release whose version does not parse.
            const bool newer = compareReleaseVersions(*parseReleaseVersion(outcome.release->version), running) > 0;
            outcome.result = newer ? UpdateCheckOutcome::Result::updateAvailable : UpdateCheckOutcome::Result::upToDate;
            self.finishCheck(std::move(outcome), true);
        });
}

void UpdateChecker::finishCheck(UpdateCheckOutcome outcome, bool answered) {
    checking_ = false;
    const Date now = clock_();
    // Must be recorded before scheduleAutomaticCheck(). Otherwise a failed check would leave the
    // old reference time, still count as due and be repeated after 60 seconds. It is not saved, so
    // after a restart only answered checks count.
    lastAttempt_ = now;
    if (answered) {
        state_.lastUpdateCheckDate = now;
        saveState();
    }
    lastOutcome_ = std::move(outcome);
    scheduleAutomaticCheck();
    changed_.emit();
}

// With an answer on Monday at 9:00 and a failed attempt on Tuesday at 9:05, the reference is
// Tuesday 9:05.
std::optional<Date> UpdateChecker::lastCheckOrAttempt() const {
    if (lastAttempt_ && (!state_.lastUpdateCheckDate || *lastAttempt_ > *state_.lastUpdateCheckDate))
        return lastAttempt_;
    return state_.lastUpdateCheckDate;
}

bool UpdateChecker::automaticCheckIsDue() const {
    const std::optional<Date> reference = lastCheckOrAttempt();
    if (!reference) return true;
    const Date now = clock_();
    // A last check in the future means the clock was set back: it says
    // nothing about how long ago the check was.
    return now < *reference || now.secondsSince(*reference) >= automaticCheckInterval;
}

void UpdateChecker::scheduleAutomaticCheck() {
    if (!started_ || !state_.automaticallyChecksForUpdates) {
        automaticCheck_.cancel();
        return;
    }
    // An overdue check also waits the 60 seconds. Otherwise, 20 hours after the last check 14,400
    // seconds remain and the wait is cut to 3,600; at 23.5 hours it is the full 1,800. The lower
    // bound of one second matters because the clock is read again here and may have passed the due
    // time since the test above.
    double wait = automaticCheckStartDelay;
    if (!automaticCheckIsDue()) {
        const double remaining = automaticCheckInterval - clock_().secondsSince(*lastCheckOrAttempt());
        wait = std::clamp(remaining, 1.0, automaticCheckRecheckInterval);
    }
    automaticCheck_.replace(wait, [this] { automaticCheckFallsDue(); });
}

// The timer may fire just to look at the clock again, so being called does not mean a check is
// due. A check started here needs no new timer, since finishCheck() plans the next one.
void UpdateChecker::automaticCheckFallsDue() {
    if (!state_.automaticallyChecksForUpdates || checking_) return;  // a running check reschedules when it ends
    if (automaticCheckIsDue())
        checkForUpdates(UpdateCheckOutcome::Trigger::automatic);
    else
        scheduleAutomaticCheck();
}

void UpdateChecker::saveState() const {
    if (!stateFile_) return;
    // Losing the option or the date costs at most one extra check.
    try {
        stateFile_->save(state_);
    } catch (const std::exception&) {
    }
}

}  // namespace norvale
