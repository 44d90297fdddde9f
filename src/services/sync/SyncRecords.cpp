/*
 * Turns pages, tab records and device snapshots into JSON objects and back, builds and checks the
 * key names they are stored under, and writes the text that goes into the store. Decoding applies
 * no limits: isAcceptable() and SyncedTabState::acceptRemote() do that afterwards. On the way out
 * toJSON() builds an object, and syncStoreText() sorts its keys and escapes its slashes, so equal
 * records give equal bytes. The functions share no state.
 */
#include "services/sync/SyncRecords.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/UnicodeText.hpp"

#include <algorithm>
#include <cmath>

namespace norvale {

// Both lengths are tested before the address is parsed, so parseWebURL() is never given an
// over-long address. An empty title passes.
bool SyncedPage::isAcceptable() const {
    if (isLongerThan(address, maximumAddressCharacters) || isLongerThan(title, maximumTitleCharacters)) return false;
    return parseWebURL(address).has_value();
}

SyncedPage SyncedPage::fromJSON(const json::Json& object) {
    SyncedPage p;
    p.id = json::required<Uuid>(object, "id");
    p.title = json::required<std::string>(object, "title");
    p.address = json::required<std::string>(object, "address");
    return p;
}

json::Json SyncedPage::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "title", title);
    json::put(object, "address", address);
    return object;
}

// Takes any revision, any writer and a close date even on a live record. A record from another
// computer must therefore go through SyncedTabState::acceptRemote(), which refuses what is out of
// range and clears the date of a live record.
SyncedTabRecord SyncedTabRecord::fromJSON(const json::Json& object) {
    SyncedTabRecord r;
    r.page = json::required<SyncedPage>(object, "page");
    r.revision = json::required<std::uint64_t>(object, "revision");
    r.writer = json::required<std::string>(object, "writer");
    r.deleted = json::required<bool>(object, "deleted");
    r.closed = json::optional<Date>(object, "closed");
    return r;
}

json::Json SyncedTabRecord::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "page", page);
    json::put(object, "revision", revision);
    json::put(object, "writer", writer);
    json::put(object, "deleted", deleted);
    json::put(object, "closed", closed);
    return object;
}

SyncedDevice SyncedDevice::fromJSON(const json::Json& object) {
    SyncedDevice d;
    d.id = json::required<std::string>(object, "id");
    d.name = json::required<std::string>(object, "name");
    d.updated = json::required<Date>(object, "updated");
    d.pages = json::required<std::vector<SyncedPage>>(object, "pages");
    d.account = json::optional<Uuid>(object, "account");
    return d;
}

json::Json SyncedDevice::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "name", name);
    json::put(object, "updated", updated);
    json::put(object, "pages", pages);
    json::put(object, "account", account);
    return object;
}

namespace sync_keys {

// These three join prefix and identifier without a check. Test the identifier with
// isDeviceIdentifier() first: "a_b" would give "tabs-v1-a_b", which isKnownKey() refuses.
std::string openTabReplica(std::string_view deviceID) { return std::string(openTabReplicaPrefix).append(deviceID); }
std::string bookmarkReplica(std::string_view deviceID) { return std::string(bookmarkReplicaPrefix).append(deviceID); }
std::string deviceSnapshot(std::string_view deviceID) { return std::string(deviceSnapshotPrefix).append(deviceID); }

// Looks at the prefix alone, so a bare "bookmark-replica-v2-" counts here although isKnownKey()
// refuses it.
bool isBookmarkKey(std::string_view key) { return key == sharedBookmarks || key.starts_with(bookmarkReplicaPrefix); }

bool isDeviceIdentifier(std::string_view deviceID) {
    const std::size_t longestPrefix =
        std::max({openTabReplicaPrefix.size(), bookmarkReplicaPrefix.size(), deviceSnapshotPrefix.size()});
    // The longest prefixes have 20 bytes, which leaves 44 of the 64 for the identifier. A UUID
    // text of 36 fits, and one identifier that passes is short enough for all three kinds of key.
    if (deviceID.empty() || deviceID.size() + longestPrefix > maximumKeyBytes) return false;
    return std::all_of(deviceID.begin(), deviceID.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool isKnownKey(std::string_view key) {
    if (key == sharedBookmarks) return true;
    if (key.size() > maximumKeyBytes) return false;
    // No prefix is the beginning of another, so the first match decides and the loop never needs
    // to go on after it. Here the bound is on the whole key: after "tabs-v1-", which has 8 bytes,
    // up to 56 characters pass.
    for (const auto prefix : {openTabReplicaPrefix, bookmarkReplicaPrefix, deviceSnapshotPrefix}) {
        if (!key.starts_with(prefix)) continue;
        const auto suffix = key.substr(prefix.size());
        return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
    }
    return false;
}

}  // namespace sync_keys

namespace {

using Serializer = nlohmann::detail::serializer<json::Json>;

// A key that needs no escaping: printable ASCII without quote or backslash.
bool isPlainKey(const std::string& key) {
    // Bytes of non-ASCII text fail whether char is signed (they are negative) or unsigned (they
    // are above 0x7F), so such keys take the serializer's path.
    return std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// Writes every scalar through the library's serializer straight into `out`,
// so that a record costs no text of its own.
void writeSorted(const json::Json& value, Serializer& serializer, std::string& out) {
    switch (value.type()) {
        case json::Json::value_t::object: {
            const auto& object = *value.get_ptr<const json::Json::object_t*>();
            // The object's own order is left alone: pointers to its entries are sorted instead,
            // which copies no values. std::string compares bytes as unsigned, so the order does
            // not depend on the locale or the platform's char.
            std::vector<const json::Json::object_t::value_type*> items;
            items.reserve(object.size());
            for (const auto& item : object) items.push_back(&item);
            std::sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            out += '{';
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                if (isPlainKey(items[i]->first)) {
                    out += '"';
                    out += items[i]->first;
                    out += '"';
                } else {
                    // The serializer adds the quotes and the escapes itself. It appends to the
                    // same string as `out`, which is what keeps its output in place between the
                    // punctuation added here.
                    serializer.dump(json::Json(items[i]->first), false, false, 0);
                }
                out += ':';
                writeSorted(items[i]->second, serializer, out);
            }
            out += '}';
            break;
        }
        case json::Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                writeSorted(item, serializer, out);
            }
            out += ']';
            break;
        }
        case json::Json::value_t::number_float:
            // The library would write null in its place.
            if (!std::isfinite(value.get<double>()))
                throw json::EncodingError("a number that is not finite cannot be written");
            serializer.dump(value, false, false, 0);
            break;
        default:
            serializer.dump(value, false, false, 0);
            break;
    }
}

}  // namespace

std::string syncStoreText(const json::Json& value) {
    std::string sorted;
    try {
        // Both arguments of writeSorted() must lead to `sorted`: the serializer through its
        // adapter, the punctuation directly.
        Serializer serializer(nlohmann::detail::output_adapter<char>(sorted), ' ');
        writeSorted(value, serializer, sorted);
    } catch (const json::Json::exception& e) {
        // The library throws, for example, on a string that is not valid UTF-8. Callers such as
        // SyncedTabState::dropExpiredMarks() catch json::EncodingError, so the library's own type
        // must not get past this point.
        throw json::EncodingError(e.what());
    }
    // Outside strings JSON has no slash, so every slash of the text stands
    // inside a key or a string value and is escaped the same way.
    const auto slashes = static_cast<std::size_t>(std::count(sorted.begin(), sorted.end(), '/'));
    if (slashes == 0) return sorted;
    std::string out;
    out.reserve(sorted.size() + slashes);
    for (char c : sorted) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The view points into `bytes` and owns nothing, so it must not outlive them or be used after they
// change.
std::string_view textOf(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace norvale
