#pragma once

// An application installed on the system, as the desktop's application
// registry (GAppInfo) describes it.

#include "foundation/GObjectHolder.hpp"

#include <functional>
#include <string>

typedef struct _GAppInfo GAppInfo;

namespace norvale {

struct InstalledApplication {
    std::string id;  // the desktop file id, "org.example.Mail.desktop"; may be empty
    std::string displayName;
    std::string executable;           // as the desktop file names it; may be empty
    GObjectHolder<GAppInfo> appInfo;  // none for an application described by hand

    static InstalledApplication from(GAppInfo* info);
};

// The desktop file id of the running browser: its application identifier
// followed by ".desktop".
std::string thisApplicationID();

// Whether the application is this browser: the same program file, or the same
// desktop file id. An application without an id is another one.
bool isThisApplication(const InstalledApplication& application);

// Opens the address (a URI) with the application, or with the default
// handler of its scheme when the application carries no GAppInfo. The
// completion runs once, on the main thread, with whether it launched.
void launchApplication(const InstalledApplication& application, const std::string& address,
                       std::function<void(bool opened)> completion);

}  // namespace norvale
