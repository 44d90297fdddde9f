#pragma once

// What the bookmarks panel lists and what its editor may save, as functions
// of plain values so that they are tested without a window.
//
// The list is the live bookmarks that pass the panel's filters, sorted by
// title the way a file browser sorts names: by an ICU collator for the
// interface language with numeric ordering ("x 2" before "x 10") and tertiary
// strength (case only breaks a tie), in a stable sort, so equal titles keep
// their stored order. Sorting every bookmark once and filtering the sorted
// list gives the same rows as filtering first, so BookmarkOrder keeps the
// sorted list (with each bookmark's search text already folded) until the
// records or the language change, and a keystroke costs one pass of the
// filter.

#include "foundation/Language.hpp"
#include "foundation/WebAddress.hpp"
#include "services/bookmarks/Bookmark.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale {

struct BookmarkFilter {
    // As typed, never trimmed; empty lists everything.
    std::string query;
    // Empty for every folder; else the folder's exact name.
    std::string folder;
    bool favoritesOnly = false;
};

// Title, a space, the address, a space and the folder: what the query is
// looked for in.
std::string bookmarkSearchText(const Bookmark& bookmark);
// The filters in their order: favourite, exact folder, then the query
// contained in the search text with case folded the same way in both
// languages (accents count).
bool matchesFilters(const Bookmark& bookmark, const BookmarkFilter& filter);

// Sorted by title (stable) for `language`.
std::vector<Bookmark> sortedByTitle(std::vector<Bookmark> bookmarks, AppLanguage language);

// The panel's list: the live records in `records` that pass the filter,
// sorted by title.
std::vector<Bookmark> visibleBookmarks(const std::vector<Bookmark>& records, const BookmarkFilter& filter,
                                       AppLanguage language);

// The sorted live bookmarks, kept between keystrokes.
class BookmarkOrder {
public:
    // Sorts again only when the records or the language differ from the
    // last call's.
    void update(const std::vector<Bookmark>& records, AppLanguage language);
    std::vector<const Bookmark*> visible(const BookmarkFilter& filter) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Bookmark bookmark;
        std::string folded;
    };
    std::vector<Entry> entries_;
    std::vector<Bookmark> records_;
    std::optional<AppLanguage> language_;
};

// A row's second line: "folder · address", or the address alone.
std::string bookmarkDetail(const Bookmark& bookmark);

// The address a row opens: a web address (http or https in any letter case,
// a host, no user name or password), or none and the row does nothing.
std::optional<WebAddress> openableAddress(const Bookmark& bookmark);

// The editor's Save: the address as typed is a web address and the title is
// not blank once white space and line breaks at its ends are left out.
bool canSaveBookmark(const Bookmark& bookmark);

}  // namespace norvale
