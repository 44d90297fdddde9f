// The bookmarks file, and the bookmark lists other computers publish, which
// go through the same decoding and clean-up.

#include "RoundTrip.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <unordered_set>

using namespace norvale;

// Runs on the list after clean-up. Ids, addresses and lengths are checked on every record, live or
// not, while only live ones count towards the bookmark limit.
void checkBookmarks(const std::vector<Bookmark>& list) {
    std::unordered_set<Uuid> ids;
    std::size_t live = 0;
    for (const auto& bookmark : list) {
        // The second member of insert's result is false when the id is already in the set, so a
        // live and a non-live record sharing an id fail too.
        fuzz::check(ids.insert(bookmark.id).second, "one record per id");
        fuzz::check(parseWebURL(bookmark.address).has_value(), "a kept bookmark is a web address", bookmark.address);
        fuzz::check(bookmark.address.size() <= BookmarkStore::maximumAddressBytes, "addresses within their limit");
        fuzz::check(!isLongerThan(bookmark.title, BookmarkStore::maximumTitleCharacters), "titles within their limit");
        fuzz::check(!isLongerThan(bookmark.folder, BookmarkStore::maximumFolderCharacters),
                    "folders within their limit");
        if (bookmark.isLive()) ++live;
    }
    fuzz::check(live <= BookmarkStore::maximumBookmarks, "at most the bookmark limit is live");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same clean-up runs on both loads, so it must leave an already cleaned list unchanged.
    const auto loaded = fuzz::checkRoundTrip<std::vector<Bookmark>>(
        fuzz::textOf(data, size),
        [](std::vector<Bookmark> list) { return BookmarkStore::normalized(std::move(list)); });
    // Text the loader refuses gives no list and counts as a pass.
    if (loaded) checkBookmarks(*loaded);
    return 0;
}

std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    // runDepthCheck raises the shape until it gets empty text, so this ends its loop after shape
    // 0.
    if (shape > 0) return {};
    std::string text(levels, '[');
    if (closed) text.append(levels, ']');
    return text;
}
