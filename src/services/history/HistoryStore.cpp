/*
 * Keeps visited pages newest first in an observable list and mirrors them to one JSON file.
 * Recording and removing edit the list and schedule a delayed save, which cleans the list, trims
 * it to the file limit and writes it. The file is read at construction or, if history was off
 * then, before the first visit or save that follows. When a read fails without recovery, writable_
 * goes false and later changes stay in memory. Search ranks entries through folded keys that are
 * rebuilt after the list changes.
 */
#include "services/history/HistoryStore.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/WrittenAddress.hpp"

#include <glib.h>
#include <cstdio>

#include <cerrno>

#include <algorithm>
#include <unordered_set>

namespace norvale {

HistoryEntry HistoryEntry::fromJSON(const json::Json& j) {
    return HistoryEntry{json::required<std::string>(j, "url"), json::required<std::string>(j, "title"),
                        json::required<Date>(j, "lastVisit"), json::required<long long>(j, "visitCount")};
}

json::Json HistoryEntry::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "url", url);
    json::put(j, "title", title);
    json::put(j, "lastVisit", lastVisit);
    json::put(j, "visitCount", visitCount);
    return j;
}

StoredHistory StoredHistory::fromJSON(const json::Json& j) {
    return StoredHistory{json::required<int>(j, "version"), json::required<std::vector<HistoryEntry>>(j, "entries")};
}

json::Json StoredHistory::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "version", version);
    json::put(j, "entries", entries);
    return j;
}

namespace {

// Stored entries are read as they were written: an entry an earlier build
// kept goes on loading, whatever WebAddress would refuse of it today.
std::string hostOf(const std::string& address) {
    const auto parts = WrittenAddress::read(address);
    return parts ? lowercased(parts->host.value_or("")) : std::string();
}

}  // namespace

bool HistoryStore::isRecordable(const std::string& address) {
    // The length is tested first, so an overlong address is refused without being parsed.
    if (isLongerThan(address, maximumAddressCharacters)) return false;
    const auto parts = WrittenAddress::read(address);
    if (!parts) return false;
    const std::string scheme = lowercased(parts->scheme);
    return (scheme == "http" || scheme == "https") && parts->host && !parts->host->empty() && !parts->userInfo;
}

StoredHistory HistoryStore::sanitized(const std::vector<HistoryEntry>& entries) {
    StoredHistory out;
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
        if (entry.visitCount <= 0) continue;
        if (isLongerThan(entry.title, maximumTitleCharacters)) continue;
        if (!isRecordable(entry.url)) continue;
        // Of duplicates the first in input order wins, because sorting comes later. An address
        // enters `seen` only after the other tests pass, so a rejected entry cannot shadow a valid
        // one with the same url.
        if (!seen.insert(entry.url).second) continue;
        out.entries.push_back(entry);
    }
    // Sorting has to come before the cut, so that the entries beyond the maximum are the least
    // recent ones.
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.lastVisit > b.lastVisit; });
    if (out.entries.size() > maximumEntries) out.entries.resize(maximumEntries);
    return out;
}

HistoryStore::HistoryStore(std::optional<AtomicJSONFile> file, Options options)
    : file_(std::move(file)),
      enabled_(std::move(options.enabled)),
      clock_(options.clock ? std::move(options.clock) : Clock(&Date::now)),
      pendingSave_(options.scheduler ? *options.scheduler : Scheduler::main()) {
    // Each change of the list marks the search keys stale here, so the code that edits it need
    // not.
    entries_.observe([this] { searchKeysCurrent_ = false; });
    // Without a file both scheduleSave() and save() return early, and the history lives in memory
    // only.
    if (!file_) writable_ = false;
    if (!enabled()) return;  // nothing is read while history is off
    load();
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::load() {
    // Set before reading, so a failed read is not repeated at each later visit or save.
    loaded_ = true;
    if (!file_) return;
    try {
        if (auto stored = file_->load<StoredHistory>()) entries_.set(sanitized(stored->entries).entries);
    } catch (const StoredFileError& e) {
        // After a recovery the store stays writable, and the warning names the preserved file. Any
        // other failure stops saving, which keeps the unread file from being overwritten.
        if (e.kind() == StoredFileError::Kind::recovered)
            warning_.set(historyPreservedMessage(e.preservedName()));
        else {
            writable_ = false;
            warning_.set(historyReadFailedMessage(e.description()));
        }
    } catch (const std::exception& e) {
        writable_ = false;
        warning_.set(historyReadFailedMessage(errorDescription(e)));
    }
}

void HistoryStore::recordVisit(const std::string& address, const std::string& title) {
    if (!enabled()) return;
    if (!isRecordable(address)) return;
    // History was off at start and is on now: read what the file holds first,
    // so the next save does not replace it with only the visits since.
    if (!loaded_) load();

    // isRecordable() has already read this address and found a host, so the dereference holds. An
    // empty title falls back to that host.
    std::string shownTitle = title.empty() ? WrittenAddress::read(address)->host.value_or("") : title;
    shownTitle = firstCharacters(shownTitle, maximumTitleCharacters);
    const Date now = clock_();

    entries_.edit([&](std::vector<HistoryEntry>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const HistoryEntry& e) { return e.url == address; });
        if (it != list.end()) {
            HistoryEntry entry = *it;
            entry.title = shownTitle;
            // Compared before lastVisit is overwritten. After a visit at 10.0, one at 12.0 leaves
            // the count alone and one at 12.5 raises it. The time moves on either way, so a page
            // reloading every second never adds to its count.
            if (now.secondsSince(entry.lastVisit) > revisitInterval) entry.visitCount += 1;
            entry.lastVisit = now;
            list.erase(it);
            list.insert(list.begin(), std::move(entry));
        } else {
            list.insert(list.begin(), HistoryEntry{address, shownTitle, now, 1});
            // New visits go in at the front, so this drops the least recent entry.
            if (list.size() > maximumEntries) list.resize(maximumEntries);
        }
    });
    scheduleSave();
}

const std::vector<HistoryStore::SearchKey>& HistoryStore::searchKeys() const {
    // Key i belongs to entry i, which search() relies on. The returned reference holds its
    // contents only until the next rebuild.
    if (searchKeysCurrent_) return searchKeys_;
    searchKeys_.clear();
    searchKeys_.reserve(entries().size());
    for (const auto& entry : entries())
        searchKeys_.push_back(
            {foldedForSearch(hostOf(entry.url)), foldedForSearch(entry.title), foldedForSearch(entry.url)});
    searchKeysCurrent_ = true;
    return searchKeys_;
}

std::vector<HistoryEntry> HistoryStore::search(const std::string& query, int limit) const {
    const std::string needle = foldedForSearch(std::string(trimmedWhitespaceAndNewlines(query)));
    // The limit must be positive, because a negative one would turn into a huge number in the cast
    // to size_t below.
    if (needle.empty() || limit <= 0) return {};
    struct Match {
        int rank;
        const HistoryEntry* entry;
    };
    const auto& keys = searchKeys();
    const auto& list = entries();
    std::vector<Match> matches;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SearchKey& key = keys[i];
        int rank;
        if (key.host.rfind(needle, 0) == 0 ||
            (key.host.rfind("www.", 0) == 0 && key.host.compare(4, needle.size(), needle) == 0))
            rank = 0;
        else if (key.title.find(needle) != std::string::npos)
            rank = 1;
        else if (key.url.find(needle) != std::string::npos)
            rank = 2;
        else
            continue;
        matches.push_back({rank, &list[i]});
    }
    // Rank outweighs popularity: a title match with 2 visits comes before a url match with 50.
    // Visit count and then recency decide only within a rank.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.entry->visitCount != b.entry->visitCount) return a.entry->visitCount > b.entry->visitCount;
        return a.entry->lastVisit > b.entry->lastVisit;
    });
    std::vector<HistoryEntry> out;
    for (std::size_t i = 0; i < matches.size() && out.size() < static_cast<std::size_t>(limit); ++i)
        out.push_back(*matches[i].entry);
    return out;
}

void HistoryStore::remove(const std::string& address) {
    const auto& list = entries();
    // An unknown address returns before the edit, so it schedules no save.
    if (std::none_of(list.begin(), list.end(), [&](const HistoryEntry& e) { return e.url == address; })) return;
    entries_.edit([&](std::vector<HistoryEntry>& l) {
        l.erase(std::remove_if(l.begin(), l.end(), [&](const HistoryEntry& e) { return e.url == address; }), l.end());
    });
    scheduleSave();
}

bool HistoryStore::clear() {
    entries_.set({});
    // A save still waiting would otherwise write the file again after its deletion.
    pendingSave_.cancel();
    // The file is gone, so nothing of it is left to read later.
    loaded_ = true;
    if (!file_) return true;
    // A file that does not exist counts as deleted; only a failed removal gives the warning.
    if (g_file_test(file_->filePath().c_str(), G_FILE_TEST_EXISTS) && std::remove(file_->filePath().c_str()) != 0) {
        warning_.set(historyDeleteFailedMessage(SystemError::fromErrno(errno).what()));
        return false;
    }
    return true;
}

void HistoryStore::scheduleSave() {
    if (!writable_ || !enabled()) return;
    // Replacing the waiting task restarts the delay, so a burst of changes ends in one write.
    pendingSave_.replace(saveDelay, [this] { save(); });
}

namespace {
// The encoded size of the file for these entries, entry by entry, so that an
// oversized history can be cut without encoding it again and again.
std::vector<std::size_t> encodedSizes(const std::vector<HistoryEntry>& entries) {
    std::vector<std::size_t> sizes;
    sizes.reserve(entries.size());
    for (const auto& e : entries) sizes.push_back(json::encode(e.toJSON()).size());
    return sizes;
}
}  // namespace

void HistoryStore::save() {
    pendingSave_.cancel();
    if (!writable_ || !enabled() || !file_) return;
    // load() can clear writable_ when the file cannot be read, hence the second test after it.
    if (!loaded_) load();
    if (!writable_) return;
    StoredHistory record = sanitized(entries());
    try {
        std::string text = json::encode(record.toJSON());
        if (static_cast<std::int64_t>(text.size()) > maximumBytes) {
            // 5000 long addresses can pass the file limit; then the least
            // recent entries give way, so the file can always be written and
            // later visits are not lost.
            const std::size_t frame = json::encode(StoredHistory{}.toJSON()).size();
            const auto sizes = encodedSizes(record.entries);
            std::size_t total = frame;
            std::size_t keep = 0;
            for (; keep < sizes.size(); ++keep) {
                // Each entry after the first costs one more byte for its comma. With a frame of 30
                // and entries of 100 and 120 the totals are 130 and then 251. The sum is right
                // only while json::encode() writes nothing else between entries.
                const std::size_t next = total + sizes[keep] + (keep > 0 ? 1 : 0);
                // Stops at the first entry that does not fit, even if a smaller, older one would,
                // so what remains is an unbroken run of the newest.
                if (static_cast<std::int64_t>(next) > maximumBytes) break;
                total = next;
            }
            record.entries.resize(keep);
            text = json::encode(record.toJSON());
            // The list itself gives way too, or it would grow on and every
            // later save would encode it over the limit again.
            entries_.set(record.entries);
        }
        file_->saveText(text);
    } catch (const std::exception& e) {
        // The list and writable_ are left as they are, so the next change schedules another
        // attempt.
        warning_.set(historySaveFailedMessage(errorDescription(e)));
    }
}

}  // namespace norvale
