// The bookmark importer: an HTML bookmark export or a Chrome Bookmarks JSON
// file, as a person picks it.

#include "RoundTrip.hpp"

#include "foundation/AddressRules.hpp"
#include "services/bookmarks/BookmarkImport.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

using namespace norvale;

void checkBookmarks(const std::vector<Bookmark>& list);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Bookmark> imported;
    try {
        imported = BookmarkStore::parseImport(fuzz::textOf(data, size), Date{700'000'000});
    } catch (const BookmarkImportError&) {
        return 0;
    }
    fuzz::check(!imported.empty(), "an import that succeeds brings bookmarks");
    for (const auto& bookmark : imported) fuzz::check(bookmark.isLive(), "imported bookmarks are live");
    // What an import brings is kept in the bookmarks file as it is.
    const std::string saved = json::encode(json::encodeValue(imported));
    const auto again = fuzz::loadRecord<std::vector<Bookmark>>(
        saved, [](auto list) { return BookmarkStore::normalized(std::move(list)); });
    fuzz::check(again && *again == imported, "imported bookmarks load back from the bookmarks file unchanged", saved);
    checkBookmarks(imported);
    return 0;
}

void checkBookmarks(const std::vector<Bookmark>& list) {
    for (const auto& bookmark : list) {
        fuzz::check(parseWebURL(bookmark.address).has_value(), "an imported bookmark is a web address",
                    bookmark.address);
        fuzz::check(bookmark.address.size() <= BookmarkStore::maximumAddressBytes, "addresses within their limit");
    }
    fuzz::check(list.size() <= BookmarkStore::maximumBookmarks, "at most the bookmark limit");
}

// Folders inside folders: shape 0 nests <DL> lists of an HTML export, shape
// 1 the children of a Chrome file.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    std::string text;
    if (shape == 0) {
        text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        for (std::size_t i = 0; i < levels; ++i) text += "<DT><H3>f</H3>\n<DL><p>\n";
        text += "<DT><A HREF=\"https://example.org/\">x</A>\n";
        if (closed)
            for (std::size_t i = 0; i <= levels; ++i) text += "</DL><p>\n";
    } else if (shape == 1) {
        text = R"({"roots":{"bookmark_bar":)";
        for (std::size_t i = 0; i < levels; ++i) text += R"({"type":"folder","name":"f","children":[)";
        text += R"({"type":"url","name":"x","url":"https://example.org/"})";
        if (closed) {
            for (std::size_t i = 0; i < levels; ++i) text += "]}";
            text += "}}";
        }
    }
    return text;
}
