// The find bar over a real page: opened by the window's command with its
// field focused, a search that finds nothing saying so, Shift-Return taken
// by the bar, and Escape closing it and giving the page focus.

#include "chrome/AddressField.hpp"
#include "chrome/FindBar.hpp"

#include "ChromeViewSupport.hpp"

#include "page/tab/BrowserTab.hpp"

using namespace norvale;
using namespace norvale::chrometest;

namespace {

FindBar* findBarIn(BrowserRootView& root) {
    TransitionBin* bin = root.panelBin(BrowserOverlay::Kind::find);
    if (!bin || !bin->presented()) return nullptr;
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child && !found;
             child = gtk_widget_get_next_sibling(child)) {
            if (dynamic_cast<FindBar*>(Glib::wrap(child))) found = child;
            else walk(child);
        }
    };
    walk(GTK_WIDGET(bin->gobj()));
    return found ? dynamic_cast<FindBar*>(Glib::wrap(found)) : nullptr;
}

TEST(FindBarViewTest, FindingAMissingWordSaysSoAndEscapeGivesThePageFocus) {
    ensureChromeDisplay();
    test::FixtureServer server;
    server.serve("/", "<title>Fruit</title><p>apple pear apple plum apple</p>");
    const SavedTab fruit = storetest::savedTab(server.url("/"), "Fruit");
    ChromeWindow chrome(storetest::sessionOf({fruit}, fruit.id));
    BrowserStore& store = *chrome.store;
    auto tab = store.selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title.get() == "Fruit"; }, kWait));

    store.showFind();
    chrome.settle();
    FindBar* bar = findBarIn(*chrome.root);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar->field().entry().has_focus(); }, kWait));
    // In a window 1100 wide the bar is 420 wide, 16 points from the top trailing corner.
    TransitionBin* bin = chrome.root->panelBin(BrowserOverlay::Kind::find);
    EXPECT_EQ(bin->get_width(), 420);
    EXPECT_EQ(bin->get_allocation().get_x(), 1100 - 16 - 420);
    EXPECT_EQ(bin->get_allocation().get_y(), 16);

    store.findText.set("banana");
    EXPECT_TRUE(bar->field().perform(AddressField::Command::ret));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store.findMissed.get(); }, kWait));
    EXPECT_EQ(bar->statusText(), "No match found");
    // The arrows and Tab keep the field's own meaning.
    EXPECT_FALSE(bar->field().perform(AddressField::Command::down));
    EXPECT_FALSE(bar->field().perform(AddressField::Command::tab));

    // Shift-Return is the bar's: it searches backwards and inserts nothing.
    EXPECT_TRUE(bar->field().perform(AddressField::Command::shiftReturn));
    EXPECT_EQ(store.findText.get(), "banana");
    // Its answer comes back before the bar closes.
    test::spinMainLoop(1);

    const Uuid before = store.webFocusRequest.get();
    EXPECT_TRUE(bar->field().perform(AddressField::Command::escape));
    chrome.settle();
    EXPECT_FALSE(store.overlay());
    EXPECT_FALSE(store.findMissed.get());
    EXPECT_NE(store.webFocusRequest.get(), before);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(tab->webView())); }, kWait));
}

}  // namespace
