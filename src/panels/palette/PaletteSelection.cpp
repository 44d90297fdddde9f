/*
 * Picks rows for the arrow keys and Enter by looking the selected id up afresh in the rows given,
 * with no state kept between calls, so an id whose row has gone counts as no selection.
 */
#include "panels/palette/PaletteSelection.hpp"

#include <algorithm>

namespace norvale::PaletteSelection {

namespace {

std::optional<std::size_t> positionOf(const std::vector<PaletteResult>& rows, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const PaletteResult& row) { return row.id == *id; });
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

}  // namespace

std::optional<std::string> moved(const std::vector<PaletteResult>& rows, const std::optional<std::string>& selected,
                                 int delta, bool composing) {
    if (composing || rows.empty()) return std::nullopt;
    const long count = static_cast<long>(rows.size());
    long position;
    // Signed arithmetic, since % can leave a negative remainder: from row 0 of 3, delta −1 gives
    // −1, and adding 3 gives 2, the last row.
    if (const auto current = positionOf(rows, selected))
        position = ((static_cast<long>(*current) + delta) % count + count) % count;
    else
        position = delta < 1 ? count - 1 : 0;
    return rows[static_cast<std::size_t>(position)].id;
}

// The pointer leads into `rows`, so it holds only until that list changes.
const PaletteResult* chosen(const std::vector<PaletteResult>& rows, const std::optional<std::string>& selected,
                            bool composing) {
    if (composing || rows.empty()) return nullptr;
    if (const auto current = positionOf(rows, selected)) return &rows[*current];
    return &rows.front();
}

std::optional<std::string> first(const std::vector<PaletteResult>& rows) {
    if (rows.empty()) return std::nullopt;
    return rows.front().id;
}

}  // namespace norvale::PaletteSelection
