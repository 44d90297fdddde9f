#include "page/navigation/LinkClick.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

using namespace norvale;

namespace {

constexpr unsigned shift = GDK_SHIFT_MASK;
constexpr unsigned ctrl = GDK_CONTROL_MASK;
constexpr unsigned alt = GDK_ALT_MASK;
constexpr unsigned super = GDK_SUPER_MASK;

TEST(LinkClickTest, ModifiersAndButtons) {
    const LinkClick plain{};
    const LinkClick preview{LinkClickKind::preview, TabPlacement::front};
    const LinkClick background{LinkClickKind::newTab, TabPlacement::background};
    const LinkClick front{LinkClickKind::newTab, TabPlacement::front};
    struct Case {
        unsigned modifiers;
        unsigned button;
        LinkClick expected;
    };
    const Case cases[] = {
        {0, 1, plain},
        {0, 0, plain},
        {shift, 1, plain},
        {0, 3, plain},
        {ctrl, 1, background},
        {ctrl, 0, background},
        {ctrl, 3, background},
        {0, 2, background},
        {ctrl, 2, background},
        {shift, 2, front},
        {shift | ctrl, 1, preview},
        {shift | ctrl, 0, preview},
        // The preview wants the primary button; with the middle one Shift
        // brings the new tab to the front.
        {shift | ctrl, 2, front},
        {shift | ctrl, 3, front},
        // Caps Lock and the like do not matter.
        {ctrl | GDK_LOCK_MASK, 1, background},
        {shift | ctrl | GDK_LOCK_MASK, 1, preview},
        // Alt or Super leaves every click to the page.
        {alt, 1, plain},
        {ctrl | alt, 1, plain},
        {shift | ctrl | alt, 1, plain},
        {alt, 2, plain},
        {ctrl | super, 1, plain},
        {super, 2, plain},
        {ctrl | GDK_META_MASK, 1, plain},
        {GDK_HYPER_MASK, 2, plain},
        // Extra buttons are neither middle nor primary.
        {0, 8, plain},
        {shift | ctrl, 8, front},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("modifiers " + std::to_string(c.modifiers) + " button " + std::to_string(c.button));
        EXPECT_EQ(classifyLinkClick(c.modifiers, c.button), c.expected);
    }
}

}  // namespace
