// How update checks end, told in a dialog on the active window.

#include "app/BrowserAppDelegate.hpp"

#include "app/updater/AppUpdater.hpp"
#include "foundation/Language.hpp"
#include "page/sheets/SheetHost.hpp"

namespace norvale {

// The connected slot captures this object, so the connection is cut before the object goes.
BrowserAppDelegate::~BrowserAppDelegate() { updateReports_.disconnect(); }

// Passes each outcome the updater holds to reportUpdateCheck. Dropping the earlier connection
// first means a second call replaces the observation instead of adding another. The updater is
// captured by reference, so it must outlive the connection.
void BrowserAppDelegate::reportUpdateChecks(AppUpdater& updater) {
    g_return_if_fail(isMainThread());
    updateReports_.disconnect();
    updateReports_ = updater.observeLastCheckOutcome([this, &updater] {
        if (const auto& outcome = updater.lastCheckOutcome()) reportUpdateCheck(*outcome);
    });
}

void BrowserAppDelegate::reportUpdateCheck(const UpdateCheckOutcome& outcome) {
    using Result = UpdateCheckOutcome::Result;
    const bool available = outcome.result == Result::updateAvailable && outcome.release;
    // Nobody asked for an automatic check: only news is worth a dialog.
    if (outcome.trigger == UpdateCheckOutcome::Trigger::automatic && !available) return;
    // Reads browsers_ directly, since browsers() would build the registry merely to report a
    // check.
    const auto active = browsers_ ? browsers_->activeController() : nullptr;
    if (!active) return;
    const auto host = sheetHostFor(GTK_WINDOW(active->window().gobj()));
    if (!host || host->isClosed()) return;
    // A newer answer replaces the dialog of an earlier one.
    if (const auto shown = updateSheet_.lock()) shown->end(sheetresponse::abort);

    SheetAlert alert;
    alert.message = outcome.message();
    // Stays empty when there is no newer release or its address does not parse; the dialog then
    // has only the Done button.
    std::optional<WebAddress> page;
    if (available) page = WebAddress::parse(outcome.release->page);
    if (page) {
        alert.informativeText = page->text();
        alert.buttons = {localizedText("Open Release Page", "Sürüm Sayfasını Aç"), localizedText("Later", "Sonra")};
    } else {
        alert.buttons = {localizedText("Done", "Tamam")};
    }
    std::weak_ptr<BrowserWindowController> weak = active;
    updateSheet_ = host->beginAlert(alert, [weak, page](int response) {
        // Without a page the only button is Done, so a tab opens only when there is an address as
        // well.
        if (!page || response != sheetresponse::firstButton) return;
        const auto controller = weak.lock();
        if (!controller || controller->isClosed()) return;
        if (controller->store()->openTab(*page)) controller->bringForward();
    });
}

}  // namespace norvale
