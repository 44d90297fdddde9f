#include "services/sync/BrowserSync.hpp"

#include "foundation/Language.hpp"
#include "services/sync/SyncFolderStore.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace norvale;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

const std::string offText = "Sync is off.";
const std::string onText = "Sync is on. The sync folder decides when the transfer happens.";
const std::string overLimitText = "The data to sync exceeds the limit; your local records are preserved.";

// The eight hex digits and the 28 fixed characters make 36, plus the closing null, which fills the
// 37-byte buffer exactly. For example, 7 gives 00000007-0000-4000-8000-000000000000, so the same
// number names the same page on each computer.
Uuid idNumber(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return *Uuid::parse(text);
}

// Equal arguments give equal pages, so a test can compare what arrived on one computer with a
// fresh page(1) instead of keeping the original. An empty address is replaced by one built from
// the number.
SyncedPage page(int n, std::string address = {}) {
    if (address.empty()) address = "https://example.com/" + std::to_string(n);
    return SyncedPage{idNumber(n), "Page " + std::to_string(n), std::move(address)};
}

// Stands in for the file-sync tool: brings a file over where the other
// folder lacks it or holds an older version, keeping its time.
void copyFile(const std::string& source, const std::string& target) {
    // The content goes to a side name first and takes its final name by rename, once both bytes
    // and time are right. A target that exists already is replaced by that rename.
    writeFile(target + ".part", readFile(source));
    // syncFolders settles differing contents by file time, so the copy has to count as old as its
    // source, not as new as the moment of copying.
    std::filesystem::last_write_time(target + ".part", std::filesystem::last_write_time(source));
    std::filesystem::rename(target + ".part", target);
}

// Takes the identity file along with the records, so a computer built on the target folder
// afterwards starts under the same account.
void copyFolder(const std::string& from, const std::string& to) {
    for (const auto& name : listFolder(from)) copyFile(from + "/" + name, to + "/" + name);
}

// Without the identity file, the tool brings over only the records.
void syncFolders(const std::string& a, const std::string& b, bool withIdentity = true) {
    // The union is collected before anything is copied, so a file present on both sides is handled
    // once and the copies made below do not affect the list.
    std::set<std::string> names;
    for (const auto* folder : {&a, &b})
        for (const auto& name : listFolder(*folder))
            if (withIdentity || name != SyncFolderStore::identityFileName) names.insert(name);
    for (const auto& name : names) {
        const std::string inA = a + "/" + name, inB = b + "/" + name;
        // A name in the set exists in at least one folder, so if B lacks it, A has it. Deletions
        // therefore do not travel: a file removed on one side comes back from the other.
        if (!std::filesystem::exists(inB)) {
            copyFile(inA, inB);
        } else if (!std::filesystem::exists(inA)) {
            copyFile(inB, inA);
        } else if (readFile(inA) != readFile(inB)) {
            // Reached when the contents differ. The comparison is strict, so with equal times B's
            // version wins; the first set-up test relies on this when it expects B's identity to
            // be kept.
            if (std::filesystem::last_write_time(inA) > std::filesystem::last_write_time(inB))
                copyFile(inA, inB);
            else
                copyFile(inB, inA);
        }
    }
}

// One simulated computer: its own state folder with a sync folder, bookmarks,
// preferences, and windows that open, change and close the tabs sync hands
// them.
struct Computer {
    // The callbacks capture the clock and scheduler by reference and this object by address. Both
    // arguments must outlive the computer, and the computer must not move, which is why the
    // fixture holds it through a unique_ptr.
    Computer(const norvale::test::TempFolder& root, const std::string& name, ManualScheduler& scheduler, Date& clock,
             std::string hostName)
        : folder(root.file(name + "/sync")),
          bookmarks(std::nullopt, [&clock] { return clock; }),
          preferences(std::nullopt, scheduler),
          host(std::move(hostName)) {
        // Sync does not make a missing folder itself but reports it in the status, so the folder
        // has to exist before the store is opened.
        std::filesystem::create_directories(folder);
        BrowserSyncOptions options;
        options.scheduler = &scheduler;
        options.clock = [&clock] { return clock; };
        options.hostName = [this] { return host; };
        // The defaults file lies beside the sync folder under the computer's name. Building a
        // second computer with the same name therefore picks up the earlier device ID and tab
        // state, which is how a restart is simulated.
        options.defaultsFile =
            AtomicJSONFile(root.file(name + "/" + SyncDefaults::fileName), SyncDefaults::maximumBytes);
        sync = std::make_unique<BrowserSync>(bookmarks, preferences, SyncFolderStore::open(folder, scheduler),
                                             std::move(options));
        sync->setPages([this] { return pages; });
        // Plays the windows' part: a deletion mark closes the page if it is open and is ignored
        // otherwise, an unknown page is opened, and a known one is overwritten in place.
        sync->setApplyTabs([this](const std::vector<SyncedTabRecord>& records) {
            // Replaced on each call, so tests see the latest batch and not a running total.
            handedOver = records;
            for (const auto& r : records) {
                // Searched again for each record, because the erase or push_back of the previous
                // one may have invalidated the iterator.
                auto open = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.id == r.page.id; });
                if (r.deleted) {
                    if (open != pages.end()) pages.erase(open);
                } else if (open == pages.end()) {
                    pages.push_back(r.page);
                } else {
                    *open = r.page;
                }
            }
            // The windows report their changes; sync must not take them for
            // local ones.
            sync->schedulePush();
        });
        // Set after sync exists, since the callback dereferences it. From here on a bookmark edit
        // requests a push by itself, whereas a test that changes pages has to ask for one.
        bookmarks.setDidChange([this] { sync->schedulePush(); });
    }

    // The cast is unchecked; it holds because the constructor hands BrowserSync a SyncFolderStore.
    SyncFolderStore& store() { return *static_cast<SyncFolderStore*>(sync->cloud()); }
    // Puts a semicolon after each name, so one peer reads "beta;" and an empty result means no
    // other computer is known.
    std::string otherNames() const {
        std::string names;
        for (const auto& d : sync->otherDevices()) names += d.name + ";";
        return names;
    }
    // Another computer's value arrives in the folder.
    void receive(const std::string& key, const std::string& bytes) {
        // Written straight to disk, past the store, as the file-sync tool would do. The rescan
        // announces nothing, so the test starts the pull or push itself and decides when the value
        // is read.
        writeFile(folder + "/" + key, bytes);
        store().rescan(SyncFolderStore::Announce::nothing);
    }

    std::string folder;
    BookmarkStore bookmarks;
    Preferences preferences;
    std::string host;
    std::vector<SyncedPage> pages;
    std::vector<SyncedTabRecord> handedOver;
    // Declared last so that it is destroyed first, while the bookmarks, preferences and page list
    // that its callbacks reach still exist.
    std::unique_ptr<BrowserSync> sync;
};

// Members are destroyed in reverse order, so the computers go before the clock, the scheduler and
// the temporary folders they refer to. New members that computers depend on belong above the list.
class BrowserSyncTest : public ::testing::Test {
protected:
    // The language is shared by the whole process. Resetting it here also covers a test that ended
    // early at a failed ASSERT after switching to Turkish.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    // The returned reference stays valid while more computers are added, because the vector moves
    // the pointers and not the objects. Clearing the list ends it.
    Computer& computer(const std::string& name, const std::string& host = "alpha") {
        computers.push_back(std::make_unique<Computer>(root, name, scheduler, clock, host));
        return *computers.back();
    }
    // The file-sync tool runs: each computer sees the other's files.
    void share(Computer& a, Computer& b, bool withIdentity = true) {
        // Files are exchanged first, then both stores rescan, and then the work due now runs. No
        // time passes, so a push that still waits for its delay stays waiting until the test
        // advances the scheduler.
        syncFolders(a.folder, b.folder, withIdentity);
        for (auto* c : {&a, &b}) c->store().rescan(SyncFolderStore::Announce::changes);
        scheduler.runDue();
    }

    norvale::test::TempStateHome home;
    norvale::test::TempFolder root;
    ManualScheduler scheduler;
    // Changes where a test assigns it, and not with the scheduler.
    Date clock{800'000'000};
    std::vector<std::unique_ptr<Computer>> computers;
};

}  // namespace

TEST_F(BrowserSyncTest, TwoComputersShareTabsBookmarksAndTheirNames) {
    auto& a = computer("a", "alpha");
    // The second computer joins a folder that is shared already.
    std::filesystem::create_directories(root.file("b/sync"));
    // Done before B is built, so that B finds A's identity file in place and adopts it instead of
    // writing its own.
    copyFolder(a.folder, root.file("b/sync"));
    auto& b = computer("b", "beta");
    EXPECT_EQ(a.store().accountIdentity(), b.store().accountIdentity());
    EXPECT_NE(a.sync->deviceID(), b.sync->deviceID());

    // A tab opened on A arrives at B.
    a.pages = {page(1)};
    a.bookmarks.addBookmark("From A", "https://a.example/");
    a.sync->syncNow();
    scheduler.advance(BrowserSync::pushDelay);
    EXPECT_EQ(a.sync->status(), onText);
    // No syncNow is needed here: the bookmark callback has requested the push, and the delay that
    // follows lets it run.
    b.bookmarks.addBookmark("From B", "https://b.example/");
    scheduler.advance(BrowserSync::pushDelay);
    share(a, b);
    EXPECT_EQ(b.pages, std::vector<SyncedPage>{page(1)});

    // B closes it; A gets the deletion mark and closes it too.
    b.pages.clear();
    // Clearing the list tells sync nothing; this request stands for the windows reporting the
    // closed tab.
    b.sync->schedulePush();
    scheduler.advance(BrowserSync::pushDelay);
    share(a, b);
    EXPECT_TRUE(a.pages.empty());
    ASSERT_EQ(a.handedOver.size(), 1u);
    EXPECT_TRUE(a.handedOver[0].deleted);
    // The writer shows that the mark came from B's replica and was not made by A itself.
    EXPECT_EQ(a.handedOver[0].writer, b.sync->deviceID());

    // Bookmark edits on both sides converge, the later edit winning.
    scheduler.advance(BrowserSync::pushDelay);
    // One more exchange before the edit, so that both sides hold both bookmarks and the rename
    // meets an existing copy on B.
    share(a, b);
    // Without this step the rename would happen at the very same time as the bookmarks were added,
    // and there would be no later edit to win.
    clock = clock.adding(10);
    auto renamed = a.bookmarks.bookmarks().front();
    ASSERT_EQ(b.bookmarks.bookmarks().size(), 2u);
    renamed.title = "Renamed on A";
    a.bookmarks.upsert(renamed);
    scheduler.advance(BrowserSync::pushDelay);
    share(a, b);
    // The first exchange takes A's rename to B; this second round carries back whatever B pushed
    // after merging it.
    scheduler.advance(BrowserSync::pushDelay);
    share(a, b);
    EXPECT_EQ(a.bookmarks.records(), b.bookmarks.records());
    EXPECT_EQ(b.bookmarks.bookmarks().size(), 2u);

    EXPECT_EQ(a.otherNames(), "beta;");
    EXPECT_EQ(b.otherNames(), "alpha;");
    // devices() counts this computer too, whereas the names above leave it out.
    EXPECT_EQ(a.sync->devices().size(), 2u);
}

TEST_F(BrowserSyncTest, PushesTwoSecondsAfterTheLastRequestAndNeverForChangesItApplies) {
    auto& a = computer("a");
    a.pages = {page(1)};
    a.sync->schedulePush();
    scheduler.advance(1.5);
    // Asked again at 1.5 seconds, the wait starts over. At 3.4 seconds nothing has been written
    // yet, although a delay counted from the first request would have ended at 2.0; the last 0.1
    // completes two seconds after the second request.
    a.sync->schedulePush();
    scheduler.advance(1.9);
    EXPECT_EQ(a.sync->status(), offText);
    EXPECT_TRUE(a.store().values().empty());
    scheduler.advance(0.1);
    EXPECT_EQ(a.sync->status(), onText);
    // One value each for the computer's tabs, bookmarks and device snapshot.
    EXPECT_EQ(a.store().values().size(), 3u);

    // The pull ran the windows' change report inside the merge: no push.
    EXPECT_FALSE(a.sync->pushPending());
    // The windows were handed this computer's own page, and their callback did call schedulePush,
    // so the check above proves that the request was ignored and not that it was never made.
    EXPECT_EQ(a.handedOver.size(), 1u);

    // Nothing changed: nothing written, the status still set.
    const auto before = listFolder(a.folder);
    const auto bytes = readFile(a.folder + "/" + sync_keys::openTabReplica(a.sync->deviceID()));
    // Switching off changes the status, so the later "on" text must come from the new push and
    // cannot be left over from the first.
    a.sync->setSyncSwitch(BrowserSync::SyncSwitch::off);
    EXPECT_EQ(a.sync->status(), offText);
    a.sync->setSyncSwitch(BrowserSync::SyncSwitch::on);
    // With the time moved on by a minute, a tab replica written afresh with a new time would
    // differ from the bytes saved above.
    clock = clock.adding(60);
    a.sync->push();
    EXPECT_EQ(a.sync->status(), onText);
    EXPECT_EQ(readFile(a.folder + "/" + sync_keys::openTabReplica(a.sync->deviceID())), bytes);
    EXPECT_EQ(listFolder(a.folder), before);
}

TEST_F(BrowserSyncTest, TheSyncSwitchGuardsEveryEntryPoint) {
    auto& a = computer("a");
    a.pages = {page(1)};
    // A pull merges but leaves the store without values: the delay passes here with sync still on,
    // and the store is found empty below.
    a.sync->pull();
    scheduler.advance(BrowserSync::pushDelay);
    a.sync->setSyncSwitch(BrowserSync::SyncSwitch::off);
    EXPECT_TRUE(a.sync->devices().empty());
    EXPECT_EQ(a.preferences.stored().syncEnabled, false);

    a.sync->syncNow();
    a.sync->schedulePush();
    a.sync->push();
    a.sync->handleExternalChange(KeyValueStore::ChangeReason::serverChange);
    a.sync->handleExternalChange(KeyValueStore::ChangeReason::quotaViolation);
    // Well past the push delay, so a push that one of the calls above had merely scheduled would
    // have shown itself by now.
    scheduler.advance(10);
    EXPECT_EQ(a.sync->status(), offText);
    EXPECT_TRUE(a.store().values().empty());

    // An absent setting counts as on.
    auto record = a.preferences.stored();
    // Set through the preferences and not through the switch, which would store an explicit value.
    record.syncEnabled = std::nullopt;
    a.preferences.setStored(record);
    a.sync->syncNow();
    scheduler.advance(BrowserSync::pushDelay);
    EXPECT_EQ(a.sync->status(), onText);
}

// Builds BrowserSync directly, because Computer creates its folder and passes an open store. With
// a null store, BrowserSync looks for the default folder inside the temporary state home.
TEST_F(BrowserSyncTest, WithoutTheSyncFolderNothingRuns) {
    BookmarkStore bookmarks(std::nullopt);
    Preferences preferences(std::nullopt, scheduler);
    BrowserSyncOptions options;
    options.scheduler = &scheduler;
    // An explicit nullopt means no defaults file. The second options object below leaves the field
    // alone and so gets the one in the state folder.
    options.defaultsFile = std::nullopt;
    BrowserSync sync(bookmarks, preferences, nullptr, std::move(options));
    EXPECT_FALSE(sync.available());
    EXPECT_EQ(sync.cloud(), nullptr);
    const std::string missing = "The sync folder " + home.stateFile(SyncFolderStore::folderName) +
                                " does not exist. Create it, share it with your file-sync tool and restart Norvale.";
    EXPECT_EQ(sync.status(), missing);
    // Even an explicit switch-on leaves the status at the missing folder, and no push is left
    // waiting.
    sync.setSyncSwitch(BrowserSync::SyncSwitch::on);
    sync.syncNow();
    sync.schedulePush();
    sync.push();
    EXPECT_FALSE(sync.pushPending());
    EXPECT_EQ(sync.status(), missing);

    // The folder of the state folder is the one used by default.
    std::filesystem::create_directories(home.stateFile(SyncFolderStore::folderName));
    BrowserSyncOptions again;
    again.scheduler = &scheduler;
    BrowserSync withFolder(bookmarks, preferences, nullptr, std::move(again));
    EXPECT_TRUE(withFolder.available());
    EXPECT_EQ(withFolder.status(), offText);
    EXPECT_TRUE(std::filesystem::exists(home.stateFile(SyncDefaults::fileName)));
}

TEST_F(BrowserSyncTest, StatusTextsOfTheFailurePaths) {
    // The texts are compared as prefixes, because the encoding failure adds details after its
    // colon. The arrange step runs on a computer that has one page already, and may replace or
    // extend it.
    struct Case {
        const char* name;
        std::function<void(Computer&)> arrange;
        std::string english;
        std::string turkish;
    };
    // The bytes FF and FE cannot occur in UTF-8, so a title made of them cannot be encoded.
    const std::string badUTF8 = "\xff\xfe";
    const std::vector<Case> cases = {
        {"folder gone", [](Computer& c) { std::filesystem::remove_all(c.folder); }, "Could not reach the sync folder.",
         "Eşitleme klasörüne ulaşılamadı."},
        {"snapshot over its limit",
         [](Computer& c) {
             // Thirteen addresses of 8,020 bytes come to 104,260 bytes. The page count stays far
             // below 100, so it is the size that fails and not the number of pages.
             for (int n = 0; n < 13; ++n) c.pages.push_back(page(n, "https://example.com/" + std::string(8000, 'x')));
         },
         overLimitText, "Eşitlenecek veri sınırı aşıyor; yerel kayıtlarınız korunuyor."},
        {"unencodable title",
         [badUTF8](Computer& c) {
             c.pages = {SyncedPage{idNumber(1), badUTF8, "https://example.com/"}};
         },
         "Sync could not be prepared: ", "Eşitleme hazırlanamadı: "},
        {"folder full",
         [](Computer& c) {
             // The files are empty, so the store is full by its number of keys while their
             // contents add nothing to the total size.
             for (std::size_t i = 0; i < SyncFolderStore::maximumKeys; ++i)
                 writeFile(c.folder + "/tabs-v1-K" + std::to_string(i), "");
         },
         "The sync folder is full; your local records are preserved.",
         "Eşitleme klasörü dolu; yerel kayıtlarınız korunuyor."},
        {"bookmarks over their limit",
         [](Computer& c) {
             // The hundred addresses alone come to 752,190 bytes, while the open tabs remain a
             // single small page.
             for (int n = 0; n < 100; ++n)
                 c.bookmarks.addBookmark("B", "https://example.com/" + std::to_string(n) + std::string(7500, 'b'));
         },
         "Bookmarks exceed the sync limit; open tabs are still synced.",
         "Yer imleri eşitleme sınırını aşıyor; açık sekmeler eşitlenmeye devam ediyor."},
    };
    for (const auto language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The running count gives each case an unused folder. The new variable hides the
            // fixture's method of the same name even in its own initializer, hence the explicit
            // this.
            auto& computer = this->computer("status" + std::to_string(computers.size()));
            computer.pages = {page(1)};
            c.arrange(computer);
            computer.sync->syncNow();
            scheduler.advance(BrowserSync::pushDelay);
            const std::string& expected = language == AppLanguage::en ? c.english : c.turkish;
            EXPECT_EQ(computer.sync->status().substr(0, expected.size()), expected);
            // The line is made again in a new language, and its observers told.
            int told = 0;
            // Connected after the failure has set the status, so the count covers the language
            // change alone.
            auto observer = computer.sync->observeStatus([&] { ++told; });
            LanguageCenter::shared().setLanguage(language == AppLanguage::en ? AppLanguage::tr : AppLanguage::en);
            const std::string& translated = language == AppLanguage::en ? c.turkish : c.english;
            EXPECT_EQ(computer.sync->status().substr(0, translated.size()), translated);
            EXPECT_EQ(told, 1);
            // The callback refers to a counter local to this pass, while the computer lives on in
            // the fixture. It must be gone before the language changes back and the counter leaves
            // scope.
            observer.disconnect();
            LanguageCenter::shared().setLanguage(language);
        }
    }
}

TEST_F(BrowserSyncTest, BookmarksOverTheirLimitStillLetTheTabsTravel) {
    auto& a = computer("a");
    a.pages = {page(1)};
    for (int n = 0; n < 100; ++n)
        a.bookmarks.addBookmark("B", "https://example.com/" + std::to_string(n) + std::string(7500, 'b'));
    a.sync->push();
    const std::string id = a.sync->deviceID();
    // The bookmarks are withheld as a whole and not cut to fit, while tabs and device snapshot are
    // written in the same push.
    EXPECT_FALSE(a.store().data(sync_keys::bookmarkReplica(id)));
    EXPECT_TRUE(a.store().data(sync_keys::openTabReplica(id)));
    EXPECT_TRUE(a.store().data(sync_keys::deviceSnapshot(id)));
}

TEST_F(BrowserSyncTest, AWriteThatDoesNotReachTheFolderIsNotReportedAsSuccess) {
    auto& a = computer("a");
    a.pages = {page(1)};
    a.sync->push();
    ASSERT_EQ(a.sync->status(), onText);
    std::filesystem::remove_all(a.folder);
    // Gives the second push something new to write; with unchanged tabs it could leave the replica
    // alone and not run into the missing folder.
    a.pages.push_back(page(2));
    a.sync->push();
    EXPECT_EQ(a.sync->status(), "Could not reach the sync folder.");
}

TEST_F(BrowserSyncTest, TheStoreTotalIsCheckedAtItsBound) {
    auto& a = computer("a");
    a.pages = {page(1)};
    a.sync->push();
    ASSERT_EQ(a.sync->status(), onText);
    std::size_t own = 0;
    // Adds up the sizes of the values and leaves the keys out, because that is how the limit is
    // measured.
    for (const auto& [key, value] : a.store().values()) own += value.size();
    const std::string filler = "tabs-v1-FILLER";
    for (const auto& [extra, expected] : {std::pair{0, onText}, std::pair{1, overLimitText}}) {
        // Were the own values 1,000 bytes, the filler would take the maximum less 1,000, for a
        // total exactly at the limit, which passes. One byte more must fail. The filler is not
        // valid JSON, but the push is judged by size here.
        a.receive(filler, std::string(sync_keys::maximumTotalBytes - own + std::size_t(extra), 'f'));
        a.sync->push();
        EXPECT_EQ(a.sync->status(), expected) << extra;
    }
}

TEST_F(BrowserSyncTest, UnreadableBookmarksAreReportedAndTheOthersStillApplied) {
    auto& a = computer("a");
    Bookmark remote;
    remote.id = idNumber(7);
    remote.title = "Remote";
    remote.address = "https://remote.example/";
    remote.modified = Date{5};
    // One unreadable value and one sound replica side by side: the pull must apply the second in
    // spite of the first.
    a.receive("bookmarks-v1", "not json");
    a.receive(sync_keys::bookmarkReplica("REMOTE"), syncStoreText(std::vector<Bookmark>{remote}));
    a.sync->pull();
    // Applying them is no local change.
    EXPECT_FALSE(a.sync->pushPending());
    EXPECT_EQ(a.sync->status(),
              "Some bookmarks in the sync folder could not be read; your existing records are preserved.");
    EXPECT_EQ(a.bookmarks.bookmarks(), std::vector<Bookmark>{remote});
    // The push that follows has the last word.
    scheduler.advance(BrowserSync::pushDelay);
    // No push is pending, so the delay above ran none and this one is started by hand. The test
    // has not removed the unreadable value, yet the successful push replaces the message.
    a.sync->push();
    EXPECT_EQ(a.sync->status(), onText);
}

TEST_F(BrowserSyncTest, AnotherAccountTurnsSyncOffAndClearsTheTabState) {
    auto& a = computer("a");
    a.pages = {page(1)};
    a.sync->syncNow();
    scheduler.advance(BrowserSync::pushDelay);
    ASSERT_FALSE(a.sync->tabState().records.empty());
    ASSERT_TRUE(a.sync->defaults().values().openTabs);
    const auto firstAccount = a.store().accountIdentity();
    EXPECT_EQ(a.sync->defaults().values().accountIdentity, bytesOf(*firstAccount));
    // Another computer's snapshot proves it pushed under this account only
    // when it names the account.
    const auto otherUnder = [&](std::optional<std::string> account) {
        // The snapshot is encoded anew with the given account, or with none, under one fixed key,
        // so each call replaces what the other computer said before.
        SyncedDevice other{"OTHER", "beta", clock, {}, std::nullopt};
        if (account) other.account = Uuid::parse(*account);
        a.receive(sync_keys::deviceSnapshot("OTHER"), syncStoreText(other));
        a.sync->syncNow();
    };
    // Neither a snapshot without an account nor one naming a foreign account may count as proof.
    for (const auto& account : {std::optional<std::string>{}, std::optional(Uuid::random().text())}) {
        otherUnder(account);
        EXPECT_FALSE(a.sync->defaults().values().peerRecordsRead);
    }
    // With another computer seen under this account, the identity change below counts as a
    // different account and turns sync off. Two computers that have not yet met under one identity
    // go on instead, as the first set-up test shows.
    otherUnder(firstAccount);
    EXPECT_EQ(a.sync->defaults().values().peerRecordsRead, true);

    // Reported by the store.
    writeFile(a.folder + "/" + SyncFolderStore::identityFileName, Uuid::random().text());
    a.store().rescan(SyncFolderStore::Announce::changes);
    // The rescan announces the changed identity; running the due work lets sync react to it.
    scheduler.runDue();
    EXPECT_EQ(a.sync->status(),
              "The sync folder changed. Sync was turned off; check the folder before turning it back on.");
    EXPECT_EQ(a.preferences.stored().syncEnabled, false);
    EXPECT_TRUE(a.sync->tabState().records.empty());
    EXPECT_FALSE(a.sync->defaults().values().openTabs);
    EXPECT_TRUE(a.sync->devices().empty());
    // The stored identity still names the first account...
    EXPECT_EQ(a.sync->defaults().values().accountIdentity, bytesOf(*firstAccount));

    // ...so turning sync back on finds the change again, then passes.
    a.sync->setSyncSwitch(BrowserSync::SyncSwitch::on);
    // This first attempt compares the stored identity with the folder's, records the new one and
    // leaves sync off. The second attempt finds them equal and goes through, so the user has to
    // confirm once more.
    EXPECT_EQ(a.sync->status(), "The sync folder changed. Check the folder before turning sync back on.");
    EXPECT_EQ(a.preferences.stored().syncEnabled, false);
    EXPECT_EQ(a.sync->defaults().values().accountIdentity, bytesOf(*a.store().accountIdentity()));
    a.sync->setSyncSwitch(BrowserSync::SyncSwitch::on);
    scheduler.advance(BrowserSync::pushDelay);
    EXPECT_EQ(a.sync->status(), onText);
    // What the other computer pushed under the first account is no proof
    // for the new one; its next snapshot is.
    EXPECT_FALSE(a.sync->defaults().values().peerRecordsRead);
    // Names the new account, which also prepares the last identity change of this test.
    otherUnder(a.store().accountIdentity());
    scheduler.advance(BrowserSync::pushDelay);
    // This computer's own snapshot names the account it pushes under.
    EXPECT_EQ(
        json::decode<SyncedDevice>(json::parse(textOf(*a.store().data(sync_keys::deviceSnapshot(a.sync->deviceID())))))
            .account,
        Uuid::parse(*a.store().accountIdentity()));

    // Turkish, and a quota report changes only the status.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    a.sync->handleExternalChange(KeyValueStore::ChangeReason::quotaViolation);
    EXPECT_EQ(a.sync->status(), "Eşitleme klasörü dolu; yerel kayıtlarınız korunuyor.");
    EXPECT_FALSE(a.sync->pushPending());
    for (auto reason :
         {std::optional{KeyValueStore::ChangeReason::serverChange},
          std::optional{KeyValueStore::ChangeReason::initialSync}, std::optional<KeyValueStore::ChangeReason>{}}) {
        a.sync->handleExternalChange(reason);
        EXPECT_TRUE(a.sync->pushPending());
        // Lets the waiting push run, so that the next reason starts with none pending and its
        // check cannot pass on the previous one's request.
        scheduler.advance(BrowserSync::pushDelay);
    }
    writeFile(a.folder + "/" + SyncFolderStore::identityFileName, Uuid::random().text());
    a.store().rescan(SyncFolderStore::Announce::changes);
    scheduler.runDue();
    EXPECT_EQ(a.sync->status(),
              "Eşitleme klasörü değişti. Eşitleme kapatıldı; yeniden açmadan önce klasörü kontrol edin.");
}

// Two computers set up on new folders before the file-sync tool's first
// exchange each write an identity; the tool keeps one, and both go on under
// it, each writing only its own files, whether the kept identity file comes
// over with the other computer's records or only after them.
TEST_F(BrowserSyncTest, FirstSetUpOnTwoComputersConvergesOnOneIdentity) {
    for (const bool recordsFirst : {false, true}) {
        SCOPED_TRACE(recordsFirst ? "records before the identity file" : "records with the identity file");
        // Taken before the computers are added, so the runs use a0 and b0, then a2 and b2, and the
        // second does not inherit state from the first.
        const std::string run = std::to_string(computers.size());
        auto& a = computer("a" + run, "alpha");
        auto& b = computer("b" + run, "beta");
        ASSERT_NE(a.store().accountIdentity(), b.store().accountIdentity());
        a.pages = {page(1)};
        b.pages = {page(2)};
        for (auto* c : {&a, &b}) {
            c->sync->syncNow();
            scheduler.advance(BrowserSync::pushDelay);
            EXPECT_EQ(c->sync->status(), onText);
        }
        const std::string identityFile = std::string("/") + SyncFolderStore::identityFileName;
        // B was set up last, and syncFolders prefers B on equal times, so B's identity is the one
        // that survives the exchange.
        const std::string kept = readFile(b.folder + identityFile);

        if (recordsFirst) {
            // Both read and push what the other wrote under its own identity.
            share(a, b, false);
            scheduler.advance(BrowserSync::pushDelay);
            share(a, b, false);
            scheduler.advance(BrowserSync::pushDelay);
            // Compared with false and not with true, because an absent setting also means on.
            for (auto* c : {&a, &b}) ASSERT_NE(c->preferences.stored().syncEnabled, false) << c->host;
        }
        // This exchange settles the identity. The delay lets both push under it, and the next
        // exchange carries those snapshots across.
        share(a, b);
        scheduler.advance(BrowserSync::pushDelay);
        share(a, b);
        for (auto* c : {&a, &b}) {
            EXPECT_EQ(c->sync->status(), onText) << c->host;
            EXPECT_NE(c->preferences.stored().syncEnabled, false) << c->host;
            EXPECT_EQ(readFile(c->folder + identityFile), kept) << c->host;
            EXPECT_EQ(c->sync->defaults().values().accountIdentity, bytesOf(*c->store().accountIdentity())) << c->host;
        }
        EXPECT_EQ(a.store().accountIdentity(), b.store().accountIdentity());
        // Each has the other's tab.
        EXPECT_EQ(a.pages.size(), 2u);
        EXPECT_EQ(b.pages.size(), 2u);
        // Each computer's keys hold only what that computer wrote.
        const auto folderA = listFolder(a.folder);
        EXPECT_EQ(folderA, listFolder(b.folder));
        // The identity file and three values from each of the two computers. A computer writing
        // under the other's key or leaving extra files behind would change the list.
        EXPECT_EQ(folderA.size(), 7u);

        // Once both pushed under the identity they share, another one is
        // another account.
        writeFile(a.folder + identityFile, Uuid::random().text());
        a.store().rescan(SyncFolderStore::Announce::changes);
        scheduler.runDue();
        EXPECT_EQ(a.preferences.stored().syncEnabled, false);
    }
}

TEST_F(BrowserSyncTest, SnapshotsKeepTheirLimitsAndOtherComputersWords) {
    // The empty host name makes sync fall back to a general word for the computer, which is
    // checked in both languages.
    auto& a = computer("a", "");
    for (int n = 0; n < 120; ++n) a.pages.push_back(page(n));
    a.sync->push();
    auto own =
        json::decode<SyncedDevice>(json::parse(textOf(*a.store().data(sync_keys::deviceSnapshot(a.sync->deviceID())))));
    // Too many own pages are cut and not refused: of pages 0 to 119 the first hundred stay, so the
    // last one kept is page 99.
    EXPECT_EQ(own.pages.size(), 100u);
    EXPECT_EQ(own.pages.back(), page(99));
    EXPECT_EQ(own.name, "Computer");

    auto device = [&](const std::string& id, std::vector<SyncedPage> pages, double updated,
                      std::string name = "remote") {
        return syncStoreText(SyncedDevice{id, name, Date{updated}, pages, std::nullopt});
    };
    // One page over the limit. What this computer trims in its own list, it refuses in another's:
    // TOOMANY is missing from the result entirely.
    std::vector<SyncedPage> hundredOne;
    for (int n = 0; n < 101; ++n) hundredOne.push_back(page(n));
    std::string longName;
    // Each "ü" takes two bytes in UTF-8. The 130 characters make 260 bytes, and the expected name
    // keeps 128 characters, or 256 bytes, so the limit counts characters and does not split one.
    for (int i = 0; i < 130; ++i) longName += "ü";
    a.receive(sync_keys::deviceSnapshot("TOOMANY"), device("TOOMANY", hundredOne, 1));
    // A repeated page ID makes the whole snapshot unusable.
    a.receive(sync_keys::deviceSnapshot("REPEATED"), device("REPEATED", {page(1), page(1)}, 1));
    a.receive(sync_keys::deviceSnapshot("SAME1"), device("SAME1", {page(1)}, 5));
    a.receive(sync_keys::deviceSnapshot("SAME2"), device("SAME2", {page(2)}, 5));
    // Here single pages are dropped and the snapshot stays: the script address and the one
    // carrying a user name and password go, and page 3 remains.
    a.receive(sync_keys::deviceSnapshot("WORDS"),
              device("WORDS",
                     {page(3), SyncedPage{idNumber(4), "bad", "javascript:alert(1)"},
                      SyncedPage{idNumber(5), "bad", "https://user:pw@example.com/"}},
                     9, longName));
    a.receive(sync_keys::deviceSnapshot("HUGE"), std::string(sync_keys::maximumDeviceSnapshotBytes + 1, ' '));
    a.sync->pull();

    std::vector<std::string> order;
    for (const auto& d : a.sync->otherDevices()) order.push_back(d.id);
    // The latest update comes first, so WORDS at 9 leads. SAME1 and SAME2 share the time 5 and are
    // ordered by ID.
    EXPECT_EQ(order, (std::vector<std::string>{"WORDS", "SAME1", "SAME2"}));
    const auto words = a.sync->otherDevices().front();
    EXPECT_EQ(words.pages, std::vector<SyncedPage>{page(3)});
    EXPECT_EQ(words.name, longName.substr(0, 128 * 2));

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // Changes the page list so that the push has a new snapshot to write, now with the fallback
    // name in Turkish.
    a.pages.erase(a.pages.begin());
    a.sync->push();
    own =
        json::decode<SyncedDevice>(json::parse(textOf(*a.store().data(sync_keys::deviceSnapshot(a.sync->deviceID())))));
    EXPECT_EQ(own.name, "Bilgisayar");
}

TEST_F(BrowserSyncTest, ReplicasAreReadWithinTheirLimits) {
    // A replica of `count` records, padded to exactly `bytes` bytes when given.
    auto replica = [](std::size_t count, std::optional<std::size_t> bytes) {
        std::vector<SyncedTabRecord> records;
        for (std::size_t i = 0; i < count; ++i)
            records.push_back({page(int(i) + 1000, "https://r.example/"), 1, "REMOTE", false, std::nullopt});
        if (bytes) {
            // Unsigned, so the requested size must not be below that of the unpadded text. Each
            // added letter is one byte in the encoded text, and 100 records with up to 8,000 each
            // leave room for 800,000, enough for the sizes asked for below.
            std::size_t missing = *bytes - syncStoreText(records).size();
            for (auto& r : records) {
                const std::size_t add = std::min<std::size_t>(missing, 8000);
                r.page.address += std::string(add, 'p');
                missing -= add;
            }
        }
        return syncStoreText(records);
    };
    struct Case {
        std::size_t count;
        std::optional<std::size_t> bytes;
        bool read;
    };
    // Two bounds, each tried at its last accepted value and one beyond: 700,000 bytes with few
    // records, and 4,096 records without padding.
    const std::vector<Case> cases = {
        {100, 700'000, true},
        {100, 700'001, false},
        {4096, std::nullopt, true},
        {4097, std::nullopt, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes ? std::to_string(*c.bytes) + " bytes" : std::to_string(c.count) + " records");
        // A new computer for each case, so records accepted in one cannot be counted in the next.
        auto& a = computer("replica" + std::to_string(n++));
        const std::string text = replica(c.count, c.bytes);
        if (c.bytes) {
            // Guards the helper itself: if the padding missed its size, the cases at the byte
            // bound would prove nothing.
            ASSERT_EQ(text.size(), *c.bytes);
        }
        a.receive(sync_keys::openTabReplica("REMOTE"), text);
        a.sync->pull();
        // An oversized replica is dropped whole and not read up to its limit. The computer has no
        // pages of its own, so the count comes from the replica alone.
        EXPECT_EQ(a.sync->tabState().records.size(), c.read ? c.count : 0u);
    }
}

TEST_F(BrowserSyncTest, TheTabStateOutlivesARestartAndABadOneIsReplacedByTheNextPull) {
    auto& a = computer("a");
    a.pages = {page(1), page(2)};
    a.sync->pull();
    // State and ID are copied, because the computer they come from is destroyed before they are
    // compared.
    const auto state = a.sync->tabState();
    const auto id = a.sync->deviceID();
    // Ends the first computer before its successor opens the same files; the reference to it must
    // not be used afterwards.
    computers.clear();

    auto& again = computer("a");
    EXPECT_EQ(again.sync->deviceID(), id);
    EXPECT_EQ(again.sync->tabState(), state);
    computers.clear();

    // A value that does not decode: an empty state, the value left as it was.
    const std::string path = root.file("a/" + std::string(SyncDefaults::fileName));
    auto values = json::decode<SyncDefaults::Values>(json::parse(readFile(path)));
    // The file stays valid JSON and the damage sits inside this one value, so the device ID and
    // the other settings can still be read.
    values.openTabs = bytesOf("{broken");
    writeFile(path, json::encode(values.toJSON()));
    auto& third = computer("a");
    EXPECT_TRUE(third.sync->tabState().records.empty());
    // Loading must not overwrite what it could not decode; the pull below is what replaces it.
    EXPECT_EQ(third.sync->defaults().values().openTabs, bytesOf("{broken"));
    third.pages = {page(3)};
    third.sync->pull();
    EXPECT_EQ(json::decode<SyncedTabState>(json::parse(textOf(*third.sync->defaults().values().openTabs))),
              third.sync->tabState());
}
