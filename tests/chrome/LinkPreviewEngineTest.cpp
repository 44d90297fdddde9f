// Link previews over a real page: Shift+Ctrl-click opens one, a second one
// stacks in front at 0.7² of the area and alone takes clicks, a close runs
// its animation before the model removes the preview, and the expand button
// turns the preview into a tab with the same web view.

#include "chrome/previews/LinkPreviewCard.hpp"

#include "ChromeViewSupport.hpp"

#include <cmath>

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

struct PreviewWindow {
    FixtureServer server;
    std::unique_ptr<ChromeWindow> chrome;
    LinkPreviewCardStack* stack = nullptr;
    std::shared_ptr<BrowserTab> tab;

    PreviewWindow() {
        server.serve("/",
                     "<html><head><title>Home</title></head><body style='margin:0'><a id=link href='/second' "
                     "style='display:block;width:400px;height:200px;background:#ddd'>Second</a></body></html>");
        server.serve("/second", "<html><body><p>Second page</p></body></html>");
        server.serve("/third", "<html><body><p>Third page</p></body></html>");
        const SavedTab saved = storetest::savedTab(server.url("/"));
        chrome = std::make_unique<ChromeWindow>(storetest::sessionOf({saved}, saved.id), 1000, 700);
        stack = Gtk::make_managed<LinkPreviewCardStack>(chrome->store);
        stack->set_parent(chrome->root->previewLayer());
        tab = chrome->store->selectedTab();
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                const char* shown = tab->webView() ? webkit_web_view_get_title(tab->webView()) : nullptr;
                return shown && std::string(shown) == "Home" && !tab->isLoading.get();
            },
            kWait));
        chrome->settle();
    }
    BrowserStore& store() { return *chrome->store; }
    std::vector<LinkPreviewCard*> layers() { return stack->layers(); }
    // Waits for the layers' animations and the model's answers.
    void settle() {
        test::spinMainLoop(0.9);
        chrome->settle();
    }
};

TEST(LinkPreviewEngineTest, PreviewsStackOnlyTheFrontTakesClicksAndACloseEndsInTheModel) {
    ensureChromeDisplay(true);
    PreviewWindow w;
    auto [x, y] = w.chrome->screenPoint(w.chrome->root->pageStage(), 100, 60);
    ASSERT_TRUE(w.chrome->movePointer(x, y));
    ASSERT_TRUE(test::runXdotool({"keydown", "ctrl+shift", "click", "1", "keyup", "ctrl+shift"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    EXPECT_EQ(w.store().tabs.get().size(), 1u);
    w.settle();

    ASSERT_TRUE(w.store().openLinkPreview(storetest::address(w.server.url("/third"))));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 2; }, kWait));
    w.settle();
    const auto layers = w.layers();
    const int W = w.stack->get_width(), H = w.stack->get_height();
    ASSERT_GT(W, 0);
    const std::vector<std::pair<int, double>> depths = {{1, 0.7}, {2, 0.49}};
    for (const auto& [depth, scale] : depths) {
        LinkPreviewCard& layer = *layers[depth - 1];
        EXPECT_EQ(std::string(layer.card().get_name()), "link-preview-" + std::to_string(depth));
        EXPECT_NEAR(layer.cardFrame().get_width(), W * scale, 1) << depth;
        EXPECT_NEAR(layer.cardFrame().get_height(), H * scale, 1) << depth;
        EXPECT_TRUE(layer.arrived());
        EXPECT_EQ(layer.get_can_target(), depth == 2) << depth;
        EXPECT_NEAR(layer.backdrop().get_opacity(), LinkPreviewCard::backdropOpacity, 0.02) << depth;
    }
    EXPECT_EQ(std::string(layers[1]->expandButton().get_name()), "link-preview-expand");

    // What Esc runs: the front preview closes after its animation.
    ASSERT_TRUE(w.store().closeFrontPreview());
    EXPECT_EQ(w.store().previews.get().size(), 2u);
    // While the close runs nothing takes clicks.
    EXPECT_FALSE(layers[0]->get_can_target());
    EXPECT_FALSE(layers[1]->get_can_target());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().size() == 1; }, kWait));
    EXPECT_FALSE(w.store().previewClosingID.get());
    w.chrome->settle();
    ASSERT_EQ(w.layers().size(), 1u);
    EXPECT_TRUE(w.layers()[0]->get_can_target());
}

TEST(LinkPreviewEngineTest, TheExpandButtonMakesThePreviewATabWithTheSameWebView) {
    ensureChromeDisplay();
    PreviewWindow w;
    ASSERT_TRUE(w.store().openLinkPreview(storetest::address(w.server.url("/second"))));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    const auto preview = w.store().previews.get().front();
    WebKitWebView* view = preview->webView();
    ASSERT_TRUE(view);
    w.settle();
    g_signal_emit_by_name(w.layers()[0]->expandButton().gobj(), "clicked");
    ASSERT_TRUE(w.store().previewExpandingID.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().empty(); }, kWait));
    EXPECT_EQ(w.store().tabs.get().size(), 2u);
    ASSERT_TRUE(w.store().selectedTab());
    EXPECT_EQ(w.store().selectedTab()->id(), preview->id());
    EXPECT_EQ(w.store().selectedTab()->webView(), view);
    // The page stage holds it now.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }, kWait));
}

TEST(LinkPreviewEngineTest, EachDepthTakesSevenTenthsOfTheOneBelow) {
    const std::vector<std::pair<int, double>> cases = {{1, 0.7}, {2, 0.49}, {3, 0.343}};
    for (const auto& [depth, scale] : cases) EXPECT_NEAR(LinkPreviewCard::cardScale(depth), scale, 1e-9) << depth;
}

}  // namespace
