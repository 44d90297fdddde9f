#pragma once

// Stands between an address for another application ("mailto:", a chat or
// meeting link, an application's own scheme) and the system: asks the person
// in a sheet before handing the address over, says so when no application
// claims it, and reports when the chosen application fails to open it.
// Nothing is remembered between links: every link asks again. Main thread only.

#include "page/InstalledApplication.hpp"
#include "page/sheets/SheetHost.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

class ExternalLinkOpener {
public:
    // Which application would open the address, if any.
    using ApplicationForURL = std::function<std::optional<InstalledApplication>(const std::string& address)>;
    // Asks the system to open the address with the application; the
    // completion runs once, on the main thread, with whether it opened.
    using Open = std::function<void(const std::string& address, const InstalledApplication& application,
                                    std::function<void(bool opened)> completion)>;

    // The system's default handler of the address's scheme.
    static std::optional<InstalledApplication> defaultApplicationForURL(const std::string& address);
    // Launches the application with the address through GIO.
    static void defaultOpen(const std::string& address, const InstalledApplication& application,
                            std::function<void(bool opened)> completion);

    explicit ExternalLinkOpener(ApplicationForURL applicationForURL = defaultApplicationForURL,
                                Open open = defaultOpen);
    ExternalLinkOpener(const ExternalLinkOpener&) = delete;
    ExternalLinkOpener& operator=(const ExternalLinkOpener&) = delete;
    // A sheet still up goes with its opener, as after cancel().
    ~ExternalLinkOpener();

    // Offers the address to its application in a sheet on the window. `site`
    // is the host of the page that asks, none when the person typed or chose
    // the address. Dropped without a word when the opener is cancelled, the
    // address is not one for another application, there is no window, or a
    // sheet is already up on the window or from this opener.
    void offerToOpen(const std::string& address, const std::shared_ptr<SheetHost>& window,
                     const std::optional<std::string>& site);

    // Final: the opener shows and opens nothing afterwards, and a sheet it
    // shows ends with the abort response.
    void cancel();

    bool isCancelled() const { return cancelled_; }
    bool isShowingSheet() const { return !sheet_.expired(); }

private:
    void openConfirmed(const std::string& address, const InstalledApplication& application,
                       const std::weak_ptr<SheetHost>& window);
    void reportFailure(const std::shared_ptr<SheetHost>& window);

    ApplicationForURL applicationForURL_;
    Open open_;
    std::weak_ptr<Sheet> sheet_;
    bool cancelled_ = false;
    // Completions hold the opener through this, and do nothing once it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvale
