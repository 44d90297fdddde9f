// The tab's site commands on the real engine: blocking off for a site, and
// clearing a site's data while another site's stays.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include <string>

using namespace norvale;
using test::evaluate;

namespace {

const double kWait = 60;  // an upper bound only

// A proxy on this computer for every host but this computer's own: it
// writes down each request line it gets and answers a plain request with
// two bytes, a tunnel request with a refusal.
class RecordingProxy {
public:
    // Port 0 would mean that listening failed; otherwise the system picks a free port, so runs
    // side by side do not collide. The service accepts from the moment it is made, but "incoming"
    // is delivered by the main loop, so nothing is answered while a test is not running that loop.
    RecordingProxy() : service_(g_socket_service_new()) {
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
        g_signal_connect(service_, "incoming", G_CALLBACK(&RecordingProxy::incoming), this);
    }
    // The handler carries a bare pointer to this object. It is disconnected before the reference
    // is dropped, since the service may live on if something else still holds it, and a late
    // connection would then reach a destroyed proxy.
    ~RecordingProxy() {
        g_socket_service_stop(service_);
        g_signal_handlers_disconnect_by_data(service_, this);
        g_object_unref(service_);
    }
    // The two loopback names bypass the proxy, so the fixture server is reached directly and
    // `lines` holds requests for other hosts only. The list must end in a null pointer. The
    // session keeps its own copy of the settings, which is why they can be freed here.
    void use(WebKitNetworkSession* session) const {
        const std::string address = "http://127.0.0.1:" + std::to_string(port_);
        const char* local[] = {"127.0.0.1", "localhost", nullptr};
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(address.c_str(), local);
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    // Filled in order of arrival by `incoming` on the main loop's thread, the same thread the test
    // reads it from, so no lock is needed.
    std::vector<std::string> lines;

private:
    // Handles one request per connection: read the request line, read past the headers, record,
    // answer, close. Returning TRUE ends the signal's emission.
    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, RecordingProxy* self) {
        // Small requests of a test: read at once, on the main thread.
        GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
        // Releasing the wrapper would otherwise close the connection's own input stream before the
        // answer has been sent.
        g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(in), FALSE);
        // A connection that ends before sending anything gives null here, which is recorded as an
        // empty line.
        char* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
        const std::string request = line ? line : "";
        g_free(line);
        while (char* header = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr)) {
            // The reader splits at "\n" by default, so with "\r\n" endings the blank line that
            // closes the headers arrives as "\r", not as an empty string.
            const bool end = !*header || std::string(header) == "\r";
            g_free(header);
            if (end) break;
        }
        g_object_unref(in);
        self->lines.push_back(request.substr(0, request.find(" HTTP/")));
        const char* answer = request.rfind("CONNECT ", 0) == 0
                                 ? "HTTP/1.1 502 Refused\r\nContent-Length: 0\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), answer, strlen(answer),
                                  nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    GSocketService* service_;
    guint16 port_ = 0;
};

// Each resource on the page may end in one of two allowed ways: blocked, which leaves no line at
// the proxy, or upgraded to https, which leaves a CONNECT line. A GET for plain.example is the
// failure looked for.
TEST(BrowserTabSiteEngineTest, ASecurePageFetchesNothingInTheClearFromAnotherHostAndStaysSecure) {
    test::ensureDisplay();
    test::FixtureServer server(test::FixtureServer::Scheme::https);
    // Plain addresses of another host: images and media the engine may
    // upgrade to https, and active content it blocks.
    server.serve("/page", R"(<title>Secure</title>
      <img src="http://plain.example/picture.png">
      <audio src="http://plain.example/sound.ogg" autoplay></audio>
      <video src="http://plain.example/movie.webm" autoplay muted></video>
      <link rel=stylesheet href="http://plain.example/style.css">
      <script src="http://plain.example/script.js"></script>
      <iframe src="http://plain.example/frame.html"></iframe>
      <script>fetch('http://plain.example/data.json').catch(() => {});</script>)");
    auto session = test::ephemeralSession();
    GErrorHolder error;
    auto certificate = GObjectHolder<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(
        test::fixturePath("support/fixtures/loopback-certificate.pem").c_str(), error.out()));
    ASSERT_TRUE(certificate) << error.message();
    // The fixture certificate is not one the system trusts, so without this exception the page
    // itself would not load. It covers this one host in this one session.
    webkit_network_session_allow_tls_certificate_for_host(session.get(), certificate.get(), "127.0.0.1");
    RecordingProxy proxy;
    // The proxy has to be set before the session is moved into the tab below. The proxy object is
    // also declared before the tab, so it is still there when the tab is destroyed.
    proxy.use(session.get());
    auto tab = test::makeEngineTab(server.url("/page"), {.session = std::move(session)});
    tab->ensureWebView();
    test::ShownWindow shown(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Secure"); }, kWait));
    // The media elements go on asking after the load.
    test::spinMainLoop(2);
    for (const auto& line : proxy.lines) EXPECT_EQ(line.rfind("CONNECT ", 0), 0u) << line;
    EXPECT_EQ(tab->security.get(), PageSecurity::secure);
}

// Runs one page twice, first with the filter and then after the site is excepted, and tells the
// two apart by whether the server was asked for the script.
TEST(BrowserTabSiteEngineTest, BlockingOffForTheSiteReloadsWithoutTheFilter) {
    test::ensureDisplay();
    test::TempFolder rules;
    auto compiledBlocker = test::trackerBlocker(rules.path());
    ASSERT_TRUE(compiledBlocker);
    // The tab gets plain pointers to this blocker and to the preferences below. Both are declared
    // before the tab, so they are destroyed after it.
    ContentBlocker& blocker = *compiledBlocker;

    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script src='/tracker.js'></script>");
    server.serve("/tracker.js", "window.trackerRan = true;", "text/javascript");
    Preferences preferences(std::nullopt);
    // The host as the address writes it; the exception is kept lower-cased.
    auto tab = test::makeEngineTab("http://LOCALHOST:" + std::to_string(server.port()) + "/page",
                                   {.preferences = &preferences, .blocker = &blocker});
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    // Shows that the filter really stopped the script before it reached the network. Without this,
    // the single request counted after the reload would prove nothing.
    EXPECT_EQ(server.requestCount("/tracker.js"), 0);

    tab->turnOffBlockerAndReload();
    // Checked before the main loop runs again, so the exception must be stored within the call
    // itself and not when the reload ends.
    EXPECT_EQ(preferences.stored().blockerExceptions, std::vector<std::string>{"localhost"});
    // The old page is already settled under the same title, so `pageSettled` alone could hold
    // before the reload starts. The request count ties the wait to the new load.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server.requestCount("/tracker.js") == 1 && test::pageSettled(*tab, "Page"); }, kWait));
    EXPECT_EQ(evaluate(tab->webView(), "window.trackerRan === true"), true);
}

TEST(BrowserTabSiteEngineTest, ClearingASitesDataKeepsAnotherSitesAndReloads) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script>document.cookie = 'kept=' + location.hostname;</script>");
    auto session = test::ephemeralSession();
    const std::string port = std::to_string(server.port());
    // The session is copied into both tabs, not moved, because sharing it is what lets a clearing
    // that goes too far show up in the other tab.
    auto cleared = test::makeEngineTab("http://127.0.0.1:" + port + "/page", {.session = session});
    auto other = test::makeEngineTab("http://localhost:" + port + "/page", {.session = session});
    cleared->ensureWebView();
    other->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::pageSettled(*cleared, "Page") && test::pageSettled(*other, "Page"); }, kWait));
    // The cookie must exist first, or finding it gone at the end would say nothing about the
    // clearing.
    ASSERT_EQ(evaluate(cleared->webView(), "document.cookie"), "kept=127.0.0.1");
    // Without the page setting it again on its reload.
    server.serve("/page", "<title>Page</title>");

    // The sheet: "Cancel" removes nothing.
    test::ShownWindow shown(*cleared);
    cleared->confirmClearSiteData();
    GtkWidget* dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(test::dialogTexts(dialog).first, "Delete site data for 127.0.0.1?");
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::secondButton);
    // Nothing happens after "Cancel" that could be waited for, so the loop is given a short time
    // in which a wrong reload or removal would show.
    test::spinMainLoop(0.3);
    // Two requests are the first loads of the two tabs; a third would mean that "Cancel" had
    // reloaded the page.
    EXPECT_EQ(server.requestCount("/page"), 2);
    EXPECT_EQ(evaluate(cleared->webView(), "document.cookie"), "kept=127.0.0.1");

    cleared->confirmClearSiteData();
    dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
    // The third request is the reload after clearing. The count is needed because the page from
    // before is settled with the same title.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server.requestCount("/page") == 3 && test::pageSettled(*cleared, "Page"); }, kWait));
    EXPECT_EQ(evaluate(cleared->webView(), "document.cookie"), "");
    // This tab was not reloaded, so its script did not set the cookie again: the value read here
    // is the one that outlived the clearing.
    EXPECT_EQ(evaluate(other->webView(), "document.cookie"), "kept=localhost");
}

}  // namespace
