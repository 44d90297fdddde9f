/*
 * Checks the preferences record at each stage of its life: written to JSON, read back, compared
 * and normalized. Decoding is strict and changes nothing, so a record comes back just as it was
 * stored, with missing optional keys left without a value. Cleaning up is a separate step, in
 * which `normalized` returns a tidied copy with lists and decisions lower-cased, deduplicated,
 * sorted and capped. Media decisions are keyed by site and device, joined by a bar, and both the
 * normalizing and the removing tests rely on that form.
 */
#include "foundation/StoredPreferences.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

using Decisions = std::map<std::string, MediaDecision>;
constexpr auto grant = MediaDecision::grant;
constexpr auto deny = MediaDecision::deny;

// Carries the five non-optional keys and nothing else. Version 2 is deliberate data: it shows that
// decoding keeps the stored number, where `normalized` would make it 1.
const char* kRequiredOnly =
    R"({"version":2,"historyEnabled":false,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{}})";

// Parsing and decoding can each throw. The texts in UnreadableRecords are all well-formed JSON, so
// their DecodingError comes from the decoding step.
StoredPreferences read(const std::string& text) { return json::decode<StoredPreferences>(json::parse(text)); }

// Returns the keys in the object's own iteration order. The order checks therefore need a JSON
// type that keeps insertion order; one that sorted its keys would put "appearance" first.
std::vector<std::string> keysOf(const json::Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(StoredPreferencesTest, ANewRecordIsWrittenInFieldOrderAndReadBack) {
    StoredPreferences record;
    // The two bytes 0x2F 0x64 become "L2Q=" in Base64, which is the text checked below.
    record.downloadDirectoryBookmark = Bytes{'/', 'd'};
    // 0xFF is not valid UTF-8 by itself, so it survives the round trip only because bookmarks are
    // written as Base64.
    record.imageDirectoryBookmark = Bytes{0xFF};
    record.mediaDecisions = {{"https://a.com|camera", grant}};
    const auto j = record.toJSON();
    // All 18 keys appear although only three fields were set, because a new record already holds
    // values for the other optional ones. The new record's key order is part of the check.
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"version", "historyEnabled", "contentBlockerEnabled", "blockerExceptions",
                                        "searchEngine", "restoreWindows", "selectNewLinkTabs", "askDownloadLocation",
                                        "downloadDirectoryBookmark", "syncEnabled", "mediaDecisions",
                                        "developerToolsEnabled", "hiddenContextMenuItems", "imageDirectoryBookmark",
                                        "appearance", "language", "showsAddressBar", "automaticallySleepsTabs"}));
    EXPECT_EQ(j["searchEngine"], "Google");
    EXPECT_EQ(j["downloadDirectoryBookmark"], "L2Q=");
    EXPECT_EQ(j["mediaDecisions"]["https://a.com|camera"], "grant");
    EXPECT_EQ(j["appearance"], "light");
    EXPECT_EQ(j["language"], "en");
    EXPECT_EQ(j["askDownloadLocation"], false);
    // Goes through the encoded text and not just the JSON object, so the comparison covers the
    // whole path to storage and back.
    EXPECT_EQ(read(json::encode(j)), record);
}

// A new record starts with "Google" as its search engine, yet a decoded one without that key has
// none. The decoder must not let the constructor's defaults show through, or a caller could no
// longer tell a missing setting from a chosen one.
TEST(StoredPreferencesTest, AbsentOptionalKeysReadAsNoValue) {
    const auto record = read(kRequiredOnly);
    EXPECT_EQ(record.version, 2);
    EXPECT_FALSE(record.historyEnabled);
    EXPECT_EQ(record.searchEngine, std::nullopt);
    EXPECT_EQ(record.syncEnabled, std::nullopt);
    EXPECT_EQ(record.hiddenContextMenuItems, std::nullopt);
    EXPECT_EQ(record.appearance, std::nullopt);
    EXPECT_EQ(record.language, std::nullopt);
    // Written back, the absent fields stay absent.
    EXPECT_EQ(keysOf(record.toJSON()), (std::vector<std::string>{"version", "historyEnabled", "contentBlockerEnabled",
                                                                 "blockerExceptions", "mediaDecisions"}));
    // Extra keys are ignored.
    EXPECT_NO_THROW(read(R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],)"
                         R"("mediaDecisions":{},"futureSetting":{"x":1}})"));
}

// Each text breaks one rule: two lack a required key, four hold an unknown name (search engine,
// appearance, decision, language), and the last three have a fractional version, a string for a
// boolean and invalid Base64. A bad value in an optional field rejects the whole record; it is not
// read as absent.
TEST(StoredPreferencesTest, UnreadableRecords) {
    const char* cases[] = {
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[]})",
        R"({"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{}})",
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{},"searchEngine":"Yahoo"})",
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{},"appearance":"auto"})",
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{"a|camera":"ask"}})",
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{},"language":"de"})",
        R"({"version":1.5,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{}})",
        R"({"version":1,"historyEnabled":"yes","contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{}})",
        R"({"version":1,"historyEnabled":true,"contentBlockerEnabled":true,"blockerExceptions":[],"mediaDecisions":{},"imageDirectoryBookmark":"***"})",
    };
    for (const char* text : cases) EXPECT_THROW(read(text), json::DecodingError) << text;
}

TEST(StoredPreferencesTest, EqualityIsFieldByField) {
    StoredPreferences a;
    StoredPreferences b;
    EXPECT_EQ(a, b);
    b.hiddenContextMenuItems.reset();  // absent differs from an empty list
    EXPECT_NE(a, b);
    // Starting again from `a` before each change means that the next inequality can come from one
    // field only.
    b = a;
    // An empty byte string is still a value, so it differs from the bookmark of a new record.
    b.imageDirectoryBookmark = Bytes{};
    EXPECT_NE(a, b);
    b = a;
    b.mediaDecisions["x|camera"] = grant;
    EXPECT_NE(a, b);
}

TEST(StoredPreferencesTest, NormalizingBlockerExceptions) {
    StoredPreferences record;
    record.version = 2;
    // Eight entries become five: the empty one and the one of 254 characters are dropped, 253
    // being the longest kept, and the two spellings of example.com merge into one once
    // lower-cased.
    record.blockerExceptions = {"b.com",       "Example.COM", "A.com", "", std::string(254, 'x'), std::string(253, 'y'),
                                "example.com", "ÇAY.com.tr"};
    const auto clean = normalized(record);
    // The version is set to 1 whatever was stored.
    EXPECT_EQ(clean.version, 1);
    // The order is by bytes, so "ç", which starts with 0xC3 in UTF-8, comes after "y".
    EXPECT_EQ(clean.blockerExceptions,
              (std::vector<std::string>{"a.com", "b.com", "example.com", std::string(253, 'y'), "çay.com.tr"}));

    record.blockerExceptions.clear();
    // Starting at 1000 gives every number four digits, so text order equals number order. The
    // first 512 of 600 then run from site1000 to site1511.
    for (int i = 0; i < 600; ++i) record.blockerExceptions.push_back("site" + std::to_string(1000 + i) + ".com");
    const auto capped = normalized(record).blockerExceptions;
    ASSERT_EQ(capped.size(), 512u);
    EXPECT_EQ(capped.front(), "site1000.com");
    EXPECT_EQ(capped.back(), "site1511.com");
}

TEST(StoredPreferencesTest, NormalizingMediaDecisions) {
    struct Case {
        Decisions stored;
        Decisions clean;
    };
    // In the fourth row neither key is in lower case. "SITE" sorts before "Site" because "I" is
    // 0x49 and "i" is 0x69, so its grant wins over the deny.
    const Case cases[] = {
        // An earlier version's combined decision is split; a decision kept
        // for one device wins.
        {{{"example.com|camera-and-microphone", deny}, {"example.com|camera", grant}},
         {{"example.com|camera", grant}, {"example.com|microphone", deny}}},
        // Hand-edited keys are lower-cased in their site part only; the key
        // already in lower case wins, else the first in sorted order.
        {{{"https://Site.com|camera", deny}, {"https://site.com|camera", grant}}, {{"https://site.com|camera", grant}}},
        {{{"https://SITE.com|camera", grant}, {"https://Site.com|camera", deny}}, {{"https://site.com|camera", grant}}},
        {{{"HTTPS://ÇAY.COM|Camera", deny}}, {{"https://çay.com|Camera", deny}}},
        {{{"Old.com|camera-and-microphone", deny}}, {{"old.com|camera", deny}, {"old.com|microphone", deny}}},
    };
    for (const auto& c : cases) {
        StoredPreferences record;
        record.mediaDecisions = c.stored;
        EXPECT_EQ(normalized(record).mediaDecisions, c.clean) << c.stored.begin()->first;
    }

    // At most 512 remain, the first in key order, also after splitting.
    StoredPreferences record;
    // The combined entry adds two keys after splitting, making 602. The cap of 512 keeps those
    // two, which sort first, and 510 of the others: s1000 to s1509. Capping before the split would
    // give a different last key.
    for (int i = 0; i < 600; ++i) record.mediaDecisions["s" + std::to_string(1000 + i) + "|camera"] = grant;
    record.mediaDecisions["a|camera-and-microphone"] = deny;
    const auto clean = normalized(record).mediaDecisions;
    ASSERT_EQ(clean.size(), 512u);
    EXPECT_EQ(clean.begin()->first, "a|camera");
    EXPECT_EQ(std::next(clean.begin())->first, "a|microphone");
    EXPECT_EQ(clean.rbegin()->first, "s1509|camera");
}

TEST(StoredPreferencesTest, NormalizingHiddenMenuItems) {
    StoredPreferences record;
    record.hiddenContextMenuItems = std::vector<std::string>{"pagePrint", "linkQRCode", "pagePrint", "notAnItem"};
    // The duplicate and the unknown name are dropped without an error, and the result no longer
    // follows the stored order.
    EXPECT_EQ(normalized(record).hiddenContextMenuItems, (std::vector<std::string>{"linkQRCode", "pagePrint"}));
    record.hiddenContextMenuItems.reset();
    // Normalizing turns an absent list into an empty one, so the difference that equality sees
    // between the two is gone afterwards.
    EXPECT_EQ(normalized(record).hiddenContextMenuItems, std::vector<std::string>{});

    // Adding or removing a menu item must be matched here.
    EXPECT_EQ(allCases<PageContextItem>().size(), 21u);
    EXPECT_EQ(rawValue(PageContextItem::developerReloadFromOrigin), "developerReloadFromOrigin");
    EXPECT_EQ(fromRawValue<PageContextItem>("linkBackgroundTab"), PageContextItem::linkBackgroundTab);
}

// Without a device, all the site's decisions go, the combined one included. The site is matched
// whole and without regard to case, so example.com.au stays.
TEST(StoredPreferencesTest, RemovingASitesDecisions) {
    const Decisions decisions = {
        {"example.com|camera", grant},    {"example.com|microphone", deny},
        {"example.com|location", deny},   {"example.com|camera-and-microphone", deny},
        {"example.com.au|camera", grant},
    };
    EXPECT_EQ(removingMediaDecisions(decisions, "Example.com", std::nullopt),
              (Decisions{{"example.com.au|camera", grant}}));
    // Removing one device also takes the combined entry, which covers the camera too. The
    // microphone's own decision stays.
    EXPECT_EQ(removingMediaDecisions(decisions, "EXAMPLE.COM", "camera"),
              (Decisions{
                  {"example.com|microphone", deny}, {"example.com|location", deny}, {"example.com.au|camera", grant}}));
}

}  // namespace
