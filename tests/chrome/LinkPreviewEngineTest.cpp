// Link previews over a real page, as the root view shows them: Shift+Ctrl-
// click opens one, a Shift+Ctrl-click inside it stacks a second in front at
// 0.7² of the area that alone takes clicks, a click on its backdrop closes
// only it once the animation has run, and the expand button turns the
// preview into a tab with the same web view, telling the model once.

#include "ChromeViewSupport.hpp"

#include "page/tab/BrowserTab.hpp"

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

std::string linkPage(const std::string& title, const std::string& target) {
    return "<html><head><title>" + title + "</title></head><body style='margin:0'><a id=link href='" + target +
           "' style='display:block;width:400px;height:200px;background:#ddd'>" + title + "</a></body></html>";
}

struct PreviewWindow {
    FixtureServer server;
    std::unique_ptr<ChromeWindow> chrome;
    std::shared_ptr<BrowserTab> tab;
    int previewChanges = 0;
    sigc::connection counting;

    explicit PreviewWindow(std::vector<SavedTab> more = {}) {
        server.serve("/", linkPage("Home", "/second"));
        server.serve("/second", linkPage("Second", "/third"));
        server.serve("/third", "<html><head><title>Third</title></head><body><p>Third page</p></body></html>");
        const SavedTab home = storetest::savedTab(server.url("/"), "Home");
        more.insert(more.begin(), home);
        chrome = std::make_unique<ChromeWindow>(storetest::sessionOf(more, home.id), 1000, 700);
        tab = chrome->store->selectedTab();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return titled(tab, "Home"); }, kWait));
        chrome->settle();
        counting = store().previews.observe([this] { ++previewChanges; });
    }
    ~PreviewWindow() { counting.disconnect(); }
    static bool titled(const std::shared_ptr<BrowserTab>& page, const std::string& title) {
        const char* shown = page && page->webView() ? webkit_web_view_get_title(page->webView()) : nullptr;
        return shown && std::string(shown) == title && !page->isLoading.get();
    }
    BrowserStore& store() { return *chrome->store; }
    BrowserRootView& root() { return *chrome->root; }
    std::vector<LinkPreviewLayer*> layers() { return root().previewLayers(); }
    // A Shift+Ctrl-click at a point of a widget.
    bool previewClick(Gtk::Widget& widget, double x, double y) {
        auto [sx, sy] = chrome->screenPoint(widget, x, y);
        return chrome->movePointer(sx, sy) &&
               test::runXdotool({"keydown", "ctrl+shift", "click", "1", "keyup", "ctrl+shift"});
    }
    // Waits for the layers' animations and the model's answers.
    void settle() {
        chrome->settleAnimations();
        chrome->settle();
    }
    // The preview layer that takes a point of the root view, if any.
    LinkPreviewLayer* layerAt(double x, double y) {
        GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(root().gobj()), x, y, GTK_PICK_DEFAULT);
        for (; hit; hit = gtk_widget_get_parent(hit))
            for (LinkPreviewLayer* layer : layers())
                if (hit == GTK_WIDGET(layer->gobj())) return layer;
        return nullptr;
    }
};

TEST(LinkPreviewEngineTest, ShiftCtrlClicksStackPreviewsOnlyTheFrontTakesClicksAndItsBackdropClosesIt) {
    ensureChromeDisplay(true);
    PreviewWindow w;
    ASSERT_TRUE(w.previewClick(w.root().pageStage(), 100, 60));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    EXPECT_EQ(w.store().tabs.get().size(), 1u) << "a preview is not a tab";
    const auto first = w.store().previews.get()[0];
    ASSERT_TRUE(test::runMainLoopUntil([&] { return PreviewWindow::titled(first, "Second"); }, kWait));
    w.settle();

    // The link inside the preview opens the second preview in front of it.
    ASSERT_TRUE(w.previewClick(w.layers()[0]->card(), 100, 60));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 2; }, kWait));
    w.settle();
    const auto layers = w.layers();
    EXPECT_EQ(layers[1]->tab()->url.get()->text(), w.server.url("/third"));
    const int W = w.root().previewLayer().get_width(), H = w.root().previewLayer().get_height();
    ASSERT_GT(W, 0);
    const std::vector<std::pair<int, double>> depths = {{1, 0.7}, {2, 0.49}};
    for (const auto& [depth, scale] : depths) {
        LinkPreviewLayer& layer = *layers[depth - 1];
        EXPECT_EQ(std::string(layer.card().get_name()), "link-preview-" + std::to_string(depth));
        EXPECT_NEAR(LinkPreviewLayer::restingScale(depth), scale, 1e-9);
        EXPECT_NEAR(layer.card().get_width(), W * scale, 1) << depth;
        EXPECT_NEAR(layer.card().get_height(), H * scale, 1) << depth;
        EXPECT_NEAR(layer.backdropShade(), LinkPreviewLayer::backdropOpacity, 0.01) << depth;
        EXPECT_EQ(layer.takesClicks(), depth == 2) << depth;
        EXPECT_EQ(std::string(layer.expandButton().get_name()), "link-preview-expand");
    }
    EXPECT_NEAR(LinkPreviewLayer::restingScale(3), 0.343, 1e-9);

    // A point on the first card outside the second belongs to the front
    // layer's backdrop: the card behind does not take it.
    const double x = W * 0.2, y = H * 0.5;
    EXPECT_EQ(w.layerAt(x, y), layers[1]);
    auto [sx, sy] = w.chrome->screenPoint(w.root(), x, y);
    const int changesBefore = w.previewChanges;
    ASSERT_TRUE(w.chrome->clickAt(sx, sy));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previewClosingID.get().has_value(); }, kWait));
    EXPECT_EQ(*w.store().previewClosingID.get(), layers[1]->tab()->id());
    // While the close runs nothing takes clicks.
    EXPECT_FALSE(layers[0]->takesClicks());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !layers[1]->get_can_target(); }, kWait));
    EXPECT_EQ(w.store().previews.get().size(), 2u);
    EXPECT_EQ(w.layerAt(x, y), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().size() == 1; }, kWait));
    w.settle();
    EXPECT_EQ(w.previewChanges - changesBefore, 1) << "the close ends in the model once";
    EXPECT_FALSE(w.store().previewClosingID.get());
    ASSERT_EQ(w.layers().size(), 1u);
    EXPECT_EQ(w.layers()[0]->tab(), first);
    EXPECT_TRUE(w.layers()[0]->takesClicks());
}

TEST(LinkPreviewEngineTest, TheExpandButtonMakesThePreviewATabWithTheSameWebViewOnce) {
    ensureChromeDisplay();
    PreviewWindow w;
    ASSERT_TRUE(w.store().openLinkPreview(storetest::address(w.server.url("/second"))));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    const auto preview = w.store().previews.get().front();
    WebKitWebView* view = preview->webView();
    ASSERT_TRUE(view);
    w.settle();
    const int changesBefore = w.previewChanges;
    click(w.layers()[0]->expandButton());
    ASSERT_TRUE(w.store().previewExpandingID.get());
    // A second press while it grows changes nothing.
    click(w.layers()[0]->expandButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().empty(); }, kWait));
    w.settle();
    EXPECT_EQ(w.previewChanges - changesBefore, 1);
    EXPECT_EQ(w.store().tabs.get().size(), 2u);
    ASSERT_TRUE(w.store().selectedTab());
    EXPECT_EQ(w.store().selectedTab()->id(), preview->id());
    EXPECT_EQ(w.store().selectedTab()->webView(), view);
    EXPECT_TRUE(w.layers().empty());
    // The page stage holds it now.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* content = w.root().pageStage().pageContent();
            return content && content->shownWidget() == GTK_WIDGET(view) && gtk_widget_get_mapped(GTK_WIDGET(view));
        },
        kWait));
}

TEST(LinkPreviewEngineTest, UnderReducedMotionAnExpansionIsATabAtOnceWithoutGrowing) {
    ensureChromeDisplay();
    PreviewWindow w;
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    ASSERT_TRUE(w.store().openLinkPreview(storetest::address(w.server.url("/second"))));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    w.settle();
    LinkPreviewLayer* layer = w.layers()[0];
    EXPECT_NEAR(layer->arrival(), 1, 1e-9);
    click(layer->expandButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().empty(); }, kWait));
    EXPECT_EQ(w.store().tabs.get().size(), 2u);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

TEST(LinkPreviewEngineTest, APreviewTheFullWindowKeepsGoesBackToItsCardAndCanExpandLater) {
    ensureChromeDisplay();
    // The window one short of its limit once a tab is closed.
    std::vector<SavedTab> more;
    for (std::size_t i = 1; i < BrowserStore::maximumPages; ++i)
        more.push_back(storetest::savedTab("https://page" + std::to_string(i) + ".test/"));
    PreviewWindow w(more);
    ASSERT_EQ(w.store().tabs.get().size(), BrowserStore::maximumPages);
    w.store().closeTab(w.store().tabs.get().back()->id());
    ASSERT_TRUE(w.store().openLinkPreview(storetest::address(w.server.url("/second"))));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.layers().size() == 1; }, kWait));
    w.settle();
    click(w.layers()[0]->expandButton());
    ASSERT_TRUE(w.store().previewExpandingID.get());
    // A closed tab comes back while the card grows: the window is full.
    w.store().reopenClosedTab();
    ASSERT_EQ(w.store().tabs.get().size(), BrowserStore::maximumPages);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.store().previewExpandingID.get(); }, kWait));
    w.settle();
    ASSERT_EQ(w.layers().size(), 1u);
    LinkPreviewLayer* layer = w.layers()[0];
    EXPECT_NEAR(layer->expansion(), 0, 0.01);
    EXPECT_NEAR(layer->card().get_width(), w.root().previewLayer().get_width() * 0.7, 1);
    EXPECT_TRUE(layer->takesClicks());
    // Room again: the same button expands it.
    w.store().closeTab(w.store().tabs.get().back()->id());
    click(layer->expandButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store().previews.get().empty(); }, kWait));
    EXPECT_EQ(w.store().tabs.get().size(), BrowserStore::maximumPages);
}

}  // namespace
