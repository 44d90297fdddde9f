#pragma once

// What a window's model asks of the desktop: the open and folder dialogs, the
// clipboard, another application. The app layer gives each window one that
// works on its GTK window; tests hand in their own, so the model itself opens
// no window and needs no display for these.
//
// Main thread only.

#include "foundation/WebAddress.hpp"
#include "page/images/ImageFolderChooser.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserTab;

class WindowDesktop {
public:
    virtual ~WindowDesktop() = default;

    // The open dialog, for several files. `chosen` runs once, on the main
    // loop: the files' addresses, or none when the person cancelled.
    virtual void chooseFilesToOpen(std::function<void(std::optional<std::vector<WebAddress>> files)> chosen) = 0;
    // The folder dialog for saved images, over the tab's window.
    virtual void chooseImageFolder(const BrowserTab& tab, ImageFolderCompletion completion) = 0;
    virtual void copyText(const std::string& text) = 0;

    // Starts the application of a desktop file id.
    struct Launch {
        enum class Outcome { started, notFound, failed };
        Outcome outcome = Outcome::started;
        std::string error;  // Outcome::failed: the desktop's words
    };
    virtual Launch launchApplication(const std::string& desktopID) = 0;
};

}  // namespace norvale
