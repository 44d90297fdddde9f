/*
 * Adapts an AppUpdater to the SettingsUpdates interface and picks which updater the About section
 * shows. Reads come from the updater's observable properties, and changes go back through its
 * option and check methods, so the adapter holds no state of its own. aboutDetails() joins the
 * build's version with an adapter for the chosen updater.
 */
#include "app/updater/SettingsUpdater.hpp"

namespace norvale {

namespace {

class AppUpdaterSettings : public SettingsUpdates {
public:
    explicit AppUpdaterSettings(AppUpdater& updater) : updater_(updater) {}

    bool isConfigured() const override { return updater_.isConfigured(); }
    bool canCheckForUpdates() const override { return updater_.canCheckForUpdates(); }
    bool automaticallyChecksForUpdates() const override { return updater_.automaticallyChecksForUpdates(); }
    bool automaticallyDownloadsUpdates() const override { return updater_.automaticallyDownloadsUpdates(); }
    bool offersAutomaticDownload() const override { return AppUpdater::offersAutomaticDownload; }
    std::optional<Date> lastUpdateCheckDate() const override { return updater_.lastUpdateCheckDate(); }

    void setAutomaticallyChecksForUpdates(bool on) override {
        updater_.setUpdaterOption(AppUpdater::Option::automaticChecks, on);
    }
    void setAutomaticallyDownloadsUpdates(bool on) override {
        updater_.setUpdaterOption(AppUpdater::Option::automaticDownloads, on);
    }
    void checkForUpdates() override { updater_.checkForUpdates(); }

    // The callback is copied into one slot per property, so a refresh that alters two of them can
    // call it twice. The last outcome is not observed here. The caller has to disconnect the
    // returned connections, because dropping a sigc::connection leaves its slot connected.
    std::vector<sigc::connection> observe(std::function<void()> changed) override {
        return {updater_.observeIsConfigured(changed), updater_.observeCanCheckForUpdates(changed),
                updater_.observeAutomaticallyChecksForUpdates(changed),
                updater_.observeAutomaticallyDownloadsUpdates(changed), updater_.observeLastUpdateCheckDate(changed)};
    }

private:
    AppUpdater& updater_;
};

// Not owned; null stands for the shared updater. Whoever sets it must reset it before that updater
// is destroyed.
AppUpdater* shownUpdater = nullptr;

}  // namespace

std::shared_ptr<SettingsUpdates> settingsUpdatesFor(AppUpdater& updater) {
    return std::make_shared<AppUpdaterSettings>(updater);
}

void showUpdaterInSettings(AppUpdater* updater) { shownUpdater = updater; }

// The shared updater is made only when none is set, so one set beforehand keeps this call from
// building it.
AppUpdater& updaterShownInSettings() { return shownUpdater ? *shownUpdater : AppUpdater::shared(); }

AboutDetails aboutDetails() {
    AboutDetails details;
    if (const std::string version = buildVersion(); !version.empty()) details.version = version;
    details.updates = settingsUpdatesFor(updaterShownInSettings());
    return details;
}

}  // namespace norvale
