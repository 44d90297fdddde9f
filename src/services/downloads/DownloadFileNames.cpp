/*
 * Turns a suggested download name into a single path component and finds a path for it in a
 * folder. Cleaning runs in a fixed order: separators are replaced in the raw bytes, the bytes are
 * made valid UTF-8, and ICU then trims, replaces and cuts without splitting a character. The path
 * search tries the plain name and then numbered ones, asking both the file system and the caller's
 * predicate. It joins the name as given, so it relies on a name that has been cleaned already.
 */
#include "services/downloads/DownloadFileNames.hpp"

#include "foundation/GObjectHolder.hpp"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <sys/stat.h>
#include <cerrno>
#include <memory>

namespace norvale {

namespace {

bool isPathSeparator(char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; }

// Characters that would let a name look like something else: controls (C0,
// DEL, C1) and the bidirectional embeddings, overrides and isolates.
bool isDisguisingCharacter(UChar32 c) {
    return u_charType(c) == U_CONTROL_CHAR || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    // The end is exclusive, so the code point before it is tested. Moving by code points keeps
    // surrogate pairs whole.
    while (end > start) {
        const int32_t before = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(before))) break;
        end = before;
    }
    return icu::UnicodeString(text, start, end - start);
}

// The longest prefix of whole grapheme clusters within both limits.
std::string cutToLimits(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) clusters->setText(text);
    // Without break rules, code points stand in for clusters.
    auto next = [&](int32_t at) {
        // For a start inside the text this gives the end of the cluster that begins there.
        if (U_SUCCESS(status)) return clusters->following(at);
        return text.moveIndex32(at, 1);
    };
    std::string out;
    std::size_t count = 0;
    for (int32_t start = 0; start < text.length() && count < fileNameCharacterLimit; ++count) {
        const int32_t end = next(start);
        if (end == icu::BreakIterator::DONE || end <= start) break;
        std::string cluster;
        icu::UnicodeString(text, start, end - start).toUTF8String(cluster);
        // Stops at the first cluster that does not fit instead of skipping it, so the result stays
        // a prefix. With three-byte characters the 240-byte limit ends the name after 80 of them,
        // well before the 200-character limit.
        if (out.size() + cluster.size() > fileNameByteLimit) break;
        out += cluster;
        start = end;
    }
    return out;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Anything at the path, a link whether or not it leads anywhere. A path that
// cannot be checked counts as taken.
bool occupied(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return true;
    return errno != ENOENT;
}

}  // namespace

std::string sanitizedFileName(const std::string& name) {
    std::string separated = name;
    // Replacing single bytes is correct in UTF-8: all four separators are ASCII, and the bytes of
    // longer sequences are 0x80 or above.
    for (char& c : separated)
        if (isPathSeparator(c)) c = '-';
    GMallocHolder<char> valid(g_utf8_make_valid(separated.data(), static_cast<gssize>(separated.size())));

    // Trimming comes before the replacement below because line breaks and tabs are both white
    // space and controls: "a.pdf\n" becomes "a.pdf", not "a.pdf-".
    icu::UnicodeString trimmed = trimmedWhiteSpace(icu::UnicodeString::fromUTF8(valid.get()));
    icu::UnicodeString cleaned;
    for (int32_t i = 0; i < trimmed.length(); i = trimmed.moveIndex32(i, 1)) {
        const UChar32 c = trimmed.char32At(i);
        cleaned.append(isDisguisingCharacter(c) ? UChar32('-') : c);
    }
    // Separators are dashes by now, so "../x" arrives as "..-x" and leaves as "-x".
    int32_t dots = 0;
    while (dots < cleaned.length() && cleaned.charAt(dots) == u'.') ++dots;
    cleaned.remove(0, dots);
    // Reached when the name was empty, only white space or only dots.
    if (cleaned.isEmpty()) return fallbackFileName;
    return cutToLimits(cleaned);
}

std::pair<std::string, std::string> splitFileExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string uniqueFileURL(const std::string& folder, const std::string& name) {
    return uniqueFileURL(folder, name, [](const std::string&) { return false; });
}

std::string uniqueFileURL(const std::string& folder, const std::string& name,
                          const std::function<bool(const std::string& path)>& reserved) {
    // Split once from the original name, so numbers do not pile up: "a.pdf" is followed by
    // "a-1.pdf" and "a-2.pdf".
    const auto [stem, extension] = splitFileExtension(name);
    std::string candidate = joinPath(folder, name);
    for (int n = 1;; ++n) {
        if (!occupied(candidate) && !reserved(candidate)) return candidate;
        // The candidate tested in round n carries the number n - 1, so this one ends in -999.
        if (n == 1000) return candidate;
        std::string numbered = stem + "-" + std::to_string(n);
        if (!extension.empty()) numbered += "." + extension;
        candidate = joinPath(folder, numbered);
    }
}

}  // namespace norvale
