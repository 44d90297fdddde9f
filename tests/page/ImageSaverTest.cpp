/*
 * Covers saving an image from the address to the file on disk: how a name is formed, which cookies
 * go along, which answers are refused and how the file is written. Name and cookie rules are
 * checked as tables of plain calls, while the fetch tests talk to a fixture server whose handlers
 * record each request for later checks. A helper runs the main loop until the fetch has answered,
 * so those tests read as straight code. Errors are values in a fetch outcome but exceptions when
 * writing.
 */
#include "page/images/ImageSaver.hpp"

#include "foundation/Language.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <libsoup/soup.h>

#include <gtest/gtest.h>

#include <memory>

using namespace norvale;
using test::FixtureServer;

namespace {

// A table entry that does not parse marks the test as failed and yields a fixed valid address, so
// the caller never dereferences an empty optional.
WebAddress address(const std::string& text) {
    auto parsed = WebAddress::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *WebAddress::parse("https://invalid.test/");
}

// Owns its cookies and frees them at the end of its scope. A fetch is given the bare pointers, so
// the list has to outlive it.
struct CookieList {
    std::vector<SoupCookie*> cookies;
    ~CookieList() {
        for (SoupCookie* c : cookies) soup_cookie_free(c);
    }
    CookieList& add(const char* name, const char* value, const char* domain, const char* path, bool secure = false) {
        SoupCookie* c = soup_cookie_new(name, value, domain, path, -1);
        soup_cookie_set_secure(c, secure);
        cookies.push_back(c);
        return *this;
    }
};

// Blocks on the main loop until the callback has delivered. If it does not in time, the test is
// marked as failed and an error outcome comes back, so callers find an image or an error in either
// case.
ImageFetchOutcome fetch(const ImageRequest& request, const std::vector<SoupCookie*>& cookies = {}) {
    std::optional<ImageFetchOutcome> outcome;
    fetchImage(request, cookies, nullptr, [&](ImageFetchOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 60));
    return outcome ? std::move(*outcome) : ImageFetchOutcome{std::nullopt, ImageSaveError::unreachable("none")};
}

FixtureServer::Response answer(int status, std::string type, std::string body,
                               FixtureServer::Response::Delivery delivery = FixtureServer::Response::Delivery::whole) {
    FixtureServer::Response r;
    r.status = status;
    r.contentType = std::move(type);
    r.body = std::move(body);
    r.delivery = delivery;
    return r;
}

TEST(ImageSaverTest, FileNames) {
    struct Case {
        const char* url;
        const char* mime;
        std::optional<std::string> suggested;
        const char* name;
    };
    // An extension from the address is lowered in case (cat.JPEG gives cat.jpeg), while a
    // suggested name keeps its spelling. An extension that is not an image's does not count, so
    // notes.txt served as image/jpeg becomes notes.txt.jpg. Types that say nothing useful fall
    // back to .png. In the path example the slashes turn into dashes and the leading dots go,
    // which leaves a single harmless file name.
    const Case cases[] = {
        {"https://a.test/pictures/cat", "image/webp", std::nullopt, "cat.webp"},
        {"https://a.test/pictures/cat", "image/jpeg", std::nullopt, "cat.jpg"},
        {"https://a.test/cat.JPEG", "image/jpeg", std::nullopt, "cat.jpeg"},
        {"https://a.test/logo", "image/svg+xml", std::nullopt, "logo.svg"},
        {"https://a.test/favicon", "image/x-icon", std::nullopt, "favicon.ico"},
        {"https://a.test/favicon", "image/vnd.microsoft.icon", std::nullopt, "favicon.ico"},
        {"https://a.test/thing", "application/octet-stream", std::nullopt, "thing.png"},
        {"https://a.test/thing", "", std::nullopt, "thing.png"},
        {"https://a.test/thing", "image/png; charset=x", std::nullopt, "thing.png"},
        // The address's own extension is kept, whatever the type says.
        {"https://a.test/photo.gif?size=2", "image/png", std::nullopt, "photo.gif"},
        {"https://a.test/caf%C3%A9.png", "image/png", std::nullopt, "caf\u00e9.png"},
        // The suggested name wins; its extension is tested without case.
        {"https://a.test/x", "image/jpeg", std::string("Holiday.JPG"), "Holiday.JPG"},
        {"https://a.test/x.webp", "image/webp", std::string("report"), "report.webp"},
        {"https://a.test/x", "image/jpeg", std::string("notes.txt"), "notes.txt.jpg"},
        // A suggested name cannot leave the folder.
        {"https://a.test/x", "image/png", std::string("../../etc/passwd"), "-..-etc-passwd.png"},
        // Nothing usable at all still gives a name.
        {"https://a.test/", "image/gif", std::nullopt, "indirilen-dosya.gif"},
    };
    for (const auto& c : cases) EXPECT_EQ(imageFileName(address(c.url), c.mime, c.suggested), c.name) << c.url;
}

TEST(ImageSaverTest, CookieMatching) {
    struct Case {
        const char* url;
        const char* domain;
        const char* path;
        bool secure;
        bool matches;
    };
    // A leading dot lets a cookie reach subdomains, but only at a label boundary, so
    // badexample.test does not match .example.test. Without the dot the host must be the same.
    // Paths work by whole segments too: /a covers /a and /a/b.png but not /ab.png. A secure cookie
    // is held back from http.
    const Case cases[] = {
        {"https://example.test/a.png", ".example.test", "/", false, true},
        {"https://img.example.test/a.png", ".example.test", "/", false, true},
        {"https://IMG.Example.TEST/a.png", ".EXAMPLE.test", "/", false, true},
        {"https://badexample.test/a.png", ".example.test", "/", false, false},
        {"https://example.test/a.png", "example.test", "/", false, true},
        {"https://img.example.test/a.png", "example.test", "/", false, false},
        {"https://example.test/a", "example.test", "/a", false, true},
        {"https://example.test/a/b.png", "example.test", "/a", false, true},
        {"https://example.test/a/b.png", "example.test", "/a/", false, true},
        {"https://example.test/ab.png", "example.test", "/a", false, false},
        {"https://example.test", "example.test", "/", false, true},
        {"https://example.test/b.png", "example.test", "/a", false, false},
        {"http://example.test/a.png", "example.test", "/", true, false},
        {"https://example.test/a.png", "example.test", "/", true, true},
    };
    for (const auto& c : cases) {
        // A new list for each case, so the cookie under test is at index 0.
        CookieList list;
        list.add("n", "v", c.domain, c.path, c.secure);
        EXPECT_EQ(cookieMatchesURL(address(c.url), list.cookies[0]), c.matches)
            << c.url << " " << c.domain << " " << c.path;
    }
}

TEST(ImageSaverTest, SendsThePagesHeadersAndItsMatchingCookies) {
    FixtureServer server;
    std::vector<FixtureServer::Request> seen;
    server.route("/needs-cookie/cat", [&](const FixtureServer::Request& r) {
        // Recorded before the check, so a refused request can be inspected as well.
        seen.push_back(r);
        // Both matching cookies must arrive in one header, in the order they were added.
        if (r.headers.count("Cookie") == 0 || r.headers.at("Cookie") != "session=s1; pref=p2")
            return answer(403, "text/plain", "no");
        return answer(200, "image/png", "PNGDATA");
    });
    CookieList cookies;
    // Two of the four must stay behind: "other" belongs to a different host, and the path /other
    // of "elsewhere" does not cover /needs-cookie/cat.
    cookies.add("session", "s1", "127.0.0.1", "/")
        .add("other", "x", "example.test", "/")
        .add("elsewhere", "y", "127.0.0.1", "/other")
        .add("pref", "p2", "127.0.0.1", "/needs-cookie");

    const auto outcome = fetch({address(server.url("/needs-cookie/cat")), address("http://page.test/article?id=3"),
                                std::string("TestAgent/1.0")},
                               cookies.cookies);
    ASSERT_TRUE(outcome.image) << outcome.error->description();
    EXPECT_EQ(std::string(outcome.image->bytes.begin(), outcome.image->bytes.end()), "PNGDATA");
    EXPECT_EQ(outcome.image->fileName, "cat.png");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers["Accept"], "image/*,*/*;q=0.8");
    EXPECT_EQ(seen[0].headers["User-Agent"], "TestAgent/1.0");
    EXPECT_EQ(seen[0].headers["Referer"], "http://page.test/article?id=3");

    // No page and no cookies: no Referer and no Cookie header at all.
    seen.clear();
    server.route("/plain.png", [&](const FixtureServer::Request& r) {
        seen.push_back(r);
        return answer(200, "image/png", "x");
    });
    ASSERT_TRUE(fetch({address(server.url("/plain.png")), std::nullopt, std::nullopt}).image);
    ASSERT_EQ(seen.size(), 1u);
    // Counted rather than read with [], which would insert an empty value and hide the difference
    // between an absent header and an empty one.
    EXPECT_EQ(seen[0].headers.count("Referer"), 0u);
    EXPECT_EQ(seen[0].headers.count("Cookie"), 0u);
    EXPECT_NE(seen[0].headers["User-Agent"], "TestAgent/1.0");
}

// The route runs from /start.png on the first server to /stolen.png on the other and back to
// /home.png. The cookie's domain is a bare host without a port, so it fits both servers, and it is
// the change of origin that has to hold it back.
TEST(ImageSaverTest, RedirectToAnotherOriginCarriesNoCookie) {
    FixtureServer first;
    FixtureServer other;
    std::vector<FixtureServer::Request> atOther;
    std::vector<FixtureServer::Request> atFirst;
    other.route("/stolen.png", [&](const FixtureServer::Request& r) {
        atOther.push_back(r);
        FixtureServer::Response back = answer(302, "text/plain", "");
        back.headers = {{"Location", first.url("/home.png")}};
        return back;
    });
    first.route("/home.png", [&](const FixtureServer::Request& r) {
        atFirst.push_back(r);
        return answer(200, "image/png", "home");
    });
    first.route("/start.png", [&](const FixtureServer::Request& r) {
        atFirst.push_back(r);
        FixtureServer::Response away = answer(302, "text/plain", "");
        away.headers = {{"Location", other.url("/stolen.png")}};
        return away;
    });
    CookieList cookies;
    cookies.add("session", "secret", "127.0.0.1", "/");

    const auto outcome = fetch({address(first.url("/start.png")), std::nullopt, std::nullopt}, cookies.cookies);
    ASSERT_TRUE(outcome.image) << outcome.error->description();
    // Two visits to the first server: index 0 is the start, with the cookie, and index 1 the
    // return.
    ASSERT_EQ(atFirst.size(), 2u);
    EXPECT_EQ(atFirst[0].headers["Cookie"], "session=secret");
    ASSERT_EQ(atOther.size(), 1u);
    EXPECT_EQ(atOther[0].headers.count("Cookie"), 0u);
    // Once the request has left the origin, coming back does not restore it.
    EXPECT_EQ(atFirst[1].headers.count("Cookie"), 0u);
}

TEST(ImageSaverTest, RefusedAnswers) {
    using Delivery = FixtureServer::Response::Delivery;
    // One byte over the limit, the smallest body that has to be refused.
    const std::string overLimit(static_cast<std::size_t>(largestImageBytes) + 1, 'x');
    struct Case {
        const char* path;
        FixtureServer::Response response;
        ImageSaveError::Kind kind;
        const char* text;
    };
    // Statuses outside the success range give unreachable with the code as text, and 304 is among
    // them although it is no error in HTTP. The oversized body is sent in two ways because a
    // chunked answer announces no length, so the excess shows only as the bytes are counted.
    const Case cases[] = {
        {"/missing.png", answer(404, "text/html", "gone"), ImageSaveError::Kind::unreachable, "HTTP 404"},
        {"/cached.png", answer(304, "image/png", ""), ImageSaveError::Kind::unreachable, "HTTP 304"},
        {"/page", answer(200, "text/html", "<p>hi</p>"), ImageSaveError::Kind::notAnImage, ""},
        {"/big-declared", answer(200, "image/png", overLimit), ImageSaveError::Kind::tooLarge, ""},
        {"/big-chunked", answer(200, "image/png", overLimit, Delivery::chunked), ImageSaveError::Kind::tooLarge, ""},
    };
    FixtureServer server;
    // The handlers keep references into cases, which is declared before the server and therefore
    // outlives it.
    for (const auto& c : cases) server.route(c.path, [&c](const FixtureServer::Request&) { return c.response; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto outcome = fetch({address(server.url(c.path)), std::nullopt, std::nullopt});
        EXPECT_FALSE(outcome.image);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), c.kind);
        EXPECT_EQ(outcome.error->text(), c.text);
    }
}

TEST(ImageSaverTest, AcceptedEdges) {
    // Exactly the limit, which is still accepted; together with the refused body of one byte more
    // this pins the limit as inclusive.
    const std::string atLimit(static_cast<std::size_t>(largestImageBytes), 'x');
    FixtureServer server;
    // The upper end of the success range, so a check for 200 alone would fail here.
    server.route("/ok-299", [](const FixtureServer::Request&) { return answer(299, "image/gif", "g"); });
    // The type says HTML, but the .png in the address lets the answer through. The same type at
    // /page, which has no extension, is refused as not an image.
    server.route("/rescued.png", [](const FixtureServer::Request&) { return answer(200, "text/html", "h"); });
    server.route("/at-limit", [&](const FixtureServer::Request&) {
        return answer(200, "image/png", atLimit, FixtureServer::Response::Delivery::chunked);
    });
    server.route("/named", [](const FixtureServer::Request&) {
        FixtureServer::Response r = answer(200, "image/jpeg", "j");
        // The name from this header wins over the path segment "named" and keeps its capitals.
        r.headers = {{"Content-Disposition", "attachment; filename=\"Summer.JPG\""}};
        return r;
    });
    const std::pair<const char*, const char*> cases[] = {
        {"/ok-299", "ok-299.gif"},
        {"/rescued.png", "rescued.png"},
        {"/at-limit", "at-limit.png"},
        {"/named", "Summer.JPG"},
    };
    for (const auto& [path, name] : cases) {
        const auto outcome = fetch({address(server.url(path)), std::nullopt, std::nullopt});
        ASSERT_TRUE(outcome.image) << path << ": " << outcome.error->description();
        EXPECT_EQ(outcome.image->fileName, name);
    }
}

TEST(ImageSaverTest, ErrorTextsInBothLanguages) {
    // The errors are built once, before any language is set, and the same objects must then give
    // both texts. So the sentence is chosen when description() is called, while a detail such as
    // "HTTP 500" passes through untranslated.
    const std::tuple<ImageSaveError, const char*, const char*> cases[] = {
        {ImageSaveError::unreachable("HTTP 500"), "The image could not be downloaded: HTTP 500",
         "Görsel indirilemedi: HTTP 500"},
        {ImageSaveError::writeFailed("Disk full"), "The image could not be saved: Disk full",
         "Görsel kaydedilemedi: Disk full"},
        {ImageSaveError::notAnImage(), "That address did not return an image.", "Bu adres bir görsel döndürmedi."},
        {ImageSaveError::tooLarge(), "The image was not saved because it is too large.",
         "Görsel çok büyük olduğu için kaydedilmedi."},
        {ImageSaveError::noFolder(), "The save folder cannot be reached. Choose it again in Settings.",
         "Kayıt klasörüne erişilemiyor. Ayarlardan yeniden seçin."},
    };
    for (const auto& [error, english, turkish] : cases) {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(error.description(), english);
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        EXPECT_EQ(error.description(), turkish);
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    // The checks above are of the kind that carries on after a failure, so this line is still
    // reached.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(ImageSaverTest, WritingNeverReplacesAFile) {
    test::TempFolder folder;
    test::writeFile(folder.file("cat.png"), "older");
    const Bytes bytes{'n', 'e', 'w'};
    // cat.png is taken, so the number goes before the extension: cat-1.png. The next call finds
    // that taken too and moves on to cat-2.png.
    EXPECT_EQ(writeImageFile(folder.path(), "cat.png", bytes), folder.file("cat-1.png"));
    EXPECT_EQ(writeImageFile(folder.path(), "cat.png", bytes), folder.file("cat-2.png"));
    EXPECT_EQ(test::readFile(folder.file("cat.png")), "older");
    EXPECT_EQ(test::readFile(folder.file("cat-2.png")), "new");
    // The full listing also shows that writing leaves no temporary file behind. The numbered names
    // come first because a dash sorts before a dot.
    EXPECT_EQ(test::listFolder(folder.path()), (std::vector<std::string>{"cat-1.png", "cat-2.png", "cat.png"}));

    // A folder that is gone is a write failure with the system's text.
    try {
        writeImageFile(folder.file("missing"), "cat.png", bytes);
        // Reached only if nothing was thrown, which would mean that the missing folder had been
        // accepted or created.
        FAIL() << "wrote into a missing folder";
    } catch (const ImageSaveError& error) {
        EXPECT_EQ(error.kind(), ImageSaveError::Kind::writeFailed);
        EXPECT_FALSE(error.text().empty());
    }
}

}  // namespace
