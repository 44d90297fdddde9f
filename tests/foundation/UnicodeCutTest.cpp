#include "foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(UnicodeCutTest, CharactersAreWhatAPersonSeesAsOne) {
    // e + combining acute, a flag (two regional indicators), a family joined
    // by zero-width joiners: one character each.
    const std::string accented = "e\u0301";
    const std::string flag = "\U0001F1F9\U0001F1F7";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"abc", 0, ""},
        {accented + accented + "x", 2, accented + accented},
        {flag + flag, 1, flag},
        {family + "a", 1, family},
        {"ğüşıöç", 4, "ğüşı"},
        {"\r\nx", 1, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstCharacters(c.text, c.limit), c.expected);
        EXPECT_EQ(isLongerThan(c.text, c.limit), c.expected.size() < c.text.size());
    }
    // Invalid UTF-8 is cut inside the text, byte by byte.
    EXPECT_EQ(firstCharacters("\xff\xfe"
                                "abc",
                                2),
              "\xff\xfe");
    EXPECT_EQ(firstCharacters("ab\xe2\x82", 5), "ab\xe2\x82");
}

TEST(UnicodeCutTest, TrimmingTakesSeparatorsAndLineBreaksAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"  two words\n", "two words"},
        {"\t\v\f\r\n\u0085\u00A0\u2003\u2028\u2029\u3000x\u3000", "x"},
        {"a  b", "a  b"},
        {"   ", ""},
        // A zero-width space is a format character, not a separator.
        {"\u200Bx", "\u200Bx"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(std::string(trimmedWhitespaceAndNewlines(text)), expected) << text;
}

}  // namespace
