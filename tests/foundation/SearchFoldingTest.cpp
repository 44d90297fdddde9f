#include "foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include "support/Locale.hpp"

using namespace norvale;

namespace {

TEST(SearchFoldingTest, CountsAndCutsUserPerceivedCharacters) {
    const std::string family = "👨‍👩‍👧";  // one character of five code points
    const std::string accented = "e\u0301";  // e + combining acute
    EXPECT_EQ(userPerceivedLength(""), 0u);
    EXPECT_EQ(userPerceivedLength("abc"), 3u);
    EXPECT_EQ(userPerceivedLength(family + accented + "ı"), 3u);
    EXPECT_EQ(firstCharacters(family + accented + "x", 2), family + accented);
    EXPECT_EQ(charactersAfter(family + accented + "x", 2), "x");
    EXPECT_EQ(firstCharacters("ab", 5), "ab");
    EXPECT_EQ(userPerceivedLength("\r\n"), 1u) << "CR LF is one character";
}

TEST(SearchFoldingTest, CaseRulesDoNotDependOnTheDesktopLocale) {
    // A Turkish desktop must not turn "I" into a dotless ı.
    norvale::test::TurkishLocale turkish;
    const std::pair<const char*, const char*> same[] = {
        {"İleri", "ileri"}, {"ILERI", "ileri"}, {"ılık", "ilik"}, {"Straße", "STRASSE"}, {"MÜNCHEN", "münchen"},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(foldedForSearch(a), foldedForSearch(b)) << a;
    EXPECT_TRUE(foldedContains("İleri Düzey", "ileri"));
    EXPECT_TRUE(foldedStartsWith("Index of files", "INDEX"));
    EXPECT_FALSE(foldedContains("abc", "abd"));
}

}  // namespace

namespace {

TEST(SearchFoldingTest, FoldedPrefixIsCountedInTheTextsOwnCharacters) {
    const struct {
        const char* text;
        const char* prefix;
        std::optional<std::size_t> characters;
    } cases[] = {
        {"Example.com", "exa", 3},
        {"İleri Düzey", "ileri", 5},     // "İ" is one character that folds to "i"
        {"straße.de", "strasse", 6},     // "ß" spells "ss"
        {"strasse.de", "STRAßE", 7},
        {"ßx", "s", std::nullopt},       // half of a character is no prefix
        {"abc", "abd", std::nullopt},
        {"abc", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(foldedPrefixCharacters(c.text, c.prefix), c.characters) << c.text;
}

}  // namespace
