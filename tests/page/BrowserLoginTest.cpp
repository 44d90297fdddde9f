#include "page/logins/BrowserLogin.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(BrowserLoginTest, JSONHasBothKeysInOrderAndNeedsThemBack) {
    const BrowserLogin login{"ada@example.com", "p\"a</script>ss"};
    EXPECT_EQ(json::encode(login.toJSON()), R"({"username":"ada@example.com","password":"p\"a</script>ss"})");
    EXPECT_EQ(json::decode<BrowserLogin>(json::parse(json::encode(login.toJSON()))), login);
    // Other keys are ignored.
    EXPECT_EQ(json::decode<BrowserLogin>(json::parse(R"({"password":"b","username":"a","note":1})")),
              (BrowserLogin{"a", "b"}));
    for (const char* broken : {R"({"username":"a"})", R"({"password":"b"})", R"({"username":1,"password":"b"})",
                               R"({"username":"a","password":null})", R"(["a","b"])"})
        EXPECT_THROW(json::decode<BrowserLogin>(json::parse(broken)), json::DecodingError) << broken;
}

TEST(BrowserLoginTest, OriginIsHttpsWithTheLowerCasedHostAndAnyPortButTheDefault) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://example.com/login?next=/", "https://example.com"},
        {"https://EXAMPLE.com/", "https://example.com"},
        {"HTTPS://Example.COM", "https://example.com"},
        {"https://example.com:443/a", "https://example.com"},
        {"https://example.com:8443/a", "https://example.com:8443"},
        {"https://127.0.0.1:40123/", "https://127.0.0.1:40123"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"https://bücher.example/", "https://xn--bcher-kva.example"},
        {"http://example.com/", std::nullopt},
        {"http://example.com:443/", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"file:///home/ada/login.html", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://ada@example.com/", std::nullopt},
        {"https://ada:secret@example.com/", std::nullopt},
        {"https://:secret@example.com/", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, origin] : cases) EXPECT_EQ(loginOrigin(address), origin) << address;
}

}  // namespace
