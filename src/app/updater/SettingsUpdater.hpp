#pragma once

// The update checker as the settings panel's About section sees it, and the
// checker that the panels of this process show.

#include "app/updater/AppUpdater.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"

#include <memory>

namespace norvale {

// The section's view of `updater`, which must outlive it.
std::shared_ptr<SettingsUpdates> settingsUpdatesFor(AppUpdater& updater);

// The updater the settings panels show from now on (none: the shared one
// again); a test hands over one set up against its own feed.
void showUpdaterInSettings(AppUpdater* updater);
AppUpdater& updaterShownInSettings();

// The About section's details of this build: its version and the shown
// updater.
AboutDetails aboutDetails();

}  // namespace norvale
