#include "page/context/PageContextTarget.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using Media = PageContextTarget::Media;

namespace {

std::optional<PageContextTarget> parse(const std::string& body, double at = 12.5) {
    return PageContextTarget::parse(json::parse(body), at);
}

json::Json withKey(const char* key, json::Json value) {
    json::Json body = json::Json::object();
    body[key] = std::move(value);
    return body;
}

std::string longAddress(std::size_t characters) {
    const std::string start = "https://example.com/";
    return start + std::string(characters - start.size(), 'a');
}

TEST(PageContextTargetTest, OnlyAnObjectGivesATarget) {
    for (const char* body : {"[]", "\"link\"", "3", "null", "true"}) EXPECT_FALSE(parse(body)) << body;

    const auto target = parse("{}", 7);
    ASSERT_TRUE(target);
    PageContextTarget expected;
    expected.capturedAt = 7;
    EXPECT_EQ(*target, expected);
    EXPECT_EQ(PageContextTarget::empty(), PageContextTarget{});
    // The same report at another time is another target.
    EXPECT_NE(parse("{}", 8), target);
}

TEST(PageContextTargetTest, EveryFieldFromAFullReport) {
    const auto target = parse(R"({"link":"https://example.com/a","linkText":"  Read more \n",
        "image":"http://img.example.com/p.png","media":"https://cdn.example.com/v.webm","mediaKind":"video",
        "selection":"\tselected text ","editable":true,"page":"https://example.com/","extra":1})");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->linkURL, "https://example.com/a");
    EXPECT_EQ(target->linkText, "Read more");
    EXPECT_EQ(target->imageURL, "http://img.example.com/p.png");
    EXPECT_EQ(target->mediaURL, "https://cdn.example.com/v.webm");
    EXPECT_EQ(target->media, Media::video);
    EXPECT_EQ(target->selection, "selected text");
    EXPECT_TRUE(target->isEditable);
    EXPECT_EQ(target->pageURL, "https://example.com/");
    EXPECT_EQ(target->capturedAt, 12.5);
}

TEST(PageContextTargetTest, AddressesMustBePlainWebAddresses) {
    struct Case {
        json::Json value;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.com/", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"http://127.0.0.1:8080/x?y#z", true},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"file:///etc/passwd", false},
        {"https://user@example.com/", false},
        {"https://user:pass@example.com/", false},
        {"data:text/html,hi", false},
        {"//example.com/", false},
        {"example.com", false},
        {"", false},
        {" https://example.com/", false},
        {longAddress(8192), true},
        {longAddress(8193), false},
        {42, false},
        {json::Json::array({"https://example.com/"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump().substr(0, 80));
        for (const char* key : {"link", "image", "media", "page"}) {
            const auto target = PageContextTarget::parse(withKey(key, c.value), 1);
            ASSERT_TRUE(target);
            const std::optional<std::string> got = std::string(key) == "link"    ? target->linkURL
                                                   : std::string(key) == "image" ? target->imageURL
                                                   : std::string(key) == "media" ? target->mediaURL
                                                                                 : target->pageURL;
            EXPECT_EQ(got.has_value(), c.accepted) << key;
            if (c.accepted && got) {
                EXPECT_EQ(*got, c.value.get<std::string>()) << key;
            }
        }
    }
    // Characters, not bytes: 8192 characters of which some take two bytes.
    std::string wide = longAddress(8000);
    for (int i = 0; i < 192; ++i) wide += "ç";
    EXPECT_TRUE(PageContextTarget::parse(withKey("link", wide), 1)->linkURL);
    EXPECT_FALSE(PageContextTarget::parse(withKey("link", wide + "ç"), 1)->linkURL);
}

TEST(PageContextTargetTest, TextsAreCutThenTrimmed) {
    std::string letters5000(5000, 'q');
    const std::string blank300(300, ' ');
    struct Case {
        const char* key;
        json::Json value;
        std::string expected;
    };
    const Case cases[] = {
        {"linkText", "  two words\n", "two words"},
        {"linkText", blank300 + "hidden", ""},
        {"linkText", std::string(299, ' ') + "xy", "x"},
        {"linkText", 5, ""},
        {"selection", letters5000, std::string(4000, 'q')},
        {"selection", " " + std::string(4000, 'q'), std::string(3999, 'q')},
        // A flag is one character made of two code points.
        {"linkText", std::string(299, 'a') + "\U0001F1F9\U0001F1F7" + "b",
         std::string(299, 'a') + "\U0001F1F9\U0001F1F7"},
        {"selection", json::Json::object(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump().substr(0, 40));
        const auto target = PageContextTarget::parse(withKey(c.key, c.value), 1);
        ASSERT_TRUE(target);
        EXPECT_EQ(std::string(c.key) == "linkText" ? target->linkText : target->selection, c.expected);
    }
}

TEST(PageContextTargetTest, MediaKindAndEditableAreExact) {
    const std::pair<json::Json, Media> kinds[] = {
        {"video", Media::video}, {"audio", Media::audio}, {"none", Media::none},
        {"Video", Media::none},  {"image", Media::none},  {1, Media::none},
    };
    for (const auto& [value, media] : kinds)
        EXPECT_EQ(PageContextTarget::parse(withKey("mediaKind", value), 1)->media, media) << value;

    const std::pair<json::Json, bool> editables[] = {{true, true}, {false, false}, {"true", false}, {1, false}};
    for (const auto& [value, editable] : editables)
        EXPECT_EQ(PageContextTarget::parse(withKey("editable", value), 1)->isEditable, editable) << value;

    // A media kind does not make an address of a value that is not one.
    const auto target = parse(R"({"mediaKind":"video","media":"blob:https://example.com/1"})");
    EXPECT_EQ(target->media, Media::video);
    EXPECT_FALSE(target->mediaURL);
}

TEST(PageContextTargetTest, AReportCountsForAMenuOnlyWhileFresh) {
    PageContextTarget reported = *parse(R"({"link":"https://example.com/a"})");
    struct Case {
        double capturedAt;
        double now;
        bool fresh;
    };
    const Case cases[] = {
        {100, 100, true},
        {100, 104, true},
        {100, 104.001, false},
        {100, 1000, false},
        // The empty target's time is never a capture.
        {0, 0, false},
        {0, 3, false},
    };
    for (const auto& c : cases) {
        reported.capturedAt = c.capturedAt;
        const PageContextTarget& shown = reported.freshAt(c.now);
        EXPECT_EQ(&shown == &reported, c.fresh) << c.capturedAt << " at " << c.now;
        if (!c.fresh) {
            EXPECT_EQ(shown, PageContextTarget::empty());
        }
    }
}

}  // namespace
