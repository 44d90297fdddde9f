/*
 * Takes one link at a time through look-up, question, launch and, if the launch fails, a failure
 * notice. offerToOpen makes the checks and puts up the question; its first button leads to
 * openConfirmed, whose completion may go on to reportFailure. The answers arrive in callbacks that
 * hold a raw this, so they test a weak copy of alive_ before touching a member. sheet_ is weak and
 * tracks the sheet now up, which the busy check and cancel() rely on.
 */
#include "page/links/ExternalLinkOpener.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "page/PageAddress.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace norvale {

std::optional<InstalledApplication> ExternalLinkOpener::defaultApplicationForURL(const std::string& address) {
    std::string scheme = pageaddress::schemeOf(address);
    if (scheme.empty()) return std::nullopt;
    // Folded without regard to the locale, so "MAILTO" is looked up as "mailto" under Turkish
    // rules too.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    // GIO returns a reference the caller owns, hence adopt; null means no application is
    // registered for the scheme.
    auto info = GObjectHolder<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    if (!info) return std::nullopt;
    return InstalledApplication::from(info.get());
}

void ExternalLinkOpener::defaultOpen(const std::string& address, const InstalledApplication& application,
                                     std::function<void(bool opened)> completion) {
    launchApplication(application, address, std::move(completion));
}

ExternalLinkOpener::ExternalLinkOpener(ApplicationForURL applicationForURL, Open open)
    : applicationForURL_(std::move(applicationForURL)), open_(std::move(open)) {}

ExternalLinkOpener::~ExternalLinkOpener() {
    // Dropped before the sheet ends: if ending it runs the response callback at once, the callback
    // finds alive_ gone and leaves the dying opener alone.
    alive_.reset();
    if (auto sheet = sheet_.lock()) sheet->end(sheetresponse::abort);
}

void ExternalLinkOpener::offerToOpen(const std::string& address, const std::shared_ptr<SheetHost>& window,
                                     const std::optional<std::string>& site) {
    if (cancelled_) return;
    if (!pageaddress::externalApplicationAddress(address)) return;
    if (!window) return;
    // A link that arrives while a sheet is up is dropped, not queued.
    if (window->hasAttachedSheet() || isShowingSheet()) return;

    std::optional<InstalledApplication> application;
    // An empty look-up function counts as finding no application, and the sheet then says so.
    if (applicationForURL_) application = applicationForURL_(address);
    // An address that only this browser claims would come straight back here.
    if (application && isThisApplication(*application)) application.reset();

    SheetAlert alert;
    if (application) {
        alert.message =
            localizedText("This link will open in another application", "Bu bağlantı başka bir uygulamada açılacak");
        alert.informativeText = site ? openInApplicationPrompt(application->displayName, *site)
                                     : openInApplicationPrompt(application->displayName);
        alert.buttons = {localizedText("Open", "Aç"), localizedText("Cancel", "İptal")};
    } else {
        alert.message =
            localizedText("No application can open this link", "Bu bağlantıyı açabilecek uygulama bulunamadı");
        alert.informativeText = missingApplicationMessage(pageaddress::schemeOf(address));
        alert.buttons = {localizedText("Done", "Tamam")};
    }

    const std::weak_ptr<bool> alive = alive_;
    const std::weak_ptr<SheetHost> weakWindow = window;
    sheet_ = window->beginAlert(alert, [this, alive, weakWindow, address, application](int response) {
        if (!alive.lock()) return;
        // Cleared before the hand-over: an open_ that answers false at once makes reportFailure
        // store its own sheet here, and a later reset would lose it.
        sheet_.reset();
        // Without an application the first button is Done, so the last test keeps a mere
        // acknowledgement from opening anything.
        if (response == sheetresponse::firstButton && !cancelled_ && application)
            openConfirmed(address, *application, weakWindow);
    });
}

void ExternalLinkOpener::openConfirmed(const std::string& address, const InstalledApplication& application,
                                       const std::weak_ptr<SheetHost>& window) {
    if (!open_) return;
    const std::weak_ptr<bool> alive = alive_;
    open_(address, application, [this, alive, window](bool opened) {
        // A late answer after cancel, or for a window that is gone, reports nothing.
        if (!alive.lock() || cancelled_ || opened) return;
        if (auto host = window.lock()) reportFailure(host);
    });
}

void ExternalLinkOpener::reportFailure(const std::shared_ptr<SheetHost>& window) {
    const SheetAlert alert{
        localizedText("The application could not open the link", "Uygulama bağlantıyı açamadı"),
        localizedText("Check that the application is installed and available, then try the link again.",
                      "Uygulamanın yüklü ve kullanılabilir olduğunu kontrol edip bağlantıyı yeniden deneyin."),
        {localizedText("Done", "Tamam")},
    };
    const std::weak_ptr<bool> alive = alive_;
    sheet_ = window->beginAlert(alert, [this, alive](int) {
        if (alive.lock()) sheet_.reset();
    });
}

void ExternalLinkOpener::cancel() {
    // Set before the sheet ends, so that a response delivered from within end() already sees the
    // opener as cancelled.
    cancelled_ = true;
    if (auto sheet = sheet_.lock()) sheet->end(sheetresponse::abort);
}

}  // namespace norvale
