/*
 * Runs the sync store against real temporary folders: a/sync is this computer's shared folder,
 * b/sync another computer's, and copyFolder carries files between them. What a store finds when it
 * opens or rescans a folder is queued on a manual scheduler, so a test sees it in `heard` after
 * calling runDue. The tests pin down file modes, the account identity, the quota, which files
 * count as values and what happens when the folder disappears. The last one uses the main loop
 * instead, so that the store must notice a write without a rescan.
 */
#include "services/sync/SyncFolderStore.hpp"

#include "foundation/Uuid.hpp"
#include "services/sync/SyncRecords.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

using namespace norvale;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

using Reason = KeyValueStore::ChangeReason;

const std::string deviceA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string deviceB = "BBBBBBBB-0000-4000-8000-000000000002";

// Drops the file type bits, so that a result compares directly with an octal mode such as 0600.
mode_t modeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Stands in for the file-sync tool: copies every file of `from` that `to`
// lacks or holds with other bytes, through a temporary name as such tools do.
void copyFolder(const std::string& from, const std::string& to) {
    for (const auto& name : listFolder(from)) {
        const std::string source = from + "/" + name;
        // symlink_status looks at the link itself, so a symbolic link is skipped even when it
        // points to a regular file.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(source))) continue;
        const std::string target = to + "/" + name;
        const std::string bytes = readFile(source);
        // Leaving equal files untouched lets a test copy a folder back and have just the new files
        // change.
        if (std::filesystem::exists(target) && readFile(target) == bytes) continue;
        writeFile(to + "/.syncing." + name + ".tmp", bytes);
        // A rename within one folder puts the finished file under its final name in one step, so a
        // store watching `to` never finds half of it there.
        std::filesystem::rename(to + "/.syncing." + name + ".tmp", target);
    }
}

// Gives a test two sync folders and one list of announcements. Stores opened through open() share
// `scheduler` and `heard`, so with two of them alive an entry doesn't tell which store it came
// from.
class SyncFolderStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto* f : {&folderA, &folderB}) std::filesystem::create_directories(*f);
        // Wider than the store wants it, so that finding 0700 after an open proves that the store
        // tightened the mode.
        chmod(folderA.c_str(), 0755);
    }

    // Returns null when the folder can't be opened. The observer is attached after the store
    // exists and still hears the initial sync, because announcements wait for the scheduler to
    // run.
    std::unique_ptr<SyncFolderStore> open(const std::string& folder) {
        auto store = SyncFolderStore::open(folder, scheduler);
        if (store)
            store->observeExternalChanges([this](const KeyValueStore::ExternalChange& c) { heard.push_back(c); });
        return store;
    }

    // Must stay above the two paths: members initialize in the order of declaration, and both
    // paths are built from `root`.
    norvale::test::TempFolder root;
    std::string folderA = root.file("a/sync");
    std::string folderB = root.file("b/sync");
    ManualScheduler scheduler;
    std::vector<KeyValueStore::ExternalChange> heard;
};

}  // namespace

TEST_F(SyncFolderStoreTest, AnExistingFolderOpensPrivateWithAnAccountIdentity) {
    // A missing folder is not created, and a plain file is not accepted in its place.
    EXPECT_EQ(SyncFolderStore::open(root.file("missing"), scheduler), nullptr);
    writeFile(root.file("plain"), "not a folder");
    EXPECT_EQ(SyncFolderStore::open(root.file("plain"), scheduler), nullptr);

    auto store = open(folderA);
    ASSERT_TRUE(store);
    EXPECT_EQ(modeOf(folderA), 0700u);
    const std::string identityFile = folderA + "/" + SyncFolderStore::identityFileName;
    EXPECT_EQ(modeOf(identityFile), 0600u);
    ASSERT_TRUE(store->accountIdentity());
    EXPECT_TRUE(Uuid::parse(*store->accountIdentity()));
    EXPECT_EQ(readFile(identityFile), *store->accountIdentity() + "\n");
    EXPECT_TRUE(store->values().empty());

    // A second computer on the shared folder keeps the identity it finds.
    copyFolder(folderA, folderB);
    auto other = open(folderB);
    EXPECT_EQ(other->accountIdentity(), store->accountIdentity());

    // An empty folder announces nothing.
    scheduler.runDue();
    EXPECT_TRUE(heard.empty());
}

TEST_F(SyncFolderStoreTest, WritesAreAtomicPrivateFilesReadableAtOnce) {
    auto store = open(folderA);
    const std::string key = sync_keys::deviceSnapshot(deviceA);
    EXPECT_EQ(store->setData(key, bytesOf("one")), KeyValueStore::WriteResult::written);
    // The new value can be read as soon as setData returns, with no rescan and no run of the
    // scheduler.
    EXPECT_EQ(store->data(key), bytesOf("one"));
    EXPECT_EQ(store->setData(key, bytesOf("two")), KeyValueStore::WriteResult::written);
    EXPECT_EQ(readFile(folderA + "/" + key), "two");
    EXPECT_EQ(modeOf(folderA + "/" + key), 0600u);
    EXPECT_EQ(listFolder(folderA), (std::vector<std::string>{SyncFolderStore::identityFileName, key}));

    // A key is a file name of the layout, never a path.
    for (const char* bad : {"../escaped", "tabs-v1-../../escaped", "notes.txt"})
        EXPECT_EQ(store->setData(bad, bytesOf("x")), KeyValueStore::WriteResult::failed) << bad;
    // folderA is a/sync below the root, so "../escaped" taken as a path would create a/escaped.
    EXPECT_FALSE(std::filesystem::exists(root.file("a/escaped")));
    EXPECT_FALSE(std::filesystem::exists(root.file("escaped")));

    // Its own writes are no news to the store.
    EXPECT_TRUE(store->rescan(SyncFolderStore::Announce::changes));
    // The first run since the open, so it would also deliver anything the three refused keys had
    // queued: a failed write is silent, unlike one past the quota.
    scheduler.runDue();
    EXPECT_TRUE(heard.empty());
}

TEST_F(SyncFolderStoreTest, AnotherComputersFilesArriveAsServerChangesAndAttachAsInitialSync) {
    auto a = open(folderA);
    // The identity has to reach folderB before b opens. Otherwise b would make its own, and the
    // next copy would replace it and be heard as an account change.
    copyFolder(folderA, folderB);
    auto b = open(folderB);
    const std::string key = sync_keys::openTabReplica(deviceA);
    a->setData(key, bytesOf("[]"));
    a->setData(sync_keys::deviceSnapshot(deviceA), bytesOf("{}"));

    copyFolder(folderA, folderB);
    EXPECT_TRUE(b->rescan(SyncFolderStore::Announce::changes));
    scheduler.runDue();
    // Two files found by one rescan make one announcement that names both keys.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].reason, Reason::serverChange);
    EXPECT_EQ(heard[0].keys, (std::vector<std::string>{key, sync_keys::deviceSnapshot(deviceA)}));
    EXPECT_EQ(b->data(key), bytesOf("[]"));

    // Nothing new: nothing announced.
    heard.clear();
    b->rescan(SyncFolderStore::Announce::changes);
    scheduler.runDue();
    EXPECT_TRUE(heard.empty());

    // A store opened on a folder with values reports them as the first sync.
    b.reset();
    auto again = open(folderB);
    scheduler.runDue();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].reason, Reason::initialSync);
    // Two and not three: the identity file lies in the same folder but is no value.
    EXPECT_EQ(heard[0].keys.size(), 2u);
}

TEST_F(SyncFolderStoreTest, AnotherAccountIdentityIsAnAccountChange) {
    auto store = open(folderA);
    const auto first = store->accountIdentity();
    const std::string other = Uuid::random().text();
    writeFile(folderA + "/" + SyncFolderStore::identityFileName, other + "\n");
    store->rescan(SyncFolderStore::Announce::changes);
    scheduler.runDue();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].reason, Reason::accountChange);
    EXPECT_EQ(store->accountIdentity(), other);
    EXPECT_NE(first, other);
}

TEST_F(SyncFolderStoreTest, WritesPastTheQuotaAreRefusedAndAnnounced) {
    // This key has 56 bytes, a prefix of 20 and an identifier of 36. Names count towards the
    // total, so the largest value that fits is 1,048,576 - 56 = 1,048,520 bytes.
    const std::string key = sync_keys::bookmarkReplica(deviceA);
    struct Case {
        const char* name;
        std::size_t existingKeys;
        std::string key;
        std::size_t bytes;
        KeyValueStore::WriteResult result;
    };
    // The cases reach the limits separately: total bytes, number of keys and key length. The long
    // key is 8 + 57 = 65 bytes and gives overQuota, where a key with a bad name gives failed.
    const std::vector<Case> cases = {
        {"exactly 1 MiB with its key", 0, key, SyncFolderStore::maximumTotalBytes - key.size(),
         KeyValueStore::WriteResult::written},
        {"one byte over 1 MiB", 0, key, SyncFolderStore::maximumTotalBytes - key.size() + 1,
         KeyValueStore::WriteResult::overQuota},
        {"the 1024th key", 1023, key, 1, KeyValueStore::WriteResult::written},
        {"the 1025th key", 1024, key, 1, KeyValueStore::WriteResult::overQuota},
        {"a key of 65 bytes", 0, "tabs-v1-" + std::string(57, 'A'), 1, KeyValueStore::WriteResult::overQuota},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        norvale::test::TempFolder folder;
        // Written before the open, so that the store counts them from the start. They are empty,
        // so 1,024 of them stay far below the byte limit and the number of keys alone decides.
        for (std::size_t i = 0; i < c.existingKeys; ++i) writeFile(folder.file("tabs-v1-K" + std::to_string(i)), "");
        auto store = SyncFolderStore::open(folder.path(), scheduler);
        ASSERT_EQ(store->values().size(), c.existingKeys);
        std::vector<KeyValueStore::ExternalChange> told;
        store->observeExternalChanges([&](const auto& change) { told.push_back(change); });
        // Existing keys are announced as an initial sync. That is delivered and cleared here, so
        // `told` then holds just what the write below causes.
        scheduler.runDue();
        told.clear();

        EXPECT_EQ(store->setData(c.key, Bytes(c.bytes, 'x')), c.result);
        scheduler.runDue();
        const bool refused = c.result == KeyValueStore::WriteResult::overQuota;
        // A refused value must show up neither on disk nor in memory.
        EXPECT_EQ(std::filesystem::exists(folder.file(c.key)), !refused);
        EXPECT_EQ(store->data(c.key).has_value(), !refused);
        ASSERT_EQ(told.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(told[0].reason, Reason::quotaViolation);
        }
    }
}

// Apart from the good file, the entries have one reason each to be skipped: an unknown or
// conflict-copy name, a link, a size one byte over the limit, a foreign owner, or being a folder.
TEST_F(SyncFolderStoreTest, OnlyThisUsersRegularFilesWithKnownNamesAreRead) {
    const std::string good = sync_keys::deviceSnapshot(deviceB);
    writeFile(folderA + "/" + good, "good");
    writeFile(folderA + "/notes.txt", "foreign");
    writeFile(folderA + "/" + good + ".sync-conflict-20240101-120000-ABCDEFG", "conflict");
    writeFile(folderA + "/" + sync_keys::openTabReplica(deviceB) + " (conflicted copy 2024-01-01)", "conflict");
    writeFile(root.file("outside"), "outside");
    // The target is a regular file of this user, so the link itself is the reason to skip it.
    std::filesystem::create_symlink(root.file("outside"), folderA + "/" + sync_keys::openTabReplica(deviceB));
    writeFile(folderA + "/" + sync_keys::bookmarkReplica(deviceB),
              std::string(SyncFolderStore::maximumTotalBytes + 1, 'x'));
    const std::string foreignOwner = folderA + "/" + sync_keys::deviceSnapshot(deviceA);
    writeFile(foreignOwner, "someone else's");
    // Giving a file to another user needs privilege; without it the test ends here.
    ASSERT_EQ(chown(foreignOwner.c_str(), geteuid() + 4242, getegid()), 0);
    std::filesystem::create_directory(folderA + "/" + sync_keys::bookmarkReplica(deviceA));

    auto store = open(folderA);
    ASSERT_EQ(store->values().size(), 1u);
    EXPECT_EQ(store->data(good), bytesOf("good"));
}

TEST_F(SyncFolderStoreTest, AnUnreachableFolderRefusesToSynchronizeAndKeepsItsValues) {
    auto store = open(folderA);
    const std::string key = sync_keys::deviceSnapshot(deviceA);
    store->setData(key, bytesOf("kept"));
    EXPECT_TRUE(store->synchronize());
    std::filesystem::remove_all(folderA);
    EXPECT_FALSE(store->synchronize());
    // Losing the folder doesn't empty the store: values already read stay available, while new
    // writes report failed.
    EXPECT_EQ(store->data(key), bytesOf("kept"));
    EXPECT_EQ(store->setData(sync_keys::openTabReplica(deviceA), bytesOf("x")), KeyValueStore::WriteResult::failed);
}

TEST_F(SyncFolderStoreTest, TheFileMonitorNoticesAnotherComputersWrite) {
    // Opened directly and not through the fixture, because the notice of a changed file has to
    // arrive through the running main loop.
    auto store = SyncFolderStore::open(folderA, Scheduler::main());
    std::vector<KeyValueStore::ExternalChange> told;
    store->observeExternalChanges([&](const auto& change) { told.push_back(change); });
    // Gives folderB the same identity first, so the copy back brings one new file and no account
    // change.
    copyFolder(folderA, folderB);
    writeFile(folderB + "/" + sync_keys::openTabReplica(deviceB), "[]");
    copyFolder(folderB, folderA);
    ASSERT_TRUE(norvale::test::runMainLoopUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].reason, Reason::serverChange);
    EXPECT_EQ(told[0].keys, std::vector<std::string>{sync_keys::openTabReplica(deviceB)});
}
