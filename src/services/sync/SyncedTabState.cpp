#include "services/sync/SyncedTabState.hpp"

#include "foundation/UnicodeText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>

namespace norvale {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Canonically equivalent texts compare equal; otherwise the order of the
// composed forms' code points, which for UTF-8 is their byte order.
std::string canonicalForm(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return std::string(text);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const auto normalized = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool writerIsGreater(std::string_view incoming, std::string_view held) {
    if (isASCII(incoming) && isASCII(held)) return incoming > held;
    return canonicalForm(incoming) > canonicalForm(held);
}

bool isExpired(const SyncedTabRecord& r, Date now) {
    return r.deleted && r.closed && now.secondsSince(*r.closed) > SyncedTabState::markLifetimeSeconds;
}

}  // namespace

bool replaces(const SyncedTabRecord& incoming, const SyncedTabRecord& held) {
    if (incoming.revision != held.revision) return incoming.revision > held.revision;
    if (incoming.deleted != held.deleted) return incoming.deleted;
    return writerIsGreater(incoming.writer, held.writer);
}

void SyncedTabState::mergeLocal(const std::vector<SyncedPage>& pages, std::string_view writer, Date now) {
    std::map<Uuid, SyncedPage> current;
    for (const auto& page : pages) current.emplace(page.id, page);

    std::uint64_t highest = 0;
    for (const auto& [id, r] : records) highest = std::max(highest, r.revision);
    const std::uint64_t next =
        highest >= SyncedTabRecord::highestRevision ? SyncedTabRecord::highestRevision : highest + 1;

    for (const auto& [id, page] : current) {
        auto seen = baseline.find(id);
        if (seen != baseline.end() && seen->second == page) continue;
        records.insert_or_assign(id, SyncedTabRecord{page, next, std::string(writer), false, std::nullopt});
    }
    for (const auto& [id, page] : baseline) {
        if (current.count(id)) continue;
        records.insert_or_assign(id, SyncedTabRecord{page, next, std::string(writer), true, now});
    }
    baseline = std::move(current);
}

void SyncedTabState::acceptRemote(const std::vector<SyncedTabRecord>& incoming, Date now) {
    for (const auto& candidate : incoming) {
        auto held = records.find(candidate.page.id);
        // Our own replica read back: nothing to decide.
        if (held != records.end() && held->second == candidate) continue;
        if (!candidate.page.isAcceptable()) continue;
        if (isLongerThan(candidate.writer, SyncedTabRecord::maximumWriterCharacters)) continue;
        if (candidate.revision >= SyncedTabRecord::revisionBound) continue;
        if (isExpired(candidate, now)) continue;
        if (held != records.end() && !replaces(candidate, held->second)) continue;
        SyncedTabRecord stored = candidate;
        // Only a deletion mark has a close date, and none later than its
        // arrival: a mark dated in the future would never expire and would
        // be the last to give way when the replica is too large.
        if (!stored.deleted) stored.closed.reset();
        if (stored.closed && now.secondsSince(*stored.closed) < 0) stored.closed = now;
        records.insert_or_assign(candidate.page.id, std::move(stored));
    }
}

void SyncedTabState::dropExpiredMarks(Date now) {
    for (auto it = records.begin(); it != records.end();) {
        auto& r = it->second;
        if (r.deleted && !r.closed) r.closed = now;
        if (isExpired(r, now))
            it = records.erase(it);
        else
            ++it;
    }

    // The replica is the JSON array of every record: brackets, commas and the
    // records' own texts.
    std::size_t bytes = 2;
    std::vector<std::pair<Uuid, std::size_t>> marks;
    for (const auto& [id, r] : records) {
        std::size_t size = 0;
        try {
            size = syncStoreText(r).size();
        } catch (const json::EncodingError&) {
            // Such a record fails the push, which says so; it cannot be
            // measured here.
        }
        bytes += size + 1;
        if (r.deleted) marks.emplace_back(id, size);
    }
    if (!records.empty()) bytes -= 1;
    std::size_t count = records.size();
    auto fits = [&] {
        return count <= sync_keys::maximumOpenTabReplicaRecords && bytes <= sync_keys::maximumOpenTabReplicaBytes;
    };
    if (fits()) return;

    // Oldest first; equal dates in page id order.
    std::stable_sort(marks.begin(), marks.end(), [&](const auto& a, const auto& b) {
        return *records.at(a.first).closed < *records.at(b.first).closed;
    });
    for (const auto& [id, size] : marks) {
        if (fits()) break;
        records.erase(id);
        --count;
        bytes -= size + (count == 0 ? 0 : 1);
    }
}

std::vector<SyncedTabRecord> SyncedTabState::handOver() const {
    std::vector<SyncedTabRecord> out;
    out.reserve(records.size());
    for (const auto& [id, r] : records) out.push_back(r);
    return out;
}

void SyncedTabState::refreshBaseline(const std::vector<SyncedPage>& pages) {
    baseline.clear();
    for (const auto& page : pages) baseline.insert_or_assign(page.id, page);
}

SyncedTabState SyncedTabState::fromJSON(const json::Json& object) {
    SyncedTabState state;
    for (auto& [key, r] : json::required<std::map<std::string, SyncedTabRecord>>(object, "records"))
        state.records.insert_or_assign(r.page.id, std::move(r));
    for (auto& [key, page] : json::required<std::map<std::string, SyncedPage>>(object, "baseline"))
        state.baseline.insert_or_assign(page.id, std::move(page));
    return state;
}

namespace {
// Appends without the library's search for an earlier equal key, which would
// make thousands of records cost quadratic time; the map's keys are unique.
template <class Records>
json::Json objectKeyedByID(const Records& entries) {
    json::Json object = json::Json::object();
    auto& items = *object.get_ptr<json::Json::object_t*>();
    items.reserve(entries.size());
    for (const auto& [id, value] : entries) items.Container::emplace_back(id.text(), value.toJSON());
    return object;
}
}  // namespace

json::Json SyncedTabState::toJSON() const {
    json::Json recordsObject = objectKeyedByID(records);
    json::Json baselineObject = objectKeyedByID(baseline);
    json::Json object = json::Json::object();
    object["records"] = std::move(recordsObject);
    object["baseline"] = std::move(baselineObject);
    return object;
}

}  // namespace norvale
