// Link previews over a real page: stacked cards at 0.7 to the power of their
// depth, only the front one taking clicks, the close and the expansion that
// tell the model once their animations end, and an expanded preview that
// keeps its web view as a tab.

#include "ChromeViewSupport.hpp"

#include "foundation/Appearance.hpp"
#include "page/tab/BrowserTab.hpp"

#include <vector>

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

// The alpha, 0...255, of a widget's own drawing at its middle.
int drawnAlphaAtMiddle(Gtk::Widget& widget) {
    const int width = widget.get_width(), height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return 0;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = renderer && width > 0 && height > 0
                              ? gsk_renderer_render_texture(renderer, node, &viewport)
                              : nullptr;
    gsk_render_node_unref(node);
    if (!texture) return 0;
    // The texture's own size decides the buffer: the widget's may have
    // changed meanwhile.
    const int drawnWidth = gdk_texture_get_width(texture), drawnHeight = gdk_texture_get_height(texture);
    std::vector<guint8> bgra(static_cast<std::size_t>(drawnWidth) * drawnHeight * 4);
    gdk_texture_download(texture, bgra.data(), static_cast<gsize>(drawnWidth) * 4);
    g_object_unref(texture);
    if (bgra.empty()) return 0;
    return bgra[(static_cast<std::size_t>(drawnHeight / 2) * drawnWidth + drawnWidth / 2) * 4 + 3];
}

Gtk::Widget* withClass(Gtk::Widget& widget, const char* name) {
    if (widget.has_css_class(name)) return &widget;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (Gtk::Widget* found = withClass(*child, name)) return found;
    return nullptr;
}

TEST(LinkPreviewViewTest, TheCardIsOnTheWindowBackgroundAndAFailureOnTheMaterial) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Home</title><h1>Home</h1>");
    const SavedTab home = storetest::savedTab(server.url("/"), "Home");
    ChromeWindow chrome(storetest::sessionOf({home}, home.id), 1000, 700);
    ASSERT_TRUE(chrome.store->openLinkPreview(storetest::address(server.url("/"))));
    chrome.settle();
    ASSERT_EQ(chrome.root->previewLayers().size(), 1u);
    LinkPreviewLayer& layer = *chrome.root->previewLayers()[0];
    // The page has loaded in the engine, so no later load event clears the
    // failure set below (the tab's own state follows on the manual clock,
    // which this test never advances).
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            WebKitWebView* view = layer.tab()->webView();
            const char* title = view ? webkit_web_view_get_title(view) : nullptr;
            return view && !webkit_web_view_is_loading(view) && title && std::string(title) == "Home";
        },
        kWait));
    for (const auto& [appearance, light] : {std::pair{AppAppearance::dark, false}, {AppAppearance::light, true}}) {
        applyAppearance(appearance);
        chrome.settle();
        const Gdk::RGBA base = layer.cardBaseColor();
        EXPECT_EQ(base.get_red() > 0.5, light) << base.to_string();
        EXPECT_EQ(base.get_alpha(), 1);
    }

    layer.tab()->failure.set("The server did not answer.");
    Gtk::Widget* notice = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return (notice = withClass(layer.card(), "link-preview-failure")) != nullptr; }, kWait));
    chrome.settleAnimations();
    // The card builds its notice anew on every change of the failure, so it
    // is looked up again after the main loop ran rather than kept.
    notice = withClass(layer.card(), "link-preview-failure");
    ASSERT_TRUE(notice);
    // It covers the card, with a background of its own.
    EXPECT_EQ(notice->get_width(), layer.card().get_width());
    EXPECT_EQ(notice->get_height(), layer.card().get_height());
    EXPECT_GT(drawnAlphaAtMiddle(*notice), 128);
}

}  // namespace
