/*
 * Fixes the JSON text that synced pages, tab records, devices and bookmarks are stored as, and the
 * names of the keys they are stored under. Records are built, written with syncStoreText and
 * compared byte for byte, then decoded again and compared as values. Other cases decode
 * hand-written text to show which input is refused and which is tolerated. The tab state at the
 * end takes another path, toJSON and json::encode, and its keys are not sorted.
 */
#include "services/bookmarks/Bookmark.hpp"
#include "services/sync/SyncRecords.hpp"
#include "services/sync/SyncedTabState.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace norvale;

namespace {

// Lower case on purpose: the expected texts hold the same id in capitals, which shows that writing
// changes the case.
const Uuid pageID = *Uuid::parse("0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
const Uuid otherID = *Uuid::parse("a0000000-0000-4000-8000-000000000001");

// Slashes in both the title and the address show that escaping applies to any string, not just to
// addresses.
SyncedPage page() { return SyncedPage{pageID, "Docs/API", "https://example.com/a/b?q=1"}; }

// Parses the text and decodes the result as T; a missing key or a value out of range throws
// json::DecodingError.
template <class T>
T decoded(std::string_view text) {
    return json::decode<T>(json::parse(text));
}

}  // namespace

TEST(SyncRecordsTest, StoreTextHasSortedKeysEscapedSlashesUpperCaseIDsAndDatesSince2001) {
    const std::string pageText =
        R"({"address":"https:\/\/example.com\/a\/b?q=1","id":"0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","title":"Docs\/API"})";

    // Fractions such as .5 and .25 are exact in binary, so the expected text needs no rounding.
    SyncedTabRecord mark{page(), SyncedTabRecord::highestRevision, "WRITER-1", true, Date{700000000.5}};
    // An empty close date leaves the "closed" key out altogether instead of writing null.
    // "account" of a device works the same way.
    SyncedTabRecord live{page(), 7, "WRITER-1", false, std::nullopt};

    SyncedDevice device{"DEVICE-1", "alpha", Date{700000000.25}, {page()}, std::nullopt};
    // Whole seconds keep a fraction: Date{1} is written as 1.0.
    SyncedDevice underAccount{"DEVICE-1", "alpha", Date{1}, {}, otherID};

    Bookmark bookmark;
    bookmark.id = pageID;
    bookmark.title = "T";
    bookmark.address = "https://example.com/";
    bookmark.folder = "Work / Docs";
    bookmark.favorite = true;
    bookmark.modified = Date{1.5};

    const std::vector<std::pair<std::string, std::string>> cases = {
        {syncStoreText(page()), pageText},
        {syncStoreText(mark), R"({"closed":700000000.5,"deleted":true,"page":)" + pageText +
                                  R"(,"revision":4611686018427387903,"writer":"WRITER-1"})"},
        {syncStoreText(live), R"({"deleted":false,"page":)" + pageText + R"(,"revision":7,"writer":"WRITER-1"})"},
        {syncStoreText(device),
         R"({"id":"DEVICE-1","name":"alpha","pages":[)" + pageText + R"(],"updated":700000000.25})"},
        {syncStoreText(underAccount),
         R"({"account":"A0000000-0000-4000-8000-000000000001","id":"DEVICE-1","name":"alpha","pages":[],"updated":1.0})"},
        {syncStoreText(std::vector<Bookmark>{bookmark}),
         R"([{"address":"https:\/\/example.com\/","deleted":false,"favorite":true,"folder":"Work \/ Docs",)"
         R"("id":"0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","modified":1.5,"title":"T"}])"},
    };
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);

    // What is written reads back unchanged, slashes and all.
    EXPECT_EQ(decoded<SyncedPage>(pageText), page());
    EXPECT_EQ(decoded<SyncedTabRecord>(syncStoreText(mark)), mark);
    EXPECT_EQ(decoded<SyncedDevice>(syncStoreText(device)), device);
    EXPECT_EQ(decoded<SyncedDevice>(syncStoreText(underAccount)), underAccount);
}

TEST(SyncRecordsTest, RevisionsDecodeExactlyOver64Bits) {
    // Ends right after "revision": so that a number and a closing brace complete the record.
    const std::string prefix =
        R"({"page":{"address":"https://a.example","id":"0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","title":""},"writer":"W","deleted":false,"revision":)";
    // No value means that decoding must throw. 9007199254740993 would turn into 9007199254740992
    // if it passed through a double, so it shows that the integer is read directly.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"4611686018427387903", SyncedTabRecord::highestRevision},  // 2^62 - 1
        {"4611686018427387904", SyncedTabRecord::revisionBound},    // 2^62: read, refused later
        {"9007199254740993", std::uint64_t{9007199254740993}},      // 2^53 + 1: no double on the way
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},  // 2^64
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [number, expected] : cases) {
        SCOPED_TRACE(number);
        if (expected) {
            const auto r = decoded<SyncedTabRecord>(prefix + number + "}");
            // Decoding accepts whatever fits 64 bits, even beyond highestRevision.
            // SyncedTabState::acceptRemote is what turns such records away.
            EXPECT_EQ(r.revision, *expected);
            EXPECT_NE(syncStoreText(r).find("\"revision\":" + number), std::string::npos);
        } else {
            EXPECT_THROW(decoded<SyncedTabRecord>(prefix + number + "}"), json::DecodingError);
        }
    }
}

TEST(SyncRecordsTest, EveryKeyIsRequiredUnknownKeysAreIgnoredAndListsDecodeWhole) {
    const std::string good =
        R"({"page":{"address":"https://a.example","id":"A0000000-0000-4000-8000-000000000001","title":"x","extra":1},)"
        R"("revision":3,"writer":"W","deleted":true,"colour":"blue"})";
    // The unknown "extra" and "colour" are skipped at both levels, and the lower-case otherID
    // equals the id read from capitals.
    const auto r = decoded<SyncedTabRecord>(good);
    EXPECT_EQ(r.page.id, otherID);
    // "closed" may be missing even on a deleted record; it then reads as no date.
    EXPECT_FALSE(r.closed);

    const std::string withoutWriter =
        R"({"page":{"address":"https://b.example","id":"A0000000-0000-4000-8000-000000000002","title":"y"},)"
        R"("revision":4,"deleted":false})";
    // One bad element fails the whole list, although the record before it is complete.
    EXPECT_THROW(decoded<std::vector<SyncedTabRecord>>("[" + good + "," + withoutWriter + "]"), json::DecodingError);

    // "account" is not in this list, since a device without one is valid.
    for (const char* missing : {"id", "name", "updated", "pages"}) {
        // Built anew for each key, so exactly one key is missing at a time.
        json::Json device = json::parse(syncStoreText(SyncedDevice{"D", "n", Date{1}, {}, std::nullopt}));
        device.erase(missing);
        EXPECT_THROW(json::decode<SyncedDevice>(device), json::DecodingError) << missing;
    }
}

TEST(SyncRecordsTest, KnownKeysNameOnlyFilesOfTheLayout) {
    const std::string id = "0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B";
    EXPECT_EQ(sync_keys::openTabReplica(id), "open-tab-replica-v3-" + id);
    EXPECT_EQ(sync_keys::bookmarkReplica(id), "bookmark-replica-v2-" + id);
    EXPECT_EQ(sync_keys::deviceSnapshot(id), "tabs-v1-" + id);

    // A sync tool's conflict copies and hidden files start or end differently from the real names,
    // so they must not pass as keys. "bookmarks-v1" is a complete name without an identifier,
    // while "tabs-v1-" needs one. The 65 bytes are 20 of prefix, 36 of id and 9 of suffix.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"open-tab-replica-v3-" + id, true},
        {"bookmark-replica-v2-" + id, true},
        {"tabs-v1-" + id, true},
        {"bookmarks-v1", true},
        {"bookmarks-v1-old", false},
        {"tabs-v1-", false},
        {"tabs-v1-../x", false},
        {"tabs-v1-a/b", false},
        {"open-tab-replica-v3-" + id + ".sync-conflict-20240101-120000-ABCDEFG", false},
        {"open-tab-replica-v3-" + id + " (conflicted copy 2024-01-01)", false},
        {".open-tab-replica-v3-" + id, false},
        {"open-tab-replica-v3-" + id + "-12345678", false},  // 65 bytes
        {"account-identity", false},
    };
    for (const auto& [key, known] : cases) EXPECT_EQ(sync_keys::isKnownKey(key), known) << key;

    EXPECT_TRUE(sync_keys::isDeviceIdentifier(id));
    EXPECT_FALSE(sync_keys::isDeviceIdentifier(""));
    EXPECT_FALSE(sync_keys::isDeviceIdentifier("../../etc"));
    // 46 characters: behind a replica prefix of 20 they would make a key of 66 bytes, and 65 is
    // already too long above.
    EXPECT_FALSE(sync_keys::isDeviceIdentifier(id + "-123456789"));
}

TEST(SyncRecordsTest, TabStateReadsBackUnchanged) {
    SyncedTabState state;
    state.records[pageID] = SyncedTabRecord{page(), SyncedTabRecord::highestRevision, "W", true, Date{12.5}};
    state.records[otherID] = SyncedTabRecord{{otherID, "t", "http://b.example/"}, 2, "V", false, std::nullopt};
    state.baseline[otherID] = state.records[otherID].page;
    // Sorted keys would put "baseline" before "records", so the check below that the text begins
    // with "records" proves the order of building was kept.
    const std::string text = json::encode(state.toJSON());
    EXPECT_EQ(decoded<SyncedTabState>(text), state);
    // Kept on this computer only: written as built, keys not sorted.
    EXPECT_EQ(text.rfind(R"({"records":{)", 0), 0u);
}
