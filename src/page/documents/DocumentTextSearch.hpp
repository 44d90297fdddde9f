#pragma once

// Find in a local text document: positions count characters (code points),
// as the text view counts them, and text is compared in the form every search
// of the browser uses (foldedForSearch), so "İleri", "ILERI" and "ileri" meet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// A run of characters: where it starts and how many it holds.
struct TextRange {
    std::size_t start = 0;
    std::size_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

enum class SearchDirection { forwards, backwards };

// The folded form of one text, made once and searched many times.
class TextSearchIndex {
public:
    // The text is UTF-8; an invalid byte counts as one character.
    explicit TextSearchIndex(std::string_view text);

    std::size_t characterCount() const { return characters_; }

    // The next match after the selection (forwards), or the last one before
    // it (backwards); when there is none, the first (or last) match in the
    // whole text: the search wraps once. None for an empty query or no match.
    std::optional<TextRange> find(std::string_view query, TextRange selection, SearchDirection direction) const;

private:
    // The byte of the folded text where a character's folded form begins.
    std::size_t foldedStart(std::size_t character) const;
    // The character whose folded form holds a byte of the folded text.
    std::size_t characterAt(std::size_t foldedByte) const;
    TextRange rangeOf(std::size_t foldedByte, std::size_t foldedLength) const;

    std::string folded_;
    std::size_t characters_ = 0;
    // Empty when every character folds to one byte (an ASCII text): the
    // offsets are then the characters themselves.
    std::vector<std::uint32_t> starts_;
};

}  // namespace norvale
