#pragma once

// A workspace's tab map: one card per tab, each hanging from the card of the
// tab it was opened from. A card outlives its tab as a closed card while a
// chain of parent links, in either direction, still joins it to a tab of the
// workspace. Plain values, saved inside each workspace of the session file.

#include "foundation/JsonFwd.hpp"
#include "foundation/Uuid.hpp"
#include "model/SavedTab.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace norvale {

struct TabMapNode {
    // Positions lie within this bound on both axes (the bound included).
    static constexpr double maximumCoordinate = 1'000'000;
    static constexpr std::size_t maximumTitleCharacters = 512;
    static constexpr std::size_t maximumAddressCharacters = 8192;

    Uuid id;                         // the tab's id; unique within a map
    std::optional<Uuid> parentID;    // the card this one hangs from; absent for a root
    std::string title;               // the tab's custom title, else its title, cut to 512 characters
    std::optional<std::string> url;  // the tab's address, not cut
    double x = 0;
    double y = 0;  // larger values lie further down

    // The value within the bound nearest to the given one.
    static double clampedCoordinate(double value);

    // Finite position within the bound, title and address within their
    // limits, and a parent that is another node of the map.
    bool isValid(const std::unordered_set<Uuid>& mapIDs) const;

    static TabMapNode fromJSON(const json::Json& object);
    json::Json toJSON() const;

    // Positions compare as numbers: a node with a NaN position equals nothing.
    friend bool operator==(const TabMapNode&, const TabMapNode&) = default;
};

struct TabMapState {
    // The closed cards a map keeps; reconcile drops the oldest beyond this.
    static constexpr std::size_t maximumClosedCards = 500;

    // In insertion order: new cards are appended, removal keeps the order of
    // the rest, and every lookup by id takes the first match.
    std::vector<TabMapNode> nodes;

    // Brings the map up to date with the workspace's tabs (only id, title,
    // url and customTitle are read): each tab's card takes its title and
    // address, a tab without a card gets a root card, cards no longer joined
    // to any tab go, and at most maximumClosedCards closed cards stay.
    void reconcile(const std::vector<SavedTab>& tabs);
    // Gives a tab without a card one: under the parent's card when the parent
    // has one, else a root on the grid. A tab that has a card keeps it as it is.
    void place(const SavedTab& tab, const std::optional<Uuid>& parentID);
    // No duplicate ids, no cycles, every node valid.
    bool isValid() const;

    // The index of the first node with this id.
    std::optional<std::size_t> indexOf(const Uuid& id) const;

    static TabMapState fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const TabMapState&, const TabMapState&) = default;
};

}  // namespace norvale
