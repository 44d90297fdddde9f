#pragma once

// The window commands the command palette lists, and what each palette
// command does when it runs. Pure values; titles follow the interface language
// at the moment the list is built.

#include "model/BrowserCommand.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace norvale {

// What running a palette command does.
struct PaletteAction {
    // Turns blocking on or off for one host (an exception of the blocker).
    struct ToggleBlockerForSite {
        std::string host;
        friend bool operator==(const ToggleBlockerForSite&, const ToggleBlockerForSite&) = default;
    };
    // Turns the content blocker itself on or off.
    struct ToggleBlocker {
        friend bool operator==(const ToggleBlocker&, const ToggleBlocker&) = default;
    };
    struct ToggleHistoryRecording {
        friend bool operator==(const ToggleHistoryRecording&, const ToggleHistoryRecording&) = default;
    };
    struct ClearHistory {
        friend bool operator==(const ClearHistory&, const ClearHistory&) = default;
    };

    // A window command, or one of the palette's own actions. Two actions are
    // equal when they are the same case with equal payloads.
    std::variant<BrowserCommand, ToggleBlockerForSite, ToggleBlocker, ToggleHistoryRecording, ClearHistory> value;

    PaletteAction(BrowserCommand command) : value(command) {}
    PaletteAction(BrowserCommand::Kind command) : value(BrowserCommand(command)) {}
    PaletteAction(ToggleBlockerForSite action) : value(std::move(action)) {}
    PaletteAction(ToggleBlocker action) : value(action) {}
    PaletteAction(ToggleHistoryRecording action) : value(action) {}
    PaletteAction(ClearHistory action) : value(action) {}

    // The window command, when this action is one.
    const BrowserCommand* command() const { return std::get_if<BrowserCommand>(&value); }

    friend bool operator==(const PaletteAction&, const PaletteAction&) = default;
};

// One command as the palette lists it.
struct PaletteCommand {
    std::string id;      // "cmd.<name>", stable across languages
    std::string title;   // in the interface language
    std::string detail;  // the keyboard shortcut, or a short hint
    PaletteAction action;

    friend bool operator==(const PaletteCommand&, const PaletteCommand&) = default;
};

struct CommandCatalog {
    // The facts about one window that decide which commands are listed and
    // how the toggles read.
    struct Context {
        bool hasPage = false;                    // a tab is selected
        std::optional<std::string> currentHost;  // the selected page's host
        bool blockerEnabled = false;             // the content blocker is on
        bool blockedOnCurrentSite = false;       // blocking applies to currentHost
        bool historyRecording = false;           // visits are being recorded
        bool hasHistory = false;                 // the window keeps history (private windows do not)
        bool hasDownloads = false;               // the window can show downloads
        int closedTabCount = 0;                  // closed tabs the window can reopen
    };

    // The commands for that window, in catalogue order.
    static std::vector<PaletteCommand> commands(const Context& context);
};

}  // namespace norvale
