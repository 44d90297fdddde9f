// The tab map canvas as a widget: the accessibility tree it offers, the
// card frames it writes into the window's geometry, and its text cut at the
// tail between user-perceived characters.

#include "tabmap/TabMapCanvas.hpp"

#include "foundation/UnicodeText.hpp"

#include "support/Display.hpp"
#include "support/Views.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <set>

using namespace norvale;

namespace {

// Each call draws a new random id, so cards with equal titles and addresses stay distinct, while a
// copy of a node keeps its id and stands for the same card. Passing std::nullopt as the address
// makes a card that has nothing to open once it is closed.
TabMapNode node(std::string title, std::optional<std::string> url, double x, double y) {
    TabMapNode n;
    n.id = Uuid::random();
    n.title = std::move(title);
    n.url = std::move(url);
    n.x = x;
    n.y = y;
    return n;
}

// The canvas below a 40-point header and right of a 30-point margin, so
// window and canvas coordinates differ.
struct VisualKitReady {
    // Runs as the base class of CanvasWindow. C++ constructs bases before members, so the display
    // is ready before the Gtk::Window and Gtk::Box members are built. As a plain call in the
    // CanvasWindow constructor body it would come too late.
    VisualKitReady() { test::ensureVisualKitDisplay(); }
};

// A test calls push and then show, and may push again to change the map. The canvas is read
// through its model and card buttons, and its effects land in opened and geometry.
struct CanvasWindow : VisualKitReady {
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    TabMapCanvas* canvas = nullptr;
    // Handed to the canvas again by each push, so after a test resets this pointer the next push
    // passes an empty one.
    std::shared_ptr<TabMapGeometry> geometry = std::make_shared<TabMapGeometry>();
    std::vector<Uuid> opened;
    // Kept between pushes: the same request goes along again until a test assigns a new one.
    MapViewportRequest request = MapViewportRequest::fresh(MapViewportRequest::Action::fit);

    CanvasWindow() {
        auto* header = Gtk::make_managed<Gtk::Box>();
        header->set_size_request(-1, 40);
        box.append(*header);
        canvas = Gtk::make_managed<TabMapCanvas>();
        canvas->set_margin_start(30);
        canvas->set_vexpand(true);
        box.append(*canvas);
        // Less the 30-point margin and the 40-point header, this leaves the canvas 1000 × 800. The
        // window is undecorated so that no title bar or shadow takes part of that size or shifts
        // the offsets the frame test adds.
        window.set_default_size(1030, 840);
        window.set_decorated(false);
        window.set_child(box);
    }
    void show() {
        window.present();
        // The width stays 0 until the canvas is allocated, so being mapped is not enough to read
        // positions. The two frames after it give layout and drawing time to finish.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return canvas->get_mapped() && canvas->get_width() > 0; }));
        test::waitFrames(window, 2);
    }
    void push(std::vector<TabMapNode> nodes, std::unordered_set<Uuid> openIDs) {
        TabMapCanvas::Inputs inputs;
        inputs.nodes = std::move(nodes);
        inputs.openIDs = std::move(openIDs);
        // The callback captures this, so the fixture has to stay in place for as long as the
        // canvas may report a press. Ids are appended in the order the presses are reported.
        inputs.activateNode = [this](const Uuid& id) { opened.push_back(id); };
        inputs.geometry = geometry;
        canvas->update(std::move(inputs), request);
    }
};

// Returns an empty string when the property matches, otherwise the value GTK found. Comparing the
// result with "" therefore prints the actual value when a test fails. GTK hands over ownership of
// its string, hence the g_free after the copy.
std::string accessibleMismatch(Gtk::Widget& widget, GtkAccessibleProperty property, const std::string& value) {
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property, value.c_str());
    std::string text = mismatch ? mismatch : "";
    g_free(mismatch);
    return text;
}

}  // namespace

TEST(TabMapCanvasViewTest, EachCardIsAButtonForAssistiveTechnologies) {
    CanvasWindow w;
    const TabMapNode open = node("News", "https://news.example.org/", 0, 0);
    const TabMapNode closed = node("Recipes", "https://food.example.com/soup", 310, 0);
    const TabMapNode closedBare = node("Draft", std::nullopt, 620, 0);
    const TabMapNode untitled = node("", "https://docs.example.net/a", 0, 230);
    // Only open and untitled are open. The other two differ in having an address, which decides
    // whether a closed card can be pressed.
    w.push({open, closed, closedBare, untitled}, {open.id, untitled.id});
    w.show();

    gtk_test_accessible_assert_role(w.canvas->gobj(), GTK_ACCESSIBLE_ROLE_GROUP);
    EXPECT_EQ(accessibleMismatch(*w.canvas, GTK_ACCESSIBLE_PROPERTY_LABEL, "Tab Map"), "");

    struct Expected {
        std::string label, description;
        bool sensitive;
    };
    // In the order the nodes were pushed, because the loop below matches child i with node i. The
    // untitled card is named by its host, and a closed card's label carries the suffix.
    const std::vector<Expected> expected{
        {"News", "Open Tab", true},
        {"Recipes · Closed", "Show Address", true},
        {"Draft · Closed", "Show Address", false},
        {"docs.example.net", "Open Tab", true},
    };
    // The tree as assistive technologies walk it: the canvas's children.
    std::vector<Gtk::Button*> children;
    for (Gtk::Widget* child = w.canvas->get_first_child(); child; child = child->get_next_sibling())
        children.push_back(dynamic_cast<Gtk::Button*>(child));
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Gtk::Button& button = *children[i];
        SCOPED_TRACE(expected[i].label);
        gtk_test_accessible_assert_role(button.gobj(), GTK_ACCESSIBLE_ROLE_BUTTON);
        EXPECT_EQ(accessibleMismatch(button, GTK_ACCESSIBLE_PROPERTY_LABEL, expected[i].label), "");
        EXPECT_EQ(accessibleMismatch(button, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, expected[i].description), "");
        EXPECT_EQ(button.get_sensitive(), expected[i].sensitive);
        EXPECT_TRUE(button.get_visible());
        EXPECT_EQ(button.get_opacity(), 0) << "draws nothing";
        EXPECT_FALSE(button.get_can_target()) << "the canvas keeps the pointer";
        // Placed over its card.
        const MapRect card = w.canvas->model().cardRect(w.canvas->model().nodes()[i]);
        // The allocation is relative to the parent, here the canvas, so the margin and header are
        // not added. It is held in whole pixels while the card's rectangle is fractional, hence
        // the tolerance of 1.
        EXPECT_NEAR(button.get_allocation().get_x(), card.x, 1);
        EXPECT_NEAR(button.get_allocation().get_y(), card.y, 1);
        EXPECT_NEAR(button.get_allocation().get_width(), card.width, 1);
    }

    // Pressing a button opens its card; a closed card without an address
    // cannot be pressed.
    // A button shows its press for a moment before it reports the click.
    for (Gtk::Button* button : children) gtk_widget_activate(GTK_WIDGET(button->gobj()));
    test::spinMainLoop(0.5);
    // The ids follow the order of activation. closedBare is missing because GTK does not activate
    // an insensitive widget, while the closed card with an address does report its press.
    EXPECT_EQ(w.opened, (std::vector<Uuid>{open.id, closed.id, untitled.id}));

    // The next update follows the map: a card gone, one opened, one renamed.
    TabMapNode renamed = untitled;
    // The copy keeps the id of untitled, so this is a new title on the same card and not another
    // card.
    renamed.title = "Docs";
    // closedBare moves from index 2 to 1 as the card before it leaves. Being open now, it loses
    // the suffix and becomes pressable even though it still has no address.
    w.push({open, closedBare, renamed}, {open.id, closedBare.id, renamed.id});
    test::waitFrames(w.window, 1);
    ASSERT_EQ(w.canvas->cardButtons().size(), 3u);
    EXPECT_EQ(accessibleMismatch(*w.canvas->cardButtons()[1], GTK_ACCESSIBLE_PROPERTY_LABEL, "Draft"), "");
    EXPECT_TRUE(w.canvas->cardButtons()[1]->get_sensitive());
    EXPECT_EQ(accessibleMismatch(*w.canvas->cardButtons()[2], GTK_ACCESSIBLE_PROPERTY_LABEL, "Docs"), "");
    // The box is declared after the window and so is destroyed before it. Detaching it here, while
    // both are alive, keeps the window from holding a child that is being destroyed.
    w.window.unset_child();
}

TEST(TabMapCanvasViewTest, CardFramesArePublishedInWindowCoordinates) {
    CanvasWindow w;
    const TabMapNode a = node("A", "https://a.example/", 0, 0), b = node("B", "https://b.example/", 310, 0);
    // Stays through the first push, which gives the size of 1 below. It must be gone after the
    // first layout, where exactly the two frames of a and b are expected.
    w.geometry->frames[Uuid::random()] = TabMapCardFrame{1, 2, 3, 4};  // a card no longer on the map
    w.push({a, b}, {a.id, b.id});
    EXPECT_EQ(w.geometry->frames.size(), 1u) << "nothing is published before the canvas has a window";
    w.show();

    // Compares with the model's current rectangles, so the same check holds at any zoom. The 30
    // and 40 are the margin and header that separate canvas from window coordinates. The ASSERT
    // leaves only this lambda, not the test.
    const auto expectFrames = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(w.geometry->frames.size(), 2u);
        for (const auto& n : w.canvas->model().nodes()) {
            const MapRect t = w.canvas->model().thumbnailRect(n);
            const TabMapCardFrame& frame = w.geometry->frames.at(n.id);
            EXPECT_NEAR(frame.x, t.x + 30, 1e-3);
            EXPECT_NEAR(frame.y, t.y + 40, 1e-3);
            EXPECT_NEAR(frame.width, t.width, 1e-3);
            EXPECT_NEAR(frame.height, t.height, 1e-3);
        }
    };
    // One card fits at scale 1: 1000 - 80 wide is more than 540.
    EXPECT_DOUBLE_EQ(w.canvas->model().scale(), 1);
    EXPECT_DOUBLE_EQ(w.geometry->frames.at(a.id).width, 218);
    EXPECT_DOUBLE_EQ(w.geometry->frames.at(a.id).height, 119);
    expectFrames("after the first layout");

    // A zoom request redraws and republishes.
    w.request = MapViewportRequest::fresh(MapViewportRequest::Action::zoomOut);
    w.push({a, b}, {a.id, b.id});
    test::waitFrames(w.window, 2);
    // One step divides the scale by 1.2, from 1 to about 0.833. The zoom in further down
    // multiplies it back to 1, up to rounding.
    EXPECT_NEAR(w.canvas->model().scale(), 1 / 1.2, 1e-12);
    expectFrames("after zooming out");

    // The geometry gone with its window model: nothing breaks.
    w.geometry.reset();
    w.request = MapViewportRequest::fresh(MapViewportRequest::Action::zoomIn);
    w.push({a, b}, {a.id, b.id});
    test::waitFrames(w.window, 2);
    // The scale changing shows that the update still took effect with no geometry to write to.
    EXPECT_NEAR(w.canvas->model().scale(), 1, 1e-12);
    w.window.unset_child();
}

TEST(TabMapCanvasViewTest, TextIsCutAtTheTailBetweenUserPerceivedCharacters) {
    test::ensureVisualKitDisplay();
    Gtk::Label probe;  // any widget's context, for the desktop's font
    const std::vector<std::string> texts{
        // Families of four joined by zero-width joiners, one character each.
        [] {
            std::string t;
            for (int i = 0; i < 40; ++i) t += "👩‍👩‍👧‍👦";
            return t;
        }(),
        // Letters with combining accents.
        [] {
            std::string t;
            for (int i = 0; i < 80; ++i) t += "e\xCC\x81o\xCC\x88";
            return t;
        }(),
        "Ünlü İstanbul Çarşısı ve Şişli’deki Öğrenci Yurtları Hakkında Uzun Bir Başlık",
        "A line\nwith breaks\tand tabs that is long enough to be cut somewhere on the card",
    };
    for (const auto& text : texts) {
        for (const CardText kind : {CardText::title, CardText::status}) {
            const auto layout = tabMapCardTextLayout(probe.get_pango_context(), text, kind);
            // Without a cut the boundary checks below would prove nothing, so each text has to be
            // long enough to be shortened in both kinds.
            EXPECT_TRUE(pango_layout_is_ellipsized(layout->gobj())) << text;
            EXPECT_EQ(pango_layout_get_line_count(layout->gobj()), 1) << text;
            int width = 0, height = 0;
            layout->get_pixel_size(width, height);
            EXPECT_LE(width, 206) << text;
            // Every run starts and ends between two characters: the ellipsis
            // took whole characters.
            const std::string laidOut = layout->get_text();
            std::set<std::size_t> boundaries;
            const std::size_t count = userPerceivedLength(laidOut);
            // Collects the byte length of each prefix of k whole characters. For "e" and "o" with
            // one accent each, a letter takes 1 byte and its accent 2, which gives 0, 3 and 6. A
            // run starting at byte 1 would have torn the accent off its letter.
            for (std::size_t k = 0; k <= count; ++k) boundaries.insert(firstCharacters(laidOut, k).size());
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout->gobj(), 0);
            // The ellipsis is a run too, and its item spans the bytes it replaces, so its two ends
            // show where the text was cut.
            for (GSList* run = line->runs; run; run = run->next) {
                const PangoItem* item = static_cast<PangoGlyphItem*>(run->data)->item;
                EXPECT_TRUE(boundaries.contains(static_cast<std::size_t>(item->offset))) << text;
                EXPECT_TRUE(boundaries.contains(static_cast<std::size_t>(item->offset + item->length))) << text;
            }
        }
    }
}
