// What the bookmarks panel lists (filters, title order in both languages) and
// when its editor may save, against plain records.

#include "panels/bookmarks/BookmarkListing.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;

namespace {

Bookmark record(std::string title, std::string address = "https://example.com/", std::string folder = {},
                bool favorite = false, bool deleted = false) {
    Bookmark b;
    b.id = Uuid::random();
    b.title = std::move(title);
    b.address = std::move(address);
    b.folder = std::move(folder);
    b.favorite = favorite;
    b.deleted = deleted;
    return b;
}

struct Case {
    const char* name;
    std::vector<Bookmark> records;
    BookmarkFilter filter;
    AppLanguage language;
    // Titles, in list order; where titles repeat, the addresses tell them apart.
    std::vector<std::string> expected;
    bool byAddress = false;
};

std::vector<std::string> shown(const std::vector<Bookmark>& list, bool byAddress) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(byAddress ? b.address : b.title);
    return out;
}

TEST(BookmarkListingTest, VisibleBookmarksFilterAndSortAsTheTableSays) {
    const auto en = AppLanguage::en, tr = AppLanguage::tr;
    const std::vector<Case> cases = {
        {"deletion marks never show", {record("Live"), record("Gone", "https://g.example/", "", false, true)}, {}, en,
         {"Live"}},
        {"favourites only", {record("A"), record("B", "https://b.example/", "", true)}, {"", "", true}, en, {"B"}},
        {"folder is matched whole and with its case",
         {record("Exact", "https://a.example/", "Work"), record("Lower", "https://b.example/", "work"),
          record("Nested", "https://c.example/", "Work / Projects"), record("None")},
         {"", "Work", false},
         en,
         {"Exact"}},
        {"the query spans title and address",
         {record("Rust Guide", "https://doc.example/book"), record("Guide", "https://other.example/")},
         {"guide https://doc", "", false},
         en,
         {"Rust Guide"}},
        {"the query reaches the folder",
         {record("One", "https://a.example/", "Recipes"), record("Two")},
         {"recip", "", false},
         en,
         {"One"}},
        {"one space finds every bookmark", {record("B"), record("A")}, {" ", "", false}, en, {"A", "B"}},
        {"case is ignored, accents are not",
         {record("Café Noir", "https://a.example/"), record("CAFE", "https://b.example/")},
         {"cafe", "", false},
         en,
         {"CAFE"}},
        {"the query is not trimmed", {record("ab"), record("a b")}, {"a ", "", false}, en, {"a b"}},
        {"numbers compare by value", {record("x 10"), record("x 2"), record("x 1")}, {}, en, {"x 1", "x 2", "x 10"}},
        {"case only breaks a tie", {record("beta"), record("Apple"), record("apple"), record("Banana")}, {}, en,
         {"apple", "Apple", "Banana", "beta"}},
        {"equal titles keep their stored order",
         {record("Same", "https://1.example/"), record("Other", "https://0.example/"), record("Same", "https://2.example/"),
          record("Same", "https://3.example/")},
         {},
         en,
         {"https://0.example/", "https://1.example/", "https://2.example/", "https://3.example/"},
         true},
        {"English sorts ç with c", {record("Cz"), record("Çay")}, {}, en, {"Çay", "Cz"}},
        {"Turkish sorts ç after c", {record("Çay"), record("Cz")}, {}, tr, {"Cz", "Çay"}},
        {"Turkish sorts ı before i", {record("iz"), record("ıs")}, {}, tr, {"ıs", "iz"}},
        {"dotted and dotless capitals meet in both languages (English)",
         {record("İstanbul Rehberi"), record("Izmir")},
         {"istanbul", "", false},
         en,
         {"İstanbul Rehberi"}},
        {"dotted and dotless capitals meet in both languages (Turkish)",
         {record("İstanbul"), record("ISPARTA"), record("Ankara")},
         {"is", "", false},
         tr,
         {"ISPARTA", "İstanbul"}},
        {"nothing passes", {record("A", "https://a.example/", "Work")}, {"zzz", "Work", true}, en, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(visibleBookmarks(c.records, c.filter, c.language), c.byAddress), c.expected);
        // The panel's kept order gives the same rows.
        BookmarkOrder order;
        order.update(c.records, c.language);
        std::vector<Bookmark> kept;
        for (const Bookmark* b : order.visible(c.filter)) kept.push_back(*b);
        EXPECT_EQ(shown(kept, c.byAddress), c.expected);
    }
}

TEST(BookmarkListingTest, TheKeptOrderFollowsTheRecordsAndTheLanguage) {
    std::vector<Bookmark> records{record("Çay"), record("Cz")};
    BookmarkOrder order;
    order.update(records, AppLanguage::en);
    EXPECT_EQ(order.visible({})[0]->title, "Çay");
    order.update(records, AppLanguage::tr);
    EXPECT_EQ(order.visible({})[0]->title, "Cz");
    records[1].deleted = true;
    order.update(records, AppLanguage::tr);
    ASSERT_EQ(order.visible({}).size(), 1u);
    EXPECT_EQ(order.visible({})[0]->title, "Çay");
}

TEST(BookmarkListingTest, TheDetailAndWhatOpens) {
    EXPECT_EQ(bookmarkDetail(record("T", "https://a.example/", "Work")), "Work · https://a.example/");
    EXPECT_EQ(bookmarkDetail(record("T", "https://a.example/")), "https://a.example/");
    for (const char* address : {"ftp://example.com/", "https://user@example.com/", "https://u:p@example.com/",
                                "https:///path", "not an address", "file:///etc/passwd"})
        EXPECT_FALSE(openableAddress(record("T", address))) << address;
    EXPECT_TRUE(openableAddress(record("T", "HTTPS://Example.com/")));
}

TEST(BookmarkListingTest, SaveNeedsAWebAddressAsTypedAndATitle) {
    struct SaveCase {
        const char* title;
        const char* address;
        bool savable;
    };
    for (const auto& c : std::vector<SaveCase>{
             {"Page", "https://example.com/", true},
             {"Page", "HTTPS://EXAMPLE.COM/", true},
             {"Page", "Http://example.com", true},
             {"  spaced words  ", "https://example.com/", true},
             {"Page", "ftp://example.com/", false},
             {"Page", "https://", false},
             {"Page", "https://user@example.com/", false},
             {"Page", "https://user:secret@example.com/", false},
             {"Page", " https://example.com/", false},
             {"Page", "example.com", false},
             {"Page", "", false},
             {"", "https://example.com/", false},
             {"   ", "https://example.com/", false},
             {"\n\t ", "https://example.com/", false},
         }) {
        EXPECT_EQ(canSaveBookmark(record(c.title, c.address)), c.savable) << "'" << c.title << "' " << c.address;
    }
}

}  // namespace
