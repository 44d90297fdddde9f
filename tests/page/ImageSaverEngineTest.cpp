/*
 * Saves an image with cookies read from a real WebKit session, against a server that refuses any
 * Cookie header but the expected one. The cookies are stored first and each is confirmed through
 * the main loop, because the save reads them from the same manager.
 */
#include "page/images/ImageSaver.hpp"

#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <gtest/gtest.h>

using namespace norvale;
using test::FixtureServer;

namespace {

// Turns the asynchronous store into a blocking step. Without the wait the fetch could start before
// the cookie is there, and the callback writes to a local variable of this function.
void addCookie(WebKitCookieManager* manager, const char* name, const char* value, const char* domain) {
    SoupCookie* cookie = soup_cookie_new(name, value, domain, "/", -1);
    bool done = false;
    auto [callback, data] = asyncReply([&](GObject* source, GAsyncResult* result) {
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        done = true;
    });
    webkit_cookie_manager_add_cookie(manager, cookie, nullptr, callback, data);
    soup_cookie_free(cookie);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
}

// The tab's own cookie store carries the page's session to the image fetch,
// and nothing of another site's.
TEST(ImageSaverEngineTest, SavesAnImageThatNeedsThePagesCookie) {
    test::ensureDisplay();
    // An ephemeral session keeps its cookies in memory, so earlier runs cannot affect the result.
    auto session = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session.get());
    addCookie(cookies, "session", "tab-session", "127.0.0.1");
    addCookie(cookies, "tracker", "elsewhere", "example.test");

    FixtureServer server;
    std::string sentCookie;
    server.route("/members/photo", [&](const FixtureServer::Request& request) {
        FixtureServer::Response r;
        auto found = request.headers.find("Cookie");
        sentCookie = found == request.headers.end() ? "" : found->second;
        // An exact comparison, so a leaked tracker cookie fails the request just as a missing
        // session cookie does.
        if (sentCookie != "session=tab-session") {
            r.status = 403;
            r.contentType = "text/plain";
            return r;
        }
        r.contentType = "image/webp";
        r.body = "RIFF....WEBP";
        return r;
    });

    const ImageRequest request{*WebAddress::parse(server.url("/members/photo")),
                               WebAddress::parse(server.url("/members/")), std::nullopt};
    std::optional<ImageFetchOutcome> outcome;
    saveImage(request, cookies, nullptr, [&](ImageFetchOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->image) << outcome->error->description();
    EXPECT_EQ(sentCookie, "session=tab-session");
    // The last path segment has no extension, so the type image/webp supplies it: photo becomes
    // photo.webp.
    EXPECT_EQ(outcome->image->fileName, "photo.webp");
    EXPECT_EQ(outcome->image->bytes.size(), 12u);
}

}  // namespace
