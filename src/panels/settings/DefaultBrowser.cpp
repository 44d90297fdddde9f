/*
 * Registers an application, found by its desktop file id, for http and https links, and turns the
 * outcome into localized text. The registration call comes in as a function, so the lookup and the
 * order of the steps do not depend on the real desktop.
 */
#include "panels/settings/DefaultBrowser.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace norvale {

DefaultHandlerSetter desktopDefaultHandlerSetter() {
    return [](GAppInfo* application, const std::string& contentType, std::string& error) {
        GError* failure = nullptr;
        if (g_app_info_set_as_default_for_type(application, contentType.c_str(), &failure)) return true;
        // The message is copied out before g_error_free releases it.
        error = failure && failure->message ? failure->message : "";
        if (failure) g_error_free(failure);
        return false;
    };
}

std::string makeDefaultBrowser(const std::string& desktopID, const DefaultHandlerSetter& setter) {
    // A null result means that no such desktop file was found, so no setter runs.
    auto application = GObjectHolder<GDesktopAppInfo>::adopt(g_desktop_app_info_new(desktopID.c_str()));
    if (!application)
        return defaultBrowserFailedMessage(localizedText("The desktop file " + desktopID + " was not found.",
                                                         desktopID + " masaüstü dosyası bulunamadı."));
    // The first failure ends the loop: if http succeeds and https fails, http stays registered.
    for (const char* scheme : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
        std::string error;
        if (!setter(G_APP_INFO(application.get()), scheme, error)) return defaultBrowserFailedMessage(error);
    }
    return localizedText("Norvale was set as the default browser for HTTP and HTTPS links.",
                         "Norvale HTTP ve HTTPS bağlantıları için varsayılan tarayıcı olarak ayarlandı.");
}

}  // namespace norvale
