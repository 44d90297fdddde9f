/*
 * Measures, cuts, trims and case-folds UTF-8 text, counting in characters as a reader sees them
 * (grapheme clusters) rather than bytes. Counting, lower-casing and search folding have a direct
 * path for pure ASCII; other text is turned into ICU's UTF-16 strings, worked on there and turned
 * back. The functions share no state, and each call that needs a break iterator builds its own.
 */
#include "foundation/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace norvale {

namespace {

// Offsets (in UTF-16 units) of the grapheme boundaries of `text`, up to `limit`
// characters; returns the offset after the last counted character.
struct Graphemes {
    // The iterator reads this string in place, so it must stay alive and unchanged for as long as
    // the iterator is used.
    icu::UnicodeString text;
    std::unique_ptr<icu::BreakIterator> iterator;

    explicit Graphemes(std::string_view utf8)
        : text(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Without an iterator the callers fall back to coarser units: offsetAfter() counts UTF-16
        // units and characterCount() counts code points.
        if (U_FAILURE(status)) iterator.reset();
        if (iterator) iterator->setText(text);
    }
    // UTF-16 offset after `count` characters (or the end).
    int32_t offsetAfter(std::size_t count) {
        if (!iterator) return std::min<int32_t>(text.length(), static_cast<int32_t>(count));
        int32_t position = iterator->first();
        for (std::size_t i = 0; i < count; ++i) {
            const int32_t next = iterator->next();
            // The text has fewer than `count` characters; `position` is then already at its end.
            if (next == icu::BreakIterator::DONE) break;
            position = next;
        }
        return position;
    }
};

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUTF8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// In ASCII text every byte is one character, except that CR LF is one.
std::size_t asciiCharacterCount(std::string_view text) {
    std::size_t n = text.size();
    // "a\r\nb" has four bytes and counts as three. Writing the bound as i + 1 keeps it from
    // wrapping around on empty text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') --n;
    return n;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool fitsInCharacters(std::string_view text, std::size_t limit) {
    // A character takes at least one byte, and at most every byte is one.
    if (text.size() <= limit) return true;
    // Only text with more bytes than the limit needs the real count: "éé" takes at least four
    // bytes yet fits a limit of 2.
    return characterCount(text) <= limit;
}

std::size_t characterCount(std::string_view text) {
    if (isASCII(text)) return asciiCharacterCount(text);
    Graphemes g(text);
    if (!g.iterator) return static_cast<std::size_t>(g.text.countChar32());
    std::size_t n = 0;
    // first() stands on the boundary at 0, which ends no character; each later boundary ends one.
    g.iterator->first();
    while (g.iterator->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
    Graphemes g(text);
    return toUTF8(icu::UnicodeString(g.text, 0, g.offsetAfter(count)));
}

// Returns what follows the first `count` characters, not the last `count`: "hello" with 2 gives
// "llo". With the same count, characterPrefix() gives the part before it. A count past the end
// gives an empty string.
std::string characterSuffix(std::string_view text, std::size_t count) {
    Graphemes g(text);
    return toUTF8(icu::UnicodeString(g.text, g.offsetAfter(count)));
}

std::string trimmed(std::string_view text) {
    const icu::UnicodeString s = fromUTF8(text);
    int32_t start = 0;
    int32_t end = s.length();
    while (start < end && u_isUWhiteSpace(s.char32At(start))) start = s.moveIndex32(start, 1);
    while (end > start) {
        // Steps back by a whole code point, so a surrogate pair is never split. Text that is all
        // white space has already brought start up to end and comes out empty.
        const int32_t before = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(before))) break;
        end = before;
    }
    return toUTF8(icu::UnicodeString(s, start, end - start));
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) return asciiLower(text);
    icu::UnicodeString s = fromUTF8(text);
    // The root locale keeps the result the same in every user language; under Turkish rules "I"
    // would become a dotless "ı", and stored keys would no longer match.
    s.toLower(icu::Locale::getRoot());
    return toUTF8(s);
}

// The result is for comparing, not for showing. Dotted and dotless forms of i all end as a plain
// "i", so "ısı" and "ISI" both become "isi"; both sides of a comparison must be folded here.
std::string foldedForSearch(std::string_view text) {
    if (isASCII(text)) return asciiLower(text);
    icu::UnicodeString s = fromUTF8(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);  // never the Turkic option: "I" must meet "i"
    icu::UnicodeString out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        i = s.moveIndex32(i, 1);
        if (c == 0x0131) {  // dotless ı
            out.append(static_cast<UChar32>('i'));
            continue;
        }
        // Full folding makes "İ" into "i" + U+0307; drop the dot after an i.
        if (c == 0x0307 && out.length() > 0 && out.char32At(out.length() - 1) == 'i') continue;
        out.append(c);
    }
    return toUTF8(out);
}

bool foldedStartsWith(std::string_view text, std::string_view prefix) {
    const std::string t = foldedForSearch(text);
    const std::string p = foldedForSearch(prefix);
    // A prefix longer than the text compares unequal, and an empty one matches any text.
    return t.compare(0, p.size(), p) == 0;
}

bool foldedContains(std::string_view text, std::string_view part) {
    // An empty part is found in any text, even an empty one.
    return foldedForSearch(text).find(foldedForSearch(part)) != std::string::npos;
}

}  // namespace norvale
