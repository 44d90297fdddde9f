// The tab map canvas driven with real pointer and keys (xdotool) on an X
// server of the test's own, wired to a real window model as the map view
// wires it: card drags reach BrowserStore.moveTabMapNode, openings reach
// BrowserStore.activateTabMapNode, and the card frames land in the model's
// TabMapGeometry. Also the screenshots of a six-card map in both
// appearances.

#include "tabmap/TabMapCanvas.hpp"

#include "foundation/Appearance.hpp"
#include "model/StoreFixture.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"
#include "support/Views.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <filesystem>

using namespace norvale;
using namespace norvale::storetest;

namespace {

// A base rather than a member, so that its constructor runs before any widget in the deriving
// fixture is made. The order inside matters too: the test's own X server has to be chosen before
// ensureVisualKitDisplay opens a display, since GTK stays with the one it connected to first.
struct PrivateDisplay {
    PrivateDisplay() {
        test::usePrivateDisplay();
        test::ensureVisualKitDisplay();
    }
};

// Moves the pointer and presses buttons at points of a widget; without a
// window manager the window's surface sits at the screen's origin.
struct Pointer {
    // Held by reference, so a Pointer must not outlive its window, and the window has to be
    // declared before it in a fixture.
    Gtk::Window& window;

    // Goes from widget coordinates to window coordinates, then adds the surface transform, which
    // is how far the window's content sits inside its surface. With the surface at the screen's
    // origin the sum is already a screen position; xdotool takes whole pixels, so it is rounded.
    std::pair<int, int> screenPoint(Gtk::Widget& widget, double x, double y) const {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window.gobj()), &in, &out));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &dx, &dy);
        return {static_cast<int>(std::lround(out.x + dx)), static_cast<int>(std::lround(out.y + dy))};
    }
    // Gives points in the widget's own coordinates. xdotool's --sync returns once the pointer has
    // moved, but GTK sees the motion only when the main loop runs, hence the short spin before the
    // caller goes on.
    bool moveTo(Gtk::Widget& widget, double x, double y) const {
        const auto [sx, sy] = screenPoint(widget, x, y);
        const bool moved = test::runXdotool({"mousemove", "--sync", std::to_string(sx), std::to_string(sy)});
        test::spinMainLoop(0.05);
        return moved;
    }
    // For buttons and keys, which act wherever the pointer and the focus already are, so a moveTo
    // comes first. A true result means that xdotool ran; what the canvas made of the input still
    // has to be waited for.
    static bool run(const std::vector<std::string>& arguments) {
        const bool ran = test::runXdotool(arguments);
        test::spinMainLoop(0.1);
        return ran;
    }
};

// A restored window of pages served from 127.0.0.1, the first selected,
// and its canvas fed by the window model on every change, as the map view
// feeds it.
struct MapWindow : PrivateDisplay {
    test::FixtureServer server;
    storetest::Window fixture;
    std::vector<SavedTab> saved;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    TabMapCanvas* canvas = nullptr;
    Pointer pointer{window};
    // Made once and passed with every update. The model acts on a request id only once, so the map
    // is fitted at the start and later updates leave the pan and zoom alone.
    MapViewportRequest request = MapViewportRequest::fresh(MapViewportRequest::Action::fit);
    // What the canvas reported, noted before the store is called, so a test can count reports
    // apart from their effect on the store.
    std::vector<CardMove> moves;
    std::vector<Uuid> opened;
    std::vector<sigc::connection> observers;

    // The session is written before the store opens, because the store restores its tabs from it.
    // The first update is made by hand: the observers are there for changes that come later. The
    // wait for a mapped canvas with a width is needed because a fit stays pending until the view
    // has a size, and card positions mean nothing before it.
    explicit MapWindow(int count) {
        server.serve("/page", "<title>Page</title>");
        // The query makes each address different while the server answers them from the one path.
        for (int i = 0; i < count; ++i)
            saved.push_back(savedTab(server.url("/page") + "?" + std::to_string(i), "Page " + std::to_string(i)));
        fixture.writeSession(sessionOf(saved, saved.front().id));
        store = fixture.open();
        store->refreshTabMap();
        canvas = Gtk::make_managed<TabMapCanvas>();
        window.set_default_size(1000, 700);
        window.set_decorated(false);
        window.set_child(*canvas);
        const auto push = [this] { update(); };
        observers = {store->workspaces.observe(push), store->tabs.observe(push), store->selectedID.observe(push)};
        update();
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return canvas->get_mapped() && canvas->get_width() > 0; }));
        test::waitFrames(window, 2);
        pointer.moveTo(*canvas, 1, 1);  // keyboard focus follows the pointer
    }
    // The observers go first, so that changes made by tearDown do not run update on a fixture that
    // is being taken apart. Unsetting the child then lets go of the managed canvas, whose
    // callbacks capture this fixture, while the other members still exist.
    ~MapWindow() {
        for (auto& c : observers) c.disconnect();
        store->tearDown();
        window.unset_child();
    }

    // Builds the inputs afresh from the store each time. This closes the loop of a drag: the
    // canvas calls moveNode, the store changes its workspaces, the observer calls update, and the
    // canvas gets the stored position back.
    void update() {
        TabMapCanvas::Inputs inputs;
        inputs.nodes = store->tabMapNodes();
        // Nodes whose id is missing here stand for tabs that are no longer open.
        for (const auto& tab : store->tabs.get()) inputs.openIDs.insert(tab->id());
        inputs.activeID = store->selectedID.get();
        inputs.moveNode = [this](const Uuid& id, double x, double y) {
            moves.push_back({id, x, y});
            store->moveTabMapNode(id, x, y);
        };
        inputs.activateNode = [this](const Uuid& id) {
            opened.push_back(id);
            store->activateTabMapNode(id);
        };
        inputs.geometry = tabMapGeometryOf(store);
        canvas->update(std::move(inputs), request);
    }

    // The index is the node's place in the model's list, and a wrong one throws. The reference
    // points into the model, whose nodes later updates replace, so tests copy an id they need
    // across input.
    const TabMapNode& shown(std::size_t index) const { return canvas->model().nodes().at(index); }
    MapRect card(std::size_t index) const { return canvas->model().cardRect(shown(index)); }
    // Looks the frame up in what the canvas published to the store's geometry, not in the model,
    // so it throws if no frame has been published for the card.
    TabMapCardFrame frame(std::size_t index) const { return store->tabMapGeometry().frames.at(shown(index).id); }
    // Reads the store's side of a move, past the canvas. Null when there is no active workspace,
    // when it has no tab map or when the map lacks the node.
    const TabMapNode* storedNode(const Uuid& id) const {
        const auto* workspace = activeWorkspace(store->workspaces.get(), store->activeWorkspaceID.get());
        if (!workspace || !workspace->tabMap) return nullptr;
        const auto index = workspace->tabMap->indexOf(id);
        return index ? &workspace->tabMap->nodes[*index] : nullptr;
    }
    // Two frames give the canvas time to lay out and publish before its results are compared. It
    // also gives an unwanted second report the chance to show up.
    void settle() { test::waitFrames(window, 2); }
};

}  // namespace

TEST(TabMapCanvasInputViewTest, DraggingACardMovesItOnceWithFramesFollowingLive) {
    MapWindow map(3);
    // Three roots side by side, fitted at scale 1 and centred.
    ASSERT_DOUBLE_EQ(map.canvas->model().scale(), 1);
    // Copied, because the update after the drop gives the model new nodes.
    const Uuid id = map.shown(0).id;
    const MapRect start = map.card(0);
    const TabMapCardFrame before = map.frame(0);
    // The frame is that of the picture inside the card, which is inset by 6 points at scale 1.
    EXPECT_DOUBLE_EQ(before.x, start.x + 6);

    // The press lands 50 points right of and 40 below the card's corner. Movement is measured from
    // there, so the last position gives 150 - 50 = 100 and 90 - 40 = 50, and the stop in between
    // adds nothing. At scale 1 these are map points as well.
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, start.x + 50, start.y + 40));
    ASSERT_TRUE(Pointer::run({"mousedown", "1"}));
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, start.x + 60, start.y + 45));
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, start.x + 150, start.y + 90));
    // Mid-drag: the card and its frame follow, nothing is stored yet.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return map.canvas->model().displayPosition(map.shown(0)) == MapPoint{100, 50}; }));
    // The wait above ends as soon as the model has moved; the published frame may need another
    // layout.
    map.settle();
    // Checked while the button is still down, to show that the live position stays within the
    // canvas.
    EXPECT_TRUE(map.moves.empty());
    EXPECT_EQ(map.canvas->model().displayPosition(map.shown(0)), (MapPoint{100, 50}));
    EXPECT_DOUBLE_EQ(map.frame(0).x, before.x + 100);
    EXPECT_DOUBLE_EQ(map.frame(0).y, before.y + 50);
    ASSERT_TRUE(Pointer::run({"mouseup", "1"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !map.moves.empty(); }));
    map.settle();

    // Fatal on purpose: the next line reads the first element.
    ASSERT_EQ(map.moves.size(), 1u) << "one move, on release";
    EXPECT_EQ(map.moves[0], (CardMove{id, 100, 50}));
    ASSERT_TRUE(map.storedNode(id));
    EXPECT_EQ(map.storedNode(id)->x, 100);
    EXPECT_EQ(map.storedNode(id)->y, 50);
    EXPECT_TRUE(map.store->savePending()) << "the new place is saved";
    EXPECT_EQ(map.canvas->model().selectedID(), id);
    // The live offset ended with the release, so a frame that is still 100 points to the right can
    // only come from the stored node.
    EXPECT_DOUBLE_EQ(map.frame(0).x, before.x + 100) << "the stored position came back through the update";
    EXPECT_TRUE(map.opened.empty());

    // A click without movement selects and moves nothing.
    const MapRect other = map.card(1);
    // Only 20 points below the top edge of the second card. The first one now starts 50 points
    // down and may reach under this column, but not this high, so the click can't hit it instead.
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, other.x + 20, other.y + 20));
    ASSERT_TRUE(Pointer::run({"click", "1"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.canvas->model().selectedID() == map.shown(1).id; }));
    map.settle();
    // Still the one move from the drag: a press and release without motion must not store a
    // position.
    EXPECT_EQ(map.moves.size(), 1u);
}

TEST(TabMapCanvasInputViewTest, ADoubleClickOpensACardAndOnEmptySpaceOnlyClears) {
    MapWindow map(3);
    // The last card, because the session starts with the first tab selected; a change of
    // selectedID then proves that the card was opened.
    const Uuid target = map.shown(2).id;
    const MapRect r = map.card(2);
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, r.x + 30, r.y + 30));
    // The gap of 80 ms is well inside GTK's double-click time, so the second press arrives with a
    // count of two.
    ASSERT_TRUE(Pointer::run({"click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !map.opened.empty(); }));
    map.settle();
    // Compares the whole list, so two clicks that each opened the card would fail here.
    EXPECT_EQ(map.opened, std::vector<Uuid>{target});
    EXPECT_EQ(map.store->selectedID.get(), target) << "the card's tab is selected";
    // Tested first because the next line reads through it.
    ASSERT_TRUE(map.store->tabMapMorph.get());
    EXPECT_FALSE(map.store->tabMapMorph.get()->opening) << "and the map closes into its page";
    EXPECT_TRUE(map.moves.empty());

    // Empty space: the fit keeps a margin of 40 points around the cards, so the corner at (5, 5)
    // is outside them.
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, 5, 5));
    ASSERT_TRUE(Pointer::run({"click", "--repeat", "2", "--delay", "80", "1"}));
    // The first click of the earlier double-click selected the card, so there is a selection to
    // clear here.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !map.canvas->model().selectedID(); }));
    map.settle();
    EXPECT_EQ(map.opened.size(), 1u);
    EXPECT_FALSE(map.canvas->model().selectedID());
}

TEST(TabMapCanvasInputViewTest, ReturnOpensTheSelectionAndOtherwiseGoesOn) {
    MapWindow map(3);
    int reachedWindow = 0;
    // A key controller runs in the bubble phase by default, so on the window it sees a key only
    // after the focused canvas has let it pass. That makes the counter a measure of what the
    // canvas did not take.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [&](guint keyval, guint, Gdk::ModifierType) {
            if (keyval == GDK_KEY_Return) ++reachedWindow;
            // Not handled, so counting does not change where the key goes next.
            return false;
        },
        false);
    map.window.add_controller(keys);
    EXPECT_TRUE(map.canvas->has_focus()) << "the map takes the keyboard as it opens";

    // Nothing has been clicked yet, so the canvas has no selection to open.
    ASSERT_TRUE(Pointer::run({"key", "Return"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return reachedWindow == 1; })) << "without a selection Return goes on";
    EXPECT_TRUE(map.opened.empty());

    const MapRect r = map.card(1);
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, r.x + 30, r.y + 30));
    ASSERT_TRUE(Pointer::run({"click", "1"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.canvas->model().selectedID() == map.shown(1).id; }));
    ASSERT_TRUE(Pointer::run({"key", "Return"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !map.opened.empty(); }));
    map.settle();
    EXPECT_EQ(map.opened, std::vector<Uuid>{map.shown(1).id});
    // Unchanged from the first press: the canvas consumed the Return that opened the card.
    EXPECT_EQ(reachedWindow, 1);
    EXPECT_EQ(map.store->selectedID.get(), map.shown(1).id);
}

TEST(TabMapCanvasInputViewTest, PanningAndTheWheelMoveThePublishedFrames) {
    MapWindow map(3);
    // The frame the pan and arrow steps below are counted from. Any card would do, since these
    // move the whole plane.
    const TabMapCardFrame before = map.frame(1);

    // Drag on empty space pans.
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, 20, 20));
    ASSERT_TRUE(Pointer::run({"mousedown", "1"}));
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, 0, 50));
    // The pointer goes from (20, 20) to (0, 50), a change of -20 across and 30 down, which moves
    // every frame by the same amount.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.frame(1).y == before.y + 30; }));
    map.settle();
    EXPECT_DOUBLE_EQ(map.frame(1).x, before.x - 20) << "the frames follow the pan as it goes";
    EXPECT_DOUBLE_EQ(map.frame(1).y, before.y + 30);
    ASSERT_TRUE(Pointer::run({"mouseup", "1"}));
    EXPECT_TRUE(map.moves.empty());

    // The arrows pan by 60 points.
    ASSERT_TRUE(Pointer::run({"key", "Left", "Up"}));
    // Up is the later of the two keys, so once its 60 points have arrived Left has been handled as
    // well.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.frame(1).y == before.y + 30 + 60; }));
    map.settle();
    // Left moves the cards to the right, because it shows more of what lies to the left: -20 from
    // the drag and then +60.
    EXPECT_DOUBLE_EQ(map.frame(1).x, before.x - 20 + 60);
    EXPECT_DOUBLE_EQ(map.frame(1).y, before.y + 30 + 60);

    // A wheel notch up zooms in by e^0.1 about the pointer.
    const MapRect r = map.card(1);
    // A point 40 points into the card both ways. It is kept for the check below, where it must not
    // have moved.
    const MapPoint at{r.x + 40, r.y + 40};
    ASSERT_TRUE(map.pointer.moveTo(*map.canvas, at.x, at.y));
    // X reports the wheel as buttons: 4 is a notch up and 5 a notch down.
    ASSERT_TRUE(Pointer::run({"click", "4"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.canvas->model().scale() > 1; }));
    map.settle();
    EXPECT_NEAR(map.canvas->model().scale(), std::exp(0.1), 1e-9);
    const MapRect zoomed = map.card(1);
    // The pointer was 40 points from the card's left edge; at the new scale that distance is 40 ×
    // e^0.1, about 44.2, so the edge moves left by about 4.2.
    EXPECT_NEAR(zoomed.x, at.x - std::exp(0.1) * 40, 1e-6) << "the point under the pointer stays";
    // The picture is 218 points wide at scale 1, the card's 230 less 6 on either side, and grows
    // with the zoom to about 240.9.
    EXPECT_NEAR(map.frame(1).width, 218 * std::exp(0.1), 1e-3);
    ASSERT_TRUE(Pointer::run({"click", "5"}));
    // The limit of 1.05 lies between the zoomed 1.105 and the 1 that one notch back gives, as
    // e^0.1 × e^-0.1 = 1.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return map.canvas->model().scale() < 1.05; }));
    EXPECT_NEAR(map.canvas->model().scale(), 1, 1e-9);
}

namespace {

// The picture drawn on an image surface, which it takes over.
GObjectHolder<GdkTexture> textureOf(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; the pixels are read directly below, so it has to be
    // finished first.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const auto stride = static_cast<gsize>(cairo_image_surface_get_stride(surface));
    // Copies the pixels, which is why the surface can be destroyed before the texture is used. The
    // size is stride times height, not width times four, because rows may be padded.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), stride * static_cast<gsize>(height));
    // GDK's default memory format has the layout of cairo's ARGB32, so the surface must be of that
    // format. The texture keeps its own reference to the bytes.
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    cairo_surface_destroy(surface);
    return GObjectHolder<GdkTexture>::adopt(texture);
}

// A picture for a card: a page with a coloured header and lines of text.
GObjectHolder<GdkTexture> pagePicture(double hue) {
    // Nearly the proportions of a card's picture area, 218 by 119.
    const int w = 480, h = 262;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_paint(cr);
    // The argument shifts the header between blue and orange: 0.1 gives red 0.25 and blue 0.71.
    cairo_set_source_rgb(cr, 0.2 + 0.5 * hue, 0.35, 0.75 - 0.4 * hue);
    cairo_rectangle(cr, 0, 0, w, 56);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    for (int i = 0; i < 7; ++i) {
        cairo_rectangle(cr, 32, 84 + i * 24, i % 3 == 2 ? 260 : 410, 10);
        cairo_fill(cr);
    }
    // The context goes before the surface is handed over, since textureOf destroys the surface.
    cairo_destroy(cr);
    return textureOf(surface);
}

// A site's icon: a rounded square with a white dot.
GObjectHolder<GdkTexture> siteIcon() {
    const int side = 64;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.9, 0.45, 0.15);
    cairo_arc(cr, 32, 32, 30, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 32, 32, 11, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    return textureOf(surface);
}

}  // namespace

TEST(TabMapCanvasInputViewTest, ScreenshotsOfASixCardMapInBothAppearances) {
    // Has to come before the first window. It stays outside the loop because both appearances
    // share the display.
    PrivateDisplay display;
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        applyAppearance(appearance);
        // A reading session: an article opened two pages, one of them a
        // site with an icon, the other since closed with a page under it.
        TabMapState map;
        // Each call makes a new id, so the links between cards below go through the variables and
        // not through titles or addresses.
        const auto tab = [](const std::string& title, const std::string& url) {
            SavedTab t;
            t.id = Uuid::random();
            t.title = title;
            t.url = url;
            return t;
        };
        const SavedTab article = tab("Night trains across Europe", "https://travel.example.org/night-trains");
        const SavedTab timetable = tab("Timetable and fares", "https://rail.example.com/timetable");
        const SavedTab forum = tab("Sleeper cabins: what to pack for a long journey", "https://forum.example.net/t/42");
        const SavedTab closed = tab("Old route map", "https://maps.example.com/routes/1998");
        const SavedTab weather = tab("Weather in Vienna", "https://weather.example.org/vienna");
        // No title, so that the card has to fall back on the host of its address, checked at the
        // end.
        const SavedTab notes = tab("", "https://notes.example.com/trip");
        // The second argument is the card to place this one under, so a parent is placed before
        // its children. The order of these calls is also the order of the nodes, and so of the
        // looks checked by index below.
        map.place(article, std::nullopt);
        map.place(timetable, article.id);
        map.place(forum, article.id);
        map.place(closed, forum.id);
        map.place(weather, closed.id);
        map.place(notes, std::nullopt);

        Gtk::Window window;
        window.set_default_size(1100, 720);
        window.set_decorated(false);
        auto* canvas = Gtk::make_managed<TabMapCanvas>();
        window.set_child(*canvas);
        TabMapCanvas::Inputs inputs;
        inputs.nodes = map.nodes;
        // The closed card is left out, which is what makes it show the moon.
        inputs.openIDs = {article.id, timetable.id, forum.id, weather.id, notes.id};
        // Not the card clicked later, so that the two kinds of selection border appear on
        // different cards.
        inputs.activeID = weather.id;
        // One card gets a picture and another only an icon. The forum card is open but has
        // neither, which leaves it the globe.
        inputs.images[article.id] = pagePicture(0.1);
        inputs.favicons[timetable.id] = siteIcon();
        canvas->update(std::move(inputs), MapViewportRequest::fresh(MapViewportRequest::Action::fit));
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas->get_mapped() && canvas->get_width() > 0; }));
        test::waitFrames(window, 2);

        // The notes card selected on the canvas.
        Pointer pointer{window};
        // The notes were placed last, so the last node is theirs.
        const auto index = canvas->model().nodes().size() - 1;
        const MapRect r = canvas->model().cardRect(canvas->model().nodes()[index]);
        ASSERT_TRUE(pointer.moveTo(*canvas, r.x + 30, r.y + 30));
        ASSERT_TRUE(Pointer::run({"click", "1"}));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas->model().selectedID() == notes.id; }));
        // Takes the pointer off the cards before the picture is taken.
        pointer.moveTo(*canvas, 1, 1);
        test::waitFrames(window, 2);

        // Read after the frames have run, so that the looks include the click's selection.
        const auto& looks = canvas->cardLooks();
        EXPECT_EQ(looks[0].picture, CardPicture::thumbnail);
        EXPECT_EQ(looks[1].picture, CardPicture::favicon);
        EXPECT_EQ(looks[2].picture, CardPicture::globe);
        EXPECT_EQ(looks[3].picture, CardPicture::moon);
        EXPECT_EQ(looks[4].border, CardBorder::windowSelected);
        EXPECT_EQ(looks[5].border, CardBorder::canvasSelected);
        EXPECT_EQ(looks[5].title, "notes.example.com");

        const std::string path = test::screenshotPath(
            std::string("tab-map-canvas-") + (appearance == AppAppearance::light ? "light" : "dark") + ".png");
        ASSERT_TRUE(test::saveScreenshot(GTK_WIDGET(window.gobj()), path));
        // A rough lower bound, to catch a picture that was written but is practically empty.
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        // Releases this pass's canvas while its window still exists; the next pass makes both
        // anew.
        window.unset_child();
    }
    // The appearance is shared by the whole process, so later tests should not inherit dark from
    // the last pass.
    applyAppearance(AppAppearance::light);
}
