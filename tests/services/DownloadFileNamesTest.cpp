#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "services/downloads/DownloadDestinations.hpp"
#include "services/downloads/DownloadFileNames.hpp"

#include "support/TempFolder.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::TempFolder;
using norvale::test::writeFile;

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(DownloadFileNamesTest, SanitizedFileNameCleansSuggestedNames) {
    struct Case {
        const char* what;
        std::string suggested;
        std::string expected;
    };
    const Case cases[] = {
        {"separators become dashes, then leading dots go", "../../etc/passwd", "-..-etc-passwd"},
        {"backslashes and colons", "C:\\Users\\x.txt", "C--Users-x.txt"},
        {"NUL", std::string("a\0b.txt", 7), "a-b.txt"},
        {"only dots", "...", "indirilen-dosya"},
        {"only spaces", "   ", "indirilen-dosya"},
        {"empty", "", "indirilen-dosya"},
        {"trimmed before the dots go", ". x.txt", " x.txt"},
        {"trailing line break", "report.pdf\n", "report.pdf"},
        {"tab inside", "report\tfinal.pdf", "report-final.pdf"},
        {"right-to-left override", "invoice\u202Efdp.exe", "invoice-fdp.exe"},
        {"isolates", "\u2066x\u2069.txt", "-x-.txt"},
        {"other controls",
         "a\x01"
         "b\x7f"
         "c\u0085.txt",
         "a-b-c-.txt"},
        {"250 characters keep their first 200", std::string(250, 'a'), std::string(200, 'a')},
        {"Turkish letters are left alone", "Çalışma Planı.pdf", "Çalışma Planı.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizedFileName(c.suggested), c.expected) << c.what;
}

TEST(DownloadFileNamesTest, SanitizedFileNameFitsTheNameLimitOnGraphemeBoundaries) {
    // 200 two-byte letters would be 400 bytes: the name stops at 240 bytes, so
    // its largest numbered form still fits in 255 while it is being written.
    const std::string letters = sanitizedFileName(repeated("ş", 200));
    EXPECT_EQ(letters, repeated("ş", 120));

    // A cluster of several code points is kept whole or left out whole.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // 18 bytes, one character
    EXPECT_EQ(sanitizedFileName(repeated(family, 20)), repeated(family, 13));  // 234 bytes
    const std::string accented = "e\u0301";
    EXPECT_EQ(sanitizedFileName(std::string(199, 'a') + accented + "bc"), std::string(199, 'a') + accented);

    for (const std::string& name : {letters, sanitizedFileName(repeated("€", 300))}) {
        EXPECT_LE(name.size() + std::string("-999.wkdownload").size(), 255u);
        EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
    }
}

TEST(DownloadFileNamesTest, FallbackNameIsTurkishInBothLanguages) {
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(sanitizedFileName(".."), "indirilen-dosya");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(sanitizedFileName(".."), "indirilen-dosya");
}

TEST(DownloadFileNamesTest, UniqueFileURLSkipsEveryTakenName) {
    TempFolder folder;
    for (const char* taken : {"report.pdf", "report-1.pdf", "README", "archive.tar.gz"})
        writeFile(folder.file(taken), "x");
    g_mkdir(folder.file("notes").c_str(), 0700);
    ASSERT_EQ(symlink(folder.file("nowhere").c_str(), folder.file("x.bin").c_str()), 0);

    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"report.pdf", "report-2.pdf"}, {"README", "README-1"},   {"archive.tar.gz", "archive.tar-1.gz"},
        {"x.bin", "x-1.bin"},  // a dangling link is taken too
        {"notes", "notes-1"},           {"free.txt", "free.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(uniqueFileURL(folder.path(), c.name), folder.file(c.expected)) << c.name;

    const auto reserved = [&](const std::string& path) { return path == folder.file("free.txt"); };
    EXPECT_EQ(uniqueFileURL(folder.path(), "free.txt", reserved), folder.file("free-1.txt"));
}

TEST(DownloadFileNamesTest, UniqueFileURLGivesUpAfter999NumberedNames) {
    TempFolder folder;
    writeFile(folder.file("data.csv"), "x");
    for (int n = 1; n <= 998; ++n) writeFile(folder.file("data-" + std::to_string(n) + ".csv"), "x");
    EXPECT_EQ(uniqueFileURL(folder.path(), "data.csv"), folder.file("data-999.csv"));

    // With the last one taken too the stem-999 name comes back although it
    // exists; the caller creates without replacing, so nothing is lost.
    writeFile(folder.file("data-999.csv"), "x");
    EXPECT_EQ(uniqueFileURL(folder.path(), "data.csv"), folder.file("data-999.csv"));
}

TEST(DownloadFileNamesTest, DecideDownloadFolderFollowsTheSettings) {
    TempFolder root;
    const std::string downloads = root.file("Downloads");
    const std::string chosen = root.file("Chosen");
    g_mkdir(chosen.c_str(), 0700);
    writeFile(root.file("blocked"), "a file where a folder should be");

    struct Case {
        const char* what;
        std::optional<std::string> downloadsFolder;
        std::optional<DownloadSettings> settings;
        std::optional<std::string> folder;
        std::string failure;
        bool ask;
        std::optional<Bytes> bookmark;
    };
    const Bytes chosenBookmark = makeFolderBookmark(chosen);
    const Bytes goneBookmark = makeFolderBookmark(root.file("Gone"));
    const Case cases[] = {
        {"no settings: the Downloads folder, created", downloads, std::nullopt, downloads, "", false, std::nullopt},
        {"the chosen folder", downloads, DownloadSettings{false, chosenBookmark}, chosen, "", false, chosenBookmark},
        {"a chosen folder that is gone is not replaced by Downloads", downloads, DownloadSettings{false, goneBookmark},
         std::nullopt, "The chosen folder cannot be reached. Choose it again in Settings.", false, std::nullopt},
        {"no Downloads folder", std::nullopt, DownloadSettings{}, std::nullopt,
         "The Downloads folder could not be reached.", false, std::nullopt},
        {"a folder that cannot be created", root.file("blocked/inner"), DownloadSettings{}, std::nullopt,
         downloadFolderFailedMessage(g_strerror(ENOTDIR)), false, std::nullopt},
        {"ask where to save", root.file("Later"), DownloadSettings{true, std::nullopt}, root.file("Later"), "", true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const DownloadFolderDecision decision = decideDownloadFolder(c.downloadsFolder, c.settings);
        EXPECT_EQ(decision.folder, c.folder) << c.what;
        EXPECT_EQ(decision.failure, c.failure) << c.what;
        EXPECT_EQ(decision.askWhereToSave, c.ask) << c.what;
        EXPECT_EQ(decision.bookmark, c.bookmark) << c.what;
        if (decision.folder && !decision.askWhereToSave) {
            EXPECT_TRUE(fileExists(*decision.folder)) << c.what;
        }
    }
    // The dialog chooses the folder itself; nothing is created before it.
    EXPECT_FALSE(fileExists(root.file("Later")));
}

TEST(DownloadDestinationTest, CompletionAnswersExactlyOnce) {
    std::vector<std::optional<std::string>> answers;
    auto record = [&](const std::optional<std::string>& path) { answers.push_back(path); };
    {
        DestinationCompletion answered(record);
        answered(std::string("/tmp/a"));
        answered(std::nullopt);
    }
    { DestinationCompletion dropped(record); }
    {
        DestinationCompletion moved(record);
        DestinationCompletion taker(std::move(moved));
        taker(std::string("/tmp/b"));
    }
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"/tmp/a", std::nullopt, "/tmp/b"}));
}

}  // namespace
