/*
 * Checks how addresses are sorted into web, local file and external application ones, and how
 * paths, schemes and carried-over queries are taken from them. A table runs each address through
 * all three sorting checks. The single expectations after it cover the length limit, escapes and
 * forms that are kept as written.
 */
#include "page/PageAddress.hpp"
#include "foundation/AddressRules.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(PageAddressTest, AddressChecks) {
    using namespace pageaddress;
    // The expected result of each check for one address. The kinds exclude one another, so a row
    // has at most one true.
    struct Case {
        const char* address;
        bool web;
        bool localFile;
        bool external;
    };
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
        // Parsing may give no value, and each && then yields false. A row of three false therefore
        // covers both an address the parser refuses and one that fits no kind.
        const auto url = WebAddress::parse(c.address);
        EXPECT_EQ(url && norvale::isWebURL(*url), c.web);
        EXPECT_EQ(url && norvale::isLocalFileURL(*url), c.localFile);
        EXPECT_EQ(url && norvale::externalApplicationURL(*url).has_value(), c.external);
    }
    // "mailto:" has 7 characters, so this address is exactly as long as the limit allows.
    const std::string longMail = "mailto:" + repeated("a", kMaximumAddressLength - 7);
    EXPECT_TRUE(norvale::externalApplicationURL(*WebAddress::parse(longMail)));
    const auto tooLong = WebAddress::parse(longMail + "a");
    // One letter over; either the parser or the check may be the one to refuse it.
    EXPECT_FALSE(tooLong && norvale::externalApplicationURL(*tooLong));
    EXPECT_EQ(filePathOf("file:///tmp/a%20b.html?q#f"), "/tmp/a b.html");
    EXPECT_EQ(filePathOf("FILE://LocalHost/tmp/a"), "/tmp/a");
    EXPECT_FALSE(filePathOf("file://server/tmp/a"));
    // %00 would decode to a NUL character, which a file path cannot hold.
    EXPECT_FALSE(filePathOf("file:///tmp/a%00b"));
    EXPECT_FALSE(filePathOf("https://example.com/tmp/a"));
    EXPECT_EQ(withQueryAndFragmentOf("file:///new/a.html", "file:///old/a.html?v=2#top"), "file:///new/a.html?v=2#top");
    // The second address decides both parts: it has neither, so the first one's own ?x#y is
    // dropped.
    EXPECT_EQ(withQueryAndFragmentOf("file:///new/a.html?x#y", "file:///old/a.html"), "file:///new/a.html");
    // Written forms kept as they are, where WebAddress would refuse or
    // rewrite them (a page's own address, or one a saved tab holds).
    EXPECT_EQ(filePathOf("file:///tmp/a\u200Bb"), "/tmp/a\u200Bb");
    EXPECT_EQ(filePathOf("file:///tmp/a%zz"), std::nullopt);
    // The host is turned into its ASCII form, while the rest is kept.
    EXPECT_EQ(withQueryAndFragmentOf("https://ex\u00E4mple.com/a", "https://x.org/b?q=1#f"),
              "https://xn--exmple-cua.com/a?q=1#f");
    // Escapes stay as written in path and query: %2F does not become a slash.
    EXPECT_EQ(withQueryAndFragmentOf("https://u:p@h.org:81/a%20b", "https://x.org/?q=a%2Fb"), "https://u:p@h.org:81/a%20b?q=a%2Fb");
    EXPECT_EQ(withQueryAndFragmentOf("https://h.org/a", "https://x.org/?%zz"), std::nullopt);
    EXPECT_EQ(withQueryAndFragmentOf("not an address", "https://x.org/?q"), std::nullopt);
    // The scheme keeps its letter case, and text without a colon gives an empty one.
    EXPECT_EQ(schemeOf("MailTo:x"), "MailTo");
    EXPECT_EQ(schemeOf("no scheme"), "");
}

}  // namespace
