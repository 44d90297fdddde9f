// The bookmark file written off the main thread: the newest list reaches the
// disk, a failed write comes back as the store's warning, and flush() leaves
// nothing waiting.

#include "services/bookmarks/BookmarkImport.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace norvale;

namespace {

Bookmark record(std::string address, std::string title = "Page") {
    Bookmark b;
    b.id = Uuid::random();
    b.title = std::move(title);
    b.address = std::move(address);
    b.modified = Date{100};
    return b;
}

std::vector<Bookmark> onDisk(const std::string& path) {
    return json::decode<std::vector<Bookmark>>(json::parse(test::readFile(path)));
}

TEST(BookmarkFileWriterTest, TheNewestListReachesTheDiskAndFlushLeavesNothingWaiting) {
    test::TempFolder folder;
    const std::string path = folder.file("bookmarks-v1.json");
    BookmarkStore store(AtomicJSONFile(path, BookmarkStore::maximumFileBytes));
    store.writeInBackground();
    for (int i = 0; i < 20; ++i) store.upsert(record("https://example.com/" + std::to_string(i)));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.writing(); }));
    EXPECT_EQ(onDisk(path).size(), 20u);
    EXPECT_EQ(onDisk(path), store.records());

    // At the end of the process no main loop runs: flush writes it all.
    store.upsert(record("https://example.com/last"));
    store.flush();
    EXPECT_FALSE(store.writing());
    EXPECT_EQ(onDisk(path), store.records());
    EXPECT_FALSE(store.warning());
}

TEST(BookmarkFileWriterTest, AFailedBackgroundWriteBecomesTheWarningAndKeepsTheRecords) {
    test::TempFolder folder;
    const std::string path = folder.file("bookmarks-v1.json");
    BookmarkStore store(AtomicJSONFile(path, BookmarkStore::maximumFileBytes));
    store.writeInBackground();
    // A folder where the file goes: the rename over it fails.
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(path + "/inside");
    store.upsert(record("https://example.com/"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store.warning().has_value(); }));
    EXPECT_EQ(store.warning()->rfind("Yer imleri kaydedilemedi: ", 0), 0u) << *store.warning();
    EXPECT_EQ(store.bookmarks().size(), 1u);

    // Still writable: the next change tries again and succeeds.
    std::filesystem::remove_all(path);
    store.upsert(record("https://example.org/"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.writing(); }));
    EXPECT_EQ(onDisk(path).size(), 2u);
}

TEST(BookmarkFileWriterTest, ImportedRecordsAreAddedOnceAndAllOrNone) {
    BookmarkStore store(std::nullopt);
    const std::string html =
        "<DL><p><DT><A HREF=\"https://a.example/\">A</A><DT><A HREF=\"https://b.example/\">B</A></DL>";
    const auto parsed = BookmarkStore::parseImport(html);
    EXPECT_EQ(store.importRecords(parsed), 2u);
    EXPECT_EQ(store.importRecords(BookmarkStore::parseImport(html)), 0u);
    EXPECT_EQ(store.bookmarks().size(), 2u);

    // One over the room left: nothing is added.
    std::vector<Bookmark> many;
    for (std::size_t i = 0; i + 1 < BookmarkStore::maximumBookmarks; ++i)
        many.push_back(record("https://many.example/" + std::to_string(i)));
    EXPECT_THROW(store.importRecords(many), BookmarkImportError);
    EXPECT_EQ(store.bookmarks().size(), 2u);
}

}  // namespace
