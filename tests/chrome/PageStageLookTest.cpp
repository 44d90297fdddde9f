// What the page stage makes of the window model, without a display: which of
// the page and the map shows and takes clicks through a morph of the map,
// what a preview takes from the page, and which overlays dim it.

#include "chrome/PageStage.hpp"
#include "model/StoreFixture.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;
using Kind = BrowserOverlay::Kind;

namespace {

enum class Morph { none, openingNotReady, openingReady, closing };

TEST(PageStageLookTest, TheMapAndThePageThroughAMorphPreviewsAndPanels) {
    struct Case {
        const char* name;
        bool mapVisible;
        Morph morph;
        bool preview;
        std::optional<BrowserOverlay> overlay;
        PageStageFlags flags;
        double pageOpacity;
        bool pageTakesClicks;
        bool pageHidden;
        bool mapExists;
        double mapOpacity;
        bool mapTakesClicks;
        double dimming;
        bool pageTakesFocusRequests;
    } cases[] = {
        {"the page alone", false, Morph::none, false, std::nullopt, {false, false, false}, 1, true, false, false, 1,
         false, 0, true},
        // Until the map is ready it exists but is invisible and takes no clicks; the page stays.
        {"opening, not ready", true, Morph::openingNotReady, false, std::nullopt, {true, false, false}, 1, false, true,
         true, 0, false, 0, false},
        // Ready: the page goes, the map shows but takes no clicks until the morph is over.
        {"opening, ready", true, Morph::openingReady, false, std::nullopt, {false, true, false}, 0, false, true, true, 1,
         false, 0, false},
        {"map after the morph", true, Morph::none, false, std::nullopt, {false, true, false}, 0, false, true, true, 1,
         true, 0, false},
        // Closing: the map stays in the model but is transparent and takes no clicks.
        {"closing", true, Morph::closing, false, std::nullopt, {false, true, false}, 0, false, true, true, 0, false, 0,
         false},
        {"a preview open", false, Morph::none, true, std::nullopt, {false, false, false}, 1, false, true, false, 1,
         false, 0, false},
        {"the sidebar", false, Morph::none, false, BrowserOverlay(Kind::sidebar), {false, false, false}, 1, true, false,
         false, 1, false, 0, false},
        {"the find bar", false, Morph::none, false, BrowserOverlay(Kind::find), {false, false, false}, 1, true, false,
         false, 1, false, 0, false},
        {"a panel", false, Morph::none, false, BrowserOverlay(Kind::history), {false, false, true}, 1, true, false,
         false, 1, false, coveredPageDimming, false},
        {"the address overlay", false, Morph::none, false, BrowserOverlay::address(AddressIntent::newTab),
         {false, false, true}, 1, true, false, false, 1, false, coveredPageDimming, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        auto store = window.open();
        auto tab = window.looseTab(*store);
        store->tabs.set({tab});
        store->selectedID.set(tab->id());
        store->setTabMapVisible(c.mapVisible);
        if (c.morph != Morph::none)
            store->tabMapMorph.set(TabMapMorphRequest{Uuid::random(), tab->id(), c.morph != Morph::closing});
        store->tabMapMorphReady.set(c.morph == Morph::openingReady);
        if (c.preview) store->previews.set({window.looseTab(*store)});
        store->setOverlay(c.overlay);

        EXPECT_EQ(pageStageFlags(*store), c.flags);
        const PageStageLook look = pageStageLook(*store);
        // An asleep tab has no web view, so no page to show.
        EXPECT_FALSE(look.pageExists);
        EXPECT_DOUBLE_EQ(look.pageOpacity, c.pageOpacity);
        EXPECT_EQ(look.pageTakesClicks, c.pageTakesClicks);
        EXPECT_EQ(look.pageHiddenFromAccessibility, c.pageHidden);
        EXPECT_EQ(look.mapExists, c.mapExists);
        EXPECT_DOUBLE_EQ(look.mapOpacity, c.mapOpacity);
        EXPECT_EQ(look.mapTakesClicks, c.mapTakesClicks);
        EXPECT_DOUBLE_EQ(look.dimming, c.dimming);
        EXPECT_EQ(look.pageTakesFocusRequests, c.pageTakesFocusRequests);
        store->tearDown();
    }
}

}  // namespace
