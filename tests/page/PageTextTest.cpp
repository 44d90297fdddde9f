/*
 * Runs two groups of plain functions over tables of inputs: text cut and trimmed by the characters
 * a person sees, and addresses sorted into web, local file and external application, then taken
 * apart. A row holds one input with the answers expected for it, and a trace or a streamed message
 * names the row that failed. No display or main loop is set up, so the tests can run in any order.
 */
#include "page/PageAddress.hpp"
#include "page/PageText.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(PageTextTest, CharactersAreWhatAPersonSeesAsOne) {
    // e + combining acute, a flag (two regional indicators), a family joined
    // by zero-width joiners: one character each.
    const std::string accented = "e\u0301";
    const std::string flag = "\U0001F1F9\U0001F1F7";
    // In UTF-8 this is 4 + 3 + 4 + 3 + 4 = 18 bytes, so a limit of 1 has to keep all 18 and drop
    // just the letter after them.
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
        EXPECT_EQ(leadingCharacters(c.text, c.limit), c.expected);
        // Both functions are held to the same row: there is more text exactly when the cut result
        // has fewer bytes. "abcd" cut at 3 gives 3 < 4, so true; "abc" at 3 gives 3 < 3, so false.
        EXPECT_EQ(hasMoreCharactersThan(c.text, c.limit), c.expected.size() < c.text.size());
    }
    // Invalid UTF-8 is cut inside the text, byte by byte.
    EXPECT_EQ(leadingCharacters("\xff\xfe"
                                "abc",
                                2),
              "\xff\xfe");
    // The text ends in a three-byte sequence that lacks its last byte. The limit of 5 is above the
    // four bytes present, so the broken tail has to come back unchanged.
    EXPECT_EQ(leadingCharacters("ab\xe2\x82", 5), "ab\xe2\x82");
}

TEST(PageTextTest, TrimmingTakesSeparatorsAndLineBreaksAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"  two words\n", "two words"},
        {"\t\v\f\r\n\u0085\u00A0\u2003\u2028\u2029\u3000x\u3000", "x"},
        {"a  b", "a  b"},
        {"   ", ""},
        // A zero-width space is a format character, not a separator.
        {"\u200Bx", "\u200Bx"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(trimmedWhitespace(text), expected) << text;
}

TEST(PageTextTest, AddressChecks) {
    using namespace pageaddress;
    struct Case {
        const char* address;
        bool web;
        bool localFile;
        bool external;
    };
    // A row has at most one true column. The host of a file address is compared without regard to
    // case, but a port or another server makes it no local file.
    const Case cases[] = {
        {"https://example.com/a?b#c", true, false, false},
        {"HTTP://EXAMPLE.COM:8080/", true, false, false},
        {"https://user@example.com/", false, false, false},
        {"https://:secret@example.com/", false, false, false},
        {"http:///path", false, false, false},
        {"https:example.com", false, false, false},
        {"ftp://example.com/", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"file:///tmp/a.html", false, true, false},
        {"file://LOCALHOST/tmp/a.html", false, true, false},
        {"file://localhost:80/tmp/a.html", false, false, false},
        {"file://server/share/a", false, false, false},
        {"mailto:someone@example.com", false, false, true},
        {"tel:+901234", false, false, true},
        {"my-app+x.y://open", false, false, true},
        {"my_app://open", false, false, false},
        {"zoommtg:\u200Djoin", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isWebURL(c.address), c.web);
        EXPECT_EQ(isLocalFileURL(c.address), c.localFile);
        EXPECT_EQ(externalApplicationURL(c.address).has_value(), c.external);
    }
    // The prefix "mailto:" has 7 characters, so this address is exactly as long as allowed. The
    // limit is inclusive: one more letter is refused.
    const std::string longMail = "mailto:" + repeated("a", maximumAddressCharacters - 7);
    EXPECT_TRUE(externalApplicationURL(longMail));
    EXPECT_FALSE(externalApplicationURL(longMail + "a"));
    EXPECT_EQ(filePathOf("file:///tmp/a%20b.html?q#f"), "/tmp/a b.html");
    EXPECT_EQ(filePathOf("FILE://LocalHost/tmp/a"), "/tmp/a");
    EXPECT_FALSE(filePathOf("file://server/tmp/a"));
    // An escaped zero byte is refused, since a C string made from the decoded path would end at it
    // and name another file.
    EXPECT_FALSE(filePathOf("file:///tmp/a%00b"));
    EXPECT_FALSE(filePathOf("https://example.com/tmp/a"));
    // The query and fragment come from the second address and replace those of the first, so an
    // old address without them strips "?x#y".
    EXPECT_EQ(withQueryAndFragmentOf("file:///new/a.html", "file:///old/a.html?v=2#top"), "file:///new/a.html?v=2#top");
    EXPECT_EQ(withQueryAndFragmentOf("file:///new/a.html?x#y", "file:///old/a.html"), "file:///new/a.html");
    EXPECT_EQ(schemeOf("MailTo:x"), "MailTo");
    EXPECT_EQ(schemeOf("no scheme"), "");
}

}  // namespace
