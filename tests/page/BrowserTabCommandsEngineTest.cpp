// The tab's page commands on the real engine, against pages served from
// 127.0.0.1: zoom, console lines, find, the mobile view and its user agent,
// reloading without caches, and the QR sheet read back by a QR decoder.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/Language.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace norvale;

namespace {

const double kWait = 60;  // an upper bound only

std::unique_ptr<BrowserTab> awakeTab(test::FixtureServer& server, const std::string& path, const std::string& title) {
    auto tab = test::makeEngineTab(server.url(path));
    tab->ensureWebView();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, title); }, kWait));
    return tab;
}

std::string consoleResult(BrowserTab& tab, const std::string& source) {
    std::optional<std::string> out;
    tab.runJavaScript(source, [&](const std::string& result) { out = result; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return out.has_value(); }, kWait)) << source;
    return out.value_or("");
}

std::optional<std::string> userAgentOf(BrowserTab& tab) {
    bool answered = false;
    std::optional<std::string> agent;
    tab.userAgent([&](std::optional<std::string> a) {
        agent = std::move(a);
        answered = true;
    });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return answered; }, kWait));
    return agent;
}

// A request header, whatever case the engine writes its name in.
std::string headerOf(const test::FixtureServer::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.headers)
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

TEST(BrowserTabCommandsEngineTest, ZoomGoesToTheWebViewInStepsAndSurvivesSleep) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><p>text</p>");
    auto tab = awakeTab(server, "/page", "Page");
    WebKitWebView* view = tab->webView();
    auto shown = std::make_unique<test::ShownWindow>(*tab);
    const auto viewportWidth = [&] { return std::stod(consoleResult(*tab, "innerWidth")); };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewportWidth() > 100; }, kWait));
    const double actualSize = viewportWidth();

    const double ins[] = {1.1, 1.25, 1.5};
    for (double expected : ins) {
        tab->zoomIn();
        EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), expected);
    }
    tab->setZoom(BrowserTab::nextZoomLevel(-1, tab->zoom.get()));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.25);
    tab->setZoom(0.01);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 0.25);
    // The page lays out at the zoom: at half size its viewport is twice as wide.
    tab->setZoom(0.5);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return viewportWidth() > 1.8 * actualSize; }, kWait));

    // A new web view takes the tab's zoom.
    shown.reset();
    tab->releaseWebView(tab->webView());
    tab->ensureWebView();
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(tab->webView()), 0.5);
}

TEST(BrowserTabCommandsEngineTest, ConsoleLinesRunInThePageAndAnswerAsText) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script>var pageGlobal = 'from the page';</script>");
    auto tab = awakeTab(server, "/page", "Page");
    struct Case {
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"1+1", "2"},
        {"0.5 * 3", "1.5"},
        {"'text'", "text"},
        {"null", "undefined"},
        {"undefined", "undefined"},
        {"pageGlobal", "from the page"},
        {"[1, 'two']", "[1,\"two\"]"},
        {"true", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(consoleResult(*tab, c.source), c.result) << c.source;
    // An error comes back as its description.
    const std::string failed = consoleResult(*tab, "throw new Error('broken line')");
    EXPECT_NE(failed.find("broken line"), std::string::npos) << failed;
}

TEST(BrowserTabCommandsEngineTest, FindSearchesThePageAndAnswersOnlyALiveTab) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><p>One Needle here</p><p>another needle there</p>");
    auto tab = awakeTab(server, "/page", "Page");
    test::ShownWindow shown(*tab);
    const auto find = [&](const std::string& text, SearchDirection direction) {
        std::optional<bool> found;
        tab->findText(text, direction, [&](bool f) { found = f; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return found.has_value(); }, kWait)) << text;
        return found.value_or(false);
    };
    // Not case-sensitive, wrapping both ways, again and again.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(find("NEEDLE", SearchDirection::forwards));
    EXPECT_TRUE(find("needle", SearchDirection::backwards));
    EXPECT_FALSE(find("haystack", SearchDirection::forwards));

    // A tab that closes before the page answers hears nothing.
    bool answered = false;
    tab->findText("another", SearchDirection::forwards, [&](bool) { answered = true; });
    tab->dispose();
    test::spinMainLoop(0.3);
    EXPECT_FALSE(answered);
}

TEST(BrowserTabCommandsEngineTest, MobileViewSwapsTheUserAgentAndReloadsWithoutCaches) {
    test::ensureDisplay();
    test::FixtureServer server;
    std::vector<test::FixtureServer::Request> requests;
    server.route("/page", [&](const test::FixtureServer::Request& request) {
        requests.push_back(request);
        test::FixtureServer::Response response;
        response.body = "<title>Page</title>";
        response.headers["Cache-Control"] = "max-age=3600";
        return response;
    });
    auto tab = awakeTab(server, "/page", "Page");
    int changes = 0;
    tab->didChange = [&] { ++changes; };
    const std::string engineAgent = consoleResult(*tab, "navigator.userAgent");
    ASSERT_EQ(userAgentOf(*tab), engineAgent);
    ASSERT_EQ(requests.size(), 1u);

    tab->setMobileView(true);
    EXPECT_TRUE(tab->mobileView.get());
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return requests.size() == 2 && test::pageSettled(*tab, "Page"); }, kWait));
    EXPECT_EQ(consoleResult(*tab, "navigator.userAgent"), BrowserTab::mobileUserAgent());
    EXPECT_EQ(headerOf(requests[1], "User-Agent"), BrowserTab::mobileUserAgent());
    EXPECT_EQ(userAgentOf(*tab), BrowserTab::mobileUserAgent());

    // On again: nothing reloads.
    tab->setMobileView(true);
    test::spinMainLoop(0.3);
    EXPECT_EQ(requests.size(), 2u);

    tab->setMobileView(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return requests.size() == 3 && test::pageSettled(*tab, "Page"); }, kWait));
    EXPECT_EQ(consoleResult(*tab, "navigator.userAgent"), engineAgent);

    // The page's cache lifetime does not keep a reload from origin from the
    // server, and the failure line goes.
    tab->failure.set("failed before");
    tab->reloadFromOrigin();
    EXPECT_FALSE(tab->failure.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return requests.size() == 4 && test::pageSettled(*tab, "Page"); }, kWait));
    const std::string caching = headerOf(requests[3], "Cache-Control") + " " + headerOf(requests[3], "Pragma");
    EXPECT_NE(caching.find("no-cache"), std::string::npos) << caching;
}

// The QR image shown in a sheet, decoded by a QR reader.
std::string decodedQRCode(GdkTexture* texture, test::TempFolder& folder) {
    const std::string png = folder.file("code.png");
    EXPECT_TRUE(gdk_texture_save_to_png(texture, png.c_str()));
    const std::string command = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + png + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

template <class Widget>
Widget* findDescendant(GtkWidget* root, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return reinterpret_cast<Widget*>(root);
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = findDescendant<Widget>(child, type)) return found;
    return nullptr;
}

GtkWidget* messageDialogOn(GtkWindow* window) {
    for (GtkWidget* w : test::windowsOn(window))
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) return w;
    return nullptr;
}

std::string stringProperty(GtkWidget* widget, const char* name) {
    char* value = nullptr;
    g_object_get(widget, name, &value, nullptr);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

std::string clipboardText(GtkWidget* widget) {
    std::optional<std::string> out;
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(widget), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            *static_cast<std::optional<std::string>*>(data) = text ? text : "";
            g_free(text);
        },
        &out);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return out.has_value(); }, kWait));
    return out.value_or("");
}

TEST(BrowserTabCommandsEngineTest, TheQRSheetShowsTheAddressAsACodeAndCopiesItWhole) {
    test::ensureDisplay();
    test::TempFolder folder;
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title>");
    auto tab = awakeTab(server, "/page", "Page");
    const auto address = *WebAddress::parse("https://example.com/path?q=" + std::string(600, 'a'));

    // A web view in no window has no sheet to show.
    EXPECT_FALSE(tab->showQRCode(address));

    test::ShownWindow shown(*tab);
    GtkWindow* window = GTK_WINDOW(shown.window);
    ASSERT_TRUE(tab->showQRCode(address));
    GtkWidget* dialog = messageDialogOn(window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(sheetHostFor(window)->hasAttachedSheet());
    // One sheet at a time.
    EXPECT_FALSE(tab->showQRCode(address));

    auto* picture = findDescendant<GtkPicture>(dialog, GTK_TYPE_PICTURE);
    ASSERT_TRUE(picture);
    GdkPaintable* paintable = gtk_picture_get_paintable(picture);
    ASSERT_TRUE(GDK_IS_TEXTURE(paintable));
    EXPECT_EQ(decodedQRCode(GDK_TEXTURE(paintable), folder), address.text());
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(picture), &width, &height);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 240);

    // The caption is the address's beginning.
    EXPECT_EQ(stringProperty(dialog, "secondary-text"), address.text().substr(0, 512));
    EXPECT_EQ(stringProperty(dialog, "text"), "Open link on a phone");

    // "Copy Address" puts all of it on the clipboard.
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::secondButton);
    EXPECT_FALSE(sheetHostFor(window)->hasAttachedSheet());
    EXPECT_EQ(clipboardText(shown.window), address.text());

    // "Close" copies nothing.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(shown.window), "before");
    ASSERT_TRUE(tab->showQRCode(*WebAddress::parse("https://example.org/")));
    gtk_dialog_response(GTK_DIALOG(messageDialogOn(window)), GTK_RESPONSE_DELETE_EVENT);
    EXPECT_EQ(clipboardText(shown.window), "before");

    // An address too long for a code shows nothing.
    EXPECT_FALSE(tab->showQRCode(*WebAddress::parse("https://example.com/" + std::string(1300, 'b'))));
    EXPECT_FALSE(messageDialogOn(window));
}

}  // namespace
