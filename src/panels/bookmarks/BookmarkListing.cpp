/*
 * Filters and sorts bookmarks along two paths that must agree. visibleBookmarks() filters the live
 * records and sorts what is left; BookmarkOrder sorts the live records once and filters them
 * later. The filter conditions therefore stand both in matchesFilters() and in
 * BookmarkOrder::visible(), and a change to one belongs in the other. Both paths take their order
 * from titleOrder().
 */
#include "panels/bookmarks/BookmarkListing.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/UnicodeText.hpp"

#include <unicode/coll.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace norvale {

namespace {

// One collator per interface language, made on first use (main thread).
const icu::Collator* titleCollator(AppLanguage language) {
    static std::unique_ptr<icu::Collator> collators[2];
    auto& collator = collators[language == AppLanguage::tr ? 1 : 0];
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(language == AppLanguage::tr ? "tr" : "en"), status));
        if (U_FAILURE(status) || !collator) {
            // ICU calls return at once when handed a failed status, so it is cleared before the
            // root collator is tried.
            status = U_ZERO_ERROR;
            collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (collator) {
            collator->setStrength(icu::Collator::TERTIARY);
            collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
    }
    return collator.get();
}

// Turns a title into bytes whose plain order is the collator's order. The first call tries 64
// bytes and returns the length needed: a key of 90 bytes makes the buffer grow to 90 and is
// written again.
std::string sortKey(const icu::Collator& collator, const std::string& title) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(title);
    std::string key(64, '\0');
    int32_t length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length > int32_t(key.size())) {
        key.resize(std::size_t(length));
        length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // Cuts off the unused zero bytes, which would otherwise count in comparisons.
    key.resize(std::size_t(std::max(length, 0)));
    return key;
}

// Positions of `bookmarks` in title order, equal titles in stored order.
std::vector<std::size_t> titleOrder(const std::vector<const Bookmark*>& bookmarks, AppLanguage language) {
    // Works on positions, not on the bookmarks: titles "b", "a" give {1, 0}. Without a collator
    // the positions stay in stored order.
    std::vector<std::size_t> order(bookmarks.size());
    std::iota(order.begin(), order.end(), 0);
    const icu::Collator* collator = titleCollator(language);
    if (!collator) return order;
    std::vector<std::string> keys;
    keys.reserve(bookmarks.size());
    for (const Bookmark* b : bookmarks) keys.push_back(sortKey(*collator, b->title));
    // The keys are made once per title beforehand, so a comparison is a byte comparison and not
    // another collation.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace

std::string bookmarkSearchText(const Bookmark& bookmark) {
    return bookmark.title + " " + bookmark.address + " " + bookmark.folder;
}

bool matchesFilters(const Bookmark& bookmark, const BookmarkFilter& filter) {
    if (filter.favoritesOnly && !bookmark.favorite) return false;
    if (!filter.folder.empty() && filter.folder != bookmark.folder) return false;
    return filter.query.empty() || foldedContains(bookmarkSearchText(bookmark), filter.query);
}

std::vector<Bookmark> sortedByTitle(std::vector<Bookmark> bookmarks, AppLanguage language) {
    std::vector<const Bookmark*> pointers;
    pointers.reserve(bookmarks.size());
    for (const auto& b : bookmarks) pointers.push_back(&b);
    std::vector<Bookmark> sorted;
    sorted.reserve(bookmarks.size());
    // titleOrder() has finished before the first move, so no title is read after its bookmark was
    // moved away. The positions are distinct, so no bookmark is moved twice.
    for (std::size_t i : titleOrder(pointers, language)) sorted.push_back(std::move(bookmarks[i]));
    return sorted;
}

std::vector<Bookmark> visibleBookmarks(const std::vector<Bookmark>& records, const BookmarkFilter& filter,
                                       AppLanguage language) {
    std::vector<Bookmark> kept;
    for (const auto& r : records)
        if (r.isLive() && matchesFilters(r, filter)) kept.push_back(r);
    return sortedByTitle(std::move(kept), language);
}

void BookmarkOrder::update(const std::vector<Bookmark>& records, AppLanguage language) {
    // On the first call language_ is empty and matches no language, so the list is built even when
    // the records are empty.
    if (language_ == language && records == records_) return;
    records_ = records;
    language_ = language;
    // These pointers lead into records_, so they are taken after the assignment above. The entries
    // hold copies of the bookmarks.
    std::vector<const Bookmark*> live;
    for (const auto& r : records_)
        if (r.isLive()) live.push_back(&r);
    entries_.clear();
    entries_.reserve(live.size());
    for (std::size_t i : titleOrder(live, language))
        entries_.push_back({*live[i], foldedForSearch(bookmarkSearchText(*live[i]))});
}

// Returns pointers into entries_, which hold until an update() that rebuilds the list. The query
// is folded once here with the same function as the stored search texts; a different folding on
// either side would miss matches.
std::vector<const Bookmark*> BookmarkOrder::visible(const BookmarkFilter& filter) const {
    const std::string query = foldedForSearch(filter.query);
    std::vector<const Bookmark*> shown;
    shown.reserve(entries_.size());
    for (const auto& e : entries_) {
        const Bookmark& b = e.bookmark;
        if (filter.favoritesOnly && !b.favorite) continue;
        if (!filter.folder.empty() && filter.folder != b.folder) continue;
        if (!filter.query.empty() && e.folded.find(query) == std::string::npos) continue;
        shown.push_back(&b);
    }
    return shown;
}

std::string bookmarkDetail(const Bookmark& bookmark) {
    return bookmark.folder.empty() ? bookmark.address : bookmark.folder + " · " + bookmark.address;
}

std::optional<WebAddress> openableAddress(const Bookmark& bookmark) { return parseWebURL(bookmark.address); }

bool canSaveBookmark(const Bookmark& bookmark) {
    return parseWebURL(bookmark.address).has_value() && !trimmedWhitespaceAndNewlines(bookmark.title).empty();
}

}  // namespace norvale
