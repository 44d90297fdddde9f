#pragma once

// One open tab of any window, as lists of every window's tabs (the command
// palette's) name it: which window, which tab, and what to show.

#include "foundation/Uuid.hpp"

#include <optional>
#include <string>

namespace norvale {

struct WindowTab {
    Uuid windowID;
    Uuid tabID;
    std::string title;
    std::optional<std::string> url;  // the tab's absolute address, when it has one
    bool isCurrentWindow = false;    // the tab is in the window that asks

    // The window's UUID text, "|", and the tab's UUID text.
    std::string id() const { return windowID.text() + "|" + tabID.text(); }

    friend bool operator==(const WindowTab&, const WindowTab&) = default;
};

}  // namespace norvale
