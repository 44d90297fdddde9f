#include "app/updater/AppUpdater.hpp"
#include "app/updater/UpdateFeed.hpp"

#include <gtest/gtest.h>

#include "UpdateSigning.hpp"

using namespace norvale;
using norvale::test::UpdateSigningKey;

namespace {

TEST(UpdateFeedTest, ReadsOnlyAReleaseSignedWithTheBuildsKey) {
    const UpdateSigningKey key;
    const UpdateSigningKey stranger;
    const std::string good = UpdateSigningKey::release("2.4.1", "https://norvale.test/releases/2.4.1");

    const auto read = readUpdateFeed(key.feed(good), key.publicKey());
    ASSERT_TRUE(std::holds_alternative<UpdateRelease>(read));
    EXPECT_EQ(std::get<UpdateRelease>(read), (UpdateRelease{"2.4.1", "https://norvale.test/releases/2.4.1"}));

    using Kind = UpdateCheckError::Kind;
    json::Json shortSignature = json::parse(key.feed(good));
    shortSignature["signature"] = base64Encode(Bytes(63, 1));
    const std::string padding(maximumFeedBytes, ' ');
    const struct {
        const char* name;
        std::string feed;
        Kind error;
    } refused[] = {
        {"another key", stranger.feed(good), Kind::badSignature},
        {"release changed after signing", key.feed(UpdateSigningKey::release("9.0.0"), good), Kind::badSignature},
        {"short signature", json::encode(shortSignature), Kind::badSignature},
        {"not JSON", "<html>moved</html>", Kind::unreadable},
        {"no signature", R"({"release":"e30="})", Kind::unreadable},
        {"release not Base64", R"({"release":"{}","signature":""})", Kind::unreadable},
        {"over the size limit", key.feed(good) + padding, Kind::unreadable},
        {"signed, not JSON", key.feed("version 2.4.1"), Kind::unreadable},
        {"signed, other format", key.feed(R"({"format":2,"version":"2.4.1","page":"https://n.test/"})"),
         Kind::unreadable},
        {"signed, no page", key.feed(R"({"format":1,"version":"2.4.1"})"), Kind::unreadable},
        {"signed, odd version", key.feed(UpdateSigningKey::release("2.4-beta")), Kind::unreadable},
        {"signed, page over http", key.feed(UpdateSigningKey::release("2.4.1", "http://norvale.test/")),
         Kind::unreadable},
        {"signed, page with a user", key.feed(UpdateSigningKey::release("2.4.1", "https://me@norvale.test/")),
         Kind::unreadable},
        {"signed, script page", key.feed(UpdateSigningKey::release("2.4.1", "javascript:alert(1)")), Kind::unreadable},
    };
    for (const auto& test : refused) {
        const auto result = readUpdateFeed(test.feed, key.publicKey());
        ASSERT_TRUE(std::holds_alternative<UpdateCheckError>(result)) << test.name;
        EXPECT_EQ(std::get<UpdateCheckError>(result).kind(), test.error) << test.name;
    }
}

TEST(UpdateFeedTest, VersionsCompareAsNumbersPartByPart) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } pairs[] = {
        {"1.10", "1.9", 1},  {"1.2", "1.2.0", 0}, {"0.1.0", "0.1.1", -1},
        {"2", "1.99.99", 1}, {"1.0.0.1", "1", 1}, {"010", "10", 0},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(compareReleaseVersions(*parseReleaseVersion(p.a), *parseReleaseVersion(p.b)), p.order)
            << p.a << " vs " << p.b;
    for (const char* bad : {"", "1.", ".1", "1..2", "v1", "1.2.3.4.5", "1234567890", "-1", " 1", "1.2 ", "١"})
        EXPECT_FALSE(parseReleaseVersion(bad)) << '"' << bad << '"';
}

TEST(UpdateFeedTest, BuildConfigurationNeedsAnHTTPSFeedAndA32ByteKey) {
    const std::string key = base64Encode(Bytes(32, 7));
    const std::string feed = "https://updates.norvale.test/linux/feed.json";
    const struct {
        std::string feed;
        std::string key;
        bool valid;
    } cases[] = {
        {feed, key, true},
        {"https://updates.norvale.test:8443/feed?channel=stable", key, true},
        {"", key, false},
        {feed, "", false},
        {"http://updates.norvale.test/feed.json", key, false},
        {"HTTPS://updates.norvale.test/feed.json", key, false},
        {"https://user@updates.norvale.test/feed.json", key, false},
        {"https://user:secret@updates.norvale.test/feed.json", key, false},
        {"https://@updates.norvale.test/feed.json", key, false},
        {"https://updates.norvale.test/feed.json#latest", key, false},
        {"https:///feed.json", key, false},
        {"https:feed.json", key, false},
        {"updates.norvale.test/feed.json", key, false},
        {feed, base64Encode(Bytes(31, 7)), false},
        {feed, base64Encode(Bytes(33, 7)), false},
        {feed, key.substr(0, 20) + "\n" + key.substr(20), false},
        {feed, " " + key, false},
        {feed, "not base64 at all", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdater::hasValidConfiguration({c.feed, c.key}), c.valid) << c.feed << " / " << c.key;
    EXPECT_TRUE(parseReleaseVersion(buildVersion())) << "the running version must compare with the feed's";
}

}  // namespace
