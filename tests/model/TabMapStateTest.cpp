#include "model/tabmap/TabMapState.hpp"

#include "foundation/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

using namespace norvale;

namespace {

SavedTab tab(const Uuid& id, std::string title = "Page", std::optional<std::string> url = "https://example.com/") {
    SavedTab t;
    t.id = id;
    t.title = std::move(title);
    t.url = std::move(url);
    return t;
}

TabMapNode node(const Uuid& id, double x, double y, std::optional<Uuid> parent = std::nullopt) {
    return TabMapNode{id, parent, "Card", std::nullopt, x, y};
}

std::pair<double, double> positionOf(const TabMapState& map, const Uuid& id) {
    const auto& n = map.nodes.at(*map.indexOf(id));
    return {n.x, n.y};
}

using Position = std::pair<double, double>;

TEST(TabMapStateTest, RootsFillAGridFourWide) {
    TabMapState map;
    std::vector<Uuid> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(Uuid::random());
        map.place(tab(ids.back()), std::nullopt);
    }
    const Position expected[] = {{0, 0}, {310, 0}, {620, 0}, {930, 0}, {0, 230}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(positionOf(map, ids[i]), expected[i]) << i;
    for (const auto& n : map.nodes) EXPECT_FALSE(n.parentID);
}

TEST(TabMapStateTest, PlacementSteppingAndParents) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();

    // A root whose grid slot is covered by a card moved there goes 205 points
    // lower, as often as needed: the third root's slot (620, 0) is taken by
    // the moved root b, the next row down by a's child c.
    TabMapState covered{{node(a, 0, 0), node(b, 620, 10), node(c, 620, 200, a)}};
    covered.place(tab(d), std::nullopt);
    EXPECT_EQ(positionOf(covered, d), Position(620, 410));

    // A second root beside a root with a child at (290, -100) lands at (310, 205).
    TabMapState withChild;
    withChild.place(tab(a), std::nullopt);
    withChild.place(tab(b), a);
    EXPECT_EQ(positionOf(withChild, b), Position(290, -100));
    EXPECT_EQ(withChild.nodes[1].parentID, a);
    withChild.place(tab(c), std::nullopt);
    EXPECT_EQ(positionOf(withChild, c), Position(310, 205));

    // Children stand beside the parent, each 205 lower than the one before.
    TabMapState family{{node(a, 1000, 500)}};
    family.place(tab(b), a);
    family.place(tab(c), a);
    EXPECT_EQ(positionOf(family, b), Position(1290, 400));
    EXPECT_EQ(positionOf(family, c), Position(1290, 605));

    // A parent without a card gives a root, counted among the roots.
    TabMapState orphan{{node(a, 0, 0)}};
    orphan.place(tab(b), Uuid::random());
    EXPECT_FALSE(orphan.nodes[1].parentID);
    EXPECT_EQ(positionOf(orphan, b), Position(310, 0));

    // A tab that has a card keeps it, whatever parent is given.
    const TabMapState before = family;
    family.place(tab(b, "Renamed"), c);
    EXPECT_EQ(family, before);
}

TEST(TabMapStateTest, AColumnThatReachesTheBottomContinuesInTheNextOne) {
    const Uuid parent = Uuid::random(), child = Uuid::random();
    TabMapState map{{node(parent, 0, 0)}};
    // Roots covering the child's column from its start row past y 100,000.
    for (int k = 0; k <= 488; ++k) map.nodes.push_back(node(Uuid::random(), 290, -100 + 205.0 * k));
    map.place(tab(child), parent);
    EXPECT_EQ(positionOf(map, child), Position(600, 0));
}

TEST(TabMapStateTest, PlacementStaysWithinTheBounds) {
    const Uuid parent = Uuid::random(), first = Uuid::random(), second = Uuid::random();
    TabMapState map{{node(parent, 1'000'000, 1'000'000)}};
    map.place(tab(first), parent);
    map.place(tab(second), parent);
    EXPECT_EQ(positionOf(map, first), Position(1'000'000, 999'900));
    EXPECT_EQ(positionOf(map, second), Position(1'000'000, 1'000'000));
    EXPECT_TRUE(map.isValid());

    // A long chain of links, each opened from the one before, walks right.
    TabMapState chain;
    Uuid previous = Uuid::random();
    chain.place(tab(previous), std::nullopt);
    chain.nodes[0].x = 999'000;
    for (int i = 0; i < 10; ++i) {
        const Uuid next = Uuid::random();
        chain.place(tab(next), previous);
        previous = next;
    }
    EXPECT_EQ(chain.nodes.back().x, 1'000'000);
    EXPECT_TRUE(chain.isValid());
}

TEST(TabMapStateTest, MapCheck) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string accented = "e\u0301";
    auto titled = [&](std::size_t characters) {
        TabMapNode n = node(a, 0, 0);
        n.title.clear();
        for (std::size_t i = 0; i < characters; ++i) n.title += accented;
        return n;
    };
    auto addressed = [&](std::size_t characters) {
        TabMapNode n = node(a, 0, 0);
        n.url = "https://example.com/" + std::string(characters - 20, 'a');
        return n;
    };
    struct Case {
        const char* what;
        std::vector<TabMapNode> nodes;
        bool valid;
    };
    const Case cases[] = {
        {"empty map", {}, true},
        {"at the bound", {node(a, 1'000'000, -1'000'000)}, true},
        {"past the bound", {node(a, 1'000'000.5, 0)}, false},
        {"y past the bound", {node(a, 0, -1'000'000.5)}, false},
        {"NaN", {node(a, nan, 0)}, false},
        {"infinity", {node(a, 0, infinity)}, false},
        {"title of 512", {titled(512)}, true},
        {"title of 513", {titled(513)}, false},
        {"address of 8192", {addressed(8192)}, true},
        {"address of 8193", {addressed(8193)}, false},
        {"parent and child", {node(a, 0, 0), node(b, 290, -100, a)}, true},
        {"own parent", {node(a, 0, 0, a)}, false},
        {"each other's parent", {node(a, 0, 0, b), node(b, 0, 0, a)}, false},
        {"cycle of three", {node(c, 0, 0, a), node(a, 0, 0, b), node(b, 0, 0, c)}, false},
        {"parent that names no node", {node(a, 0, 0, Uuid::random())}, false},
        {"two nodes with one id", {node(a, 0, 0), node(a, 310, 0)}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TabMapState{c.nodes}.isValid(), c.valid) << c.what;
}

TEST(TabMapStateTest, ReconcileKeepsCardsJoinedToATab) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), lone = Uuid::random();
    // A is open; B, a child of A, and C, a child of B, are closed cards.
    const TabMapState start{{node(a, 0, 0), node(b, 290, -100, a), node(c, 580, -200, b), node(lone, 620, 0)}};

    TabMapState map = start;
    map.reconcile({tab(a)});
    ASSERT_EQ(map.nodes.size(), 3u) << "the card joined to nothing goes";
    EXPECT_EQ(map.nodes[2].id, c);

    // From the other end: a chain through closed cards, followed either way.
    map = start;
    map.reconcile({tab(c)});
    EXPECT_EQ(map.nodes.size(), 3u);

    map = start;
    map.reconcile({});
    EXPECT_TRUE(map.nodes.empty());

    // Two cards under a parent that has no card are still joined through it.
    const Uuid gone = Uuid::random();
    map = TabMapState{{node(b, 0, 0, gone), node(c, 0, 205, gone), node(lone, 310, 0)}};
    map.reconcile({tab(b)});
    EXPECT_EQ(map.nodes.size(), 2u);

    // A new tab gets a root card at the end; existing cards take titles and
    // addresses but never move.
    SavedTab renamed = tab(a, std::string(600, 'x'), "https://example.org/next");
    renamed.customTitle = "Mine";
    map = start;
    const Uuid fresh = Uuid::random();
    map.reconcile({renamed, tab(fresh)});
    EXPECT_EQ(map.nodes[0].title, "Mine");
    EXPECT_EQ(map.nodes[0].url, "https://example.org/next");
    EXPECT_EQ(positionOf(map, a), Position(0, 0));
    EXPECT_EQ(map.nodes.back().id, fresh);
    renamed.customTitle.reset();
    map.reconcile({renamed, tab(fresh)});
    EXPECT_EQ(map.nodes[0].title, std::string(512, 'x'));
}

TEST(TabMapStateTest, ReconcileKeepsAtMostFiveHundredClosedCards) {
    const Uuid open = Uuid::random();
    TabMapState map{{node(open, 0, 0)}};
    // 600 closed cards: the first two a chain under the open tab, the rest its
    // children; then two late cards hanging from the oldest ones.
    std::vector<Uuid> closed;
    for (int i = 0; i < 600; ++i) {
        closed.push_back(Uuid::random());
        const Uuid parent = i == 1 ? closed[0] : open;
        map.nodes.push_back(node(closed.back(), 290, 205.0 * i, parent));
    }
    const Uuid underFirst = Uuid::random(), underSecond = Uuid::random();
    map.nodes.push_back(node(underFirst, 600, 0, closed[0]));
    map.nodes.push_back(node(underSecond, 600, 205, closed[1]));

    map.reconcile({tab(open)});
    ASSERT_EQ(map.nodes.size(), 501u);
    EXPECT_EQ(map.nodes[0].id, open);
    // The oldest 102 closed cards went, the newest stayed in their order.
    EXPECT_EQ(map.nodes[1].id, closed[102]);
    EXPECT_EQ(map.nodes[498].id, closed[599]);
    // The late cards now hang from the nearest ancestor that stayed.
    EXPECT_EQ(map.nodes[499].id, underFirst);
    EXPECT_EQ(map.nodes[499].parentID, open);
    EXPECT_EQ(map.nodes[500].parentID, open);
    EXPECT_TRUE(map.isValid());

    // Within the cap nothing more goes.
    const TabMapState settled = map;
    map.reconcile({tab(open)});
    EXPECT_EQ(map, settled);
}

TEST(TabMapStateTest, SavedForm) {
    const Uuid a = *Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    const Uuid b = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    const TabMapState map{{TabMapNode{a, std::nullopt, "Root", "https://example.com/", 0, 0},
                           TabMapNode{b, a, "Child", std::nullopt, 290.5, -100}}};
    const std::string text = json::encode(map.toJSON());
    EXPECT_EQ(text,
              R"({"nodes":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"Root","url":"https://example.com/",)"
              R"("x":0.0,"y":0.0},{"id":"11111111-2222-4333-8444-555555555555",)"
              R"("parentID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"Child","x":290.5,"y":-100.0}]})");
    EXPECT_EQ(TabMapState::fromJSON(json::parse(text)), map);

    // Lower case, nulls, keys in any order and unknown keys.
    const auto read = TabMapState::fromJSON(
        json::parse(R"({"later":1,"nodes":[{"y":2,"x":1,"title":"t","parentID":null,"url":null,"extra":[],)"
                    R"("id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}]})"));
    EXPECT_EQ(read.nodes.at(0), (TabMapNode{a, std::nullopt, "t", std::nullopt, 1, 2}));

    for (const char* body : {R"({"nodes":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"t","y":0}]})",
                             R"({"nodes":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"t","x":"0","y":0}]})",
                             R"({"nodes":{}})", R"({})"})
        EXPECT_THROW(TabMapState::fromJSON(json::parse(body)), json::DecodingError) << body;

    // Order carries meaning; a NaN position equals nothing.
    const TabMapState reversed{{map.nodes[1], map.nodes[0]}};
    EXPECT_NE(reversed, map);
    TabMapNode lost = map.nodes[0];
    lost.x = std::nan("");
    EXPECT_NE(lost, lost);
}

}  // namespace
