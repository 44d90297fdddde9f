/*
 * Runs tables of names and addresses through the tracking-parameter code. One test asks whether a
 * single parameter name counts as tracking. The other feeds whole addresses to the cleaner and to
 * the counter, so the text that comes back and the number of items dropped are checked from the
 * same row.
 */
#include "page/linktools/LinkCleaning.hpp"

#include "support/Locale.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(LinkCleaningTest, TrackingParameterNames) {
    // Some names must match whole and others by prefix, ignoring case: "fbclid" is tracking but
    // "fbclid2" is not, while "utm_" is enough on its own and "utm" without the underscore is not.
    const std::pair<const char*, bool> cases[] = {
        {"fbclid", true},      {"FBCLID", true},      {"gclid", true},        {"trkCampaign", true},
        {"trkcampaign", true}, {"TRKCAMPAIGN", true}, {"TRK", true},          {"piwik_campaign", true},
        {"_hsenc", true},      {"utm_source", true},  {"UTM_medium", true},   {"utm_", true},
        {"at_custom_1", true}, {"Ga_x", true},        {"mtm_campaign", true}, {"page", false},
        {"utm", false},        {"gallery", false},    {"ga", false},          {"xutm_source", false},
        {"fbclid2", false},    {"", false},           {"id", false},          {"ref", false},
    };
    for (const auto& [name, tracking] : cases) EXPECT_EQ(isTrackingParameter(name), tracking) << name;

    // A Turkish desktop lower-cases "I" to a dotless "ı"; the test must not.
    test::TurkishLocale turkish;
    // Each of these names has a capital I, so a locale-aware lower-casing would miss it while the
    // Turkish locale is in force.
    for (const char* name : {"IGSHID", "MIBEXTID", "UTM_CAMPAIGN", "MC_CID"})
        EXPECT_TRUE(isTrackingParameter(name)) << name;
}

TEST(LinkCleaningTest, CleaningDropsOnlyTrackingItems) {
    struct Case {
        const char* address;
        const char* cleaned;
        int dropped;
    };
    // In the first row utm_source and fbclid go, id=7 stays and the count is 2. When nothing but
    // an empty item is left, the question mark goes too, yet a bare "p?" keeps it because nothing
    // was dropped. A query-like text after # belongs to the fragment and is neither cleaned nor
    // counted.
    const Case cases[] = {
        {"https://example.com/p?utm_source=a&id=7&fbclid=b", "https://example.com/p?id=7", 2},
        {"https://example.com/p?gclid=x&UTM_medium=y", "https://example.com/p", 2},
        {"https://example.com/p?gclid=x#top", "https://example.com/p#top", 1},
        {"https://example.com/p?a=1&utm_term=x#frag?utm_source=z", "https://example.com/p?a=1#frag?utm_source=z", 1},
        // What stays keeps its escapes, order, duplicates and bare names.
        {"https://example.com/s?q=caf%C3%A9+au+lait&utm_id=1&q=2&flag&e=a%26b",
         "https://example.com/s?q=caf%C3%A9+au+lait&q=2&flag&e=a%26b", 1},
        {"https://example.com/?x=1&&y=2&ttclid=3", "https://example.com/?x=1&&y=2", 1},
        {"https://example.com/?utm_source=a&", "https://example.com/", 1},
        // An escaped name is compared decoded.
        {"https://example.com/?utm%5Fsource=a&b=1", "https://example.com/?b=1", 1},
        {"https://example.com/?%00x=1&spm=2", "https://example.com/?%00x=1", 1},
        {"https://Example.COM:8443/a/b/?Ga_x=1&keep=%20", "https://Example.COM:8443/a/b/?keep=%20", 1},
        // Nothing to drop: the text comes back as it was, escapes and all.
        {"https://example.com/p", "https://example.com/p", 0},
        {"https://example.com/p?", "https://example.com/p?", 0},
        {"https://example.com/p?page=2&utm=1&gallery=3", "https://example.com/p?page=2&utm=1&gallery=3", 0},
        {"https://example.com/caf\u00e9?q=a b", "https://example.com/caf\u00e9?q=a b", 0},
        {"https://example.com/p#x?utm_source=a", "https://example.com/p#x?utm_source=a", 0},
        // Not an address, or one with a broken escape.
        {"https://example.com/?%zz=1&spm=2", "https://example.com/?%zz=1&spm=2", 0},
        {"not an address?utm_source=a", "not an address?utm_source=a", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(cleanedLinkURL(c.address), c.cleaned);
        EXPECT_EQ(trackingParameterCount(c.address), c.dropped);
    }
}

}  // namespace
