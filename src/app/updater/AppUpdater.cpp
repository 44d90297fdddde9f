/*
 * Decides whether update checks run at all, and then stands between the one UpdateChecker and the
 * interface. configure() builds the checker once. Its change signal then leads through
 * scheduleRefresh() to refresh(), which copies the checker's values into the observable
 * properties. Commands and option changes go the other way, straight to the checker. Without a
 * checker the properties keep their initial values and commands do nothing.
 */
#include "app/updater/AppUpdater.hpp"

#include "foundation/Json.hpp"

#include <glib.h>

#include <algorithm>

namespace norvale {

AppUpdater::Setup AppUpdater::buildSetup() {
    Setup setup;
    setup.configuration = buildUpdaterConfiguration();
    setup.runningVersion = buildVersion();
    try {
        setup.checker.stateFile =
            AtomicJSONFile::inStateFolder(UpdateChecker::stateFileName, UpdateChecker::stateFileMaximumBytes);
    } catch (const std::exception&) {
        // Without the state folder the options last only for this run.
    }
    return setup;
}

AppUpdater& AppUpdater::shared() {
    static AppUpdater updater(buildSetup());
    return updater;
}

// scheduler_ is read from setup_, so setup_ must stay declared before it. The pointer is copied
// out because configure() later moves setup_.checker away.
AppUpdater::AppUpdater(Setup setup)
    : setup_(std::move(setup)),
      scheduler_(setup_.checker.scheduler ? setup_.checker.scheduler : &Scheduler::main()),
      lifetime_(std::make_shared<AppUpdater*>(this)) {
    if (!setup_.environment)
        setup_.environment = [](const char* name) -> std::optional<std::string> {
            const char* value = g_getenv(name);
            if (!value) return std::nullopt;
            return std::string(value);
        };
}

AppUpdater::~AppUpdater() { observation_.disconnect(); }

bool AppUpdater::hasValidConfiguration(const UpdaterConfiguration& configuration) {
    if (configuration.feedAddress.empty() || configuration.publicKey.empty()) return false;
    if (!isSecureUpdateAddress(configuration.feedAddress)) return false;
    const auto key = base64Decode(configuration.publicKey);
    return key && key->size() == updatePublicKeyBytes;
}

void AppUpdater::configure() {
    // After a success setup_.checker has been moved from, so a second run would build a checker
    // from emptied options. A refused call leaves setup_ whole and can be repeated.
    if (controller_) return;
    if (setup_.environment(testHostVariable) == std::optional<std::string>("1")) return;
    if (!hasValidConfiguration(setup_.configuration)) return;

    UpdateChecker::Settings settings;
    settings.feedAddress = setup_.configuration.feedAddress;
    // Relies on hasValidConfiguration() having decoded this same text and checked its length:
    // neither the dereference nor the copy into the fixed array checks anything itself.
    const Bytes key = *base64Decode(setup_.configuration.publicKey);
    std::copy(key.begin(), key.end(), settings.publicKey.begin());
    settings.runningVersion = setup_.runningVersion;
    controller_ = std::make_unique<UpdateChecker>(std::move(settings), std::move(setup_.checker));
    isConfigured_.set(true);
    std::weak_ptr<AppUpdater*> weak = lifetime_;
    // Observing comes before start(), so the signal that start() emits is not lost. The direct
    // refresh() below fills the properties before configure() returns, without waiting for the
    // main loop.
    observation_ = controller_->observe([weak] {
        if (auto alive = weak.lock()) (*alive)->scheduleRefresh();
    });
    controller_->start();
    refresh();
}

void AppUpdater::refresh() {
    if (!controller_) return;
    canCheckForUpdates_.set(controller_->canCheckForUpdates());
    automaticallyChecksForUpdates_.set(controller_->automaticallyChecksForUpdates());
    automaticallyDownloadsUpdates_.set(controller_->automaticallyDownloadsUpdates());
    lastUpdateCheckDate_.set(controller_->lastUpdateCheckDate());
    lastCheckOutcome_.set(controller_->lastOutcome());
}

void AppUpdater::scheduleRefresh() {
    std::weak_ptr<AppUpdater*> weak = lifetime_;
    scheduler_->schedule(0, [weak] {
        if (auto alive = weak.lock()) (*alive)->refresh();
    });
}

void AppUpdater::checkForUpdates() {
    // The property is a copy and may lag behind the checker until the next refresh; the checker
    // tests its own state again.
    if (canCheckForUpdates() && controller_) controller_->checkForUpdates(UpdateCheckOutcome::Trigger::personAsked);
}

void AppUpdater::setUpdaterOption(Option option, bool on) {
    if (controller_) {
        if (option == Option::automaticChecks)
            controller_->setAutomaticallyChecksForUpdates(on);
        else
            controller_->setAutomaticallyDownloadsUpdates(on);
    }
    refresh();
}

}  // namespace norvale
