/*
 * Counts, cuts and trims UTF-8 text by characters as a person sees them. Cutting and the length
 * test share one search for the byte offset where the limit is reached, so they agree on what
 * fits. That search uses a break iterator kept for each thread and counts code points when ICU is
 * not available. Trimming works on code points alone, and results are views into the caller's
 * bytes.
 */
#include "page/PageText.hpp"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace norvale {

namespace {

// Creating a break iterator loads ICU's rules, so each thread keeps one.
icu::BreakIterator* characterBreaks() {
    // If creation fails, the null is kept too, and this thread counts code points from then on.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// The byte offset after `limit` characters, or npos when the text ends first.
std::size_t offsetAfterCharacters(std::string_view text, std::size_t limit) {
    // Every character takes at least one byte.
    if (text.size() <= limit) return std::string_view::npos;
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the caller's bytes in place, without a copy.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        utext_close(utext);
        // Without ICU, code points stand in for characters.
        const char* p = text.data();
        const char* end = p + text.size();
        // With "abc" and a limit of 2, p stops at offset 2, before the end, so 2 is returned; text
        // that runs out first gives npos.
        for (std::size_t n = 0; n < limit && p < end; ++n) {
            const char* next = g_utf8_find_next_char(p, end);
            p = next ? next : end;
        }
        return p < end ? static_cast<std::size_t>(p - text.data()) : std::string_view::npos;
    }
    breaks->setText(utext, status);
    std::int32_t position = breaks->first();
    // An "e" with a combining accent (3 bytes) followed by "x", limit 1: one step lands on 3,
    // which is less than the size 4, so 3 is returned.
    for (std::size_t n = 0; n < limit && position != icu::BreakIterator::DONE; ++n) position = breaks->next();
    // Native indexes of a UTF-8 UText are byte offsets.
    std::size_t offset = std::string_view::npos;
    // A break at the very end means the text holds exactly the limit, which is not more than it.
    if (position != icu::BreakIterator::DONE && static_cast<std::size_t>(position) < text.size()) offset = position;
    // The iterator outlives this call, so it must not stay attached to the caller's text.
    breaks->setText(icu::UnicodeString());
    utext_close(utext);
    return offset;
}

bool isTrimmedCharacter(gunichar c) {
    // These are control characters in Unicode's categories, so the separator cases below would
    // miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_SPACE_SEPARATOR:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string_view leadingCharacters(std::string_view text, std::size_t limit) {
    const std::size_t offset = offsetAfterCharacters(text, limit);
    return offset == std::string_view::npos ? text : text.substr(0, offset);
}

bool hasMoreCharactersThan(std::string_view text, std::size_t limit) {
    return offsetAfterCharacters(text, limit) != std::string_view::npos;
}

std::string_view trimmedWhitespace(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end) {
        // The two error values mark invalid and incomplete sequences; trimming stops there and
        // leaves such bytes in place.
        const gunichar c = g_utf8_get_char_validated(begin, end - begin);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isTrimmedCharacter(c)) break;
        begin = g_utf8_next_char(begin);
    }
    // Starts from the advanced begin, so text of nothing but white space is already empty here and
    // the loop does not run.
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last) last = begin;
        const gunichar c = g_utf8_get_char_validated(last, end - last);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isTrimmedCharacter(c)) break;
        end = last;
    }
    return std::string_view(begin, end - begin);
}

}  // namespace norvale
