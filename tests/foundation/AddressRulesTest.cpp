#include "foundation/AddressRules.hpp"
#include "foundation/Language.hpp"
#include "foundation/StoredPreferences.hpp"
#include "foundation/UnicodeText.hpp"

#include "support/Locale.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using namespace norvale;

namespace {

using Kind = AddressError::Kind;

// What a typed text should become: an address (its absolute form) or a refusal.
struct Expected {
    std::optional<std::string> address;
    std::optional<Kind> error;
};
Expected opens(std::string address) { return {std::move(address), std::nullopt}; }
Expected refused(Kind kind) { return {std::nullopt, kind}; }
Expected searches(std::string encodedQuery) { return opens("https://www.google.com/search?q=" + encodedQuery); }

std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::empty:
            return "<empty>";
        case Kind::unsupportedScheme:
            return "<unsupportedScheme>";
        case Kind::invalid:
            return "<invalid>";
    }
    return "?";
}
std::string describe(const AddressResult& result) {
    return result.hasAddress() ? result.address().text() : kindName(result.error().kind());
}
std::string describe(const Expected& expected) {
    return expected.address ? *expected.address : kindName(*expected.error);
}

std::string home() {
    const char* value = g_getenv("HOME");
    return value ? value : g_get_home_dir();
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

struct Case {
    std::string typed;
    Expected expected;
};

void expectResolutions(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto result = resolveAddress(c.typed, SearchEngine::google);
        EXPECT_EQ(describe(result), describe(c.expected)) << "typed: \"" << c.typed.substr(0, 80) << "\"";
    }
}

TEST(AddressRulesTest, WhatTypedTextBecomes) {
    const std::string longPath = "example.com/" + repeated("a", kMaximumAddressLength - 12);
    expectResolutions({
        // Nothing typed.
        {"", refused(Kind::empty)},
        {" \t\n\u00A0\u2003\u0085", refused(Kind::empty)},
        // Words and phrases are searches; "+" never reaches the engine as a space.
        {"norvale", searches("norvale")},
        {"c++ tutorial", searches("c%2B%2B%20tutorial")},
        {"  weather & news?  ", searches("weather%20%26%20news?")},
        {"see example.com", searches("see%20example.com")},
        {"[fe80::1]:80", searches("%5Bfe80::1%5D:80")},
        // Texts that merely mention an address, or begin with a word and a
        // colon, are searches, not refusals and not other applications.
        {"how to use http://x in python", searches("how%20to%20use%20http://x%20in%20python")},
        {"Re: meeting notes", searches("Re:%20meeting%20notes")},
        {"site:example.com rust", searches("site:example.com%20rust")},
        {"example.com/a b", searches("example.com/a%20b")},
        // An address that carries another one is still completed.
        {"example.com/go?to=https://other.org", opens("https://example.com/go?to=https://other.org")},
        // Host names are completed: http for this computer, https elsewhere.
        {"example.com", opens("https://example.com")},
        {"  example.com/a/b?c=1#d  ", opens("https://example.com/a/b?c=1#d")},
        {"example.com:", opens("https://example.com")},
        {"localhost", opens("http://localhost")},
        {"localhost:8080/app", opens("http://localhost:8080/app")},
        {"127.0.0.1", opens("http://127.0.0.1")},
        {"127.0.0.1:5000", opens("http://127.0.0.1:5000")},
        {"[::1]:3000", opens("http://[::1]:3000")},
        {"[::1]:3000/x", opens("http://[::1]:3000/x")},
        {"192.168.0.1:8080", opens("https://192.168.0.1:8080")},
        {"MÜNCHEN.de", opens("https://xn--mnchen-3ya.de")},
        {"user@example.com", refused(Kind::invalid)},
        {"example.com:99999", refused(Kind::invalid)},
        // Explicit addresses.
        {"HTTPS://Example.com/Path", opens("https://Example.com/Path")},
        {"http://[fe80::1]:80/", opens("http://[fe80::1]:80/")},
        {"https://example.com/a b", opens("https://example.com/a%20b")},
        {"http://", refused(Kind::unsupportedScheme)},
        {"https://ex ample.com", refused(Kind::unsupportedScheme)},
        {"https://ex%20ample.com", refused(Kind::unsupportedScheme)},
        {"https://a<b>.com", refused(Kind::unsupportedScheme)},
        {"ftp://example.com", refused(Kind::unsupportedScheme)},
        {"ws://example.com", refused(Kind::unsupportedScheme)},
        {"view-source:https://example.com", refused(Kind::unsupportedScheme)},
        {"about:blank", refused(Kind::unsupportedScheme)},
        {"data:text/html,hi", refused(Kind::unsupportedScheme)},
        // Script addresses are never web addresses.
        {"javascript:alert(1)", refused(Kind::unsupportedScheme)},
        {"JavaScript:alert(document.cookie)", refused(Kind::unsupportedScheme)},
        // Local files.
        {"~/notes.txt", opens("file://" + home() + "/notes.txt")},
        {"/etc/hosts", opens("file:///etc/hosts")},
        {"/tmp/a b#c.txt", opens("file:///tmp/a%20b%23c.txt")},
        {"file:///etc/hosts", opens("file:///etc/hosts")},
        {"file://LOCALHOST/etc/hosts", opens("file://LOCALHOST/etc/hosts")},
        {"file://server/share", refused(Kind::unsupportedScheme)},
        // Other applications.
        {"mailto:a@b.c", opens("mailto:a@b.c")},
        {"tel:+905551234567", opens("tel:+905551234567")},
        {"myapp://open?x=1", opens("myapp://open?x=1")},
        // Lengths count user-perceived characters, not bytes.
        {longPath, opens("https://" + longPath)},
        {longPath + "a", refused(Kind::invalid)},
        {repeated("word ", 1639), refused(Kind::invalid)},  // 8195 characters
        {repeated("ğ", kMaximumAddressLength), searches(repeated("%C4%9F", kMaximumAddressLength))},
        {repeated("e\u0301", kMaximumAddressLength), searches(repeated("e%CC%81", kMaximumAddressLength))},
        {repeated("ğ", kMaximumAddressLength + 1), refused(Kind::invalid)},
        // Invisible characters never hide inside an address that is opened
        // or handed on.
        {"exa\u200Dmple.com", refused(Kind::invalid)},
        {"exa\u00ADmple.com", refused(Kind::invalid)},
        {"example.com/\u0007", refused(Kind::invalid)},
        {"https://exa%E2%80%8Dmple.com", refused(Kind::unsupportedScheme)},
        {"mailto:a@b.c\u202E", refused(Kind::unsupportedScheme)},
        {"tel:1\u200B2", searches("tel:1%E2%80%8B2")},
        {"hello\u200Bworld", searches("hello%E2%80%8Bworld")},
    });
}

TEST(AddressRulesTest, HostsAreCheckedAfterTheirFullWidthFormsAreMapped) {
    expectResolutions({
        // Full-width delimiters that the international-name mapping turns
        // into "@ / # ? \ :": shown as one host, read as another.
        {"http://bank.example\uFF20127.0.0.1/", refused(Kind::unsupportedScheme)},
        {"https://bank.example\uFF0Fevil.org/", refused(Kind::unsupportedScheme)},
        {"https://bank.example\uFF03.evil.org/", refused(Kind::unsupportedScheme)},
        {"https://bank.example\uFF1F.evil.org/", refused(Kind::unsupportedScheme)},
        {"https://bank.example\uFF3C.evil.org/", refused(Kind::unsupportedScheme)},
        {"https://bank.example\uFF1A8080/", refused(Kind::unsupportedScheme)},
        {"bank.example\uFF20127.0.0.1", refused(Kind::invalid)},
        {"bank.example\uFF0Fevil.org", refused(Kind::invalid)},
        // Full-width letters and dots map to a plain host and stay accepted.
        {"https://\uFF41\uFF42\uFF43\uFF0Ecom/", opens("https://abc.com/")},
        {"\uFF41\uFF42\uFF43.com", opens("https://abc.com")},
        // Dot segments that leave a path without a host starting with "//"
        // give no address at all.
        {"e:/.///x://x", refused(Kind::unsupportedScheme)},
        {"e:/..//x://x", refused(Kind::unsupportedScheme)},
        {"myapp:/.//x://y", refused(Kind::unsupportedScheme)},
    });
    // Nothing reached for the mapped forms either.
    EXPECT_FALSE(WebAddress::parse("http://bank.example\uFF20127.0.0.1/"));
    EXPECT_FALSE(WebAddress::parse("e:/.///x://x"));
    EXPECT_FALSE(parseWebURL("http://a\uFF0Fb/"));
}

TEST(AddressRulesTest, ATurkishDesktopChangesNothing) {
    // Before anything else, so that no library has cached another locale.
    norvale::test::TurkishLocale turkish;
    expectResolutions({
        {"İSTANBUL.com", opens("https://xn--istanbul-o0e.com")},
        {"IĞDIR.com", opens("https://xn--idir-0wa.com")},
        {"https://%C4%B0ZM%C4%B0R.com", opens("https://xn--izmir-7fdd.com")},
        {"FILE:/etc/hosts", opens("file:/etc/hosts")},
        {"MAILTO:INFO@EXAMPLE.COM", opens("mailto:INFO@EXAMPLE.COM")},
        {"file://LOCALHOST/etc/hosts", opens("file://LOCALHOST/etc/hosts")},
        {"JAVASCRIPT:alert(1)", refused(Kind::unsupportedScheme)},
    });
    EXPECT_EQ(lowercased("WIKI İZMİR"), "wiki i\u0307zmi\u0307r");
    StoredPreferences record;
    record.blockerExceptions = {"WIKI.COM"};
    EXPECT_EQ(normalized(record).blockerExceptions, std::vector<std::string>{"wiki.com"});
    EXPECT_EQ(mediaDecisionKey("https://IMAGES.COM", "camera"), "https://images.com|camera");
}

TEST(AddressRulesTest, SearchAddressesOfEachEngine) {
    const std::pair<SearchEngine, std::string> engines[] = {
        {SearchEngine::google, "https://www.google.com/search?q=a%20b"},
        {SearchEngine::duckDuckGo, "https://duckduckgo.com/?q=a%20b"},
        {SearchEngine::bing, "https://www.bing.com/search?q=a%20b"},
    };
    for (const auto& [engine, address] : engines) {
        const auto result = searchURL(engine, "  a b \n");
        ASSERT_TRUE(result.hasAddress());
        EXPECT_EQ(result.address().text(), address);
        EXPECT_EQ(result.address().query(), "q=a%20b");
        EXPECT_TRUE(isWebURL(result.address()));
    }
    EXPECT_EQ(searchURL(SearchEngine::bing, " \t").error(), AddressError::empty());
    EXPECT_EQ(searchURL(SearchEngine::bing, repeated("x", kMaximumAddressLength + 1)).error(), AddressError::invalid());
    EXPECT_EQ(resolveAddress("what is rust", SearchEngine::duckDuckGo).address().path(), "/");

    // A NUL inside the query is escaped, not an end of the text.
    EXPECT_EQ(searchURL(SearchEngine::google, std::string_view("a\0b", 3)).address().text(),
              "https://www.google.com/search?q=a%00b");

    EXPECT_EQ(allCases<SearchEngine>(),
              (std::vector<SearchEngine>{SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::bing}));
    EXPECT_EQ(fromRawValue<SearchEngine>("DuckDuckGo"), SearchEngine::duckDuckGo);
    EXPECT_EQ(fromRawValue<SearchEngine>("duckduckgo"), std::nullopt);
    EXPECT_THROW(json::decode<SearchEngine>(json::parse("\"Yahoo\"")), json::DecodingError);
}

TEST(AddressRulesTest, AddressPredicates) {
    struct PredicateCase {
        std::string address;
        bool web;
        bool localFile;
        bool external;
    };
    const PredicateCase cases[] = {
        {"http://example.com:8080/x", true, false, false},
        {"HTTPS://example.com", true, false, false},
        {"https://user@example.com", false, false, false},
        {"https://user:secret@example.com", false, false, false},
        {"https:///path", false, false, false},
        {"file:///etc/hosts", false, true, false},
        {"file://LOCALHOST/etc/hosts", false, true, false},
        {"file://localhost:80/etc/hosts", false, false, false},
        {"file://server/etc/hosts", false, false, false},
        {"about:blank", false, false, false},
        {"blob:https://example.com/1", false, false, false},
        {"mailto:a@b.c", false, false, true},
        {"x-app+v1.2://go", false, false, true},
    };
    for (const auto& c : cases) {
        const auto url = WebAddress::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(isWebURL(*url), c.web) << c.address;
        EXPECT_EQ(isLocalFileURL(*url), c.localFile) << c.address;
        EXPECT_EQ(externalApplicationURL(*url).has_value(), c.external) << c.address;
    }
    // Too long to hand on or to open as a file, counted in characters.
    const auto longMail = WebAddress::parse("mailto:" + repeated("a", kMaximumAddressLength - 7));
    EXPECT_TRUE(externalApplicationURL(*longMail));
    EXPECT_FALSE(externalApplicationURL(*WebAddress::parse("mailto:" + repeated("a", kMaximumAddressLength - 6))));
    EXPECT_FALSE(isLocalFileURL(*WebAddress::fileAddress("/" + repeated("a", kMaximumAddressLength))));
    // Schemes GUri itself refuses never become addresses at all.
    EXPECT_FALSE(WebAddress::parse("my_app://x"));
    EXPECT_EQ(internalSchemes().size(), 16u);
}

TEST(AddressRulesTest, WebAddressParts) {
    const auto url = WebAddress::parse("HTTPS://user:pw@Example.com:8443/a%2Fb?q=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%2Fb");  // an escaped slash stays escaped
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->text(), "https://user:pw@Example.com:8443/a%2Fb?q=1#top");

    const auto mail = WebAddress::parse("mailto:a@b.c");
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(mail->port(), std::nullopt);
    EXPECT_EQ(WebAddress::parse("http://[::1]:3000")->host(), "::1");

    for (const char* bad : {"", "example.com", "https://example.com/%zz", "http://[zz]/", "https://a|b.com",
                            "https://a\tb.com", "https://exa\xE2\x80\x8Dmple.com", "https://\xFF.com",
                            // Dot segments that leave "//" at the front of a path without a host.
                            "x:/..//host/p", "mailto:/./..//evil.example"})
        EXPECT_FALSE(WebAddress::parse(bad)) << bad;
    EXPECT_FALSE(WebAddress::fileAddress("relative/path"));
}

TEST(AddressRulesTest, RefusalsAreDescribedInTheInterfaceLanguage) {
    EXPECT_EQ(AddressError::empty().description(), "Type an address or a search.");
    EXPECT_EQ(AddressError::unsupportedScheme().description(), "This address type is not supported.");
    const auto invalid = AddressError::invalid();
    EXPECT_EQ(invalid.description(), "This address cannot be opened.");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // Chosen when asked for, not when made.
    EXPECT_EQ(invalid.description(), "Bu adres açılamıyor.");
    EXPECT_EQ(AddressError::empty().description(), "Bir adres veya arama yazın.");
    EXPECT_EQ(AddressError::unsupportedScheme().description(), "Bu adres türü desteklenmiyor.");
    EXPECT_EQ(errorDescription(invalid), "Bu adres açılamıyor.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(UnicodeTextTest, CharactersTrimmingAndNumbers) {
    EXPECT_EQ(userPerceivedLength(""), 0u);
    EXPECT_EQ(userPerceivedLength("a\r\nb"), 3u);  // CR LF is one character
    EXPECT_EQ(userPerceivedLength("e\u0301ğ👍🏽🇹🇷"), 4u);
    EXPECT_FALSE(isLongerThan("ğğ", 2));
    EXPECT_TRUE(isLongerThan("ğğğ", 2));
    EXPECT_EQ(trimmedWhitespaceAndNewlines("\u2028\t x y \u3000\r\n"), "x y");
    EXPECT_EQ(trimmedWhitespaceAndNewlines("\u200Bx"), "\u200Bx");  // a format character is not white space
    EXPECT_TRUE(containsWhitespace("a\u00A0b"));
    EXPECT_FALSE(containsWhitespace("a\u200Bb"));
    EXPECT_TRUE(containsControlOrFormat("a\u200Db"));
    EXPECT_TRUE(containsControlOrFormat("a\x01"));
    EXPECT_FALSE(containsControlOrFormat("ağ b"));
    EXPECT_TRUE(isAllNumeric("8080"));
    EXPECT_TRUE(isAllNumeric("٣٠٠٠"));
    EXPECT_FALSE(isAllNumeric("80a"));
    EXPECT_FALSE(isAllNumeric(""));
    EXPECT_EQ(lowercased("ÇIĞ Ö"), "çiğ ö");
    EXPECT_EQ(lowercased("\xFF"), "\uFFFD");
}

}  // namespace
