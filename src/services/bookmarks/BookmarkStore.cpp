#include "services/bookmarks/BookmarkStore.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Errors.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/bookmarks/BookmarkFileWriter.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace norvale {

namespace {

std::string limitReachedText() {
    return localizedText("The bookmark limit has been reached.", "Yer imi sınırına ulaşıldı.");
}

std::string syncOverLimitText() {
    return localizedText("Sync exceeds the bookmark limit; your existing records are preserved.",
                         "Eşitleme yer imi sınırını aşıyor; mevcut kayıtlar korunuyor.");
}

// The same words in both languages.
std::string saveFailedText(const std::exception& error) {
    return "Yer imleri kaydedilemedi: " + errorDescription(error);
}

bool hasStorableAddress(const Bookmark& b) {
    return b.address.size() <= BookmarkStore::maximumAddressBytes && parseWebURL(b.address).has_value();
}

// Positions of the deletion marks in `records`, oldest first; equal dates keep
// their stored order.
std::vector<std::size_t> marksOldestFirst(const std::vector<Bookmark>& records) {
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].deleted) marks.push_back(i);
    std::stable_sort(marks.begin(), marks.end(),
                     [&](std::size_t a, std::size_t b) { return records[a].modified < records[b].modified; });
    return marks;
}

std::vector<Bookmark> without(std::vector<Bookmark> records, const std::vector<bool>& dropped) {
    std::vector<Bookmark> kept;
    kept.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!dropped[i]) kept.push_back(std::move(records[i]));
    return kept;
}

// The file text of `records`: one compact JSON array. When it would pass
// `limit`, the oldest deletion marks are dropped from `records` until it fits
// or none is left; live bookmarks are never dropped here.
std::string encodeFitting(std::vector<Bookmark>& records, std::int64_t limit) {
    std::vector<std::string> texts;
    texts.reserve(records.size());
    // Brackets and the commas between the records.
    std::int64_t total = 2 + (records.empty() ? 0 : static_cast<std::int64_t>(records.size()) - 1);
    for (const auto& r : records) {
        texts.push_back(json::encode(r.toJSON()));
        total += static_cast<std::int64_t>(texts.back().size());
    }
    if (total > limit) {
        std::vector<bool> dropped(records.size(), false);
        for (std::size_t i : marksOldestFirst(records)) {
            if (total <= limit) break;
            dropped[i] = true;
            total -= static_cast<std::int64_t>(texts[i].size()) + 1;
        }
        std::vector<std::string> keptTexts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (!dropped[i]) keptTexts.push_back(std::move(texts[i]));
        texts = std::move(keptTexts);
        records = without(std::move(records), dropped);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(total, 2)));
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += texts[i];
    }
    out += ']';
    return out;
}

}  // namespace

BookmarkStore::BookmarkStore(std::optional<AtomicJSONFile> file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
    load();
}

void BookmarkStore::load() {
    if (!file_) return;
    try {
        if (auto loaded = file_->load<std::vector<Bookmark>>()) records_ = normalized(std::move(*loaded));
    } catch (const StoredFileError& e) {
        // Set aside: start empty and write a fresh file on the next change.
        warning_ = bookmarksPreservedMessage(e.preservedName());
    } catch (const std::exception& e) {
        // The file is there but could not be read: never overwrite it.
        writable_ = false;
        warning_ = bookmarksReadFailedMessage(errorDescription(e));
    }
}

std::vector<Bookmark> BookmarkStore::normalized(std::vector<Bookmark> records) {
    std::vector<Bookmark> valid;
    valid.reserve(records.size());
    std::unordered_set<Uuid> seen;
    for (auto& r : records) {
        if (!hasStorableAddress(r)) continue;
        if (!seen.insert(r.id).second) continue;
        valid.push_back(std::move(r));
    }

    // The first live bookmarks within the limit, and the newest deletion
    // marks: marks must never crowd out bookmarks, nor pile up for ever.
    std::vector<bool> dropped(valid.size(), false);
    std::size_t live = 0;
    for (std::size_t i = 0; i < valid.size(); ++i)
        if (valid[i].isLive() && ++live > maximumBookmarks) dropped[i] = true;
    const auto marks = marksOldestFirst(valid);
    for (std::size_t k = 0; k + maximumDeletionMarks < marks.size(); ++k) dropped[marks[k]] = true;

    auto kept = without(std::move(valid), dropped);
    for (auto& r : kept) {
        r.title = firstCharacters(r.title, maximumTitleCharacters);
        r.folder = firstCharacters(r.folder, maximumFolderCharacters);
    }
    return kept;
}

std::vector<Bookmark> BookmarkStore::bookmarks() const {
    std::vector<Bookmark> live;
    for (const auto& r : records())
        if (r.isLive()) live.push_back(r);
    return live;
}

std::vector<std::string> BookmarkStore::folders() const {
    std::set<std::string> names;
    for (const auto& r : records())
        if (r.isLive() && !r.folder.empty()) names.insert(r.folder);
    return {names.begin(), names.end()};
}

std::size_t BookmarkStore::liveCount() const {
    return static_cast<std::size_t>(
        std::count_if(records().begin(), records().end(), [](const Bookmark& r) { return r.isLive(); }));
}

void BookmarkStore::upsert(Bookmark bookmark) {
    // An address the file could not keep would make the record vanish at the
    // next normalisation, taking an edited bookmark with it.
    if (!hasStorableAddress(bookmark)) return;
    const Date now = clock_();
    std::vector<Bookmark> next = records();
    auto existing = std::find_if(next.begin(), next.end(), [&](const Bookmark& r) { return r.id == bookmark.id; });
    if (existing != next.end()) {
        // Reviving a deletion mark adds a live bookmark like a new one does.
        if (existing->deleted && bookmark.isLive() && liveCount() >= maximumBookmarks) {
            warning_ = limitReachedText();
            return;
        }
        bookmark.modified = std::max(now, existing->modified.adding(editStepSeconds));
        *existing = std::move(bookmark);
    } else {
        if (bookmark.isLive() && liveCount() >= maximumBookmarks) {
            warning_ = limitReachedText();
            return;
        }
        bookmark.modified = now;
        next.push_back(std::move(bookmark));
    }
    commit(std::move(next));
}

BookmarkStore::Addition BookmarkStore::addBookmark(std::string_view title, std::string_view address) {
    const auto web = parseWebURL(address);
    if (!web || address.size() > maximumAddressBytes) return Addition::notWebAddress;
    const auto& host = web->host();
    for (const auto& r : records())
        if (r.isLive() && r.address == address) return Addition::alreadyBookmarked;
    // Stored past the limit, the record would be dropped again on the way to
    // the file.
    if (liveCount() >= maximumBookmarks) {
        warning_ = limitReachedText();
        return Addition::limitReached;
    }
    Bookmark b;
    b.id = Uuid::random();
    b.title = title.empty() ? *host : std::string(title);
    b.address = std::string(address);
    b.modified = clock_();
    upsert(std::move(b));
    return Addition::added;
}

void BookmarkStore::applySyncedBookmarks(std::vector<Bookmark> received) {
    std::unordered_map<Uuid, Bookmark> index;
    index.reserve(records().size() + received.size());
    for (const auto& r : records()) index.emplace(r.id, r);
    for (auto& r : normalized(std::move(received))) {
        auto it = index.find(r.id);
        // A tie keeps the local copy.
        if (it != index.end() && it->second.modified >= r.modified) continue;
        index.insert_or_assign(r.id, std::move(r));
    }

    std::vector<Bookmark> merged;
    merged.reserve(index.size());
    std::size_t live = 0;
    for (auto& [id, r] : index) {
        if (r.isLive()) ++live;
        merged.push_back(std::move(r));
    }
    if (live > maximumBookmarks) {
        warning_ = syncOverLimitText();
        return;
    }
    // Byte order of the UUIDs is the order of their upper-case text.
    std::sort(merged.begin(), merged.end(), [](const Bookmark& a, const Bookmark& b) { return a.id < b.id; });
    merged = normalized(std::move(merged));
    if (merged == records()) return;
    commit(std::move(merged));
}

void BookmarkStore::persist() { commit(records()); }

void BookmarkStore::writeInBackground() {
    if (!file_ || writer_) return;
    writer_ = BookmarkFileWriter::create(*file_);
    writer_->failed = [this, alive = std::weak_ptr<bool>(alive_)](const std::exception& error) {
        // Still writable: the next change tries again.
        if (alive.lock()) warning_ = saveFailedText(error);
    };
}

bool BookmarkStore::writing() const { return writer_ && writer_->busy(); }

void BookmarkStore::flush() {
    if (writer_) writer_->flush();
}

void BookmarkStore::commit(std::vector<Bookmark> next, Notify notify) {
    next = normalized(std::move(next));
    std::optional<std::string> text;
    std::optional<std::string> failure;
    if (writable_ && file_) {
        try {
            text = encodeFitting(next, fileLimit());
        } catch (const std::exception& e) {
            failure = saveFailedText(e);
        }
    }
    if (!records_.set(std::move(next)) && notify == Notify::always) records_.edit([](auto&) {});
    if (text && writer_) {
        writer_->write(std::move(*text));
    } else if (text) {
        try {
            file_->saveText(*text);
        } catch (const std::exception& e) {
            // Still writable: the next change tries again.
            failure = saveFailedText(e);
        }
    }
    if (failure) warning_ = *failure;
    if (didChange_) didChange_();
}

}  // namespace norvale
