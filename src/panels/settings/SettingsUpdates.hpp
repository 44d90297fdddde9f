#pragma once

// What the About section needs of the application's update checker: its
// state, its two options, a check on request and word of every change. The
// application shell hands the settings panel one over its own updater.

#include "foundation/Date.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <vector>

namespace norvale {

class SettingsUpdates {
public:
    virtual ~SettingsUpdates() = default;

    virtual bool isConfigured() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    // Whether the updater can download at all; a check-only one shows that
    // switch off and disabled.
    virtual bool offersAutomaticDownload() const = 0;
    virtual std::optional<Date> lastUpdateCheckDate() const = 0;

    // Each sets the updater's option and reads the values back, so a switch
    // shows what the updater then holds.
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // A check asked for by the person; nothing while none can start.
    virtual void checkForUpdates() = 0;

    // `changed` runs after any of the values above changed.
    virtual std::vector<sigc::connection> observe(std::function<void()> changed) = 0;
};

}  // namespace norvale
