// Import of bookmark files that other browsers export: the HTML bookmark
// export format and Chrome's Bookmarks JSON file.

#include "services/bookmarks/BookmarkImport.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace norvale {

std::string BookmarkImportError::description() const {
    switch (kind_) {
        case Kind::invalid:
            return localizedText(
                "No supported bookmarks were found. Choose an HTML bookmark export of another browser or a Chrome "
                "Bookmarks JSON file.",
                "Desteklenen yer imi bulunamadı. Başka bir tarayıcının HTML yer imi dışa aktarımı veya Chrome "
                "Bookmarks "
                "JSON dosyası seçin.");
        case Kind::tooLarge:
            return localizedText("The import file exceeds the 8 MB limit.",
                                 "İçe aktarma dosyası 8 MB sınırını aşıyor.");
        case Kind::capacity:
            return localizedText("The import exceeds the bookmark limit; your existing records are preserved.",
                                 "İçe aktarma yer imi sınırını aşıyor; mevcut kayıtlar korunuyor.");
    }
    return {};
}

// The markup scanner

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that continue a word, as regular expressions see them.
const icu::UnicodeSet& wordCharacters() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet s(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
        s.freeze();
        return s;
    }();
    return set;
}

bool isASCIIWordCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::size_t BookmarkMarkupScanner::NextOccurrence::search(std::string_view text, std::size_t position,
                                                          std::size_t limit) const {
    limit = std::min(limit, text.size());
    while (position < limit) {
        const void* hit = std::memchr(text.data() + position, needle_[0], limit - position);
        if (!hit) return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (text.size() - at >= needle_.size()) {
            bool same = true;
            for (std::size_t k = 1; k < needle_.size() && same; ++k) same = asciiLower(text[at + k]) == needle_[k];
            if (same) return at;
        }
        position = at + 1;
    }
    return std::string_view::npos;
}

std::size_t BookmarkMarkupScanner::NextOccurrence::from(std::string_view text, std::size_t position) {
    constexpr auto none = std::string_view::npos;
    if (searchedFrom_ != none && position >= searchedFrom_ && (found_ == none || position <= found_)) return found_;
    if (searchedFrom_ != none && position < searchedFrom_) {
        // Only the bytes before the earlier search are new.
        if (const std::size_t earlier = search(text, position, searchedFrom_); earlier != none) found_ = earlier;
    } else {
        found_ = search(text, position, none);
    }
    searchedFrom_ = position;
    return found_;
}

bool BookmarkMarkupScanner::startsWith(std::size_t position, std::string_view lowerCaseName) const {
    if (position > text_.size() || text_.size() - position < lowerCaseName.size()) return false;
    for (std::size_t k = 0; k < lowerCaseName.size(); ++k)
        if (asciiLower(text_[position + k]) != lowerCaseName[k]) return false;
    return true;
}

// Whether a tag name that ends before `position` ends a word there. The name
// ends in a word character, so this holds at the end of the text or before a
// character that is not a word character; a combining mark or a format
// character continues the name.
bool BookmarkMarkupScanner::endsWord(std::size_t position) const {
    if (position >= text_.size()) return true;
    const unsigned char first = static_cast<unsigned char>(text_[position]);
    if (first < 0x80) return !isASCIIWordCharacter(first);
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(position);
    U8_NEXT(text_.data(), i, static_cast<int32_t>(text_.size()), c);
    if (c < 0) return true;
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR) return false;
    return !wordCharacters().contains(c);
}

std::optional<BookmarkMarkup> BookmarkMarkupScanner::next() {
    using Kind = BookmarkMarkup::Kind;
    constexpr auto none = std::string_view::npos;
    while (position_ < text_.size()) {
        const void* hit = std::memchr(text_.data() + position_, '<', text_.size() - position_);
        if (!hit) break;
        const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
        std::optional<BookmarkMarkup> found;
        // The second character tells which of the four pieces can start here.
        if (startsWith(p + 1, "h3") && endsWord(p + 3)) {
            if (const auto g = tagEnd_.from(text_, p + 3); g != none)
                if (const auto q = headingEnd_.from(text_, g + 1); q != none)
                    found = BookmarkMarkup{Kind::heading, p, q + 5, {}, text_.substr(g + 1, q - g - 1)};
        } else if (startsWith(p + 1, "a") && endsWord(p + 2)) {
            if (const auto g = tagEnd_.from(text_, p + 2); g != none)
                if (const auto q = linkEnd_.from(text_, g + 1); q != none)
                    found = BookmarkMarkup{Kind::link, p, q + 4, text_.substr(p + 2, g - p - 2),
                                           text_.substr(g + 1, q - g - 1)};
        } else if (startsWith(p + 1, "/dl") && endsWord(p + 4)) {
            if (const auto g = tagEnd_.from(text_, p + 4); g != none)
                found = BookmarkMarkup{Kind::listClose, p, g + 1, {}, {}};
        } else if (startsWith(p + 1, "dl") && endsWord(p + 3)) {
            if (const auto g = tagEnd_.from(text_, p + 3); g != none)
                found = BookmarkMarkup{Kind::listOpen, p, g + 1, {}, {}};
        }
        if (found) {
            position_ = found->end;
            return found;
        }
        position_ = p + 1;
    }
    position_ = text_.size();
    return std::nullopt;
}

// Reading the export

namespace {

constexpr auto folderSeparator = " / ";

// A folder's name as it stands in a path: normalized() cuts the path to
// maximumFolderCharacters, so no name needs more, and a long name is not
// copied again for every bookmark below it.
std::string pathName(std::string_view name) { return firstCharacters(name, BookmarkStore::maximumFolderCharacters); }

std::string joinedFolder(const std::vector<std::string>& names) {
    // Every name after the first adds a three-character separator, so names
    // past this many lie beyond the cut: a deep folder costs each bookmark in
    // it the same as a shallow one.
    constexpr std::size_t joinedNames = BookmarkStore::maximumFolderCharacters / 3 + 2;
    std::string out;
    for (std::size_t i = 0; i < std::min(names.size(), joinedNames); ++i) {
        if (i) out += folderSeparator;
        out += names[i];
    }
    return out;
}

Bookmark importedBookmark(std::string title, std::string address, std::string folder, Date now) {
    Bookmark b;
    b.id = Uuid::random();
    b.title = std::move(title);
    b.address = std::move(address);
    b.folder = std::move(folder);
    b.modified = now;
    return b;
}

bool isValidUTF8(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The HREF value of a link's attribute text: double-quoted or single-quoted,
// the first one that appears; an unquoted value is not taken.
class HrefFinder {
public:
    HrefFinder() {
        static const icu::RegexPattern* pattern = [] {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where;
            return icu::RegexPattern::compile(icu::UnicodeString(u"(?is)\\bHREF\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                              where, status);
        }();
        UErrorCode status = U_ZERO_ERROR;
        if (pattern) matcher_.reset(pattern->matcher(status));
        if (U_FAILURE(status)) matcher_.reset();
    }
    HrefFinder(const HrefFinder&) = delete;
    HrefFinder& operator=(const HrefFinder&) = delete;
    ~HrefFinder() {
        // The matcher keeps a pointer to the text; detach it first.
        if (matcher_) matcher_->reset(icu::UnicodeString());
        if (text_) utext_close(text_);
    }

    std::optional<std::string_view> find(std::string_view attributes) {
        if (!matcher_) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(text_, attributes.data(), static_cast<int64_t>(attributes.size()), &status);
        if (U_FAILURE(status)) return std::nullopt;
        matcher_->reset(text_);
        if (!matcher_->find(0, status) || U_FAILURE(status)) return std::nullopt;
        for (int group : {1, 2}) {
            // Native indexes of a UTF-8 text are its byte offsets.
            const int64_t begin = matcher_->start64(group, status);
            const int64_t end = matcher_->end64(group, status);
            if (U_SUCCESS(status) && begin >= 0)
                return attributes.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<icu::RegexMatcher> matcher_;
    UText* text_ = nullptr;
};

void collectHTMLBookmarks(std::string_view text, std::vector<Bookmark>& list, Date now) {
    using Kind = BookmarkMarkup::Kind;
    HrefFinder hrefs;
    // A heading names the folder that the next list opens.
    std::optional<std::string> pendingFolder;
    // For each open list, whether it opened a folder.
    std::vector<bool> listOpenedFolder;
    std::vector<std::string> folderNames;
    BookmarkMarkupScanner scanner(text);
    while (auto piece = scanner.next()) {
        switch (piece->kind) {
            case Kind::heading:
                pendingFolder = BookmarkStore::decodeHTMLEntities(piece->text);
                break;
            case Kind::link:
                if (auto href = hrefs.find(piece->attributes)) {
                    std::string address = BookmarkStore::decodeHTMLEntities(*href);
                    if (parseWebURL(address).has_value())
                        list.push_back(importedBookmark(BookmarkStore::decodeHTMLEntities(piece->text),
                                                        std::move(address), joinedFolder(folderNames), now));
                }
                break;
            case Kind::listClose:
                if (!listOpenedFolder.empty()) {
                    const bool openedFolder = listOpenedFolder.back();
                    listOpenedFolder.pop_back();
                    if (openedFolder && !folderNames.empty()) folderNames.pop_back();
                }
                break;
            case Kind::listOpen:
                listOpenedFolder.push_back(pendingFolder.has_value());
                if (pendingFolder) folderNames.push_back(pathName(*pendingFolder));
                pendingFolder.reset();
                break;
        }
        if (list.size() > BookmarkStore::maximumBookmarks)
            throw BookmarkImportError(BookmarkImportError::Kind::capacity);
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

void appendUTF8(std::string& out, UChar32 c) {
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string BookmarkStore::decodeHTMLEntities(std::string_view text) {
    // Numeric references first: "&#" then "x" and hexadecimal digits, or
    // decimal digits, then ";". Only a lower-case "x" starts a hexadecimal one.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = text.find("&#", i);
        if (at == std::string_view::npos) break;
        out.append(text, i, at - i);
        std::size_t digits = at + 2;
        const int base = digits < text.size() && text[digits] == 'x' ? 16 : 10;
        if (base == 16) ++digits;
        std::size_t end = digits;
        std::uint64_t value = 0;
        bool fits = true;
        while (end < text.size() && digitValue(text[end], base) >= 0) {
            value = value * base + static_cast<std::uint64_t>(digitValue(text[end], base));
            if (value > 0xFFFFFFFFull) {
                fits = false;
                value = 0x100000000ull;  // keeps the product from overflowing
            }
            ++end;
        }
        if (end == digits || end >= text.size() || text[end] != ';') {
            // Not a reference: keep the "&" and look again just after it.
            out += '&';
            i = at + 1;
            continue;
        }
        const bool scalar = fits && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        if (scalar)
            appendUTF8(out, static_cast<UChar32>(value));
        else
            out.append(text, at, end + 1 - at);
        i = end + 1;
    }
    if (i < text.size()) out.append(text, i, std::string_view::npos);

    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&#39;", "'");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&amp;", "&");
    return out;
}

void BookmarkStore::collectJSONBookmarks(const nlohmann::json& node, const std::vector<std::string>& path,
                                         std::vector<Bookmark>& list, int depth, Date now) {
    // Folders deeper than this are not walked, so no file can exhaust the stack.
    constexpr int deepestFolder = 31;
    if (depth > deepestFolder || list.size() > maximumBookmarks || !node.is_object()) return;
    const auto name = node.find("name");
    const bool hasName = name != node.end() && name->is_string();
    if (const auto url = node.find("url"); url != node.end() && url->is_string()) {
        const auto& address = url->get_ref<const std::string&>();
        if (auto web = parseWebURL(address))
            list.push_back(
                importedBookmark(hasName ? name->get<std::string>() : *web->host(), address, joinedFolder(path), now));
    }
    const auto children = node.find("children");
    if (children == node.end() || !children->is_array()) return;
    if (!std::all_of(children->begin(), children->end(), [](const nlohmann::json& c) { return c.is_object(); })) return;
    std::vector<std::string> childPath = path;
    if (hasName && !name->get_ref<const std::string&>().empty())
        childPath.push_back(pathName(name->get_ref<const std::string&>()));
    for (const auto& child : *children) collectJSONBookmarks(child, childPath, list, depth + 1, now);
}

std::vector<Bookmark> BookmarkStore::parseImport(std::string_view bytes, Date now) {
    if (static_cast<std::int64_t>(bytes.size()) > maximumBookmarkImportBytes)
        throw BookmarkImportError(BookmarkImportError::Kind::tooLarge);
    std::vector<Bookmark> list;
    // Parsed into sorted maps: keys are found in logarithmic time however many
    // a file holds, and "roots" comes out in the order of its keys.
    const nlohmann::json document =
        nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    const auto roots = document.is_object() ? document.find("roots") : document.end();
    if (document.is_object() && roots != document.end() && roots->is_object()) {
        // A Chrome file: its roots in the order of their keys, and no HTML
        // reading even when they hold nothing.
        for (const auto& root : *roots)
            if (root.is_object()) collectJSONBookmarks(root, {}, list, 0, now);
    } else if (isValidUTF8(bytes)) {
        collectHTMLBookmarks(bytes, list, now);
    }
    if (list.empty()) throw BookmarkImportError(BookmarkImportError::Kind::invalid);
    if (list.size() > maximumBookmarks) throw BookmarkImportError(BookmarkImportError::Kind::capacity);
    return normalized(std::move(list));
}

std::size_t BookmarkStore::importBookmarks(std::string_view bytes) {
    return importRecords(parseImport(bytes, clock_()));
}

std::size_t BookmarkStore::importRecords(const std::vector<Bookmark>& parsed) {
    std::unordered_set<std::string> addresses;
    for (const auto& r : records())
        if (r.isLive()) addresses.insert(r.address);
    std::vector<Bookmark> kept;
    for (const auto& r : parsed)
        if (addresses.insert(r.address).second) kept.push_back(r);
    // Only live bookmarks take room; deletion marks never block an import.
    const std::size_t live = liveCount();
    const std::size_t room = live < maximumBookmarks ? maximumBookmarks - live : 0;
    if (kept.size() > room) throw BookmarkImportError(BookmarkImportError::Kind::capacity);
    const std::size_t added = kept.size();
    std::vector<Bookmark> next = records();
    next.insert(next.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    commit(std::move(next), Notify::always);
    return added;
}

std::string BookmarkStore::readImportFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once
    // instead of waiting for one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw SystemError::fromErrno(errno, path);
    struct FileCloser {
        int fd;
        ~FileCloser() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) throw SystemError::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode)) throw BookmarkImportError(BookmarkImportError::Kind::invalid);
    if (st.st_size > maximumBookmarkImportBytes) throw BookmarkImportError(BookmarkImportError::Kind::tooLarge);

    // The file may grow after fstat: read at most one byte past the limit,
    // which is enough to know it is too large.
    const std::size_t cap = static_cast<std::size_t>(maximumBookmarkImportBytes) + 1;
    std::string bytes(std::min(cap, static_cast<std::size_t>(st.st_size) + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= cap) break;
            bytes.resize(std::min(cap, bytes.size() * 2));
        }
        const ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError::fromErrno(errno, path);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > static_cast<std::size_t>(maximumBookmarkImportBytes))
        throw BookmarkImportError(BookmarkImportError::Kind::tooLarge);
    bytes.resize(used);
    return bytes;
}

}  // namespace norvale
