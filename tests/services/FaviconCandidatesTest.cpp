// The icon addresses a page offers, from the page's address and the icon
// links it reports.

#include "services/favicons/FaviconCandidates.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

using List = std::vector<std::string>;

TEST(FaviconCandidatesTest, PagesThatAreNotWebAddressesOfferNothing) {
    for (const char* page :
         {"file:///home/u/page.html", "about:blank", "data:text/html,x", "ftp://host.test/", "http:///path",
          "https://user:secret@host.test/", "https://user@host.test/", "not a url"}) {
        EXPECT_EQ(faviconCandidates({"/icon.png"}, page), List{}) << page;
    }
}

TEST(FaviconCandidatesTest, LinksResolveFilterAndDeduplicateInDocumentOrder) {
    struct Case {
        const char* what;
        List links;
        const char* page;
        std::optional<std::string> base;
        List expected;
    };
    const Case cases[] = {
        {"no links: only the fallback",
         {},
         "https://site.test/a/b.html",
         std::nullopt,
         {"https://site.test/favicon.ico"}},
        {"relative to the page",
         {"icon.png", "/root.png", "//cdn.test/x.ico"},
         "https://site.test/a/b.html",
         std::nullopt,
         {"https://site.test/a/icon.png", "https://site.test/root.png", "https://cdn.test/x.ico",
          "https://site.test/favicon.ico"}},
        {"relative to the base when one was reported",
         {"icon.png"},
         "https://site.test/a/b.html",
         std::string("https://static.test/img/"),
         {"https://static.test/img/icon.png", "https://site.test/favicon.ico"}},
        {"fragments removed, so two links are one candidate; query kept",
         {"/i.png#one", "/i.png#two", "/i.png?v=2#x"},
         "https://site.test/",
         std::nullopt,
         {"https://site.test/i.png", "https://site.test/i.png?v=2", "https://site.test/favicon.ico"}},
        {"other schemes, user info and empty texts skipped",
         {"", "data:image/png;base64,AAAA", "javascript:alert(1)", "file:///etc/passwd", "https://u:p@evil.test/i.png",
          "ftp://files.test/i.ico", "http://bad host.test/i.png", "/ok.png"},
         "https://site.test/",
         std::nullopt,
         {"https://site.test/ok.png", "https://site.test/favicon.ico"}},
        {"a link that is the fallback keeps its place and is not added again",
         {"/a.png", "/favicon.ico", "/b.png"},
         "https://site.test/page?q=1#top",
         std::nullopt,
         {"https://site.test/a.png", "https://site.test/favicon.ico", "https://site.test/b.png"}},
        {"the fallback keeps the page's port and drops query and fragment",
         {},
         "http://127.0.0.1:8080/dir/page.html?x=1#frag",
         std::nullopt,
         {"http://127.0.0.1:8080/favicon.ico"}},
        {"an IPv6 host keeps its brackets and port",
         {"/i.png#x"},
         "http://[::1]:8080/",
         std::nullopt,
         {"http://[::1]:8080/i.png", "http://[::1]:8080/favicon.ico"}},
        {"http and https both accepted, scheme case ignored",
         {"HTTP://other.test/i.png"},
         "HTTPS://site.test/",
         std::nullopt,
         {"http://other.test/i.png", "https://site.test/favicon.ico"}},
    };
    for (const auto& c : cases) EXPECT_EQ(faviconCandidates(c.links, c.page, c.base), c.expected) << c.what;
}

TEST(FaviconCandidatesTest, AtMostEightLinksThenTheFallback) {
    List links;
    for (int i = 0; i < 10; ++i) links.push_back("/icon" + std::to_string(i) + ".png");
    List expected;
    for (int i = 0; i < 8; ++i) expected.push_back("https://site.test/icon" + std::to_string(i) + ".png");
    expected.push_back("https://site.test/favicon.ico");
    EXPECT_EQ(faviconCandidates(links, "https://site.test/"), expected);
}

TEST(FaviconCandidatesTest, OnlyTheFirst32LinksAreExaminedAndOverlongOnesCount) {
    // 31 skipped links (one of them too long), then a valid 32nd and a 33rd.
    List links(30, "javascript:void(0)");
    links.push_back("/" + std::string(faviconLongestLink, 'x'));  // one character over the limit
    links.push_back("/32nd.png");
    links.push_back("/33rd.png");
    EXPECT_EQ(faviconCandidates(links, "https://site.test/"),
              (List{"https://site.test/32nd.png", "https://site.test/favicon.ico"}));

    // A link of exactly the longest length is accepted.
    const std::string longest = "/" + std::string(faviconLongestLink - 1, 'y');
    EXPECT_EQ(faviconCandidates({longest}, "https://site.test/").front(), "https://site.test" + longest);
}

}  // namespace
