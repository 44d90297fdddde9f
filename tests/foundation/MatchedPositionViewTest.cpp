// A pair of symbols sharing an identifier in a window's morph namespace: the
// one that becomes the source starts at the other's place while that one is
// still on screen, and stays put otherwise.

#include "foundation/visual/Glass.hpp"
#include "foundation/visual/MatchedPosition.hpp"

#include "support/Display.hpp"
#include "support/Views.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

using namespace norvale;

namespace {

void setAnimations(bool on) { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr); }

struct Pair {
    Gtk::Window window;
    Gtk::Box row{Gtk::Orientation::HORIZONTAL, 0};
    MatchedPositionBin* left;
    MatchedPositionBin* right;

    explicit Pair(bool withNamespace) {
        auto* a = Gtk::make_managed<Gtk::Image>();
        a->set_size_request(20, 20);
        auto* b = Gtk::make_managed<Gtk::Image>();
        b->set_size_request(20, 20);
        left = Gtk::make_managed<MatchedPositionBin>(searchSymbolIdentifier, *a);
        right = Gtk::make_managed<MatchedPositionBin>(searchSymbolIdentifier, *b);
        auto* space = Gtk::make_managed<Gtk::Box>();
        space->set_size_request(200, 20);
        left->set_valign(Gtk::Align::START);
        right->set_valign(Gtk::Align::END);
        row.append(*left);
        row.append(*space);
        row.append(*right);
        row.set_size_request(-1, 100);
        static unsigned next = 1000;
        if (withNamespace) setChromeMorphNamespace(row, MorphNamespace{++next});
        window.set_default_size(300, 100);
        window.set_decorated(false);
        window.set_child(row);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return right->get_mapped() && right->get_width() > 0; }));
        test::waitFrames(window, 2);
    }
    // Hands the source over and lets the new one lay out.
    void handOver(MatchedPositionBin& from, MatchedPositionBin& to) {
        from.setSource(false);
        to.setSource(true);
        test::waitFrames(window, 2);
    }
};

TEST(MatchedPositionViewTest, TheNewSourceStartsAtTheOldOnesPlaceOnlyWhileThatOneIsOnScreen) {
    test::ensureDisplay();
    Gtk::init_gtkmm_internals();
    setAnimations(true);
    {
        Pair p(true);
        p.left->setSource(true);
        test::waitFrames(p.window, 2);
        EXPECT_FALSE(p.left->travelling()) << "the first source has nowhere to come from";
        p.handOver(*p.left, *p.right);
        // From the left centre (10, 10) to the right one (230, 90).
        EXPECT_DOUBLE_EQ(p.right->lastTravelStart().first, -220);
        EXPECT_DOUBLE_EQ(p.right->lastTravelStart().second, -80);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !p.right->travelling(); }));
        EXPECT_EQ(p.right->offsetX(), 0);
        EXPECT_EQ(p.right->offsetY(), 0);
        // And back.
        p.handOver(*p.right, *p.left);
        EXPECT_DOUBLE_EQ(p.left->lastTravelStart().first, 220);
        // A source whose partner has left the screen stays where it is.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !p.left->travelling(); }));
        p.left->set_visible(false);
        p.handOver(*p.left, *p.right);
        EXPECT_FALSE(p.right->travelling());
        EXPECT_EQ(p.right->offsetX(), 0);
    }
    {
        // Reduce motion: nothing travels.
        Pair p(true);
        p.left->setSource(true);
        test::waitFrames(p.window, 2);
        setAnimations(false);
        p.handOver(*p.left, *p.right);
        EXPECT_FALSE(p.right->travelling());
        EXPECT_EQ(p.right->offsetX(), 0);
        setAnimations(true);
    }
    {
        // Outside a morph namespace the pair is not tied.
        Pair p(false);
        p.left->setSource(true);
        test::waitFrames(p.window, 2);
        p.handOver(*p.left, *p.right);
        EXPECT_FALSE(p.right->travelling());
    }
}

}  // namespace
