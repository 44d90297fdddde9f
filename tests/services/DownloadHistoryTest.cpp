#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::TempFolder;
using norvale::test::TempStateHome;
using norvale::test::writeFile;
using Kind = DownloadRecord::State::Kind;

namespace {

class DownloadHistoryTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    std::string historyPath() const { return home.stateFile(DownloadCoordinator::historyFileName); }
    std::string resumeFolder() const { return home.stateFile(DownloadCoordinator::resumeFolderName); }
    std::string resumePath(const Uuid& id, const char* extension = "data") const {
        return resumeFolder() + "/" + id.text() + "." + extension;
    }

    std::shared_ptr<DownloadCoordinator> open() {
        auto coordinator = DownloadCoordinator::create(
            downloads.path(), AtomicJSONFile::inStateFolder(DownloadCoordinator::historyFileName,
                                                            DownloadCoordinator::historyMaximumBytes));
        coordinator->notice = [this](const std::string& text) { notices.push_back(text); };
        return coordinator;
    }

    // Saves are written off the main thread; this waits until they are on disk.
    static void settle(const std::shared_ptr<DownloadCoordinator>& coordinator) {
        ASSERT_TRUE(norvale::test::runMainLoopUntil([&] { return !coordinator->saving(); }));
    }

    void writeHistory(const std::vector<DownloadCoordinator::SavedDownload>& saved) {
        writeFile(historyPath(), json::encode(json::encodeValue(saved)));
    }

    static DownloadCoordinator::SavedDownload element(int n, bool finished) {
        DownloadCoordinator::SavedDownload saved;
        saved.id = Uuid::random();
        saved.filename = "file-" + std::to_string(n) + ".bin";
        saved.source = "https://example.test/file-" + std::to_string(n) + ".bin";
        saved.finished = finished;
        return saved;
    }

    // Resume data as a pause at quit leaves it: the record and the bytes.
    void writeResume(const Uuid& id, const std::string& address = "https://example.test/a.bin") {
        writeFile(resumePath(id), DownloadResumeData{address, "\"v1\"", std::nullopt}.encode());
        writeFile(resumePath(id, "part"), "partial bytes");
    }

    TempStateHome home;
    TempFolder downloads;
    std::vector<std::string> notices;
};

TEST_F(DownloadHistoryTest, LoadKeepsTheLast64InFileOrder) {
    for (int count : {64, 70}) {
        std::vector<DownloadCoordinator::SavedDownload> saved;
        for (int n = 0; n < count; ++n) saved.push_back(element(n, n % 2 == 0));
        writeHistory(saved);
        auto coordinator = open();
        ASSERT_EQ(coordinator->records().size(), 64u) << count;
        for (std::size_t i = 0; i < 64; ++i) {
            const auto& expected = saved[saved.size() - 64 + i];
            const auto& record = *coordinator->records()[i];
            EXPECT_EQ(record.id(), expected.id);
            EXPECT_EQ(record.filename(), expected.filename);
            EXPECT_EQ(record.state().kind(), expected.finished ? Kind::finished : Kind::failed);
            EXPECT_EQ(record.fraction(), expected.finished ? 1.0 : 0.0);
            EXPECT_TRUE(record.persistent());
        }
        EXPECT_FALSE(coordinator->loadWarning());
    }
}

TEST_F(DownloadHistoryTest, UnfinishedDownloadsComeBackFailedAndResumableOnlyWithTheirResumeData) {
    auto withData = element(1, false);
    auto withoutData = element(2, false);
    auto onlyRecord = element(3, false);  // its bytes are gone
    auto post = element(4, false);
    post.retryable = false;
    writeHistory({withData, withoutData, onlyRecord, post});
    writeResume(withData.id);
    writeFile(resumePath(onlyRecord.id), DownloadResumeData{"https://example.test/c", "\"c\"", std::nullopt}.encode());

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    auto coordinator = open();
    const auto& records = coordinator->records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records)
        EXPECT_EQ(record->state(),
                  DownloadRecord::State::failed("Önceki indirme tamamlanmadı. Yeniden deneyebilirsiniz."));
    EXPECT_TRUE(records[0]->canResume());
    EXPECT_EQ(records[0]->resumeData()->entityTag, "\"v1\"");
    EXPECT_FALSE(records[1]->canResume());
    EXPECT_TRUE(records[1]->canRetry());
    EXPECT_FALSE(records[2]->canResume());
    EXPECT_FALSE(records[3]->canRetry());
}

TEST_F(DownloadHistoryTest, UnusableResumeFilesAreIgnored) {
    std::vector<DownloadCoordinator::SavedDownload> saved;
    for (int n = 0; n < 5; ++n) saved.push_back(element(n, false));
    writeHistory(saved);
    for (const auto& s : saved) writeResume(s.id);
    writeFile(resumePath(saved[0].id), "");
    writeFile(resumePath(saved[1].id), std::string(DownloadCoordinator::resumeDataMaximumBytes + 1, 'x'));
    std::filesystem::remove(resumePath(saved[2].id));
    writeFile(downloads.file("elsewhere.data"),
              DownloadResumeData{"https://example.test/a", "\"a\"", std::nullopt}.encode());
    ASSERT_EQ(symlink(downloads.file("elsewhere.data").c_str(), resumePath(saved[2].id).c_str()), 0);
    writeFile(resumePath(saved[3].id), "not resume data\n");

    auto coordinator = open();
    ASSERT_EQ(coordinator->records().size(), 5u);
    for (int n = 0; n < 4; ++n) EXPECT_FALSE(coordinator->records()[n]->resumeData()) << n;
    EXPECT_TRUE(coordinator->records()[4]->resumeData());
    EXPECT_TRUE(coordinator->historyWritable());
}

TEST_F(DownloadHistoryTest, DestinationGivesTheShownName) {
    auto moved = element(1, true);
    moved.filename = "old name.bin";
    moved.destination = downloads.file("new name.bin");
    auto kept = element(2, true);
    writeHistory({moved, kept});

    auto coordinator = open();
    EXPECT_EQ(coordinator->records()[0]->filename(), "new name.bin");
    EXPECT_EQ(coordinator->records()[0]->destination(), downloads.file("new name.bin"));
    EXPECT_EQ(coordinator->records()[1]->filename(), "file-2.bin");

    // Saved back in the file's form: a file address, absent keys left out.
    coordinator->save();
    settle(coordinator);
    const json::Json file = json::parse(readFile(historyPath()));
    ASSERT_EQ(file.size(), 2u);
    std::vector<std::string> keys;
    for (auto it = file[0].begin(); it != file[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "source", "destination", "finished", "retryable"}));
    EXPECT_EQ(file[0]["filename"], "new name.bin");
    EXPECT_EQ(file[0]["destination"], "file://" + downloads.path() + "/new%20name.bin");
    EXPECT_FALSE(file[1].contains("destination"));
}

TEST_F(DownloadHistoryTest, OversizedHistoryIsSetAsideAndANewOneStarted) {
    writeFile(historyPath(), std::string(DownloadCoordinator::historyMaximumBytes + 1, ' '));
    auto coordinator = open();
    EXPECT_TRUE(coordinator->records().empty());
    ASSERT_TRUE(coordinator->loadWarning());
    std::string copy;
    for (const auto& name : listFolder(home.stateFolder()))
        if (name.rfind("downloads-v1-corrupt-", 0) == 0) copy = name;
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(*coordinator->loadWarning(), downloadHistoryPreservedMessage(copy));
    EXPECT_TRUE(coordinator->historyWritable());

    coordinator->clearCompleted();
    settle(coordinator);
    EXPECT_EQ(readFile(historyPath()), "[]");
}

TEST_F(DownloadHistoryTest, HistoryThatCannotBeReadIsNeverOverwritten) {
    // Resume data that cannot be examined (a link that leads to itself)
    // leaves the restored records as they are and stops all writing.
    writeHistory({element(1, false), element(2, true)});
    ASSERT_EQ(symlink(resumeFolder().c_str(), resumeFolder().c_str()), 0);
    const std::string before = readFile(historyPath());
    auto coordinator = open();
    EXPECT_EQ(coordinator->records().size(), 2u);
    EXPECT_FALSE(coordinator->historyWritable());
    EXPECT_EQ(coordinator->loadWarning(), "The download history could not be read; the existing file is preserved.");
    coordinator->clearCompleted();
    settle(coordinator);
    EXPECT_TRUE(coordinator->records().empty());
    EXPECT_EQ(readFile(historyPath()), before);
    EXPECT_TRUE(notices.empty());
}

TEST_F(DownloadHistoryTest, ClearCompletedDropsEveryStoppedRecordAndItsResumeFiles) {
    auto finished = element(1, true);
    auto stopped = element(2, false);
    writeHistory({finished, stopped});
    writeResume(stopped.id);

    auto coordinator = open();
    int changes = 0;
    auto connection = coordinator->observeRecords([&] { ++changes; });
    coordinator->clearCompleted();
    settle(coordinator);
    EXPECT_TRUE(coordinator->records().empty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(readFile(historyPath()), "[]");
    EXPECT_TRUE(listFolder(resumeFolder()).empty());
}

TEST_F(DownloadHistoryTest, PruneDeletesOnlyResumeFilesNoRecordOwns) {
    auto owner = element(1, false);
    writeHistory({owner});
    writeResume(owner.id);
    const Uuid stray = Uuid::random();
    writeResume(stray);
    const std::vector<std::string> foreign = {"notes.txt", "not-a-uuid.data", Uuid::random().text() + ".data.bak",
                                              Uuid::random().text() + ".json"};
    for (const auto& name : foreign) writeFile(resumeFolder() + "/" + name, "x");

    auto coordinator = open();
    coordinator->save();
    settle(coordinator);
    std::vector<std::string> expected = foreign;
    expected.push_back(owner.id.text() + ".data");
    expected.push_back(owner.id.text() + ".part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(resumeFolder()), expected);
    EXPECT_TRUE(notices.empty());

    // A removed record's files go with it.
    coordinator->remove(coordinator->records()[0]);
    settle(coordinator);
    EXPECT_FALSE(fileExists(resumePath(owner.id)));
    EXPECT_FALSE(fileExists(resumePath(owner.id, "part")));
}

TEST_F(DownloadHistoryTest, ResumeFolderThatIsALinkStopsTheSaveBeforeTheHistory) {
    auto stopped = element(1, false);
    writeHistory({stopped});
    writeResume(stopped.id);
    auto coordinator = open();
    ASSERT_TRUE(coordinator->records()[0]->canResume());
    const std::string before = readFile(historyPath());

    TempFolder elsewhere;
    std::filesystem::rename(resumeFolder(), elsewhere.file("moved"));
    ASSERT_EQ(symlink(elsewhere.file("moved").c_str(), resumeFolder().c_str()), 0);
    coordinator->save();
    settle(coordinator);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("The download history could not be saved: ", 0), 0u) << notices[0];
    EXPECT_EQ(readFile(historyPath()), before);
    const DownloadResumeData kept{"https://example.test/a.bin", "\"v1\"", std::nullopt};
    EXPECT_EQ(readFile(elsewhere.file("moved/" + stopped.id.text() + ".data")), kept.encode());
}

TEST_F(DownloadHistoryTest, ResumeDataIsWrittenOwnerOnly) {
    auto stopped = element(1, false);
    writeHistory({stopped});
    writeResume(stopped.id);
    chmod(resumeFolder().c_str(), 0755);
    // Restored with its data read at start; the next save writes it again.
    auto coordinator = open();
    std::filesystem::remove(resumePath(stopped.id));
    coordinator->save();
    settle(coordinator);

    struct stat st;
    ASSERT_EQ(stat(resumeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(resumePath(stopped.id).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(DownloadResumeData::decode(readFile(resumePath(stopped.id))), coordinator->records()[0]->resumeData());
}

TEST_F(DownloadHistoryTest, NoticesForFilesAndFoldersThatAreGone) {
    auto gone = element(1, true);
    gone.destination = downloads.file("deleted.bin");
    auto nowhere = element(2, true);
    auto elsewhere = element(3, false);
    elsewhere.destination = "/nonexistent-folder/x.bin";
    elsewhere.destinationBookmark = makeFolderBookmark("/nonexistent-folder");
    writeHistory({gone, nowhere, elsewhere});
    writeResume(elsewhere.id);

    auto coordinator = open();
    coordinator->revealInFinder(coordinator->records()[0]);
    coordinator->revealInFinder(coordinator->records()[1]);
    const auto& stopped = coordinator->records()[2];
    ASSERT_TRUE(stopped->canResume());
    coordinator->resume(stopped);
    const std::string missing = "The file could not be found. It may have been moved or deleted.";
    EXPECT_EQ(notices, (std::vector<std::string>{
                           missing, missing,
                           "The previous download folder cannot be reached. Choose the folder again and retry the "
                           "download."}));
    // Left as it was, to be resumed once the folder is back.
    EXPECT_TRUE(stopped->state().is(Kind::failed));
    EXPECT_TRUE(stopped->canResume());
}

TEST_F(DownloadHistoryTest, CancelLeavesStoppedRecordsAlone) {
    writeHistory({element(1, true), element(2, false)});
    auto coordinator = open();
    const std::string before = readFile(historyPath());
    for (const auto& record : coordinator->records()) {
        const auto state = record->state();
        coordinator->cancel(record);
        EXPECT_EQ(record->state(), state);
    }
    EXPECT_EQ(readFile(historyPath()), before);
}

TEST(DownloadRecordTest, CapDropsTheOldestStoppedRecordOnly) {
    TempStateHome home;
    // Stopped records come from a history; new records are running.
    std::vector<DownloadCoordinator::SavedDownload> saved;
    for (int n = 0; n < 3; ++n) {
        DownloadCoordinator::SavedDownload s;
        s.id = Uuid::random();
        s.filename = "f" + std::to_string(n);
        s.finished = true;
        saved.push_back(s);
    }
    writeFile(home.stateFile("downloads-v1.json"), json::encode(json::encodeValue(saved)));
    auto coordinator = DownloadCoordinator::create(
        std::nullopt, AtomicJSONFile::inStateFolder("downloads-v1.json", DownloadCoordinator::historyMaximumBytes));
    const auto& stopped = coordinator->records();
    auto running = [] { return std::make_shared<DownloadRecord>("r", std::nullopt, Uuid::random()); };

    struct Case {
        const char* what;
        std::vector<int> layout;  // -1 running, else the index of a stopped record
        int dropped;              // index into layout, -1 for none
    };
    const Case cases[] = {
        {"64 fit", std::vector<int>(64, -1), -1},
        {"the older of two stopped ones goes",
         [] {
             std::vector<int> l{0, 1};
             l.resize(65, -1);
             return l;
         }(),
         0},
        {"65 running stay", std::vector<int>(65, -1), -1},
        {"a stopped one in the middle goes",
         [] {
             std::vector<int> l(65, -1);
             l[30] = 2;
             return l;
         }(),
         30},
    };
    for (const Case& c : cases) {
        DownloadCoordinator::RecordList list;
        for (int slot : c.layout) list.push_back(slot < 0 ? running() : stopped[slot]);
        const auto original = list;
        const auto dropped = DownloadCoordinator::capRecords(list);
        if (c.dropped < 0) {
            EXPECT_EQ(dropped, nullptr) << c.what;
            EXPECT_EQ(list, original) << c.what;
        } else {
            EXPECT_EQ(dropped, original[c.dropped]) << c.what;
            auto expected = original;
            expected.erase(expected.begin() + c.dropped);
            EXPECT_EQ(list, expected) << c.what;
        }
    }
}

TEST(DownloadRecordTest, ResumeDataRoundTripsAndRejectsAnythingElse) {
    const DownloadResumeData full{"https://example.test/a b?x=1", "\"abc\"", "Wed, 21 Oct 2015 07:28:00 GMT"};
    EXPECT_EQ(DownloadResumeData::decode(full.encode()), full);
    const DownloadResumeData tagOnly{"http://127.0.0.1:8080/f", "\"t\"", std::nullopt};
    EXPECT_EQ(DownloadResumeData::decode(tagOnly.encode()), tagOnly);

    for (const std::string& bad : {
             std::string(),
             std::string("norvale-download-resume 1\naddress https://example.test/\n"),  // no validator
             std::string("norvale-download-resume 1\naddress file:///etc/passwd\nentity-tag \"x\"\n"),
             std::string("norvale-download-resume 2\naddress https://example.test/\nentity-tag \"x\"\n"),
             std::string("norvale-download-resume 1\naddress https://example.test/\nentity-tag \"x\""),
             std::string("norvale-download-resume 1\naddress https://example.test/\nentity-tag \"x\"\nother y\n"),
         })
        EXPECT_FALSE(DownloadResumeData::decode(bad)) << bad;
}

}  // namespace
