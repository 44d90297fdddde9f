/*
 * Checks counting, cutting, trimming and case folding of UTF-8 text. Lengths and cuts go by what a
 * reader sees as one character, not by bytes or code points, and case rules must give the same
 * result under any desktop locale.
 */
#include "foundation/Text.hpp"

#include <gtest/gtest.h>

#include <clocale>

using namespace norvale;

namespace {

TEST(TextTest, CountsAndCutsUserPerceivedCharacters) {
    const std::string family = "👨‍👩‍👧";  // one character of five code points
    const std::string accented = "e\u0301";  // e + combining acute
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount(family + accented + "ı"), 3u);
    EXPECT_EQ(characterPrefix(family + accented + "x", 2), family + accented);
    // The number says how many characters to skip, not how many to keep.
    EXPECT_EQ(characterSuffix(family + accented + "x", 2), "x");
    EXPECT_EQ(characterPrefix("ab", 5), "ab");
    EXPECT_EQ(characterCount("\r\n"), 1u) << "CR LF is one character";
}

TEST(TextTest, TrimsUnicodeWhiteSpaceAndLineBreaks) {
    // The no-break space, line separator and ideographic space each take several bytes; the plain
    // space between the letters stays.
    EXPECT_EQ(trimmed(" \t\n\u00a0\u2028 a b \u3000\r\n"), "a b");
    EXPECT_EQ(trimmed("   "), "");
}

TEST(TextTest, CaseRulesDoNotDependOnTheDesktopLocale) {
    // A Turkish desktop must not turn "I" into a dotless ı.
    const char* previous = std::setlocale(LC_ALL, "tr_TR.UTF-8");
    // Lower-casing keeps the dot of "İ" as a combining mark, while folding for search drops it.
    EXPECT_EQ(lowercased("INDEX İstanbul"), "index i\u0307stanbul");
    const std::pair<const char*, const char*> same[] = {
        {"İleri", "ileri"}, {"ILERI", "ileri"}, {"ılık", "ilik"}, {"Straße", "STRASSE"}, {"MÜNCHEN", "münchen"},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(foldedForSearch(a), foldedForSearch(b)) << a;
    EXPECT_TRUE(foldedContains("İleri Düzey", "ileri"));
    EXPECT_TRUE(foldedStartsWith("Index of files", "INDEX"));
    EXPECT_FALSE(foldedContains("abc", "abd"));
    if (previous) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace
