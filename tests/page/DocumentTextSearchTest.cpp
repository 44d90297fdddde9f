/*
 * Runs TextSearchIndex over a table of searches: each row builds an index from a text and asks for
 * the match that follows a selection in one direction. Letter case is ignored, and results are
 * given as start and length in characters of the original text, not of the folded one.
 */
#include "page/documents/DocumentTextSearch.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

constexpr auto forwards = SearchDirection::forwards;
constexpr auto backwards = SearchDirection::backwards;

TEST(DocumentTextSearchTest, FindsFromTheSelectionAndWrapsOnce) {
    struct Case {
        const char* text;
        const char* query;
        // A match that is already selected is passed over, which is how repeating a search moves
        // on.
        TextRange selection;
        SearchDirection direction;
        std::optional<TextRange> expected;
    };
    // Two rows worked out: in "ağaç\nağaç" the first "aç" starts at 2, behind the selection at 3,
    // so the answer is 5 + 2 = 7. "Straße" folds to seven letters but has six characters, so its
    // match is {0, 6}.
    const Case cases[] = {
        {"one two one two", "two", {0, 0}, forwards, TextRange{4, 3}},
        {"one two one two", "two", {4, 3}, forwards, TextRange{12, 3}},
        {"one two one two", "two", {12, 3}, forwards, TextRange{4, 3}},  // wrapped
        {"one two one two", "TWO", {12, 3}, backwards, TextRange{4, 3}},
        {"one two one two", "two", {4, 3}, backwards, TextRange{12, 3}},  // wrapped to the last
        {"one two one two", "two", {0, 0}, backwards, TextRange{12, 3}},
        {"one two", "three", {0, 0}, forwards, std::nullopt},
        {"one two", "", {0, 0}, forwards, std::nullopt},
        {"abc", "abcd", {0, 0}, forwards, std::nullopt},
        // A selection past the end counts from the end.
        {"abc abc", "abc", {40, 2}, forwards, TextRange{0, 3}},
        {"abc abc", "abc", {40, 2}, backwards, TextRange{4, 3}},
        // Positions count characters, not bytes.
        {"şey şey", "ŞEY", {0, 3}, forwards, TextRange{4, 3}},
        {"ağaç\nağaç", "aç", {3, 0}, forwards, TextRange{7, 2}},
        // Both interface languages meet: dotted and dotless I, and İ.
        {"Ileri İleri ileri", "ileri", {0, 5}, forwards, TextRange{6, 5}},
        {"Ileri İleri ileri", "İLERİ", {6, 5}, forwards, TextRange{12, 5}},
        {"kapı KAPI", "kapi", {0, 4}, forwards, TextRange{5, 4}},
        // Folding may change lengths: "ß" is "ss" and takes one character.
        {"Straße strasse", "STRASSE", {0, 6}, forwards, TextRange{7, 7}},
        {"Straße strasse", "strasse", {7, 7}, forwards, TextRange{0, 6}},
        {"i\xCC\x87x", "ix", {0, 0}, forwards, TextRange{0, 3}},
    };
    for (const auto& c : cases) {
        const TextSearchIndex index(c.text);
        EXPECT_EQ(index.find(c.query, c.selection, c.direction), c.expected)
            << c.text << " / " << c.query << " from " << c.selection.start << "+" << c.selection.length
            << (c.direction == forwards ? " forwards" : " backwards");
    }
    // Four bytes in UTF-8, as "ş" takes two.
    EXPECT_EQ(TextSearchIndex("şey").characterCount(), 3u);
}

}  // namespace
