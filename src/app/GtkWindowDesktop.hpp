#pragma once

// A window model's desktop on its GTK window: GTK's native file and folder
// dialogs, the display's clipboard, and applications started through GIO.

#include "model/store/WindowDesktop.hpp"

#include <memory>

namespace norvale {

class SheetHost;

class GtkWindowDesktop final : public WindowDesktop {
public:
    // The dialogs go on the host's window while it exists.
    explicit GtkWindowDesktop(std::weak_ptr<SheetHost> host) : host_(std::move(host)) {}

    void chooseFilesToOpen(std::function<void(std::optional<std::vector<WebAddress>> files)> chosen) override;
    void chooseImageFolder(const BrowserTab& tab, ImageFolderCompletion completion) override;
    void copyText(const std::string& text) override;
    Launch launchApplication(const std::string& desktopID) override;

private:
    std::weak_ptr<SheetHost> host_;
};

}  // namespace norvale
