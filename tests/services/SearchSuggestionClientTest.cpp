#include "services/suggestions/SearchSuggestionClient.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

using namespace norvale;
using norvale::test::FixtureServer;
using norvale::test::runMainLoopUntil;
using Outcome = SuggestionResult::Outcome;
using Texts = std::vector<std::string>;

namespace {

TEST(SearchSuggestionClientTest, SearchQueriesAndTheirRequests) {
    const GoogleSuggestionService service;
    const std::string base = "https://www.google.com/complete/search?client=firefox&hl=tr&q=";
    const struct {
        std::string text;
        bool searchQuery;
        std::optional<std::string> request;  // the encoded "q" value
    } cases[] = {
        {"rust", true, "rust"},
        {"c++ dersleri", true, "c%2B%2B%20dersleri"},
        {"a&b=c#d?", true, "a%26b%3Dc%23d%3F"},
        {"İstanbul", true, "%C4%B0stanbul"},
        {"x", true, std::nullopt},  // a search, but too short to ask about
        {std::string(200, 'a'), true, std::string(200, 'a')},
        {std::string(201, 'a'), false, std::nullopt},
        {"  ", false, std::nullopt},
        {"a/b", false, std::nullopt},
        {"a:b", false, std::nullopt},
        {"me@host", false, std::nullopt},
        {"a\\b", false, std::nullopt},
        {"https://example.com", false, std::nullopt},
        {"example.com", false, std::nullopt},  // opened as an address
        {"two\nlines", false, std::nullopt},
        {"tab\there", false, std::nullopt},
        {"line\u2028separator", false, std::nullopt},
        {"next\u0085line", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSearchQuery(c.text), c.searchQuery) << c.text;
        EXPECT_EQ(service.requestAddress(c.text), c.request ? std::optional(base + *c.request) : std::nullopt)
            << c.text;
        EXPECT_EQ(GoogleSuggestionService::wouldSendRequest(c.text), c.request.has_value()) << c.text;
    }
    EXPECT_TRUE(isSearchQuery("  padded words \n")) << "blanks at the ends are trimmed first";
}

TEST(SearchSuggestionClientTest, AnswerBodies) {
    const std::string long201(201, 'x');
    const struct {
        std::string body;
        std::optional<Texts> texts;  // none: the body is not JSON
    } cases[] = {
        {R"(["rust",["rust book","rust lang"]])", Texts{"rust book", "rust lang"}},
        {R"(["rust",["Rust Book","rust book","  spaced  "],{"extra":1}])", Texts{"Rust Book", "spaced"}},
        {R"(["rust",[")" + long201 + R"(","","   ","a\nb","a\u0001b","kept"]])", Texts{"kept"}},
        {R"(["rust",["1","2","3","4","5","6","7","8","9","10"]])", Texts{"1", "2", "3", "4", "5", "6"}},
        {R"(["Rust",["rust book"]])", Texts{}},  // answered for another text
        {R"(["rust",["rust book",7]])", Texts{}},
        {R"(["rust","rust book"])", Texts{}},
        {R"(["rust"])", Texts{}},
        {R"({"q":"rust","s":["rust book"]})", Texts{}},
        {"[\"rust\",[\"a\"]]" + std::string(GoogleSuggestionService::maximumBodyBytes, ' '), Texts{}},
        {"<html>not json</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GoogleSuggestionService::parse(c.body, "rust"), c.texts) << c.body;
}

// The client against a loopback https server that stands in for the service.
class SuggestionServiceTest : public ::testing::Test {
protected:
    GoogleSuggestionService service(double transferTimeout = GoogleSuggestionService::transferTimeoutSeconds) {
        GoogleSuggestionService::Endpoint endpoint;
        endpoint.host = "127.0.0.1";
        endpoint.port = server.port();
        endpoint.trustedCertificates = FixtureServer::trustedCertificates();
        endpoint.transferTimeout = transferTimeout;
        return GoogleSuggestionService(std::move(endpoint));
    }

    // Asks and waits for the answer.
    SuggestionResult ask(GoogleSuggestionService& client, const std::string& query,
                         GCancellable* cancellable = nullptr) {
        std::optional<SuggestionResult> result;
        client.suggestions(query, cancellable, [&](SuggestionResult r) { result = std::move(r); });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); })) << "the request never ended";
        return result.value_or(SuggestionResult{Outcome::failed, {"no answer"}});
    }

    static FixtureServer::Response answer(std::string body) {
        FixtureServer::Response r;
        r.contentType = "application/json";
        r.body = std::move(body);
        return r;
    }

    FixtureServer server{FixtureServer::Scheme::https};
};

TEST_F(SuggestionServiceTest, SendsTheQueryItemsAndNoCookies) {
    std::vector<FixtureServer::Request> seen;
    server.route("/complete/search", [&](const FixtureServer::Request& request) {
        seen.push_back(request);
        auto r = answer(R"(["c++ dersleri",["c++ dersleri pdf","c++ dersleri video"]])");
        r.headers["Set-Cookie"] = "session=secret; Path=/; Secure";
        return r;
    });
    auto client = service();
    const auto first = ask(client, "c++ dersleri");
    EXPECT_EQ(first.outcome, Outcome::answered);
    EXPECT_EQ(first.texts, (Texts{"c++ dersleri pdf", "c++ dersleri video"}));
    ask(client, "c++ dersleri");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].query, "client=firefox&hl=tr&q=c%2B%2B%20dersleri");
    EXPECT_EQ(seen[1].headers.count("Cookie"), 0u) << "a cookie the service set was kept";
    EXPECT_EQ(seen[0].headers.count("Cookie"), 0u);
}

TEST_F(SuggestionServiceTest, UnusableAnswersGiveNothing) {
    using Delivery = FixtureServer::Response::Delivery;
    const std::string valid = R"(["rust",["rust book"]])";
    FixtureServer plain;  // same host, but not https
    plain.route("/complete/search", [&](const auto&) { return answer(valid); });

    const auto redirect = [](const std::string& to) {
        FixtureServer::Response r;
        r.status = 302;
        r.headers["Location"] = to;
        return r;
    };
    const auto compressed = [](const std::string& text) {
        GObjectHolder<GConverter> gzip =
            GObjectHolder<GConverter>::adopt(G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9)));
        std::string out(text.size() + 1024, '\0');
        gsize read = 0, written = 0;
        g_converter_convert(gzip.get(), text.data(), text.size(), out.data(), out.size(), G_CONVERTER_INPUT_AT_END,
                            &read, &written, nullptr);
        out.resize(written);
        return out;
    };
    const std::string query = "?client=firefox&hl=tr&q=rust";

    const struct {
        const char* name;
        std::function<FixtureServer::Response()> response;
        Outcome outcome;
        Texts texts;
        double deadline = GoogleSuggestionService::transferTimeoutSeconds;
    } cases[] = {
        {"valid", [&] { return answer(valid); }, Outcome::answered, {"rust book"}},
        {"exactly at the cap",
         [&] { return answer(valid + std::string(65536 - valid.size(), ' ')); },
         Outcome::answered,
         {"rust book"}},
        // A redirect is never followed, not even on the same host.
        {"redirect on the same host", [&] { return redirect(server.url("/elsewhere")); }, Outcome::answered, {}},
        {"no content",
         [&] {
             auto r = answer("");
             r.status = 204;
             return r;
         },
         Outcome::answered,
         {}},
        {"server error",
         [&] {
             auto r = answer(valid);
             r.status = 500;
             return r;
         },
         Outcome::answered,
         {}},
        {"redirect to another host",
         [&] { return redirect("https://localhost:" + std::to_string(server.port()) + "/elsewhere"); },
         Outcome::answered,
         {}},
        {"redirect to http", [&] { return redirect(plain.url("/complete/search") + query); }, Outcome::answered, {}},
        {"70,000 bytes without a length",
         [&] {
             auto r = answer(valid + std::string(70000 - valid.size(), ' '));
             r.delivery = Delivery::chunked;
             return r;
         },
         Outcome::answered,
         {}},
        {"70,000 bytes once decoded",
         [&] {
             auto r = answer(compressed(valid + std::string(70000 - valid.size(), ' ')));
             r.headers["Content-Encoding"] = "gzip";
             return r;
         },
         Outcome::answered,
         {}},
        // Only the announced length can end this one before the deadline.
        {"an announced 65,537",
         [&] {
             auto r = answer("[");
             r.headers["Content-Length"] = "65537";
             r.delivery = Delivery::stalled;
             return r;
         },
         Outcome::answered,
         {}},
        {"not JSON", [&] { return answer("<html>busy</html>"); }, Outcome::failed, {}},
        {"a JSON object", [&] { return answer(R"({"rust":["rust book"]})"); }, Outcome::answered, {}},
        {"first element in another case", [&] { return answer(R"(["Rust",["rust book"]])"); }, Outcome::answered, {}},
        {"stalled",
         [&] {
             auto r = answer("[\"rust\",");
             r.delivery = Delivery::stalled;
             return r;
         },
         Outcome::failed,
         {},
         0.3},
    };
    for (const auto& c : cases) {
        server.route("/complete/search", [&](const auto&) { return c.response(); });
        server.route("/elsewhere", [&](const auto&) { return answer(valid); });
        auto client = service(c.deadline);
        const auto result = ask(client, "rust");
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.texts, c.texts) << c.name;
    }
    EXPECT_EQ(server.requestCount("/elsewhere"), 0) << "a redirect took the typed text on";
    EXPECT_EQ(plain.requestCount("/complete/search"), 0) << "a redirect took the typed text on";
}

TEST_F(SuggestionServiceTest, CancellingEndsTheTransfer) {
    server.route("/complete/search", [&](const auto&) {
        auto r = answer("[\"rust\",");
        r.delivery = FixtureServer::Response::Delivery::stalled;
        return r;
    });
    auto client = service();
    auto cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    std::optional<SuggestionResult> result;
    client.suggestions("rust", cancellable.get(), [&](SuggestionResult r) { result = std::move(r); });
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/complete/search") == 1; }));
    g_cancellable_cancel(cancellable.get());
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, Outcome::cancelled);

    // No request for a text that is not worth asking about; the answer is
    // empty at once.
    std::optional<SuggestionResult> none;
    client.suggestions("example.com", nullptr, [&](SuggestionResult r) { none = std::move(r); });
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->outcome, Outcome::answered);
    EXPECT_TRUE(none->texts.empty());
    EXPECT_EQ(server.requestCount("/complete/search"), 1);
}

}  // namespace
