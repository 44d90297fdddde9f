#include "services/bookmarks/BookmarkStore.hpp"

#include "foundation/Language.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

Bookmark record(std::string address, std::string title = "Page", double modified = 100, bool deleted = false,
                std::string folder = {}) {
    Bookmark b;
    b.id = Uuid::random();
    b.title = std::move(title);
    b.address = std::move(address);
    b.folder = std::move(folder);
    b.modified = Date{modified};
    b.deleted = deleted;
    return b;
}

std::string numbered(std::size_t i) { return "https://example.com/" + std::to_string(i); }

// `live` bookmarks and `marks` deletion marks; mark i is dated i.
std::vector<Bookmark> population(std::size_t live, std::size_t marks) {
    std::vector<Bookmark> out;
    for (std::size_t i = 0; i < live; ++i) out.push_back(record(numbered(i)));
    for (std::size_t i = 0; i < marks; ++i) out.push_back(record(numbered(live + i), "Gone", double(i), true));
    return out;
}

std::string encoded(const std::vector<Bookmark>& records) { return json::encode(json::encodeValue(records)); }

std::size_t liveCount(const std::vector<Bookmark>& records) {
    return std::count_if(records.begin(), records.end(), [](const Bookmark& b) { return b.isLive(); });
}

class BookmarkStoreTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    std::string path() const { return home.stateFile(BookmarkStore::fileName); }
    AtomicJSONFile file() const {
        return AtomicJSONFile::inStateFolder(BookmarkStore::fileName, BookmarkStore::maximumFileBytes);
    }
    void store(const std::vector<Bookmark>& records) { writeFile(path(), encoded(records)); }
    std::vector<Bookmark> onDisk() const { return json::decode<std::vector<Bookmark>>(json::parse(readFile(path()))); }

    // A store on the state file whose clock reads `now` and which counts its
    // didChange calls.
    std::unique_ptr<BookmarkStore> open() {
        auto s = std::make_unique<BookmarkStore>(file(), [this] { return now; });
        s->setDidChange([this] { ++changes; });
        return s;
    }

    norvale::test::TempStateHome home;
    Date now{1000};
    int changes = 0;
};

TEST_F(BookmarkStoreTest, LoadKeepsOnlyStorableRecords) {
    const std::string base = "https://example.com/";
    const std::string longest = base + std::string(BookmarkStore::maximumAddressBytes - base.size(), 'a');
    // "e" and a combining accent: one character of two code points.
    std::string accented;
    for (int i = 0; i < 600; ++i) accented += "e\u0301";

    auto first = record("https://example.com/first", "First");
    auto sameID = record("https://example.com/second", "Second");
    sameID.id = first.id;
    const std::vector<std::pair<const char*, Bookmark>> dropped = {
        {"ftp", record("ftp://example.com/file")},
        {"no host", record("https:///path")},
        {"no scheme", record("example.com")},
        {"user name", record("https://user@example.com/")},
        {"password", record("https://user:secret@example.com/")},
        {"empty user information", record("https://@example.com/")},
        {"script", record("javascript:alert(1)")},
        {"8193 bytes", record(longest + "a")},
        {"second of an id", sameID},
    };
    std::vector<Bookmark> kept = {first, record(longest, "Longest"), record("HTTP://EXAMPLE.ORG/", "Upper case"),
                                  record("https://example.net/", accented, 100, false, std::string(600, 'f'))};
    std::vector<Bookmark> file = kept;
    for (const auto& [label, b] : dropped) file.push_back(b);
    store(file);

    auto s = open();
    EXPECT_EQ(s->warning(), std::nullopt);
    ASSERT_EQ(s->records().size(), kept.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s->records()[i], kept[i]) << i;
    EXPECT_EQ(s->records()[0].title, "First") << "the first record of an id wins";
    // Cut to 512 characters: whole accented letters, never half of one.
    EXPECT_EQ(s->records()[3].title, accented.substr(0, 512 * 3));
    EXPECT_EQ(s->records()[3].folder, std::string(512, 'f'));

    // Nothing dropped is written back.
    s->persist();
    EXPECT_EQ(onDisk(), s->records());
    EXPECT_EQ(changes, 1);
}

TEST_F(BookmarkStoreTest, UndecodableFileIsSetAsideAndReplacedOnTheNextChange) {
    auto good = encoded({record("https://example.com/")});
    auto missingFavorite = good;
    missingFavorite.replace(missingFavorite.find("\"favorite\":false,"), 17, "");
    writeFile(path(), missingFavorite);

    auto s = open();
    const auto names = norvale::test::listFolder(home.stateFolder());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("bookmarks-v1-corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(s->warning(), "Bookmarks could not be read; preserved as " + names[0] + ".");
    EXPECT_EQ(readFile(home.stateFile(names[0])), missingFavorite);
    EXPECT_TRUE(s->records().empty());
    EXPECT_TRUE(s->writable());
    EXPECT_FALSE(fileExists(path()));

    s->addBookmark("Fresh", "https://fresh.example/");
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk()[0].title, "Fresh");
}

TEST_F(BookmarkStoreTest, FileThatCannotBeReadIsNeverOverwritten) {
    // A link to itself cannot be looked at: reading fails without a set-aside copy.
    std::filesystem::create_directories(home.stateFolder());
    ASSERT_EQ(symlink(BookmarkStore::fileName, path().c_str()), 0);

    auto s = open();
    EXPECT_FALSE(s->writable());
    ASSERT_TRUE(s->warning().has_value());
    EXPECT_EQ(s->warning()->rfind("Bookmarks could not be read: ", 0), 0u) << *s->warning();
    const auto readWarning = s->warning();

    s->addBookmark("Kept in memory", "https://example.com/");
    EXPECT_EQ(s->bookmarks().size(), 1u);
    EXPECT_EQ(s->warning(), readWarning) << "nothing was written, so nothing failed";
    EXPECT_EQ(changes, 1) << "sync still hears of the change";
    EXPECT_TRUE(std::filesystem::is_symlink(path()));
}

TEST_F(BookmarkStoreTest, FailedSaveKeepsRecordsAndWarnsInTurkishInBothLanguages) {
    auto s = open();
    s->addBookmark("One", "https://one.example/");
    // A folder in the file's place makes every write fail.
    std::filesystem::remove(path());
    std::filesystem::create_directory(path());

    for (auto language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        s->addBookmark("", std::string("https://") + (language == AppLanguage::en ? "en" : "tr") + ".example/");
        ASSERT_TRUE(s->warning().has_value());
        EXPECT_EQ(s->warning()->rfind("Yer imleri kaydedilemedi: ", 0), 0u) << *s->warning();
        EXPECT_GT(s->warning()->size(), std::string("Yer imleri kaydedilemedi: ").size());
    }
    EXPECT_EQ(s->bookmarks().size(), 3u);
    EXPECT_TRUE(s->writable());
    EXPECT_EQ(changes, 3);

    // Still writable: once the way is clear the next change writes everything.
    std::filesystem::remove(path());
    s->persist();
    EXPECT_EQ(onDisk().size(), 3u);
}

TEST_F(BookmarkStoreTest, AddBookmark) {
    auto s = open();
    s->addBookmark("", "https://example.com/page?q=1");
    ASSERT_EQ(s->bookmarks().size(), 1u);
    const Bookmark added = s->bookmarks()[0];
    EXPECT_EQ(added.title, "example.com");
    EXPECT_EQ(added.address, "https://example.com/page?q=1");
    EXPECT_EQ(added.folder, "");
    EXPECT_FALSE(added.favorite);
    EXPECT_FALSE(added.deleted);
    EXPECT_EQ(added.modified, now);
    EXPECT_EQ(onDisk(), s->records());

    // Refused without any write or call: an address already bookmarked, and
    // addresses that are not web addresses.
    for (const char* address : {"https://example.com/page?q=1", "ftp://example.com/", "https://u:p@example.com/",
                                "about:blank", "not an address"})
        s->addBookmark("Again", address);
    EXPECT_EQ(s->records().size(), 1u);
    EXPECT_EQ(changes, 1);

    // A deletion mark does not block: the page is bookmarked again, as a new record.
    Bookmark gone = added;
    gone.deleted = true;
    s->upsert(gone);
    s->addBookmark("Back", "https://example.com/page?q=1");
    ASSERT_EQ(s->records().size(), 2u);
    EXPECT_EQ(s->bookmarks().size(), 1u);
    EXPECT_NE(s->bookmarks()[0].id, added.id);
    EXPECT_EQ(s->bookmarks()[0].title, "Back");
}

TEST_F(BookmarkStoreTest, UpsertEditsAndDeletesInPlace) {
    store({record("https://a.example/", "A", 1, false, "Work"), record("https://b.example/", "B", 1, false, "Home"),
           record("https://c.example/", "C", 1, false, "Work"), record("https://d.example/", "D", 1, false, "")});
    auto s = open();
    EXPECT_EQ(s->folders(), (std::vector<std::string>{"Home", "Work"}));

    Bookmark b = s->records()[1];
    b.favorite = true;
    b.title = "Renamed";
    s->upsert(b);
    EXPECT_EQ(s->records()[1].title, "Renamed");
    EXPECT_TRUE(s->records()[1].favorite);
    EXPECT_EQ(s->records()[1].modified, now) << "every edit is dated";

    now = Date{2000};
    b = s->records()[1];
    b.deleted = true;
    s->upsert(b);
    EXPECT_EQ(s->bookmarks().size(), 3u);
    EXPECT_EQ(s->folders(), std::vector<std::string>{"Work"});
    ASSERT_EQ(onDisk().size(), 4u) << "the deletion mark stays in the file";
    EXPECT_TRUE(onDisk()[1].deleted);
    EXPECT_EQ(onDisk()[1].modified, Date{2000});

    // A record that is not a web address, or whose address the file could not
    // keep, changes nothing: an edit must not make the bookmark vanish.
    const auto before = s->records();
    Bookmark edited = s->records()[0];
    for (std::string address : {std::string("ftp://a.example/"), "https://a.example/" + std::string(9000, 'x')}) {
        edited.address = address;
        s->upsert(edited);
    }
    EXPECT_EQ(s->records(), before);
    EXPECT_EQ(changes, 2);
}

TEST_F(BookmarkStoreTest, OnlyLiveBookmarksCountTowardTheLimit) {
    // A full store refuses a new bookmark, and reviving a deletion mark.
    store(population(BookmarkStore::maximumBookmarks, 3));
    auto full = open();
    const auto before = full->records();
    EXPECT_EQ(full->addBookmark("One more", "https://new.example/"), BookmarkStore::Addition::limitReached);
    EXPECT_EQ(full->warning(), "The bookmark limit has been reached.");
    Bookmark revived = before.back();
    revived.deleted = false;
    full->upsert(revived);
    EXPECT_EQ(full->warning(), "The bookmark limit has been reached.");
    EXPECT_EQ(full->records(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(readFile(path()), encoded(before)) << "nothing written";
    // A deletion takes no room.
    Bookmark deleted = before.front();
    deleted.deleted = true;
    full->upsert(deleted);
    EXPECT_EQ(changes, 1);

    // Years of deletions never block adding: 4999 bookmarks and 5000 marks.
    changes = 0;
    store(population(BookmarkStore::maximumBookmarks - 1, BookmarkStore::maximumDeletionMarks));
    auto s = open();
    s->addBookmark("Added", "https://new.example/");
    EXPECT_EQ(s->warning(), std::nullopt);
    EXPECT_EQ(s->bookmarks().size(), BookmarkStore::maximumBookmarks);

    // One more deletion forgets the oldest mark (dated 0), not a bookmark.
    Bookmark last = s->bookmarks().back();
    last.deleted = true;
    s->upsert(last);
    const auto& records = s->records();
    EXPECT_EQ(liveCount(records), BookmarkStore::maximumBookmarks - 1);
    EXPECT_EQ(records.size() - liveCount(records), BookmarkStore::maximumDeletionMarks);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Bookmark& b) { return b.modified == Date{0}; }),
              0);
    EXPECT_EQ(onDisk(), records);
}

TEST_F(BookmarkStoreTest, NormalizedKeepsFirstBookmarksAndNewestMarksInOrder) {
    // Marks interleaved with bookmarks, as an id-ordered merge leaves them.
    std::vector<Bookmark> input;
    for (std::size_t i = 0; i < BookmarkStore::maximumBookmarks + 2; ++i) {
        input.push_back(record(numbered(i), "Live " + std::to_string(i)));
        input.push_back(record(numbered(100000 + i), "Gone", double(i), true));
    }
    const auto out = BookmarkStore::normalized(input);
    ASSERT_EQ(out.size(), BookmarkStore::maximumBookmarks + BookmarkStore::maximumDeletionMarks);
    // Order is kept: bookmark i, then the marks that survive.
    EXPECT_EQ(out[0].title, "Live 0");
    EXPECT_EQ(out[1].title, "Live 1") << "mark 0 is the oldest and goes";
    EXPECT_EQ(out[2].title, "Live 2") << "so does mark 1";
    EXPECT_EQ(out[3].modified, Date{2});
    EXPECT_EQ(out.back().modified, Date{double(BookmarkStore::maximumBookmarks + 1)});
    std::size_t live = 0;
    for (const auto& b : out) {
        if (!b.isLive()) continue;
        EXPECT_EQ(b.title, "Live " + std::to_string(live++));
    }
    EXPECT_EQ(live, BookmarkStore::maximumBookmarks) << "the last two bookmarks are over the limit";
}

TEST_F(BookmarkStoreTest, OldestMarksGiveWayWhenTheFileWouldPassItsLimit) {
    const std::vector<Bookmark> records = {
        record("https://live.example/", "Live", 5), record("https://old.example/", "Old", 1, true),
        record("https://mid.example/", "Mid", 2, true), record("https://new.example/", "New", 3, true)};
    // Room for everything but one mark.
    const auto limit = static_cast<std::int64_t>(encoded(records).size() - 1);
    BookmarkStore s(AtomicJSONFile(path(), limit), [this] { return now; });
    s.applySyncedBookmarks(records);
    EXPECT_EQ(s.warning(), std::nullopt);
    const auto disk = onDisk();
    EXPECT_EQ(disk, s.records());
    ASSERT_EQ(disk.size(), 3u);
    for (const auto& b : disk) EXPECT_NE(b.title, "Old");

    // When the bookmarks alone are too large, the save fails and says so.
    BookmarkStore tight(AtomicJSONFile(home.stateFile("tight.json"), 20), [this] { return now; });
    tight.addBookmark("Live", "https://live.example/");
    EXPECT_EQ(tight.warning(), "Yer imleri kaydedilemedi: The file exceeds the size limit.");
    EXPECT_EQ(tight.bookmarks().size(), 1u);
}

TEST_F(BookmarkStoreTest, MergeTakesTheStrictlyNewerCopyAndSortsByID) {
    auto a = record("https://a.example/", "A local", 50);
    auto b = record("https://b.example/", "B local", 50);
    store({b, a});
    auto s = open();

    auto tie = a;
    tie.title = "A remote";
    auto newer = b;
    newer.title = "B remote";
    newer.modified = Date{50.001};
    auto remoteOnly = record("https://c.example/", "C");
    auto deletion = record("https://d.example/", "D", 60, true);
    s->applySyncedBookmarks({tie, newer, remoteOnly, deletion});

    ASSERT_EQ(s->records().size(), 4u);
    for (std::size_t i = 1; i < s->records().size(); ++i)
        EXPECT_LT(s->records()[i - 1].id.text(), s->records()[i].id.text()) << "stored in the order of the ids' text";
    auto titleOf = [&](const Uuid& id) {
        for (const auto& r : s->records())
            if (r.id == id) return r.title;
        return std::string("(missing)");
    };
    EXPECT_EQ(titleOf(a.id), "A local") << "a tie keeps the local copy";
    EXPECT_EQ(titleOf(b.id), "B remote") << "a millisecond newer wins";
    EXPECT_EQ(s->bookmarks().size(), 3u);
    EXPECT_EQ(onDisk(), s->records());
    EXPECT_EQ(changes, 1);

    // The same records again change nothing: no write, no call.
    std::filesystem::remove(path());
    s->applySyncedBookmarks({tie, newer, remoteOnly, deletion});
    EXPECT_FALSE(fileExists(path()));
    EXPECT_EQ(changes, 1);

    // A newer live copy brings a deleted bookmark back.
    auto back = deletion;
    back.deleted = false;
    back.modified = Date{61};
    s->applySyncedBookmarks({back});
    EXPECT_EQ(s->bookmarks().size(), 4u);
}

TEST_F(BookmarkStoreTest, MergeLimitCountsBookmarksNotMarks) {
    // A full store with marks still takes a merge that adds only marks.
    store(population(BookmarkStore::maximumBookmarks, 10));
    auto s = open();
    s->applySyncedBookmarks({record("https://gone.example/", "Gone", 5, true)});
    EXPECT_EQ(s->warning(), std::nullopt);
    EXPECT_EQ(s->bookmarks().size(), BookmarkStore::maximumBookmarks) << "no bookmark lost to the id order";
    EXPECT_EQ(s->records().size(), BookmarkStore::maximumBookmarks + 11);

    // One bookmark more is refused whole.
    const auto before = s->records();
    s->applySyncedBookmarks({record("https://new.example/")});
    EXPECT_EQ(s->warning(), "Sync exceeds the bookmark limit; your existing records are preserved.");
    EXPECT_EQ(s->records(), before);
    EXPECT_EQ(changes, 1);
}

TEST_F(BookmarkStoreTest, LocalEditWinsOverACopyDatedByAFastClock) {
    // Another computer whose clock runs a day ahead sent this record.
    auto s = open();
    auto remote = record("https://example.com/", "Remote", now.adding(86400).secondsSinceReference);
    s->applySyncedBookmarks({remote});

    auto edited = s->records()[0];
    edited.title = "Edited here";
    s->upsert(edited);
    EXPECT_EQ(s->records()[0].modified, remote.modified.adding(BookmarkStore::editStepSeconds));

    // The other computer sends its unchanged copy again: the edit stays.
    s->applySyncedBookmarks({remote});
    EXPECT_EQ(s->records()[0].title, "Edited here");
    // With a sound clock an edit simply takes the time of day.
    now = now.adding(2 * 86400);
    edited = s->records()[0];
    s->upsert(edited);
    EXPECT_EQ(s->records()[0].modified, now);
}

TEST_F(BookmarkStoreTest, ObserversHearOnlyRealChanges) {
    auto s = open();
    int recordChanges = 0;
    int warningChanges = 0;
    s->observeRecords([&] { ++recordChanges; });
    s->observeWarning([&] { ++warningChanges; });
    s->addBookmark("A", "https://a.example/");
    EXPECT_EQ(recordChanges, 1);
    s->persist();
    EXPECT_EQ(recordChanges, 1) << "persist of normalised records notifies nobody";
    EXPECT_EQ(changes, 2) << "but always calls didChange";
    EXPECT_EQ(warningChanges, 0);
}

TEST_F(BookmarkStoreTest, WithoutAFileTheStoreWorksInMemory) {
    BookmarkStore s(std::nullopt);
    int calls = 0;
    s.setDidChange([&] { ++calls; });
    s.addBookmark("", "https://example.com/");
    EXPECT_EQ(s.bookmarks().size(), 1u);
    EXPECT_EQ(s.warning(), std::nullopt);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fileExists(home.stateFolder()));
}

}  // namespace
