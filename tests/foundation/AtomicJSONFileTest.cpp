#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Language.hpp"

#include "support/TempFolder.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

enum class Shade { pale, deep };
}  // namespace

template <>
struct norvale::EnumNames<Shade> {
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> values{{{Shade::pale, "pale"}, {Shade::deep, "deep"}}};
};

namespace {

// A small record in the state-file form.
struct Note {
    std::string text;
    Shade shade = Shade::pale;
    std::optional<double> weight;

    static Note fromJSON(const json::Json& j) {
        return Note{json::required<std::string>(j, "text"), json::required<Shade>(j, "shade"),
                    json::optional<double>(j, "weight")};
    }
    json::Json toJSON() const {
        json::Json j = json::Json::object();
        json::put(j, "text", text);
        json::put(j, "shade", shade);
        json::put(j, "weight", weight);
        return j;
    }
    bool operator==(const Note&) const = default;
};

class AtomicJSONFileTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    AtomicJSONFile file(std::int64_t limit = 1024) { return AtomicJSONFile::inStateFolder("notes-v1.json", limit); }
    std::string path() const { return home.stateFile("notes-v1.json"); }
    std::vector<std::string> corruptCopies() const {
        std::vector<std::string> out;
        for (auto& name : listFolder(home.stateFolder()))
            if (name.rfind("notes-v1-corrupt-", 0) == 0) out.push_back(name);
        return out;
    }
    // Loads and expects the file to be set aside; returns the copy's name.
    std::string expectRecovered(const AtomicJSONFile& f) {
        try {
            f.load<Note>();
        } catch (const StoredFileError& e) {
            EXPECT_EQ(e.kind(), StoredFileError::Kind::recovered);
            EXPECT_FALSE(fileExists(path())) << "the unreadable file must move away";
            EXPECT_TRUE(fileExists(home.stateFile(e.preservedName())));
            return e.preservedName();
        }
        ADD_FAILURE() << "expected StoredFileError::recovered";
        return {};
    }

    norvale::test::TempStateHome home;
};

TEST_F(AtomicJSONFileTest, StateFolderIsDataHomeAndApplicationIdentifier) {
    EXPECT_EQ(AtomicJSONFile::applicationIdentifier(), "tr.tovel.Norvale.development");
    EXPECT_EQ(file().filePath(), home.dataHome() + "/tr.tovel.Norvale.development/notes-v1.json");
}

TEST_F(AtomicJSONFileTest, MissingFileLoadsNothingAndCreatesNothing) {
    auto f = file();
    EXPECT_EQ(f.load<Note>(), std::nullopt);
    EXPECT_FALSE(fileExists(home.stateFolder()));
}

TEST_F(AtomicJSONFileTest, SaveCreatesPrivateFolderAndFileAndRoundTrips) {
    auto f = file();
    const Note note{"héllo \u2014 <ok>", Shade::deep, 2.5};
    f.save(note);
    struct stat folder, st;
    ASSERT_EQ(stat(home.stateFolder().c_str(), &folder), 0);
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path()), R"({"text":"héllo — <ok>","shade":"deep","weight":2.5})");
    EXPECT_EQ(f.load<Note>(), note);
    // The optional is left out when absent.
    f.save(Note{"x", Shade::pale, std::nullopt});
    EXPECT_EQ(readFile(path()).find("weight"), std::string::npos);
    // Only the file itself remains: no temporary files are left behind.
    EXPECT_EQ(listFolder(home.stateFolder()), std::vector<std::string>{"notes-v1.json"});
}

TEST_F(AtomicJSONFileTest, UnreadableContentIsSetAsideUnderFreshNames) {
    // Each of these must be set aside, never overwritten, each copy its own.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"not JSON", "{not json"},
        {"trailing garbage", R"({"text":"a","shade":"pale"} x)"},
        {"required key missing", R"({"shade":"pale"})"},
        {"unknown enumeration text", R"({"text":"a","shade":"violet"})"},
        {"wrong type", R"({"text":5,"shade":"pale"})"},
        {"invalid UTF-8", "{\"text\":\"\xff\",\"shade\":\"pale\"}"},
    };
    auto f = file();
    std::set<std::string> names;
    for (const auto& [label, contents] : cases) {
        SCOPED_TRACE(label);
        writeFile(path(), contents);
        const std::string name = expectRecovered(f);
        EXPECT_TRUE(name.rfind("notes-v1-corrupt-", 0) == 0) << name;
        EXPECT_EQ(name.size(), std::string("notes-v1-corrupt-").size() + 36 + 5);
        EXPECT_EQ(name.substr(name.size() - 5), ".json");
        const auto uuid = Uuid::parse(name.substr(17, 36));
        ASSERT_TRUE(uuid.has_value());
        EXPECT_EQ(uuid->text(), name.substr(17, 36)) << "the UUID is written in upper case";
        EXPECT_EQ(readFile(home.stateFile(name)), contents) << "the copy keeps the bytes";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), cases.size());
    EXPECT_EQ(corruptCopies().size(), cases.size());
    // The owner's next save writes a fresh file under the normal name.
    f.save(Note{"fresh", Shade::pale, std::nullopt});
    EXPECT_EQ(f.load<Note>()->text, "fresh");
}

TEST_F(AtomicJSONFileTest, UnknownKeysAreIgnored) {
    writeFile(path(), R"({"text":"a","shade":"pale","later":{"x":[1,2]}})");
    EXPECT_EQ(file().load<Note>()->text, "a");
}

TEST_F(AtomicJSONFileTest, ByteLimitOnLoading) {
    const std::string base = R"({"text":"","shade":"pale"})";
    const std::int64_t limit = 200;
    std::string exact = base;
    exact.insert(9, std::string(limit - base.size(), 'a'));
    ASSERT_EQ(static_cast<std::int64_t>(exact.size()), limit);
    auto f = file(limit);
    writeFile(path(), exact);
    EXPECT_EQ(f.load<Note>()->text.size(), static_cast<std::size_t>(limit - base.size()));

    // One byte more is set aside without being decoded, however valid it is.
    std::string over = exact;
    over.insert(9, "a");
    writeFile(path(), over);
    const std::string name = expectRecovered(f);
    EXPECT_EQ(readFile(home.stateFile(name)), over);
}

// For owners that keep unreadable files aside themselves: nothing moves until
// they say so, and the copy can take a stem of their choosing.
TEST_F(AtomicJSONFileTest, ReadingInPlaceLeavesTheFileWhereItIs) {
    auto f = file(8);
    EXPECT_FALSE(f.readTextInPlace());
    writeFile(path(), "12345678");
    EXPECT_EQ(f.readTextInPlace(), "12345678");
    writeFile(path(), "123456789");
    EXPECT_THROW(f.readTextInPlace(), StoredFileError);
    EXPECT_EQ(readFile(path()), "123456789");

    const std::string kept = f.preserveUnreadableFile("notes");
    EXPECT_EQ(kept.rfind(home.stateFile("notes-corrupt-"), 0), 0u) << kept;
    EXPECT_EQ(readFile(kept), "123456789");

    // A folder in the file's place cannot be read: reported, and left there.
    writeFile(path() + "/inside", "kept");
    EXPECT_THROW(file(1 << 20).readTextInPlace(), SystemError);
    EXPECT_EQ(readFile(path() + "/inside"), "kept");
}

// A FIFO at the path is refused as unreadable: nothing opens it for a read
// that would wait for a writer. Run in a child with a deadline, so that a
// reader that waits fails this test instead of hanging the run.
TEST_F(AtomicJSONFileTest, AFifoAtThePathIsRefusedWithoutWaiting) {
    ASSERT_EQ(g_mkdir_with_parents(home.stateFolder().c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        int failures = 0;
        try {
            file().readTextInPlace();
            ++failures;
        } catch (const SystemError&) {
        }
        struct stat st;
        if (lstat(path().c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) ++failures;  // left in place
        try {
            file().load<Note>();
            ++failures;
        } catch (const StoredFileError& e) {
            if (e.kind() != StoredFileError::Kind::recovered) ++failures;
        }
        _exit(failures);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fileExists(path()));
    ASSERT_EQ(corruptCopies().size(), 1u);
    struct stat st;
    ASSERT_EQ(lstat(home.stateFile(corruptCopies()[0]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "set aside as it was";
}

TEST_F(AtomicJSONFileTest, ByteLimitOnSaving) {
    const Note small{"", Shade::pale, std::nullopt};
    const std::int64_t base = static_cast<std::int64_t>(json::encode(small.toJSON()).size());
    auto f = file(base + 10);
    f.save(Note{std::string(10, 'a'), Shade::pale, std::nullopt});  // exactly the limit
    EXPECT_EQ(static_cast<std::int64_t>(readFile(path()).size()), base + 10);
    const std::string before = readFile(path());
    try {
        f.save(Note{std::string(11, 'b'), Shade::pale, std::nullopt});
        FAIL() << "expected tooLarge";
    } catch (const StoredFileError& e) {
        EXPECT_EQ(e.kind(), StoredFileError::Kind::tooLarge);
    }
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(AtomicJSONFileTest, NonFiniteNumbersCannotBeSaved) {
    auto f = file();
    f.save(Note{"kept", Shade::pale, 1.0});
    EXPECT_THROW(f.save(Note{"x", Shade::pale, std::numeric_limits<double>::quiet_NaN()}), json::EncodingError);
    EXPECT_THROW(f.save(Note{"x", Shade::pale, std::numeric_limits<double>::infinity()}), json::EncodingError);
    EXPECT_EQ(f.load<Note>()->text, "kept");
}

TEST_F(AtomicJSONFileTest, SystemFailuresArePassedOnAndNothingIsLost) {
    auto f = file();
    // The application's folder cannot be made when a file stands in its place.
    writeFile(home.stateFolder(), "in the way");
    EXPECT_THROW(f.save(Note{"x", Shade::pale, std::nullopt}), SystemError);
    // A path through that file cannot even be looked at: the attributes error
    // is passed on and nothing moves.
    EXPECT_THROW(f.load<Note>(), SystemError);
    EXPECT_EQ(readFile(home.stateFolder()), "in the way");
    std::remove(home.stateFolder().c_str());

    // Writing over a folder that stands at the file's path fails, and the
    // folder and what it holds stay.
    writeFile(path() + "/inside", "kept");
    EXPECT_THROW(f.save(Note{"x", Shade::pale, std::nullopt}), SystemError);
    EXPECT_EQ(readFile(path() + "/inside"), "kept");
}

TEST_F(AtomicJSONFileTest, DescriptionsFollowTheLanguage) {
    const auto recovered = StoredFileError::recovered("history-v1-corrupt-X.json");
    const auto tooLarge = StoredFileError::tooLarge();
    EXPECT_EQ(recovered.description(), "The unreadable file was preserved as history-v1-corrupt-X.json.");
    EXPECT_EQ(tooLarge.description(), "The file exceeds the size limit.");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // The text is chosen when asked for, not when the error was made.
    EXPECT_EQ(recovered.description(), "Okunamayan dosya history-v1-corrupt-X.json olarak korundu.");
    EXPECT_EQ(tooLarge.description(), "Dosya boyut sınırını aşıyor.");
    EXPECT_STREQ(tooLarge.what(), "Dosya boyut sınırını aşıyor.");
}

// A writer killed with SIGKILL in the middle of a stream of saves leaves either
// the old or the new content, always decodable.
TEST_F(AtomicJSONFileTest, KilledWriterLeavesOldOrNewFile) {
    auto f = file(4 << 20);
    f.save(Note{"start", Shade::pale, 0.0});
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 1;; ++i) {
                // Large enough that a write spans many system calls.
                f.save(Note{std::string(200000 + (i % 7) * 1000, static_cast<char>('a' + i % 26)), Shade::deep,
                            static_cast<double>(i)});
            }
        }
        usleep(static_cast<useconds_t>(3000 + round * 2500));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto note = f.load<Note>();  // throws if the file were torn
        ASSERT_TRUE(note.has_value());
        if (note->text != "start") {
            EXPECT_EQ(note->shade, Shade::deep);
            const int i = static_cast<int>(*note->weight);
            EXPECT_EQ(note->text, std::string(200000 + (i % 7) * 1000, static_cast<char>('a' + i % 26)));
        }
        EXPECT_TRUE(corruptCopies().empty());
    }
}

}  // namespace
