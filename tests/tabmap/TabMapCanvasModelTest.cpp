// The tab map canvas without its widget: fitting, zooming, viewport
// requests, card drags, selection, hit testing, scrolling, pinching, keys
// and the card frames it publishes.

#include "tabmap/TabMapCanvasModel.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;

namespace {

// The position is the card's top left corner in map points. The id is new on each call, and copies
// keep it, so a test can pass a node to the model and go on using its own copy to name the card.
TabMapNode node(double x, double y) {
    TabMapNode n;
    n.id = Uuid::random();
    n.title = "Card";
    n.x = x;
    n.y = y;
    return n;
}

// A model laid out in a view of the given size, fitted to its nodes.
TabMapCanvasModel fitted(std::vector<TabMapNode> nodes, double width = 1000, double height = 800) {
    // No viewport request is needed: a new model fits its nodes at the first layout that has a
    // size. The nodes are set first so that this fit has something to measure.
    TabMapCanvasModel model;
    model.setNodes(std::move(nodes));
    model.layout(width, height);
    return model;
}

// The map point shown at a view point.
MapPoint mapPointAt(const TabMapCanvasModel& model, MapPoint view) {
    // The inverse of how the model shows a point, view = map × scale + offset. If it gives the
    // same map point before and after a zoom, that view point stayed fixed.
    return {(view.x - model.offset().x) / model.scale(), (view.y - model.offset().y) / model.scale()};
}

// The tolerance allows for the rounding that zooming there and back builds up.
void expectNear(MapPoint a, MapPoint b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

}  // namespace

TEST(TabMapCanvasModelTest, FitsTheStoredCardsIntoTheView) {
    struct Case {
        const char* name;
        std::vector<TabMapNode> nodes;
        double width, height;
        double scale;
        MapPoint offset;
    };
    // The arithmetic behind the rows: a card is 230 by 178 and the fit leaves 40 points on each
    // side, so 1000 by 800 has room for 920 by 720. The scale is the smaller ratio, held between
    // 0.15 and 1, and the offset is the view's centre less scale times the cards' centre. Two
    // cards at 0 and 1610 span 1610 + 230 = 1840, so the scale is 920 / 1840 = 0.5 and the x
    // offset 500 - 0.5 × 920 = 40.
    const std::vector<Case> cases{
        {"an empty map shows the origin at (40, 40)", {}, 1000, 800, 1, {40, 40}},
        // min(920 / 230, 720 / 178) = 4, never more than 1; centred.
        {"one card", {node(0, 0)}, 1000, 800, 1, {500 - 115, 400 - 89}},
        {"one card away from the origin", {node(1000, -500)}, 1000, 800, 1, {500 - 1115, 400 + 411}},
        // 920 / 20,000 is smaller than the bound.
        {"a 20,000 point spread", {node(0, 0), node(20000 - 230, 400 - 178)}, 1000, 800, 0.15,
         {500 - 0.15 * 10000, 400 - 0.15 * 200}},
        {"two cards side by side", {node(0, 0), node(1610, 0)}, 1000, 800, 0.5, {500 - 0.5 * 920, 400 - 0.5 * 89}},
        // A view smaller than the margins still gets a scale.
        {"a view smaller than the margins", {node(0, 0)}, 50, 50, 0.15, {25 - 0.15 * 115, 25 - 0.15 * 89}},
    };
    // Each row gets a fresh model, as the fit under test is the one made by the first layout.
    for (const auto& c : cases) {
        const auto model = fitted(c.nodes, c.width, c.height);
        EXPECT_DOUBLE_EQ(model.scale(), c.scale) << c.name;
        EXPECT_NEAR(model.offset().x, c.offset.x, 1e-9) << c.name;
        EXPECT_NEAR(model.offset().y, c.offset.y, 1e-9) << c.name;
        EXPECT_FALSE(model.fitPending()) << c.name;
    }
}

TEST(TabMapCanvasModelTest, ARequestActsOncePerIdAndAFitWaitsForASize) {
    TabMapCanvasModel model;
    // No layout yet, unlike in fitted, so that the request arrives while the view has no size.
    model.setNodes({node(0, 0), node(1610, 0)});
    const auto fit = MapViewportRequest::fresh(MapViewportRequest::Action::fit);
    // True says that the request was accepted, not that the fit has happened; that is left to a
    // layout.
    EXPECT_TRUE(model.applyViewportRequest(fit));
    // An empty size must keep the fit pending. Using it up here would leave the map unfitted when
    // the real size comes.
    model.layout(0, 0);
    EXPECT_TRUE(model.fitPending()) << "no size, no fit";
    EXPECT_DOUBLE_EQ(model.scale(), 1);
    model.layout(1000, 800);
    EXPECT_DOUBLE_EQ(model.scale(), 0.5);

    const auto zoomIn = MapViewportRequest::fresh(MapViewportRequest::Action::zoomIn);
    // A zoom acts at once, without a layout: one step is a factor of 1.2, so 0.5 becomes 0.6.
    EXPECT_TRUE(model.applyViewportRequest(zoomIn));
    EXPECT_DOUBLE_EQ(model.scale(), 0.6);
    // The widget passes its last request along with every update, so without this rule each update
    // would zoom again.
    EXPECT_FALSE(model.applyViewportRequest(zoomIn)) << "an update repeating the last id";
    EXPECT_DOUBLE_EQ(model.scale(), 0.6);

    // Pressing "Fit Map" twice fits twice.
    EXPECT_TRUE(model.applyViewportRequest(MapViewportRequest::fresh(MapViewportRequest::Action::fit)));
    // A fit needs another layout even though the size is unchanged.
    model.layout(1000, 800);
    EXPECT_DOUBLE_EQ(model.scale(), 0.5);
    // Leaves the scale as it is, so only the offset can show whether the next fit did anything.
    model.panBy(100, 0);
    EXPECT_TRUE(model.applyViewportRequest(MapViewportRequest::fresh(MapViewportRequest::Action::fit)));
    model.layout(1000, 800);
    EXPECT_DOUBLE_EQ(model.offset().x, 500 - 0.5 * 920) << "a fit also undoes a pan";
}

TEST(TabMapCanvasModelTest, ZoomStaysInRangeAndKeepsThePointUnderIt) {
    struct Case {
        const char* name;
        double from;
        MapViewportRequest::Action action;
        double to;
    };
    // A step multiplies or divides by 1.2 and the result is held between 0.15 and 2.5. From 2.4 a
    // full step would give 2.88, so it stops at 2.5; from 0.16 it would give 0.133, so it stops at
    // 0.15.
    const std::vector<Case> cases{
        {"zoom in one step", 1, MapViewportRequest::Action::zoomIn, 1.2},
        {"zoom out one step", 1.2, MapViewportRequest::Action::zoomOut, 1},
        {"zoom in at 2.4", 2.4, MapViewportRequest::Action::zoomIn, 2.5},
        {"zoom in at the top", 2.5, MapViewportRequest::Action::zoomIn, 2.5},
        {"zoom out at 0.16", 0.16, MapViewportRequest::Action::zoomOut, 0.15},
    };
    for (const auto& c : cases) {
        auto model = fitted({node(0, 0)});
        // zoomAbout takes a factor, not a scale. One card fits at scale 1, so here the two are the
        // same number.
        model.zoomAbout({0, 0}, c.from);  // from scale 1, about the view's corner
        ASSERT_NEAR(model.scale(), c.from, 1e-12) << c.name;
        // The middle of the 1000 by 800 view, which is the point a zoom request keeps in place. It
        // holds for the rows that hit a limit too, because the offset must follow the scale
        // reached and not the one asked for.
        const MapPoint centre{500, 400};
        const MapPoint before = mapPointAt(model, centre);
        model.applyViewportRequest(MapViewportRequest::fresh(c.action));
        EXPECT_NEAR(model.scale(), c.to, 1e-12) << c.name;
        expectNear(mapPointAt(model, centre), before, c.name);
    }

    // A pinch reports the zoom since it began: each change zooms by its
    // ratio to the one before, about the pinch's centre.
    auto model = fitted({node(0, 0)});
    const MapPoint about{200, 300};
    const MapPoint under = mapPointAt(model, about);
    // Starts the ratio at 1. The changes then multiply by 1.5, by 2.0 / 1.5 and by 1.0 / 2.0,
    // which ends at scale 1 again. Multiplying by the reported values themselves would give 1.5 ×
    // 2.0 = 3 after the second change.
    model.pinchBegan();
    model.pinchChanged(1.5, about);
    model.pinchChanged(2.0, about);
    EXPECT_NEAR(model.scale(), 2.0, 1e-12);
    model.pinchChanged(1.0, about);
    EXPECT_NEAR(model.scale(), 1.0, 1e-12);
    expectNear(mapPointAt(model, about), under, "the pinch's centre stays put");
    // The ratio to the change before is 0.01, far below what the range allows.
    model.pinchChanged(0.01, about);
    EXPECT_DOUBLE_EQ(model.scale(), 0.15) << "never below the range";
    model.zoomAbout(about, -1);
    EXPECT_DOUBLE_EQ(model.scale(), 0.15) << "a factor of no size gives the smallest scale, not zero";
}

TEST(TabMapCanvasModelTest, WheelZoomsAndTouchpadPans) {
    struct Case {
        const char* name;
        MapScroll event;
        double scale;      // after, from scale 1
        MapPoint panned;  // offset change when it pans
    };
    // Off the centre of the view, so a zoom about the centre by mistake would fail the check on
    // the point under the pointer.
    const MapPoint pointer{300, 200};
    const auto scroll = [&](MapScroll::Source source, MapScroll::Unit unit, double dx, double dy, bool ctrl) {
        return MapScroll{source, unit, dx, dy, ctrl, pointer};
    };
    using S = MapScroll::Source;
    using U = MapScroll::Unit;
    // Wheel notches zoom by e^(-0.1 × dy), and 15 surface points count as one notch. A touchpad
    // pans against its deltas instead, with wheel units turned into points first: 0.2 and -1
    // become 3 and -15, so the offset changes by -3 and 15. With Ctrl the touchpad zooms, and 4
    // points are enough for e^0.1.
    const std::vector<Case> cases{
        {"a notch up zooms in by e^0.1", scroll(S::wheel, U::wheel, 0, -1, false), std::exp(0.1), {}},
        {"a notch down zooms out", scroll(S::wheel, U::wheel, 0, 1, false), std::exp(-0.1), {}},
        {"a notch with Ctrl zooms the same", scroll(S::wheel, U::wheel, 0, -1, true), std::exp(0.1), {}},
        {"a wheel in points counts notches", scroll(S::wheel, U::surface, 0, -15, false), std::exp(0.1), {}},
        {"a touchpad pans by its points", scroll(S::touchpad, U::surface, 3, 4, false), 1, {-3, -4}},
        {"a touchpad in wheel units pans by their points", scroll(S::touchpad, U::wheel, 0.2, -1, false), 1,
         {-3, 15}},
        {"a touchpad with Ctrl zooms", scroll(S::touchpad, U::surface, 0, -4, true), std::exp(0.1), {}},
    };
    for (const auto& c : cases) {
        auto model = fitted({node(0, 0)});
        const MapPoint before = model.offset();
        const MapPoint under = mapPointAt(model, pointer);
        model.scroll(c.event);
        EXPECT_NEAR(model.scale(), c.scale, 1e-12) << c.name;
        // An expected scale of exactly 1 marks the rows that pan. The others must keep the map
        // point under the pointer, which a pan would not.
        if (c.scale == 1) {
            EXPECT_NEAR(model.offset().x - before.x, c.panned.x, 1e-9) << c.name;
            EXPECT_NEAR(model.offset().y - before.y, c.panned.y, 1e-9) << c.name;
        } else {
            expectNear(mapPointAt(model, pointer), under, c.name);
        }
    }
}

TEST(TabMapCanvasModelTest, DraggingACardMovesItLiveAndReportsOnceOnRelease) {
    // Kept as the test's own copy with the stored position. The model's copy is compared with it
    // by id.
    TabMapNode card = node(100, 50);
    auto model = fitted({card, node(400, 50)});
    // The factor is taken relative to the fitted scale, so the result is 0.5 whatever the fit
    // chose. A scale other than 1 shows whether view and map points are kept apart.
    model.zoomAbout({0, 0}, 0.5 / model.scale());
    ASSERT_DOUBLE_EQ(model.scale(), 0.5);
    const MapRect start = model.cardRect(card);
    const MapPoint press{start.x + 20, start.y + 20};
    const MapPoint offset = model.offset();

    // Empty because a single press opens nothing. It selects the card and starts a drag at the
    // same time.
    EXPECT_FALSE(model.press(press, 1));
    EXPECT_EQ(model.selectedID(), card.id);
    EXPECT_EQ(model.draggedID(), card.id);
    model.dragTo({press.x + 10, press.y});
    EXPECT_EQ(model.displayPosition(model.nodes()[0]), (MapPoint{120, 50})) << "10 view points are 20 map points";
    // The picture's inset of 6 points is 3 at half scale, added to the 10 view points dragged.
    EXPECT_DOUBLE_EQ(model.thumbnailFrames()[0].second.x, start.x + 10 + 3) << "the frame follows the live drag";
    // Positions are measured from the press, so this is 10 across and 5 up in all, and not a
    // further step of 10. In map points that is 20 and -10, hence the (120, 40) reported below.
    model.dragTo({press.x + 10, press.y - 5});
    EXPECT_EQ(model.offset(), offset) << "a card drag does not pan";
    const auto move = model.release();
    ASSERT_TRUE(move);
    EXPECT_EQ(*move, (CardMove{card.id, 120, 40}));
    // The first release ended the drag, so a second one has nothing to report.
    EXPECT_FALSE(model.release()) << "reported once";
    EXPECT_EQ(model.displayPosition(model.nodes()[0]), (MapPoint{100, 50}))
        << "the card waits for the stored position to come back";

    // A click without movement selects and reports nothing.
    EXPECT_FALSE(model.press({start.x + 5, start.y + 5}, 1));
    // The drag had begun with the press, but a card that did not move must not be reported, or
    // each click would store a position.
    EXPECT_FALSE(model.release());
    EXPECT_EQ(model.selectedID(), card.id);

    // A press on empty space pans the plane and clears the selection.
    EXPECT_FALSE(model.press({5, 5}, 1));
    EXPECT_FALSE(model.selectedID());
    // The offset is in view points, so the change of 20 and -10 is added as it is, without
    // dividing by the scale. The pointer may leave the view during a drag.
    model.dragTo({25, -5});
    EXPECT_EQ(model.offset(), (MapPoint{offset.x + 20, offset.y - 10}));
    EXPECT_FALSE(model.release());

    // A drag taken away puts the card back and reports nothing.
    model.press({model.cardRect(card).x + 5, model.cardRect(card).y + 5}, 1);
    model.dragTo({0, 0});
    // Drops the live position and ends the drag, so the release that follows finds nothing to
    // report.
    model.cancelDrag();
    EXPECT_FALSE(model.release());
    EXPECT_EQ(model.displayPosition(model.nodes()[0]), (MapPoint{100, 50}));
}

TEST(TabMapCanvasModelTest, TheTopmostCardWinsAndADoubleClickOpensIt) {
    const TabMapNode below = node(0, 0), above = node(100, 50);
    // Nodes later in the list lie on top, so the second wins where the two overlap.
    auto model = fitted({below, above});
    const MapRect a = model.cardRect(below), b = model.cardRect(above);
    // Near the top left corner of the upper card, about (105, 55) on the map, which is also inside
    // the 230 by 178 of the lower one. The assertion makes sure of it, as the hit test would
    // otherwise prove nothing.
    const MapPoint overlap{b.x + 5, b.y + 5};
    ASSERT_TRUE(a.contains(overlap));
    EXPECT_EQ(model.hitNode(overlap), 1u);
    EXPECT_EQ(model.hitNode({a.x + 5, a.y + 5}), 0u);
    EXPECT_FALSE(model.hitNode({b.maxX() + 1, b.y + 5}));
    EXPECT_FALSE(model.hitNode({b.maxX(), b.y + 5})) << "the right edge lies outside";

    // A double-click reaches the model as two presses, with counts 1 and 2. The first still begins
    // a drag, which its release ends.
    EXPECT_FALSE(model.press(overlap, 1));
    model.release();
    EXPECT_EQ(model.press(overlap, 2), above.id) << "the second press opens";
    EXPECT_FALSE(model.draggedID()) << "and starts no drag";
    // With no card held and no pan begun, moving on after the opening press must have no effect.
    model.dragTo({overlap.x + 50, overlap.y});
    EXPECT_FALSE(model.release());

    // On empty space a double-click only clears the selection.
    EXPECT_FALSE(model.press({1, 1}, 1));
    EXPECT_FALSE(model.press({1, 1}, 2));
    EXPECT_FALSE(model.selectedID());
}

TEST(TabMapCanvasModelTest, ReturnOpensTheSelectionAndArrowsPan) {
    const TabMapNode card = node(0, 0);
    auto model = fitted({card});
    EXPECT_FALSE(model.key(MapKey::enter).handled) << "without a selection Return goes on";
    // Taken before the loop, to compare with once the arrows have cancelled each other out.
    const MapPoint offset = model.offset();
    struct Case {
        MapKey key;
        MapPoint change;
    };
    // An arrow moves the view towards its side, so the cards move the other way: Left adds 60 to
    // the x offset. Handled arrows must leave open empty, since the same result type carries the
    // card that Return opens.
    for (const auto& c : {Case{MapKey::left, {60, 0}}, Case{MapKey::right, {-60, 0}}, Case{MapKey::up, {0, 60}},
                          Case{MapKey::down, {0, -60}}}) {
        const MapPoint before = model.offset();
        const auto result = model.key(c.key);
        EXPECT_TRUE(result.handled);
        EXPECT_FALSE(result.open);
        EXPECT_EQ(model.offset(), (MapPoint{before.x + c.change.x, before.y + c.change.y}));
    }
    EXPECT_EQ(model.offset(), offset);
    // Keys the map has no use for go on to the rest of the window.
    EXPECT_FALSE(model.key(MapKey::other).handled);

    const MapRect r = model.cardRect(card);
    model.press({r.x + 1, r.y + 1}, 1);
    // Ends the drag that the press began; the selection stays, and Return acts on it.
    model.release();
    const auto result = model.key(MapKey::enter);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.open, card.id);
}

TEST(TabMapCanvasModelTest, ThumbnailFramesAreTheTopOfEachCard) {
    const TabMapNode a = node(0, 0), b = node(500, 300);
    auto model = fitted({a, b});
    // Brings the scale to 2, so that insets and sizes left unscaled would show.
    model.zoomAbout({0, 0}, 2 / model.scale());
    const MapPoint o = model.offset();
    const auto frames = model.thumbnailFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].first, a.id);
    // At scale 2 the card is 460 wide. The inset of 6 becomes 12 on the left, the top and the
    // right, which leaves 460 - 24 = 436, and the picture's height of 119 becomes 238.
    EXPECT_EQ(frames[0].second, (MapRect{o.x + 12, o.y + 12, 460 - 24, 238}));
    EXPECT_EQ(frames[1].first, b.id);
    // The card's position is scaled before the offset is added: (500, 300) becomes (1000, 600).
    EXPECT_EQ(frames[1].second, (MapRect{o.x + 1000 + 12, o.y + 600 + 12, 436, 238}));
}
