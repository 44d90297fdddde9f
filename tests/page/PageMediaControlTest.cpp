/*
 * Checks how the counts of playing and paused media that a page posts are read, and how they
 * combine with the view's own audio into the tab's media state. Malformed, out-of-range or
 * oversized input has to give no report.
 */
#include "page/media/PageMediaControl.hpp"

#include "foundation/Json.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(PageMediaControlTest, OnlyWellFormedCountsAreRead) {
    struct Case {
        std::string json;
        std::optional<PageMediaReport> expected;
    };
    // Each count may be 0 to 100000, and unknown keys are ignored. 18446744073709551615 is the
    // largest 64-bit unsigned value and would turn into -1 if narrowed to a signed one. The last
    // case has valid counts and is refused for its length, 1057 bytes.
    const Case cases[] = {
        {R"({"playing":1,"paused":0})", PageMediaReport{1, 0}},
        {R"({"paused":2,"playing":0,"extra":"x"})", PageMediaReport{0, 2}},
        {R"({"playing":100000,"paused":0})", PageMediaReport{100000, 0}},
        {R"({"playing":100001,"paused":0})", std::nullopt},
        {R"({"playing":-1,"paused":0})", std::nullopt},
        {R"({"playing":18446744073709551615,"paused":0})", std::nullopt},
        {R"({"playing":1.5,"paused":0})", std::nullopt},
        {R"({"playing":"1","paused":0})", std::nullopt},
        {R"({"playing":true,"paused":0})", std::nullopt},
        {R"({"playing":1})", std::nullopt},
        {R"([1,0])", std::nullopt},
        {"true", std::nullopt},
        {"{\"playing\":1,", std::nullopt},
        {"", std::nullopt},
        {R"({"playing":1,"paused":0,"pad":")" + std::string(1024, 'x') + "\"}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMediaMessage(c.json), c.expected) << c.json.substr(0, 60);
}

TEST(PageMediaControlTest, APostedValueIsReadAsItsText) {
    EXPECT_EQ(mediaReportOf(json::parse(R"({"playing":2,"paused":1,"extra":[[1]]})")), (PageMediaReport{2, 1}));
    EXPECT_EQ(mediaReportOf(json::parse(R"({"playing":1,"paused":0,"pad":")" + std::string(1024, 'x') + "\"}")),
              std::nullopt);
    // A page can post a value far deeper than the writer could follow.
    const std::size_t depth = 200000;
    const std::string deep =
        R"({"playing":1,"paused":0,"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    // The counts here are valid too; returning at all, without exhausting the stack, is part of
    // the check.
    EXPECT_EQ(mediaReportOf(json::parse(deep)), std::nullopt);
}

TEST(PageMediaControlTest, ElementsAndTheViewsAudioGiveTheTabsMedia) {
    EXPECT_EQ(pageMedia({0, 0}, false), TabMedia::silent);
    EXPECT_EQ(pageMedia({1, 3}, false), TabMedia::playing);
    EXPECT_EQ(pageMedia({0, 0}, true), TabMedia::playing);
    // Audio from the view outweighs a paused element.
    EXPECT_EQ(pageMedia({0, 1}, true), TabMedia::playing);
    EXPECT_EQ(pageMedia({0, 1}, false), TabMedia::paused);
}

}  // namespace
