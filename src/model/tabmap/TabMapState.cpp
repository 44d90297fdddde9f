#include "model/tabmap/TabMapState.hpp"

#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace norvale {

namespace {

// The grid of root cards: four to a row.
constexpr int rootsPerRow = 4;
constexpr double rootColumnWidth = 310;
constexpr double rootRowHeight = 230;
// Children stand to the right of their parent, the first a little above it.
constexpr double childOffsetX = 290;
constexpr double childOffsetY = -100;
constexpr double childRowHeight = 205;
// Two cards closer than this on both axes overlap.
constexpr double overlapWidth = 245;
constexpr double overlapHeight = 180;
// A card stepped below this continues at the top of the next column.
constexpr double columnBottom = 100'000;
constexpr double nextColumnOffset = 310;

std::string cardTitle(const SavedTab& tab) {
    return firstCharacters(tab.customTitle ? *tab.customTitle : tab.title, TabMapNode::maximumTitleCharacters);
}

// Keeps the nodes whose flag is set, in their order.
void keepFlagged(std::vector<TabMapNode>& nodes, const std::vector<bool>& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (keep[i]) {
            if (kept != i) nodes[kept] = std::move(nodes[i]);
            ++kept;
        }
    nodes.resize(kept);
}

bool overlaps(const TabMapNode& node, double x, double y) {
    // A NaN position compares false and so never overlaps.
    return std::fabs(node.x - x) < overlapWidth && std::fabs(node.y - y) < overlapHeight;
}

// Keeps the nodes that a chain of parent links, followed either way, joins to
// one of the ids; the rest go, and the survivors keep their order. An id takes
// part even when no node carries it (two cards under a parent that is gone
// stay joined). Ids are numbered once, so the walk runs over plain arrays.
void keepJoinedTo(std::vector<TabMapNode>& nodes, const std::unordered_set<Uuid>& ids) {
    std::unordered_map<Uuid, std::uint32_t> numbers;
    numbers.reserve(nodes.size() * 2 + ids.size());
    const auto number = [&](const Uuid& id) {
        return numbers.emplace(id, static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    std::vector<std::uint32_t> nodeNumbers;
    nodeNumbers.reserve(nodes.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    for (const auto& node : nodes) {
        nodeNumbers.push_back(number(node.id));
        if (node.parentID) links.emplace_back(nodeNumbers.back(), number(*node.parentID));
    }
    std::vector<std::uint32_t> work;
    for (const auto& id : ids) work.push_back(number(id));

    // Each id's linked ids, both directions, as one array with offsets.
    const std::size_t count = numbers.size();
    std::vector<std::uint32_t> offsets(count + 1, 0);
    for (const auto& [a, b] : links) {
        ++offsets[a + 1];
        ++offsets[b + 1];
    }
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] += offsets[i];
    std::vector<std::uint32_t> linked(offsets[count]);
    std::vector<std::uint32_t> filled(offsets.begin(), offsets.end() - 1);
    for (const auto& [a, b] : links) {
        linked[filled[a]++] = b;
        linked[filled[b]++] = a;
    }

    std::vector<bool> reached(count, false);
    for (const auto n : work) reached[n] = true;
    while (!work.empty()) {
        const std::uint32_t n = work.back();
        work.pop_back();
        for (std::uint32_t i = offsets[n]; i < offsets[n + 1]; ++i) {
            if (reached[linked[i]]) continue;
            reached[linked[i]] = true;
            work.push_back(linked[i]);
        }
    }
    std::vector<bool> keep(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) keep[i] = reached[nodeNumbers[i]];
    keepFlagged(nodes, keep);
}

// Drops the oldest closed cards beyond the cap. The children of a dropped
// card hang from its nearest ancestor that stays, so no parent link dangles.
// Returns whether any card went.
bool dropOldestClosedCards(std::vector<TabMapNode>& nodes, const std::unordered_set<Uuid>& tabIDs) {
    const auto closed = static_cast<std::size_t>(
        std::count_if(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return !tabIDs.count(node.id); }));
    if (closed <= TabMapState::maximumClosedCards) return false;

    std::size_t excess = closed - TabMapState::maximumClosedCards;
    std::vector<bool> keep(nodes.size(), true);
    std::unordered_map<Uuid, std::optional<Uuid>> parentOfDropped;
    for (std::size_t i = 0; i < nodes.size() && excess > 0; ++i) {
        if (tabIDs.count(nodes[i].id)) continue;
        keep[i] = false;
        parentOfDropped.emplace(nodes[i].id, nodes[i].parentID);
        --excess;
    }
    // The nearest ancestor that stays, found once for each dropped card: a
    // long chain of dropped cards is climbed once, not once per card below
    // it. Each step climbs one dropped card; the bound only guards a map whose
    // links were broken before it came here.
    std::unordered_map<Uuid, std::optional<Uuid>> staysAbove;
    std::vector<Uuid> climbed;
    for (auto& node : nodes) {
        std::optional<Uuid> parent = node.parentID;
        climbed.clear();
        for (std::size_t steps = 0; parent && steps <= parentOfDropped.size(); ++steps) {
            if (const auto known = staysAbove.find(*parent); known != staysAbove.end()) {
                parent = known->second;
                break;
            }
            const auto it = parentOfDropped.find(*parent);
            if (it == parentOfDropped.end()) break;
            climbed.push_back(*parent);
            parent = it->second;
        }
        for (const auto& id : climbed) staysAbove.emplace(id, parent);
        node.parentID = parent;
    }
    keepFlagged(nodes, keep);
    return true;
}

}  // namespace

double TabMapNode::clampedCoordinate(double value) { return std::clamp(value, -maximumCoordinate, maximumCoordinate); }

bool TabMapNode::isValid(const std::unordered_set<Uuid>& mapIDs) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (std::fabs(y) > maximumCoordinate || std::fabs(x) > maximumCoordinate) return false;
    if (isLongerThan(title, maximumTitleCharacters)) return false;
    if (url && isLongerThan(*url, maximumAddressCharacters)) return false;
    return !parentID || (mapIDs.count(*parentID) && *parentID != id);
}

TabMapNode TabMapNode::fromJSON(const json::Json& object) {
    TabMapNode node;
    node.id = json::required<Uuid>(object, "id");
    node.parentID = json::optional<Uuid>(object, "parentID");
    node.title = json::required<std::string>(object, "title");
    node.url = json::optional<std::string>(object, "url");
    node.x = json::required<double>(object, "x");
    node.y = json::required<double>(object, "y");
    return node;
}

json::Json TabMapNode::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "parentID", parentID);
    json::put(object, "title", title);
    json::put(object, "url", url);
    json::put(object, "x", x);
    json::put(object, "y", y);
    return object;
}

std::optional<std::size_t> TabMapState::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == id) return i;
    return std::nullopt;
}

void TabMapState::place(const SavedTab& tab, const std::optional<Uuid>& parentID) {
    if (indexOf(tab.id)) return;
    const std::optional<std::size_t> parent = parentID ? indexOf(*parentID) : std::nullopt;
    const std::optional<Uuid> parentCard = parent ? std::optional<Uuid>(nodes[*parent].id) : std::nullopt;
    const auto siblings = static_cast<std::size_t>(
        std::count_if(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return node.parentID == parentCard; }));

    double x, y;
    if (parent) {
        x = nodes[*parent].x + childOffsetX;
        y = static_cast<double>(siblings) * childRowHeight + nodes[*parent].y + childOffsetY;
    } else {
        x = static_cast<double>(siblings % rootsPerRow) * rootColumnWidth;
        y = static_cast<double>(siblings / rootsPerRow) * rootRowHeight;
    }
    for (;;) {
        const bool covered =
            std::any_of(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return overlaps(node, x, y); });
        if (!covered) break;
        y += childRowHeight;
        if (y > columnBottom) {
            x += nextColumnOffset;
            y = 0;
        }
    }
    // Stepping only ever moves right and down, and a long chain of children
    // moves right with every generation: keep the card where the session file
    // can hold it.
    nodes.push_back(TabMapNode{tab.id, parentCard, cardTitle(tab), tab.url, TabMapNode::clampedCoordinate(x),
                               TabMapNode::clampedCoordinate(y)});
}

void TabMapState::reconcile(const std::vector<SavedTab>& tabs) {
    std::unordered_set<Uuid> tabIDs;
    for (const auto& tab : tabs) {
        tabIDs.insert(tab.id);
        if (const auto i = indexOf(tab.id)) {
            nodes[*i].title = cardTitle(tab);
            nodes[*i].url = tab.url;
        } else {
            place(tab, std::nullopt);
        }
    }
    keepJoinedTo(nodes, tabIDs);
    // Closed cards of a long-lived tab would otherwise pile up without end.
    // A card that was joined only through a dropped one goes as well.
    if (dropOldestClosedCards(nodes, tabIDs)) keepJoinedTo(nodes, tabIDs);
}

bool TabMapState::isValid() const {
    std::unordered_set<Uuid> ids;
    std::unordered_map<Uuid, Uuid> parents;
    for (const auto& node : nodes) {
        ids.insert(node.id);
        if (node.parentID) parents.emplace(node.id, *node.parentID);
    }
    if (ids.size() < nodes.size()) return false;

    // Every walk up the parent links must end. A walk stops early at an id
    // whose own walk already ended, so the whole check is linear.
    std::unordered_set<Uuid> ending;
    for (const auto& node : nodes) {
        std::unordered_set<Uuid> walked;
        Uuid id = node.id;
        while (!ending.count(id)) {
            if (!walked.insert(id).second) return false;
            const auto it = parents.find(id);
            if (it == parents.end()) break;
            id = it->second;
        }
        ending.insert(walked.begin(), walked.end());
    }
    return std::all_of(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return node.isValid(ids); });
}

TabMapState TabMapState::fromJSON(const json::Json& object) {
    return TabMapState{json::required<std::vector<TabMapNode>>(object, "nodes")};
}

json::Json TabMapState::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "nodes", nodes);
    return object;
}

}  // namespace norvale
