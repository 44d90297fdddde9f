// What other computers put in the sync store, read as BrowserSync reads it:
// open-tab replicas merged into the tab state, device snapshots, bookmark
// lists, and the tab state this computer keeps between launches. The first
// byte picks which.

#include "RoundTrip.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "services/sync/SyncRecords.hpp"
#include "services/sync/SyncedTabState.hpp"

using namespace norvale;

namespace {

// A fixed time in place of the clock makes the date handling repeat exactly for the same input.
const Date now{800'000'000};

template <class T>
std::optional<T> decodedStoreValue(std::string_view text, std::size_t limit) {
    // The size is tested before parsing, so text over the limit costs no parsing. Text of exactly
    // the limit is still read.
    if (text.size() > limit) return std::nullopt;
    try {
        return json::decode<T>(json::parse(text));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// The checks acceptRemote makes of every record it takes.
void checkTaken(const SyncedTabRecord& record) {
    fuzz::check(record.page.isAcceptable(), "a taken record's page is acceptable", record.page.address);
    fuzz::check(parseWebURL(record.page.address).has_value(), "a taken page is a web address", record.page.address);
    fuzz::check(!isLongerThan(record.writer, SyncedTabRecord::maximumWriterCharacters), "writers within their limit");
    // The bound itself is excluded.
    fuzz::check(record.revision < SyncedTabRecord::revisionBound, "revisions below the bound");
    // A record that is not deleted must have no close date; a deleted one may have one or not.
    fuzz::check(record.deleted || !record.closed, "only a deletion mark has a close date");
}

// Used both after a merge and on a state read from text, so it relies on no particular history of
// the state. The keys are checked first, then the state must survive being written and read.
void checkState(const SyncedTabState& state) {
    for (const auto& [id, record] : state.records) fuzz::check(id == record.page.id, "records keyed by their page id");
    const std::string text = json::encode(state.toJSON());
    SyncedTabState again;
    try {
        again = SyncedTabState::fromJSON(json::parse(text));
    } catch (const std::exception& e) {
        fuzz::fail("a saved tab state loads again", std::string(e.what()) + "\n" + text);
    }
    fuzz::check(again == state, "a saved tab state loads back unchanged", text);
}

SyncedPage localPage(int n) {
    const char* ids[] = {"8A3F2C1E-0000-4000-8000-000000000001", "8A3F2C1E-0000-4000-8000-000000000002"};
    return SyncedPage{*Uuid::parse(ids[n]), "Local " + std::to_string(n), "https://local.example/" + std::to_string(n)};
}

void mergeReplica(std::string_view text) {
    const auto replica = decodedStoreValue<std::vector<SyncedTabRecord>>(text, sync_keys::maximumOpenTabReplicaBytes);
    // The number of records has a limit apart from the text size, and a list over it is dropped
    // whole before any merging.
    if (!replica || replica->size() > sync_keys::maximumOpenTabReplicaRecords) return;
    SyncedTabState state;
    // Two local pages are put in first, so the replica meets existing records and not just an
    // empty state.
    state.mergeLocal({localPage(0), localPage(1)}, "local-device", now);
    // This copy shows afterwards which records the replica added or changed.
    const SyncedTabState before = state;
    state.acceptRemote(*replica, now);
    for (const auto& [id, record] : state.records) {
        const auto held = before.records.find(id);
        // A record equal to the one held before was not taken from the replica, so the rules for
        // taken records are not applied to it.
        if (held != before.records.end() && held->second == record) continue;
        checkTaken(record);
    }
    // Taking the same replica again changes nothing.
    const SyncedTabState once = state;
    state.acceptRemote(*replica, now);
    fuzz::check(state == once, "a replica taken twice is taken once");
    // Runs after the repeat check, because dropping marks could change the state that check
    // compares.
    state.dropExpiredMarks(now);
    for (const auto& record : state.handOver())
        fuzz::check(record.page.isAcceptable(), "handed-over pages are acceptable");
    state.refreshBaseline({localPage(1)});
    // Page 0 is now missing from the local list, and the time is one second later, so the final
    // round trip is made on a state whose local tabs have changed.
    state.mergeLocal({localPage(1)}, "local-device", Date{now.secondsSinceReference + 1});
    checkState(state);
}

void readSnapshot(std::string_view text) {
    const auto device = decodedStoreValue<SyncedDevice>(text, sync_keys::maximumDeviceSnapshotBytes);
    if (!device) return;
    const std::string written = syncStoreText(*device);
    // The limit is the length of the text itself, so the size test cannot refuse it and an empty
    // result here means that decoding failed.
    const auto again = decodedStoreValue<SyncedDevice>(written, written.size());
    // Also makes sure there is a value before the next check reads through it.
    fuzz::check(again && *again == *device, "a snapshot written to the store reads back unchanged", written);
    fuzz::check(syncStoreText(*again) == written, "the store text of a snapshot is stable", written);
}

void applyBookmarks(std::string_view text) {
    // Not const, because the list is moved into the store below.
    auto list = decodedStoreValue<std::vector<Bookmark>>(text, sync_keys::maximumBookmarkReplicaBytes);
    if (!list) return;
    // The store is given no value for its first argument and the fixed time for its clock.
    BookmarkStore store(std::nullopt, [] { return now; });
    // A local bookmark is there before the merge, so the synced list is applied to a store that is
    // not empty.
    store.addBookmark("Local", "https://local.example/");
    store.applySyncedBookmarks(std::move(*list));
    for (const auto& bookmark : store.records())
        fuzz::check(parseWebURL(bookmark.address).has_value(), "a merged bookmark is a web address", bookmark.address);
    // Normalising the merged list once more must change nothing, order included.
    fuzz::check(store.records() == BookmarkStore::normalized(store.records()), "merged bookmarks are normalised");
}

void readSavedState(std::string_view text) {
    SyncedTabState state;
    try {
        // A saved state is parsed without the size limits that the store values go through.
        state = SyncedTabState::fromJSON(json::parse(text));
    } catch (const json::DecodingError&) {
        return;
    }
    checkState(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    switch (input.byte() % 4) {
        case 0:
            mergeReplica(input.rest());
            break;
        case 1:
            readSnapshot(input.rest());
            break;
        case 2:
            applyBookmarks(input.rest());
            break;
        default:
            readSavedState(input.rest());
            break;
    }
    return 0;
}

// The digit of shapes 0 to 3 selects the reader of the same number, as '2' is byte 50 and leaves 2
// by 4. The rest is bare nested arrays, without an object around them.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 3) return {};
    std::string text(1, static_cast<char>('0' + shape));
    text.append(levels, '[');
    if (closed) text.append(levels, ']');
    return text;
}
