// Link previews over a real page: stacked cards at 0.7 to the power of their
// depth, only the front one taking clicks, the close and the expansion that
// tell the model once their animations end, and an expanded preview that
// keeps its web view as a tab.

#include "ChromeViewSupport.hpp"

#include "page/tab/BrowserTab.hpp"

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

TEST(LinkPreviewViewTest, PreviewsStackCloseAndExpandIntoATabWithTheSameWebView) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Home</title><h1>Home</h1>");
    server.serve("/one", "<title>One</title><h1>One</h1>");
    server.serve("/two", "<title>Two</title><h1>Two</h1>");
    const SavedTab home = storetest::savedTab(server.url("/"), "Home");
    ChromeWindow chrome(storetest::sessionOf({home}, home.id), 1000, 700);
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;

    ASSERT_TRUE(store.openLinkPreview(storetest::address(server.url("/one"))));
    chrome.settle();
    ASSERT_EQ(root.previewLayers().size(), 1u);
    LinkPreviewLayer* first = root.previewLayers()[0];
    EXPECT_EQ(std::string(first->card().get_name()), "link-preview-1");
    EXPECT_EQ(first->card().get_width(), 700);
    EXPECT_EQ(first->card().get_height(), 490);
    EXPECT_TRUE(first->takesClicks());
    EXPECT_FALSE(root.overlayLayer().get_can_target());

    ASSERT_TRUE(store.openLinkPreview(storetest::address(server.url("/two"))));
    chrome.settle();
    ASSERT_EQ(root.previewLayers().size(), 2u);
    LinkPreviewLayer* second = root.previewLayers()[1];
    EXPECT_EQ(std::string(second->card().get_name()), "link-preview-2");
    EXPECT_EQ(second->card().get_width(), 490);
    EXPECT_EQ(second->card().get_height(), 343);
    EXPECT_FALSE(first->takesClicks());
    EXPECT_FALSE(first->get_can_target());
    EXPECT_TRUE(second->takesClicks());
    EXPECT_EQ(std::string(second->expandButton().get_name()), "link-preview-expand");

    // Closing runs its animation, then the model removes the front preview.
    ASSERT_TRUE(store.closeFrontPreview());
    chrome.settle();
    EXPECT_FALSE(second->takesClicks());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store.previews.get().size() == 1; }, kWait));
    chrome.settle();
    ASSERT_EQ(root.previewLayers().size(), 1u);
    EXPECT_TRUE(root.previewLayers()[0]->takesClicks());

    // Expanding grows the card to the whole area, then it is a tab with the
    // web view it had.
    auto preview = store.previews.get()[0];
    WebKitWebView* view = preview->webView();
    ASSERT_TRUE(view);
    click(root.previewLayers()[0]->expandButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store.previews.get().empty(); }, kWait));
    chrome.settle();
    EXPECT_EQ(store.selectedID.get(), preview->id());
    EXPECT_EQ(preview->webView(), view);
    EXPECT_TRUE(root.previewLayers().empty());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* content = root.pageStage().pageContent();
            return content && content->shownWidget() == GTK_WIDGET(view);
        },
        kWait));
    EXPECT_TRUE(root.overlayLayer().get_can_target());
}

}  // namespace
