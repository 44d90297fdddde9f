/*
 * Follows a bookmark import through its stages: finding the pieces of HTML markup, turning HTML or
 * Chrome JSON bytes into records, adding those to a store, and reading the file from disk. The
 * markup scanner is held against a regular expression, on chosen texts and on thousands of random
 * ones. Parsing is tested on plain strings with a given date; the store tests write a state file
 * first, open the store on it with a fixed clock and count its change calls. Refusals are told
 * apart by the kind of the error, and a refused import must leave the records as they were.
 */
#include "services/bookmarks/BookmarkImport.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <random>

using namespace norvale;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

// The fixture root is fixed when the tests are built, so the working folder does not matter.
std::string fixture(const std::string& name) {
    return readFile(std::string(NORVALE_TEST_FIXTURES) + "/services/fixtures/bookmarks/" + name);
}

struct Expected {
    std::string title;
    std::string address;
    std::string folder;
};

// Compares in order and field by field. Ids are random, so they are only checked for being
// different from one another.
void expectRecords(const std::vector<Bookmark>& found, const std::vector<Expected>& expected, Date when) {
    // Ends the helper when the counts differ, as the loop reads both lists with one index.
    ASSERT_EQ(found.size(), expected.size());
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Names the expected address in every failure of this round, since the checks below would
        // not say which record they belong to.
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(found[i].title, expected[i].title);
        EXPECT_EQ(found[i].address, expected[i].address);
        EXPECT_EQ(found[i].folder, expected[i].folder);
        EXPECT_FALSE(found[i].favorite);
        EXPECT_FALSE(found[i].deleted);
        EXPECT_EQ(found[i].modified, when);
        ids.insert(found[i].id);
    }
    EXPECT_EQ(ids.size(), found.size()) << "every bookmark gets an id of its own";
}

// Returns why an import was refused. An exception of another type is not caught here and fails the
// test by itself.
BookmarkImportError::Kind importFailure(std::string_view bytes) {
    try {
        BookmarkStore::parseImport(bytes);
    } catch (const BookmarkImportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "expected a BookmarkImportError";
    // Only there because a value must be returned. The test has failed by now, even if the caller
    // expects this very kind.
    return BookmarkImportError::Kind::invalid;
}

// Makes one list of links numbered from first on: links(11, 20000) runs from page 20000 to page
// 20010. Results can be joined to get a file with repeats.
std::string links(std::size_t count, std::size_t first = 0) {
    std::string out = "<DL><p>\n";
    for (std::size_t i = first; i < first + count; ++i)
        out += "<DT><A HREF=\"https://example.com/" + std::to_string(i) + "\">Page " + std::to_string(i) + "</A>\n";
    return out + "</DL>\n";
}

// The markup pieces as "kind begin end [attributes] [text]", from the scanner
// and from the regular expression it stands in for.
std::vector<std::string> scannedPieces(const std::string& text) {
    // Indexed by the numeric value of the scanner's kind, so the names must stay in the order of
    // that enum.
    static const char* kinds[] = {"heading", "link", "open", "close"};
    std::vector<std::string> out;
    BookmarkMarkupScanner scanner(text);
    while (auto p = scanner.next())
        out.push_back(std::string(kinds[int(p->kind)]) + " " + std::to_string(p->begin) + " " + std::to_string(p->end) +
                      " [" + std::string(p->attributes) + "] [" + std::string(p->text) + "]");
    return out;
}

std::vector<std::string> patternPieces(const std::string& text) {
    // Compiled on the first call and kept, as the random rounds call this function thousands of
    // times.
    static icu::RegexPattern* pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        return icu::RegexPattern::compile(
            icu::UnicodeString(u"(?is)<H3\\b[^>]*>(.*?)</H3>|<A\\b([^>]*)>(.*?)</A>|<(/?)DL\\b[^>]*>"), where, status);
    }();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    // Reads the UTF-8 bytes in place, so the matcher's positions are byte offsets and can be
    // compared directly with the scanner's and used in substr. The text must stay alive until the
    // UText is closed.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    matcher->reset(utext);
    auto group = [&](int g) {
        // A group that took no part in the match starts at -1, which substr cannot take.
        const int64_t begin = matcher->start64(g, status);
        return begin < 0 ? std::string() : text.substr(begin, matcher->end64(g, status) - begin);
    };
    std::vector<std::string> out;
    while (matcher->find(status)) {
        // The groups tell which alternative matched: 1 is set only for a heading and 2 only for a
        // link, even when it is empty as in "<A>". For a list tag both are -1, and group 4 holds
        // the slash or nothing.
        std::string kind = matcher->start64(1, status) >= 0   ? "heading"
                           : matcher->start64(2, status) >= 0 ? "link"
                           : group(4) == "/"                  ? "close"
                                                              : "open";
        std::string attributes = kind == "link" ? group(2) : "";
        std::string shown = kind == "heading" ? group(1) : kind == "link" ? group(3) : "";
        out.push_back(kind + " " + std::to_string(matcher->start64(status)) + " " +
                      std::to_string(matcher->end64(status)) + " [" + attributes + "] [" + shown + "]");
    }
    // Lets go of the UText before it is closed, so the matcher never points at a closed one.
    matcher->reset(icu::UnicodeString());
    utext_close(utext);
    // ICU functions do nothing once the status is a failure, so one check at the end also catches
    // errors from the calls before it.
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

TEST(BookmarkMarkupScannerTest, FindsWhatTheItemPatternFinds) {
    const std::vector<std::string> cases = {
        "",
        "<DL><p><DT><H3 A=1>Folder</H3><DL><DT><A HREF=\"https://x/\">X</A></DL></DL>",
        "<a href='x'>one</A><A>two</a>",
        "<A HREF=x>unclosed <A HREF=y>inner</A>",  // the first link takes the second's text
        "<H3>never closed <A HREF=x>link</A>",
        "<A\n HREF=x\n>multi\r\nline</A>",
        "<ABBR>not a link</ABBR><DLX><H30></H30><DL-x>",
        "<A_>word character</A><A1>x</A><Aé>x</A><A\u0301>mark</A><A\u00AD>format</A><A-x>y</A>",
        "</DL ><//DL></dl\n><DL",
        "<<A>>x</A>>",
        "<A>",
        "<H3>",
        "<A></A",
        "</A></H3><DL>",
    };
    // Besides kinds and texts the byte positions must agree, so a scanner that finds the right
    // link but ends it one byte late fails here.
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(scannedPieces(text), patternPieces(text));
    }

    // Random texts from the pieces that matter, with a fixed seed.
    const std::vector<std::string> tokens = {
        "<",    ">",    "/",      "A",      "a",      "H3",     "h3",       "DL",  "dl",   "</A>", "</a>", "</H3>",
        "<DL>", "</DL", "<A",     "<H3",    "<dl",    " ",      "x",        "1",   "_",    "\r\n", "\n",   "é",
        "中",   "٣",    "\u0301", "\u00AD", "\u200D", "\u203F", "HREF='h'", "<A>", "<H3>", "</",
    };
    // The fixed seed makes each run use the same texts, so a failure can be repeated.
    std::mt19937 random(20240613);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Counts tokens, not characters. Many tokens are only parts of tags, such as "<A" or "</",
        // so joining them gives broken and overlapping markup as well as whole tags.
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < length; ++i)
            text += tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(random)];
        // Stops at the first text that differs and prints it, instead of going on through the
        // remaining rounds.
        ASSERT_EQ(scannedPieces(text), patternPieces(text)) << text;
    }
}

TEST(BookmarkImportTest, HTMLExportFoldersAndLinks) {
    const Date when{5000};
    const auto found = BookmarkStore::parseImport(fixture("nested.html"), when);
    // The third column is the path of open folders joined with " / ". White space inside a title
    // is kept as it stands, line break included.
    expectRecords(found,
                  {
                      {"Top & first", "https://top.example/", ""},
                      {"Work page", "https://work.example/", "Work"},
                      {"Single-quoted", "https://single.example/?a=1&b=2", "Work / Projects <2024>"},
                      // A list without a heading opens no folder, and its end closes none.
                      {"Headless list", "https://headless.example/", "Work"},
                      {"Back in Work", "https://work2.example/", "Work"},
                      // A heading names the next list, even past a link.
                      {"Between heading and list", "https://between.example/", ""},
                      {"Inside <b>Reading</b>", "https://reading.example/", "Reading"},
                      {"  two\n lines ", "https://lines.example/", "Reading"},
                      {"After < AB", "https://after.example/", ""},
                  },
                  when);
}

TEST(BookmarkImportTest, ChromeJSONWalksRootsInKeyOrder) {
    const Date when{7000};
    const auto found = BookmarkStore::parseImport(fixture("chrome-two-roots.json"), when);
    // The nameless folder adds nothing to the path, so its bookmark shows the folder above. An
    // empty title stays empty, while another bookmark is titled with the host of its address.
    expectRecords(found,
                  {
                      {"Bar page", "https://bar.example/", "Bookmarks bar"},
                      {"", "https://empty-name.example/", "Bookmarks bar"},
                      {"no-name.example", "https://no-name.example/path", "Bookmarks bar"},
                      {"Tool", "https://tool.example/", "Bookmarks bar / Tools"},
                      {"In a nameless folder", "https://nameless.example/", "Bookmarks bar"},
                      {"Other page", "https://other.example/", "Other bookmarks"},
                  },
                  when);
}

TEST(BookmarkImportTest, WhatIsNotImportable) {
    using Kind = BookmarkImportError::Kind;
    // Each text is refused as a whole. Links that are not web addresses are passed over, and a
    // file left with no bookmark at all is invalid, not an empty import.
    const std::vector<std::pair<const char*, std::string>> invalid = {
        {"empty", ""},
        {"plain text", "no bookmarks here"},
        {"only links that are not web addresses", "<A HREF=\"javascript:x()\">x</A><A HREF=\"mailto:a@b.c\">m</A>"},
        {"not UTF-8", "<A HREF=\"https://x.example/\">\xff</A>"},
        {"Chrome roots without bookmarks, though the bytes read as HTML", fixture("chrome-no-bookmarks.json")},
    };
    for (const auto& [label, bytes] : invalid) {
        SCOPED_TRACE(label);
        EXPECT_EQ(importFailure(bytes), Kind::invalid);
    }
    // JSON of another shape is read as HTML.
    const auto found = BookmarkStore::parseImport(R"(["<A HREF='https://x.example/'>X</A>"])");
    // The JSON is valid but has no roots. The link inside its string is found, quotes and brackets
    // around it notwithstanding.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "https://x.example/");

    // The limit itself is accepted and one more is refused, already while parsing and before any
    // store is involved.
    EXPECT_EQ(BookmarkStore::parseImport(links(BookmarkStore::maximumBookmarks)).size(),
              BookmarkStore::maximumBookmarks);
    EXPECT_EQ(importFailure(links(BookmarkStore::maximumBookmarks + 1)), Kind::capacity);
    std::string tooLarge = links(1);
    // Padded with spaces to one byte over the limit, so nothing but the size can be the reason for
    // the refusal.
    tooLarge.resize(maximumBookmarkImportBytes + 1, ' ');
    EXPECT_EQ(importFailure(tooLarge), Kind::tooLarge);
    // Now exactly at the limit, and the same content is accepted.
    tooLarge.pop_back();
    EXPECT_EQ(BookmarkStore::parseImport(tooLarge).size(), 1u);
}

TEST(BookmarkImportTest, DeeplyNestedJSONIsWalkedOnlyToItsFolderDepth) {
    // A bookmark in the root folder and one at every level below, 100,000 deep.
    const int depth = 100000;
    // Every level is a bookmark and a folder at once, as it has both an address and children, so
    // the number of records found shows how deep the walk went.
    std::string text = R"({"roots":{"bar":)";
    for (int i = 0; i < depth; ++i)
        text += R"({"name":"f","url":"https://example.com/)" + std::to_string(i) + R"(","children":[)";
    // Closes each level again, so the text is valid JSON to its end and only the walk's own limit
    // can stop it.
    for (int i = 0; i < depth; ++i) text += "]}";
    text += "}}";
    const auto found = BookmarkStore::parseImport(text);
    // Too much depth is cut off without an error: levels 0 to 31 are kept and the remaining ones
    // are left out.
    ASSERT_EQ(found.size(), 32u) << "nodes at depths 0 to 31";
    EXPECT_EQ(found.back().address, "https://example.com/31");
}

TEST(BookmarkImportTest, FolderPathsAreCutToTheFolderLimitWhateverTheDepth) {
    // 300 nested HTML folders: the path a bookmark gets is the first 512
    // characters of the whole path, as if every name were joined.
    std::string html = "<DL><p>";
    std::string whole;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i);
        html += "<DT><H3>" + name + "</H3><DL><p>";
        // The names and separators come to 1,987 characters, far past the limit, so the cut falls
        // well before the last folder.
        whole += (i ? " / " : "") + name;
    }
    // None of the lists is closed, and the bookmark is still found with its folders.
    html += R"(<DT><A HREF="https://deep.example/">Deep</A>)";
    const auto deep = BookmarkStore::parseImport(html);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].folder, firstCharacters(whole, BookmarkStore::maximumFolderCharacters));

    // One long name, with combining marks about the cut, in both formats.
    std::string longName;
    // Each round adds a letter and a combining accent, 1,200 code points in all. The limit falls
    // inside this name, so the " / x" that follows must not show in the path.
    for (int i = 0; i < 600; ++i) longName += "e\u0301";
    // Joined first and cut afterwards. Both formats must give this same text, however they shorten
    // the path on the way.
    const std::string cut = firstCharacters(longName + " / x", BookmarkStore::maximumFolderCharacters);
    const auto fromHTML =
        BookmarkStore::parseImport("<DL><p><DT><H3>" + longName + "</H3><DL><p><DT><H3>x</H3><DL><p>" +
                                   R"(<DT><A HREF="https://long.example/">L</A>)");
    ASSERT_EQ(fromHTML.size(), 1u);
    EXPECT_EQ(fromHTML[0].folder, cut);
    const auto fromJSON = BookmarkStore::parseImport(
        R"({"roots":{"bar":{"name":")" + longName +
        R"(","children":[{"name":"x","children":[{"name":"L","url":"https://long.example/"}]}]}}})");
    ASSERT_EQ(fromJSON.size(), 1u);
    EXPECT_EQ(fromJSON[0].folder, cut);
}

TEST(BookmarkImportTest, DecodesCharacterReferences) {
    // Each input with its decoded text; what cannot be decoded stays as written. D800 and 55296
    // are the same surrogate, which is not a character. The two numbers beyond 32 bits would wrap
    // to 0 and to 65, the letter "A", if the value were cut to 32 bits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&amp;lt;", "&lt;"},  // named references are replaced once, "&amp;" last
        {"&#38;lt;", "<"},     // numeric references come first
        {"&#65;&#x42;&#0000067;", "ABC"},
        {"&#X41;", "&#X41;"},  // only a lower-case x is hexadecimal
        {"&#xD800;&#55296;", "&#xD800;&#55296;"},
        {"&#x110000;&#x10FFFF;", "&#x110000;\U0010FFFF"},
        {"&#4294967296;&#x100000041;", "&#4294967296;&#x100000041;"},  // beyond 32 bits
        {"&#x1F600;", "\U0001F600"},
        {"&quot;&#39;&lt;&gt;&amp;", "\"'<>&"},
        {"&#;&#x;&#12&#&#65;", "&#;&#x;&#12&#A"},
        {"&nbsp;&copy;&AMP;", "&nbsp;&copy;&AMP;"},
        {"plain", "plain"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(BookmarkStore::decodeHTMLEntities(text), decoded) << text;
}

class BookmarkStoreImportTest : public ::testing::Test {
protected:
    // The language is shared by all tests in the process, so the Turkish one must not leave its
    // choice behind.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    std::string path() const { return home.stateFile(BookmarkStore::fileName); }
    // Writes the records to the state file before the store is made, so they arrive by the store's
    // normal loading.
    std::unique_ptr<BookmarkStore> open(const std::vector<Bookmark>& records) {
        writeFile(path(), json::encode(json::encodeValue(records)));
        auto s = std::make_unique<BookmarkStore>(
            AtomicJSONFile::inStateFolder(BookmarkStore::fileName, BookmarkStore::maximumFileBytes),
            [] { return Date{900}; });
        // Set after loading, so the count starts at 0 for the test's own actions. The callback
        // uses the fixture and must not be called after it is gone.
        s->setDidChange([this] { ++changes; });
        return s;
    }
    // Uses the addresses that links() makes: stored(i) and page i are the same bookmark to the
    // import.
    static Bookmark stored(std::size_t i, bool deleted = false) {
        Bookmark b;
        b.id = Uuid::random();
        b.title = "Stored";
        b.address = "https://example.com/" + std::to_string(i);
        b.deleted = deleted;
        return b;
    }

    // Gives each test a state folder of its own. path() and the store must both lead there.
    norvale::test::TempStateHome home;
    int changes = 0;
};

TEST_F(BookmarkStoreImportTest, SkipsAddressesAlreadyThere) {
    // Page 0 is bookmarked, page 1 only has a deletion mark.
    auto s = open({stored(0), stored(1, true)});
    int notified = 0;
    s->observeRecords([&] { ++notified; });
    const std::string file = links(3) + links(2);  // pages 0 to 2, then 0 and 1 again
    // Page 0 is there already and the second list only repeats pages, so 1 and 2 are added. A
    // deletion mark does not keep page 1 out.
    EXPECT_EQ(s->importBookmarks(file), 2u);
    const auto all = s->bookmarks();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].address, "https://example.com/1");
    // "Page 1" and not "Stored": the bookmark comes from the file and is not the deleted record
    // brought back.
    EXPECT_EQ(all[1].title, "Page 1");
    EXPECT_EQ(all[2].address, "https://example.com/2");
    // The store's fixed clock gives the date.
    EXPECT_EQ(all[2].modified, Date{900});
    EXPECT_EQ(changes, 1);

    // Nothing new: 0 added, but the file is still written and observers told.
    std::filesystem::remove(path());
    EXPECT_EQ(s->importBookmarks(file), 0u);
    EXPECT_TRUE(norvale::test::fileExists(path()));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(BookmarkStoreImportTest, RoomIsCountedInLiveBookmarks) {
    // 4990 bookmarks and a thousand deletion marks: room for 10 more.
    std::vector<Bookmark> records;
    // Pages 0 to 4989 are live. The deletion marks start at 10000 and the imports at 20000, so no
    // address falls into two groups.
    for (std::size_t i = 0; i < 4990; ++i) records.push_back(stored(i));
    for (std::size_t i = 0; i < 1000; ++i) records.push_back(stored(10000 + i, true));
    auto s = open(records);
    const auto before = s->records();
    try {
        // Eleven new addresses for ten places. The import is refused whole and not filled up to
        // the limit.
        s->importBookmarks(links(11, 20000));
        FAIL() << "expected capacity";
    } catch (const BookmarkImportError& e) {
        EXPECT_EQ(e, BookmarkImportError(BookmarkImportError::Kind::capacity));
        EXPECT_EQ(e.description(), "The import exceeds the bookmark limit; your existing records are preserved.");
    }
    EXPECT_EQ(s->records(), before);
    EXPECT_EQ(changes, 0);

    // Addresses already bookmarked take no room.
    EXPECT_EQ(s->importBookmarks(links(10, 20000) + links(50)), 10u);
    EXPECT_EQ(s->bookmarks().size(), BookmarkStore::maximumBookmarks);
    // The deletion marks are still there, beyond the limit for live bookmarks.
    EXPECT_EQ(s->records().size(), BookmarkStore::maximumBookmarks + 1000);
}

TEST_F(BookmarkStoreImportTest, ErrorTextsFollowTheLanguage) {
    using Kind = BookmarkImportError::Kind;
    // The errors are made after each switch, so the same kind has to give its text in the language
    // now set.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(BookmarkImportError(Kind::tooLarge).description(), "İçe aktarma dosyası 8 MB sınırını aşıyor.");
    EXPECT_EQ(BookmarkImportError(Kind::invalid).description(),
              "Desteklenen yer imi bulunamadı. Başka bir tarayıcının HTML yer imi dışa aktarımı veya Chrome "
              "Bookmarks JSON dosyası seçin.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(BookmarkImportError(Kind::invalid).description(),
              "No supported bookmarks were found. Choose an HTML bookmark export of another browser or a Chrome "
              "Bookmarks JSON file.");
}

TEST(BookmarkImportFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    using Kind = BookmarkImportError::Kind;
    norvale::test::TempFolder folder;
    // Gives the kind of refusal, or nothing if the file was read. Errors of other types pass
    // through.
    auto failure = [](const std::string& path) -> std::optional<Kind> {
        try {
            BookmarkStore::readImportFile(path);
        } catch (const BookmarkImportError& e) {
            return e.kind();
        }
        return std::nullopt;
    };

    writeFile(folder.file("export.html"), links(2));
    EXPECT_EQ(BookmarkStore::readImportFile(folder.file("export.html")), links(2));

    // Sparse files: the size is refused before a byte is read.
    for (const auto& [name, size] : {std::pair{"limit.html", maximumBookmarkImportBytes},
                                     std::pair{"over.html", maximumBookmarkImportBytes + 1}}) {
        const int fd = ::open(folder.file(name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing any data, so even a file of the full size is made
        // quickly.
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    // The limit is inclusive: a file of exactly that many bytes is read in full.
    EXPECT_EQ(BookmarkStore::readImportFile(folder.file("limit.html")).size(),
              static_cast<std::size_t>(maximumBookmarkImportBytes));
    EXPECT_EQ(failure(folder.file("over.html")), Kind::tooLarge);

    // A FIFO nobody writes to, a folder and a device are refused at once.
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so a plain open would leave the test
    // hanging here.
    EXPECT_EQ(failure(folder.file("fifo")), Kind::invalid);
    EXPECT_EQ(failure(folder.path()), Kind::invalid);
    // Never runs out of bytes, so the type has to be checked before reading.
    EXPECT_EQ(failure("/dev/zero"), Kind::invalid);
    // A file that cannot be opened is a system error, not a refused import, and so has another
    // type.
    EXPECT_THROW(BookmarkStore::readImportFile(folder.file("missing.html")), SystemError);
}

}  // namespace
