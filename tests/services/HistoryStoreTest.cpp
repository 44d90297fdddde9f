#include "services/history/HistoryStore.hpp"

#include "foundation/Language.hpp"

#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    AtomicJSONFile file() { return AtomicJSONFile::inStateFolder(HistoryStore::fileName, HistoryStore::maximumBytes); }
    std::string path() { return home.stateFile(HistoryStore::fileName); }

    std::unique_ptr<HistoryStore> makeStore(std::optional<AtomicJSONFile> f) {
        HistoryStore::Options options;
        options.scheduler = &clock;
        options.clock = [this] { return now; };
        options.enabled = [this] { return enabled; };
        return std::make_unique<HistoryStore>(std::move(f), std::move(options));
    }
    std::unique_ptr<HistoryStore> makeStore() { return makeStore(file()); }

    static std::string entryJSON(const std::string& url, const std::string& title = "T", double lastVisit = 100,
                                 const std::string& visitCount = "1") {
        return R"({"url":")" + url + R"(","title":")" + title + R"(","lastVisit":)" + std::to_string(lastVisit) +
               R"(,"visitCount":)" + visitCount + "}";
    }
    static std::string fileJSON(const std::vector<std::string>& entries) {
        std::string s = R"({"version":1,"entries":[)";
        for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
        return s + "]}";
    }
    std::vector<std::string> urls(const std::vector<HistoryEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.url);
        return out;
    }

    norvale::test::TempStateHome home;
    ManualScheduler clock;
    Date now{1000};
    bool enabled = true;
};

TEST_F(HistoryStoreTest, VisitsCountOnlyAfterTwoSecondsAndMoveToTheFront) {
    auto store = makeStore();
    store->recordVisit("https://a.test/", "A");
    store->recordVisit("https://b.test/", "B");
    now = now.adding(2.0);  // exactly two seconds: not counted
    store->recordVisit("https://a.test/", "A again");
    EXPECT_EQ(urls(store->entries()), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(store->entries()[0].visitCount, 1);
    EXPECT_EQ(store->entries()[0].title, "A again");
    EXPECT_EQ(store->entries()[0].lastVisit, now);
    now = now.adding(2.001);
    store->recordVisit("https://a.test/", "A");
    EXPECT_EQ(store->entries()[0].visitCount, 2);
}

TEST_F(HistoryStoreTest, OnlyWebAddressesAreRecorded) {
    auto store = makeStore();
    const std::string long8192 = "https://a.test/" + std::string(8192 - 15, 'x');
    const std::pair<std::string, bool> cases[] = {
        {"HTTPS://Upper.test/", true},
        {"http://plain.test/path?q=1", true},
        {"ftp://files.test/", false},
        {"about:blank", false},
        {"file:///etc/hosts", false},
        {"https://user:secret@site.test/", false},
        {"https://user@site.test/", false},
        {"https:///nohost", false},
        {long8192, true},
        {long8192 + "y", false},
    };
    for (const auto& [address, recorded] : cases) {
        const auto before = store->entries().size();
        store->recordVisit(address, "t");
        EXPECT_EQ(store->entries().size(), before + (recorded ? 1 : 0)) << address.substr(0, 40);
    }
}

TEST_F(HistoryStoreTest, TitlesFallBackToTheHostAndAreCutByCharacters) {
    auto store = makeStore();
    store->recordVisit("https://host.test/page", "");
    EXPECT_EQ(store->entries()[0].title, "host.test");
    std::string long600;
    for (int i = 0; i < 600; ++i) long600 += "é";  // two bytes each
    store->recordVisit("https://long.test/", long600);
    EXPECT_EQ(store->entries()[0].title, long600.substr(0, 1024));
}

TEST_F(HistoryStoreTest, TheCapDropsTheLeastRecent) {
    auto store = makeStore();
    for (int i = 0; i < 5000; ++i) {
        now = now.adding(1);
        store->recordVisit("https://s" + std::to_string(i) + ".test/", "t");
    }
    ASSERT_EQ(store->entries().size(), 5000u);
    store->recordVisit("https://s10.test/", "t");  // a refresh drops nothing
    EXPECT_EQ(store->entries().size(), 5000u);
    EXPECT_EQ(store->entries().back().url, "https://s0.test/");
    store->recordVisit("https://new.test/", "t");
    EXPECT_EQ(store->entries().size(), 5000u);
    EXPECT_EQ(store->entries().back().url, "https://s1.test/");
}

TEST_F(HistoryStoreTest, SearchRanksHostThenTitleThenAddressWithTies) {
    auto store = makeStore();
    // Recorded oldest first, so the list is newest first.
    const std::tuple<const char*, const char*, int> visits[] = {
        {"https://docs.test/rust", "Rust docs", 1},  // rank 1, visited before the blog
        {"https://blog.test/", "Learning rust", 1},  // rank 1
        {"https://www.rust.test/", "Home", 1},       // rank 0 after www.
        {"https://rustacean.test/", "Crabs", 3},     // rank 0, more visits
        {"https://other.test/?q=rust", "Other", 1},  // rank 2
        {"https://nothing.test/", "None", 1},
    };
    for (const auto& [url, title, count] : visits) {
        for (int i = 0; i < count; ++i) {
            now = now.adding(10);
            store->recordVisit(url, title);
        }
    }
    EXPECT_EQ(urls(store->search("  RUST\n", 10)),
              (std::vector<std::string>{"https://rustacean.test/", "https://www.rust.test/", "https://blog.test/",
                                        "https://docs.test/rust", "https://other.test/?q=rust"}));
    EXPECT_EQ(store->search("rust", 2).size(), 2u);
    EXPECT_TRUE(store->search(" \t ", 5).empty());
    EXPECT_TRUE(store->search("rust", 0).empty());
}

TEST_F(HistoryStoreTest, TurkishMatchingMeetsDottedCapitals) {
    auto store = makeStore();
    store->recordVisit("https://a.test/", "İleri Düzey");
    store->recordVisit("https://b.test/", "INDEX of files");
    store->recordVisit("https://c.test/", "kırmızı");
    for (auto language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        EXPECT_EQ(urls(store->search("ileri", 5)), std::vector<std::string>{"https://a.test/"});
        EXPECT_EQ(urls(store->search("index", 5)), std::vector<std::string>{"https://b.test/"});
        EXPECT_EQ(urls(store->search("KIRMIZI", 5)), std::vector<std::string>{"https://c.test/"});
    }
}

TEST_F(HistoryStoreTest, SavesOnceAfterTheLastChangeAndReloads) {
    auto store = makeStore();
    store->recordVisit("https://a.test/", "A");
    clock.advance(0.5);
    store->recordVisit("https://b.test/", "B");
    clock.advance(0.5);
    EXPECT_FALSE(fileExists(path()));
    clock.advance(0.1);
    ASSERT_TRUE(fileExists(path()));
    EXPECT_EQ(
        readFile(path()).rfind(R"({"version":1,"entries":[{"url":"https://b.test/","title":"B","lastVisit":1000)", 0),
        0u);
    auto again = makeStore();
    EXPECT_EQ(again->entries(), store->entries());
    // Removing an address that is not there schedules nothing.
    again->remove("https://zzz.test/");
    EXPECT_FALSE(again->savePending());
    again->remove("https://a.test/");
    EXPECT_TRUE(again->savePending());
}

TEST_F(HistoryStoreTest, LoadingSanitises) {
    writeFile(path(), fileJSON({
                                   entryJSON("https://dup.test/", "first", 50),
                                   entryJSON("https://new.test/", "n", 300),
                                   entryJSON("https://dup.test/", "second", 400),
                                   entryJSON("https://zero.test/", "z", 200, "0"),
                                   entryJSON("ftp://files.test/", "f", 200),
                                   entryJSON("https://long.test/", std::string(513, 't'), 200),
                               })
                          .insert(1, R"("extra":{"ignored":true},)"));
    auto store = makeStore();
    EXPECT_EQ(urls(store->entries()), (std::vector<std::string>{"https://new.test/", "https://dup.test/"}));
    EXPECT_EQ(store->entries()[1].title, "first");
    EXPECT_FALSE(store->warning().has_value());
}

TEST_F(HistoryStoreTest, UnreadableFilesAreSetAsideAndANewHistoryStarts) {
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "a directory at the path" : "an entry without lastVisit");
        if (directory)
            writeFile(path() + "/inside", "x");
        else
            writeFile(path(), R"({"version":1,"entries":[{"url":"https://a.test/","title":"A","visitCount":1}]})");
        auto store = makeStore();
        EXPECT_TRUE(store->entries().empty());
        ASSERT_TRUE(store->warning().has_value());
        EXPECT_EQ(store->warning()->rfind("History could not be read; preserved as history-v1-corrupt-", 0), 0u);
        EXPECT_TRUE(store->writable());
        store->recordVisit("https://b.test/", "B");
        clock.advance(1);
        EXPECT_EQ(makeStore()->entries().size(), 1u);
        std::remove(path().c_str());
    }
}

TEST_F(HistoryStoreTest, UnreachableFileMeansNoWritingThisRun) {
    // A file where the state folder should be: the history file's attributes
    // cannot be read at all.
    writeFile(home.stateFolder(), "in the way");
    auto store = makeStore();
    EXPECT_FALSE(store->writable());
    ASSERT_TRUE(store->warning().has_value());
    EXPECT_EQ(store->warning()->rfind("History could not be read; not saving this session: ", 0), 0u);
    store->recordVisit("https://a.test/", "A");
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_FALSE(store->savePending());
    EXPECT_EQ(readFile(home.stateFolder()), "in the way");

    auto withoutFile = makeStore(std::nullopt);
    EXPECT_FALSE(withoutFile->writable());
    withoutFile->recordVisit("https://a.test/", "A");
    EXPECT_FALSE(withoutFile->savePending());
}

TEST_F(HistoryStoreTest, AFailedSaveWarnsAndKeepsEverything) {
    auto store = makeStore();
    store->recordVisit("https://a.test/", "A");
    writeFile(path() + "/inside", "x");  // a directory appears at the file's path
    store->save();
    ASSERT_TRUE(store->warning().has_value());
    EXPECT_EQ(store->warning()->rfind("History could not be saved: ", 0), 0u);
    EXPECT_TRUE(store->writable());
    EXPECT_EQ(store->entries().size(), 1u);
    store->recordVisit("https://b.test/", "B");
    EXPECT_TRUE(store->savePending()) << "the next change tries again";
}

TEST_F(HistoryStoreTest, NothingHappensWhileHistoryIsOffAndTheFileSurvivesTurningItOn) {
    writeFile(path(), fileJSON({entryJSON("https://kept.test/", "K", 50)}));
    enabled = false;
    auto store = makeStore();
    EXPECT_TRUE(store->entries().empty()) << "nothing is read while off";
    store->recordVisit("https://a.test/", "A");
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(store->savePending());
    store->save();

    enabled = true;
    store->recordVisit("https://b.test/", "B");
    clock.advance(1);
    EXPECT_EQ(urls(makeStore()->entries()), (std::vector<std::string>{"https://b.test/", "https://kept.test/"}));
}

TEST_F(HistoryStoreTest, ClearCancelsThePendingSaveAndDeletesTheFile) {
    auto store = makeStore();
    store->recordVisit("https://a.test/", "A");
    store->save();
    ASSERT_TRUE(fileExists(path()));
    store->recordVisit("https://b.test/", "B");
    ASSERT_TRUE(store->savePending());
    store->clear();
    EXPECT_FALSE(store->savePending());
    clock.advance(5);
    EXPECT_FALSE(fileExists(path()));
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(HistoryStoreTest, AHistoryOverTheFileLimitKeepsItsNewestEntries) {
    auto store = makeStore();
    // 5000 addresses of about 2000 bytes are about 10 MB.
    for (int i = 0; i < 5000; ++i) {
        now = now.adding(1);
        store->recordVisit("https://s.test/" + std::to_string(i) + "/" + std::string(2000, 'p'), "t");
    }
    store->save();
    EXPECT_FALSE(store->warning().has_value()) << *store->warning();
    const std::string text = readFile(path());
    EXPECT_LE(text.size(), static_cast<std::size_t>(HistoryStore::maximumBytes));
    EXPECT_GT(text.size(), static_cast<std::size_t>(HistoryStore::maximumBytes) - 2100);
    const auto reloaded = makeStore()->entries();
    EXPECT_LT(reloaded.size(), 5000u);
    EXPECT_EQ(reloaded.front().url, store->entries().front().url);
    // The list in memory is the list saved.
    EXPECT_EQ(store->entries(), reloaded);
}

}  // namespace
