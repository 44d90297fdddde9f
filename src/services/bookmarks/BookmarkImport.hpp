#pragma once

#include "foundation/Errors.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// Why an import added nothing.
class BookmarkImportError : public LocalizedError {
public:
    enum class Kind {
        invalid,   // nothing importable was found
        tooLarge,  // the file is over the import limit
        capacity,  // the import would take the store over its bookmark limit
    };

    explicit BookmarkImportError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string description() const override;

    friend bool operator==(const BookmarkImportError& a, const BookmarkImportError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// The largest file an import reads.
inline constexpr std::int64_t maximumBookmarkImportBytes = 8'388'608;

// One piece of markup of an HTML bookmark export: a folder heading
// (<H3 ...>text</H3>), a link (<A attributes>text</A>) or the opening or
// closing tag of a list (<DL ...>, </DL ...>). Tag names in any case.
struct BookmarkMarkup {
    enum class Kind { heading, link, listOpen, listClose };
    Kind kind;
    // Byte range of the whole piece in the scanned text.
    std::size_t begin = 0;
    std::size_t end = 0;
    // A link's attribute text, between the tag name and the first ">".
    std::string_view attributes;
    // A heading's or a link's text, up to the first closing tag.
    std::string_view text;
};

// Finds the markup of an export from start to end, in one pass: each piece
// begins at the leftmost "<" where one can begin, a tag ends at its first ">",
// a heading or link at the first closing tag after that, and the scan goes on
// after the piece. Unclosed tags cost no rescanning, so a truncated export
// stays linear. The text must be valid UTF-8.
class BookmarkMarkupScanner {
public:
    explicit BookmarkMarkupScanner(std::string_view text) : text_(text) {}
    std::optional<BookmarkMarkup> next();

private:
    // The first place at or after a position where a piece of text starts,
    // remembered so that the scan never searches the same bytes twice.
    class NextOccurrence {
    public:
        explicit NextOccurrence(std::string_view needle) : needle_(needle) {}
        std::size_t from(std::string_view text, std::size_t position);

    private:
        std::size_t search(std::string_view text, std::size_t position, std::size_t limit) const;
        std::string_view needle_;
        std::size_t searchedFrom_ = std::string_view::npos;
        std::size_t found_ = std::string_view::npos;
    };

    bool startsWith(std::size_t position, std::string_view lowerCaseName) const;
    bool endsWord(std::size_t position) const;

    std::string_view text_;
    std::size_t position_ = 0;
    NextOccurrence tagEnd_{">"};
    NextOccurrence headingEnd_{"</h3>"};
    NextOccurrence linkEnd_{"</a>"};
};

}  // namespace norvale
