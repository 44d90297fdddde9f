#pragma once

// Registering the browser as the desktop's handler of web links.

#include <functional>
#include <string>

typedef struct _GAppInfo GAppInfo;

namespace norvale {

// Makes `application` the default for one content type; false with the
// reason in `error` when it could not.
using DefaultHandlerSetter =
    std::function<bool(GAppInfo* application, const std::string& contentType, std::string& error)>;

// The desktop's own registration (g_app_info_set_as_default_for_type).
DefaultHandlerSetter desktopDefaultHandlerSetter();

// Finds the application by its desktop file id and makes it the handler of
// http links and then of https links; https is not tried once http failed.
// Returns the text the settings show: the success text, or the failure
// text with the reason.
std::string makeDefaultBrowser(const std::string& desktopID,
                               const DefaultHandlerSetter& setter = desktopDefaultHandlerSetter());

}  // namespace norvale
