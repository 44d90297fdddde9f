// A workspace's tab map, as the session file holds it, and bringing it up to
// date with the workspace's tabs.

#include "RoundTrip.hpp"

#include "model/session/BrowserSession.hpp"
#include "model/tabmap/TabMapState.hpp"

#include <unordered_set>

using namespace norvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A map that fails its check is left out of the session when read.
    const auto map = fuzz::checkRoundTrip<TabMapState>(fuzz::textOf(data, size), [](TabMapState state) {
        if (!state.isValid()) throw json::DecodingError("invalid map");
        return state;
    });
    if (!map) return 0;

    // Every other card stands for an open tab, up to the number of tabs a
    // workspace holds; the rest are closed cards.
    std::vector<SavedTab> tabs;
    for (std::size_t i = 0; i < map->nodes.size() && tabs.size() < BrowserSession::maximumTabs; i += 2) {
        SavedTab tab;
        tab.id = map->nodes[i].id;
        tab.title = map->nodes[i].title;
        tab.url = map->nodes[i].url;
        tabs.push_back(std::move(tab));
    }
    TabMapState reconciled = *map;
    reconciled.reconcile(tabs);
    fuzz::check(reconciled.isValid(), "a reconciled map passes its check");
    std::unordered_set<Uuid> cards;
    for (const auto& node : reconciled.nodes) cards.insert(node.id);
    for (const auto& tab : tabs) fuzz::check(cards.count(tab.id) > 0, "every tab has a card");
    fuzz::check(reconciled.nodes.size() <= tabs.size() + TabMapState::maximumClosedCards,
                "at most the closed-card limit of closed cards");
    return 0;
}

// Shape 0: JSON nesting under an unknown key. Shape 1: one chain of parent
// links as long as the levels.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape == 0) return nestedJSON(levels, closed, R"("nodes":[])");
    if (shape != 1) return {};
    auto idOf = [](std::size_t i) {
        char text[64];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zx", i);
        return std::string(text);
    };
    std::string text = R"({"nodes":[)";
    for (std::size_t i = 0; i < levels; ++i) {
        if (i) text += ",";
        text += R"({"id":")" + idOf(i) + R"(","title":"t","x":0,"y":0)";
        if (i) text += R"(,"parentID":")" + idOf(i - 1) + "\"";
        text += "}";
    }
    if (closed) text += "]}";
    return text;
}
