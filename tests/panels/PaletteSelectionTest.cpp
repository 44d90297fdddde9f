// The palette's selection rules as one table: where the arrows move the
// selection and which row Enter runs.

#include "panels/palette/PaletteSelection.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

// Ids are passed bare and the rows get a "cmd:" prefix, so "a" here is "cmd:a" in the table. The
// commands share one kind, which leaves the id and title to tell rows apart.
std::vector<PaletteResult> rowsOf(std::initializer_list<const char*> ids) {
    std::vector<PaletteResult> rows;
    for (const char* id : ids) {
        PaletteCommand command{id, id, "", BrowserCommand::Kind::newTab};
        rows.push_back({std::string("cmd:") + id, id, "", command});
    }
    return rows;
}

}  // namespace

TEST(PaletteSelectionTest, ArrowsAndEnterFollowTheSelectedRowID) {
    const auto three = rowsOf({"a", "b", "c"});
    using Id = std::optional<std::string>;
    struct Case {
        const char* name;
        std::vector<PaletteResult> rows;
        // An id, not an index, so it can name a row that is no longer in the list, as "cmd:gone"
        // does.
        Id selected;
        int delta;
        bool composing;
        Id moved;    // where the arrow takes the selection; none: not handled
        Id entered;  // the row Enter runs; none: nothing
    };
    // With a, b, c and c selected, down wraps to a. A missing or stale selection counts as none:
    // down enters at a and up at c, yet Enter runs a whichever arrow the case tries. Composing
    // overrides all of this, even with a valid selection.
    const std::vector<Case> cases{
        {"down steps", three, "cmd:a", 1, false, "cmd:b", "cmd:a"},
        {"up steps", three, "cmd:c", -1, false, "cmd:b", "cmd:c"},
        {"down wraps from the last", three, "cmd:c", 1, false, "cmd:a", "cmd:c"},
        {"up wraps from the first", three, "cmd:a", -1, false, "cmd:c", "cmd:a"},
        {"none selected: down takes the first", three, std::nullopt, 1, false, "cmd:a", "cmd:a"},
        {"none selected: up takes the last", three, std::nullopt, -1, false, "cmd:c", "cmd:a"},
        {"selected row gone: down takes the first", three, "cmd:gone", 1, false, "cmd:a", "cmd:a"},
        {"selected row gone: up takes the last", three, "cmd:gone", -1, false, "cmd:c", "cmd:a"},
        {"one row wraps onto itself", rowsOf({"only"}), "cmd:only", 1, false, "cmd:only", "cmd:only"},
        {"no rows: nothing handled", {}, std::nullopt, 1, false, std::nullopt, std::nullopt},
        {"composing: keys stay with the field", three, "cmd:b", 1, true, std::nullopt, std::nullopt},
        {"composing without a selection", three, std::nullopt, -1, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteSelection::moved(c.rows, c.selected, c.delta, c.composing), c.moved) << c.name;
        // Null means Enter runs nothing. It becomes an empty optional before the comparison, since
        // the cases without rows or while composing have no id to read.
        const PaletteResult* entered = PaletteSelection::chosen(c.rows, c.selected, c.composing);
        EXPECT_EQ(entered ? Id(entered->id) : std::nullopt, c.entered) << c.name;
    }
    EXPECT_EQ(PaletteSelection::first(three), "cmd:a");
    // An empty list gives no id at all, which differs from an empty string.
    EXPECT_EQ(PaletteSelection::first({}), std::nullopt);
}
