#pragma once

// The rows of the command palette: open tabs of every window, window commands
// and history entries that match what the person typed. A pure function of
// its inputs, computed again on every keystroke.

#include "foundation/Uuid.hpp"
#include "model/palette/CommandCatalog.hpp"
#include "model/store/WindowTab.hpp"
#include "services/history/HistoryStore.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvale {

// One open tab of any window, as the palette lists it.
using PaletteTab = WindowTab;

// One row of the palette.
struct PaletteResult {
    // What the row acts on.
    using Kind = std::variant<PaletteTab, HistoryEntry, PaletteCommand>;

    std::string id;      // "tab:<tab id>", "cmd:<command id>" or "history:<url>"
    std::string title;   // the row's first text
    std::string detail;  // the row's second, smaller text
    Kind kind;

    friend bool operator==(const PaletteResult&, const PaletteResult&) = default;
};

struct CommandPalette {
    static constexpr std::size_t mostTabRows = 6;
    static constexpr std::size_t mostCommandRows = 8;
    static constexpr std::size_t mostHistoryRows = 6;

    // Tab rows, then command rows, then history rows. A blank query lists the
    // first tabs and commands and no history; otherwise tabs match on title or
    // address and commands on title (ids and shortcuts are not searched),
    // compared in the shared search folding, and the history entries, already
    // matched by the history store, are taken as they come. Each group keeps
    // the order it was given in.
    static std::vector<PaletteResult> results(std::string_view query, const std::vector<PaletteTab>& tabs,
                                              const std::vector<HistoryEntry>& history,
                                              const std::vector<PaletteCommand>& commands);
};

}  // namespace norvale
