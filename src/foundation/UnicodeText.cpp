/*
 * Measures, cuts, trims, folds and classifies UTF-8 text without asking for the process locale.
 * Plain ASCII mostly takes a byte-level path, and other text goes through ICU. Counting and
 * cutting both walk the root locale's character breaks, so a length from one is a valid position
 * for the other. Search folds both sides to one form and compares the results as bytes. The
 * functions keep no state between calls.
 */
#include "foundation/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace norvale {

namespace {

bool isASCII(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as less than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Calls `ascii` with each ASCII byte and `other` with every other code point
// until one returns true; returns whether one did. Most text is ASCII, and a
// table-free test per byte keeps long addresses cheap.
template <class ASCII, class Other>
bool anyCodePoint(std::string_view text, ASCII&& ascii, Other&& other) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            if (ascii(static_cast<char>(s[i++]))) return true;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT gives a negative value for malformed bytes. U+FFFD is neither white space,
        // control, format nor numeric, so such bytes fail all of those tests.
        if (c < 0) c = 0xFFFD;
        if (other(c)) return true;
    }
    return false;
}

// Tab through carriage return and U+0085 are controls, outside category Z, so they are listed by
// hand.
bool isTrimmed(UChar32 c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0; }

}  // namespace

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The result can differ in bytes from the input: "İ" takes two bytes and its lower case, "i"
    // with U+0307, takes three.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Carriage return leaves the fast path because CR LF is a single character: "a\r\nb" has four
// bytes but a length of three.
std::size_t userPerceivedLength(std::string_view text) {
    if (text.empty()) return 0;
    // ASCII text without carriage returns is one character per byte.
    if (isASCII(text) && text.find('\r') == std::string_view::npos) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return text.size();  // no break data: count bytes, never fewer
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return text.size();
    breaks->setText(utext, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        // The first boundary is offset 0, so each further one closes a character. "e" followed by
        // U+0301 has boundaries 0 and 3, which counts as one.
        breaks->first();
        while (breaks->next() != icu::BreakIterator::DONE) ++count;
    } else {
        count = text.size();
    }
    utext_close(utext);
    return count;
}

namespace {
// Byte offset after the first `count` user-perceived characters.
std::size_t offsetAfterCharacters(std::string_view text, std::size_t count) {
    // The result never exceeds the text's size, which both callers need because substr throws
    // beyond it.
    if (text.size() <= count && (isASCII(text) && text.find('\r') == std::string_view::npos)) return text.size();
    if (isASCII(text) && text.find('\r') == std::string_view::npos) return count;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return std::min(count, text.size());
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::min(count, text.size());
    breaks->setText(utext, status);
    std::size_t offset = text.size();
    if (U_SUCCESS(status)) {
        breaks->first();
        std::size_t seen = 0;
        int32_t position = 0;
        // For "éab" and a count of 2 the breaks are 2 and 3, so the offset is 3. A count of 0
        // skips the loop and leaves 0, and a text that runs out first gives its full size.
        while (seen < count) {
            const int32_t next = breaks->next();
            if (next == icu::BreakIterator::DONE) break;
            position = next;
            ++seen;
        }
        // Breaks are native indexes, here byte offsets into the UTF-8 text.
        offset = seen < count ? text.size() : static_cast<std::size_t>(position);
    }
    breaks->setText(icu::UnicodeString());
    utext_close(utext);
    return offset;
}
}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, offsetAfterCharacters(text, count)));
}

// Cuts at the same offset as firstCharacters, so the two results joined give the text back.
std::string charactersAfter(std::string_view text, std::size_t count) {
    return std::string(text.substr(offsetAfterCharacters(text, count)));
}

std::string foldedForSearch(std::string_view text) {
    // For ASCII, case folding and lower case are the same.
    if (isASCII(text)) return lowercased(text);
    auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        i = s.moveIndex32(i, 1);
        // Appending a plain "i" here also lets the next test drop a U+0307 that follows a dotless
        // "ı", since that test looks at the output and not the source.
        if (c == 0x0131) {  // dotless ı
            out.append(static_cast<UChar32>('i'));
            continue;
        }
        // Full folding turns "İ" into "i" + U+0307; drop the dot after an i.
        if (c == 0x0307 && out.length() > 0 && out.charAt(out.length() - 1) == u'i') continue;
        out.append(c);
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

bool foldedStartsWith(std::string_view text, std::string_view prefix) {
    const std::string t = foldedForSearch(text);
    const std::string p = foldedForSearch(prefix);
    // A text shorter than the prefix compares unequal, and an empty prefix matches every text.
    return t.compare(0, p.size(), p) == 0;
}

bool foldedContains(std::string_view text, std::string_view part) {
    return foldedForSearch(text).find(foldedForSearch(part)) != std::string::npos;
}

std::optional<std::size_t> foldedPrefixCharacters(std::string_view text, std::string_view prefix) {
    const std::string wanted = foldedForSearch(prefix);
    if (wanted.empty()) return 0;
    const std::size_t count = userPerceivedLength(prefix);
    // The usual case, where folding leaves the number of characters alone, ends here without the
    // search below.
    if (foldedForSearch(firstCharacters(text, count)) == wanted) return count;
    if (!foldedStartsWith(text, prefix)) return std::nullopt;
    // Folding maps each character on its own, so the folded form of the first
    // k characters grows with k and is a prefix of the folded whole.
    const std::size_t total = userPerceivedLength(text);
    // For the text "Straße" and the prefix "STRASS" the first try folds six characters to
    // "strasse" and misses. The loop then finds "Straß", which folds to "strass", and returns 5.
    for (std::size_t k = 1; k <= total; ++k) {
        const std::string folded = foldedForSearch(firstCharacters(text, k));
        if (folded == wanted) return k;
        // A prefix can end inside one character's folding: "stras" against "Straße" goes from
        // "stra" to "strass", so no cut fits and the result is none.
        if (folded.size() > wanted.size()) break;
    }
    return std::nullopt;
}

bool isLongerThan(std::string_view text, std::size_t limit) {
    // Every user-perceived character takes at least one byte, so only a text
    // of more bytes than the limit needs counting.
    if (text.size() <= limit) return false;
    // More bytes than the limit proves nothing yet: "é" is two bytes but does not exceed a limit
    // of 1.
    return userPerceivedLength(text) > limit;
}

// Returns a view into the caller's text, valid only as long as that text is. Malformed bytes end
// the trimming and stay.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isTrimmed(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at start gives an empty view when the whole text is white space.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !isTrimmed(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool containsWhitespace(std::string_view text) {
    return anyCodePoint(
        text, [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); },
        [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

// The controls U+0080 to U+009F are not ASCII, so the second test must look for controls as well
// as format characters such as U+200D.
bool containsControlOrFormat(std::string_view text) {
    // ASCII has controls but no format characters.
    return anyCodePoint(
        text, [](char c) { return c < 0x20 || c == 0x7F; },
        [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0; });
}

bool isAllNumeric(std::string_view text) {
    // Without this an empty text would pass, because the scan looks for a code point that is not
    // numeric and would find none.
    if (text.empty()) return false;
    const auto notNumeric = [](UChar32 c) { return u_getNumericValue(c) == U_NO_NUMERIC_VALUE; };
    return !anyCodePoint(
        text, [&](char c) { return !(c >= '0' && c <= '9'); }, notNumeric);
}

}  // namespace norvale
