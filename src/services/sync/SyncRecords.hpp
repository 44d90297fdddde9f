#pragma once

// The records that carry open tabs and device snapshots between computers, the
// key names under which each computer keeps them in the sync store, and the
// one text form every computer writes there.

#include "foundation/Date.hpp"
#include "foundation/Json.hpp"
#include "foundation/Uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// One open tab as the other computers see it.
struct SyncedPage {
    // The tab's identifier; the same tab has the same id on every computer.
    Uuid id;
    std::string title;
    // An http or https address with a host.
    std::string address;

    // Limits, in user-perceived characters, of a page received from another
    // computer.
    static constexpr std::size_t maximumAddressCharacters = 8192;
    static constexpr std::size_t maximumTitleCharacters = 512;

    // Whether a page from another computer may be taken: a web address (http
    // or https, a host, no user name or password) within the limits above.
    bool isAcceptable() const;

    // Every key is required; unknown keys are ignored.
    static SyncedPage fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const SyncedPage&, const SyncedPage&) = default;
};

// The replicated state of one page id.
struct SyncedTabRecord {
    // In a deletion mark, the page as it was last seen open.
    SyncedPage page;
    // The order of changes: a higher revision is newer.
    std::uint64_t revision = 0;
    // The device identifier of the computer that made the change.
    std::string writer;
    // Deletion mark: the tab was closed.
    bool deleted = false;
    // When a deletion mark was made, so that marks can be forgotten once every
    // computer has had time to see them. Written only on deletion marks;
    // readers that do not know the key ignore it.
    std::optional<Date> closed;

    static constexpr std::size_t maximumWriterCharacters = 128;
    // No computer accepts a revision at or above this bound, and local
    // revisions stop one below it, so a revision can neither be refused by a
    // peer nor wrap around.
    static constexpr std::uint64_t revisionBound = std::uint64_t{1} << 62;
    static constexpr std::uint64_t highestRevision = revisionBound - 1;

    // `revision`, `writer`, `deleted` and `page` are required; `closed` is
    // optional; unknown keys are ignored.
    static SyncedTabRecord fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const SyncedTabRecord&, const SyncedTabRecord&) = default;
};

// The snapshot of one computer's open pages, shown to the other computers.
struct SyncedDevice {
    // The computer's device identifier.
    std::string id;
    // The computer's host name.
    std::string name;
    // When the snapshot was made.
    Date updated;
    // The open pages in the order the windows list them.
    std::vector<SyncedPage> pages;
    // The account identity of the sync folder the snapshot was pushed under;
    // none from a computer that had none. Optional, so readers that do not
    // know the key ignore it.
    std::optional<Uuid> account;

    static constexpr std::size_t maximumPages = 100;
    static constexpr std::size_t maximumNameCharacters = 128;

    // `id`, `name`, `updated` and `pages` are required; `account` is
    // optional; unknown keys are ignored.
    static SyncedDevice fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const SyncedDevice&, const SyncedDevice&) = default;
};

// The keys of the sync store and the limits of the values under them.
namespace sync_keys {

inline constexpr std::string_view openTabReplicaPrefix = "open-tab-replica-v3-";
inline constexpr std::string_view bookmarkReplicaPrefix = "bookmark-replica-v2-";
inline constexpr std::string_view deviceSnapshotPrefix = "tabs-v1-";
// An older shared bookmark list: read, never written.
inline constexpr std::string_view sharedBookmarks = "bookmarks-v1";

// The store's own bound on a key.
inline constexpr std::size_t maximumKeyBytes = 64;

inline constexpr std::size_t maximumOpenTabReplicaBytes = 700'000;
inline constexpr std::size_t maximumOpenTabReplicaRecords = 4096;
inline constexpr std::size_t maximumBookmarkReplicaBytes = 700'000;
inline constexpr std::size_t maximumDeviceSnapshotBytes = 100'000;
// Everything in the store after a push.
inline constexpr std::size_t maximumTotalBytes = 899'999;

std::string openTabReplica(std::string_view deviceID);
std::string bookmarkReplica(std::string_view deviceID);
std::string deviceSnapshot(std::string_view deviceID);

bool isBookmarkKey(std::string_view key);

// Whether a device identifier can be part of a key: ASCII letters, digits and
// hyphens, short enough for the longest prefix. Anything else could not name
// a file of the sync folder safely.
bool isDeviceIdentifier(std::string_view deviceID);
// One of the key names above, with a device identifier after a prefix.
bool isKnownKey(std::string_view key);

}  // namespace sync_keys

// The form of everything written to the sync store: compact JSON with the keys
// of every object in ascending order and every slash written as "\/", so that
// every computer writes the same bytes for the same records. Throws
// json::EncodingError.
std::string syncStoreText(const json::Json& value);

template <class T>
std::string syncStoreText(const T& value) {
    return syncStoreText(json::encodeValue(value));
}

// Bytes of the store and the JSON text they hold.
Bytes bytesOf(std::string_view text);
std::string_view textOf(const Bytes& bytes);

}  // namespace norvale
