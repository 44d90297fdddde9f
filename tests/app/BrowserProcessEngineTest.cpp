// The built browser as the desktop runs it: start-up, restoring the listed
// windows, addresses handed over by a second launch, and quitting on SIGTERM.

#include "app/BrowserWindows.hpp"
#include "foundation/StoredPreferences.hpp"
#include "model/session/SessionRepository.hpp"

#include "app/BrowserProcess.hpp"
#include "model/StoreFixture.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace norvale {
namespace {

using test::BrowserProcess;
using test::FixtureServer;
using test::readFile;
using test::runMainLoopUntil;
using test::writeFile;

class BrowserProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows are found by searching the display: other tests' windows
        // coming and going on a shared one make that search fail.
        test::usePrivateDisplay();
        test::ensureDisplay();
        for (const char* page : {"/one", "/two", "/three", "/four", "/five", "/main", "/page", "/ok", "/secret"})
            server.serve(page, std::string("<title>") + (page + 1) + "</title><p>" + (page + 1));
    }

    void writeSession(const std::string& file, std::vector<SavedTab> tabs, std::size_t selected) {
        const auto selectedID = tabs[selected].id;
        SessionRepository(browser.stateFile(file)).save(storetest::sessionOf(std::move(tabs), selectedID));
    }
    std::string sessionFile(const Uuid& id) const {
        return id == BrowserWindows::mainWindowID() ? "session-v1.json" : "session-window-" + id.text() + ".json";
    }
    void writeIndex(const std::vector<Uuid>& ids, const Uuid& active) {
        BrowserWindows::Index index;
        index.windowIDs = ids;
        index.activeID = active;
        writeFile(browser.stateFile("windows-v1.json"), json::encode(index.toJSON()));
    }
    BrowserWindows::Index readIndex() {
        return BrowserWindows::Index::fromJSON(json::parse(readFile(browser.stateFile("windows-v1.json"))));
    }
    std::vector<std::string> sessionAddresses(const std::string& file) {
        std::vector<std::string> out;
        const auto session = SessionRepository(browser.stateFile(file)).load();
        if (session)
            for (const auto& tab : session->tabs) out.push_back(tab.url.value_or(""));
        return out;
    }
    // SIGTERM, and the process ends on its own having saved.
    void quit(pid_t pid) {
        kill(pid, SIGTERM);
        const auto status = browser.waitForExit(pid);
        ASSERT_TRUE(status.has_value()) << "the browser did not quit on SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    bool requested(const std::string& path, double seconds = 30) {
        return runMainLoopUntil([&] { return server.requestCount(path) > 0; }, seconds);
    }

    FixtureServer server;
    BrowserProcess browser;
};

TEST_F(BrowserProcessTest, FirstStartOpensOneWindowAndListsTheMainWindow) {
    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    test::spinMainLoop(1);
    quit(pid);
    const auto index = readIndex();
    EXPECT_EQ(index.windowIDs, std::vector<Uuid>{BrowserWindows::mainWindowID()});
    EXPECT_TRUE(test::fileExists(browser.stateFile("session-v1.json")));
}

TEST_F(BrowserProcessTest, RestartReopensTheListedWindowsWithOnlyTheSelectedPagesLoaded) {
    const Uuid second = Uuid::random();
    writeSession("session-v1.json",
                 {storetest::savedTab(server.url("/one")), storetest::savedTab(server.url("/two")),
                  storetest::savedTab(server.url("/three"))},
                 1);
    writeSession(sessionFile(second),
                 {storetest::savedTab(server.url("/four")), storetest::savedTab(server.url("/five"))}, 0);
    writeIndex({BrowserWindows::mainWindowID(), second}, second);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 2));
    ASSERT_TRUE(requested("/two"));
    ASSERT_TRUE(requested("/four"));
    test::spinMainLoop(1);
    // The other tabs stay asleep: their pages are never asked for.
    for (const char* asleep : {"/one", "/three", "/five"}) EXPECT_EQ(server.requestCount(asleep), 0) << asleep;
    quit(pid);

    const auto index = readIndex();
    EXPECT_EQ(index.windowIDs, (std::vector<Uuid>{BrowserWindows::mainWindowID(), second}));
    EXPECT_EQ(sessionAddresses("session-v1.json"),
              (std::vector<std::string>{server.url("/one"), server.url("/two"), server.url("/three")}));
    EXPECT_EQ(sessionAddresses(sessionFile(second)),
              (std::vector<std::string>{server.url("/four"), server.url("/five")}));
}

TEST_F(BrowserProcessTest, ASecondLaunchHandsOnlyAcceptedAddressesToTheRunningInstance) {
    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));

    std::string withCredentials = server.url("/secret");
    withCredentials.insert(withCredentials.find("//") + 2, "user:pass@");
    const pid_t second = browser.launch({"ftp://127.0.0.1:21/file", withCredentials, server.url("/page")});
    const auto status = browser.waitForExit(second);
    ASSERT_TRUE(status.has_value()) << "the second launch did not hand over and end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    ASSERT_TRUE(requested("/page"));
    test::spinMainLoop(1);
    EXPECT_EQ(server.requestCount("/secret"), 0);
    quit(pid);
    // Still one window: the page opened in a new tab there.
    EXPECT_EQ(readIndex().windowIDs, std::vector<Uuid>{BrowserWindows::mainWindowID()});
    EXPECT_EQ(sessionAddresses("session-v1.json"), std::vector<std::string>{server.url("/page")});
}

TEST_F(BrowserProcessTest, AnUnreadableWindowListIsLeftAsItIsAndTheMainWindowOpens) {
    writeSession("session-v1.json", {storetest::savedTab(server.url("/main"))}, 0);
    const std::string corrupt = "{\"version\":1,\"windowIDs\":[";
    writeFile(browser.stateFile("windows-v1.json"), corrupt);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    ASSERT_TRUE(requested("/main"));
    quit(pid);

    EXPECT_EQ(readFile(browser.stateFile("windows-v1.json")), corrupt);
    EXPECT_EQ(sessionAddresses("session-v1.json"), std::vector<std::string>{server.url("/main")});
}

TEST_F(BrowserProcessTest, WithRestoringOffOneNewWindowOpensAndTheListNamesOnlyIt) {
    const Uuid second = Uuid::random();
    writeSession("session-v1.json", {storetest::savedTab(server.url("/one"))}, 0);
    writeSession(sessionFile(second), {storetest::savedTab(server.url("/two"))}, 0);
    writeIndex({BrowserWindows::mainWindowID(), second}, second);
    StoredPreferences preferences;
    preferences.restoreWindows = false;
    writeFile(browser.stateFile("preferences-v1.json"), json::encode(json::encodeValue(preferences)));

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    test::spinMainLoop(2);
    EXPECT_EQ(server.requestCount("/one") + server.requestCount("/two"), 0);
    quit(pid);

    const auto index = readIndex();
    ASSERT_EQ(index.windowIDs.size(), 1u);
    EXPECT_NE(index.windowIDs[0], BrowserWindows::mainWindowID());
    EXPECT_NE(index.windowIDs[0], second);
    // The older sessions stay on disk, unlisted.
    EXPECT_EQ(sessionAddresses(sessionFile(second)), std::vector<std::string>{server.url("/two")});
}

// What start-up meets in the state folder: a FIFO where a state file belongs
// is set aside rather than waited on, and the temporaries that killed saves
// left behind go, while every other file stays.
TEST_F(BrowserProcessTest, StartUpSetsAFifoAsideAndRemovesOnlyItsOwnLeftTemporaries) {
    g_mkdir_with_parents(browser.stateFolder().c_str(), 0700);
    ASSERT_EQ(mkfifo(browser.stateFile("preferences-v1.json").c_str(), 0600), 0);
    const std::string window = "session-window-" + Uuid::random().text() + ".json";
    const std::vector<std::string> leftovers = {"history-v1.json.Ab3xY9", "session-v1.json.zzzzzz",
                                                window + ".Q1w2E3", "windows-v1.json.000000"};
    const std::vector<std::string> kept = {
        "history-v1.json.Ab3xY",      // five characters
        "history-v1.json.Ab3-Y9",     // not of the alphabet
        "history-v1.json.Ab3xY9.old", // more after them
        "notes-v1.json.Ab3xY9",       // not a state file of ours
        "session-window-nope.json.Ab3xY9",
    };
    for (const auto& name : leftovers) writeFile(browser.stateFile(name), "{\"half");
    for (const auto& name : kept) writeFile(browser.stateFile(name), "mine");
    ASSERT_EQ(mkdir(browser.stateFile("bookmarks-v1.json.Folder").c_str(), 0700), 0);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1)) << "start-up waited on the FIFO";
    for (const auto& name : leftovers) EXPECT_FALSE(test::fileExists(browser.stateFile(name))) << name;
    for (const auto& name : kept) EXPECT_EQ(readFile(browser.stateFile(name)), "mine") << name;
    EXPECT_TRUE(std::filesystem::is_directory(browser.stateFile("bookmarks-v1.json.Folder")));
    bool setAside = false;
    for (const auto& name : test::listFolder(browser.stateFolder()))
        setAside = setAside || (name.rfind("preferences-v1-corrupt-", 0) == 0 &&
                                std::filesystem::is_fifo(browser.stateFile(name)));
    EXPECT_TRUE(setAside);
    quit(pid);
}

// A window's size outlives a quit with the keyboard, not only a closed window.
TEST_F(BrowserProcessTest, AWindowsSizeIsSavedAtQuitAndTakenAtTheNextStart) {
    const auto geometry = [](const std::string& window) {
        gchar* out = nullptr;
        const std::string command = "xdotool getwindowgeometry --shell " + window;
        g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr);
        std::string text = out ? out : "";
        g_free(out);
        auto field = [&](const std::string& key) {
            const auto at = text.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
        };
        return std::pair<int, int>(field("WIDTH"), field("HEIGHT"));
    };
    pid_t pid = browser.launch({server.url("/page")});
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    std::string window = browser.windows(pid).front();
    // The first window of a start opens at the default size, and is shown
    // and at work (its page asked for) before the person drags its edge.
    ASSERT_TRUE(runMainLoopUntil([&] { return geometry(window) == std::pair<int, int>(1200, 800); }, 10));
    ASSERT_TRUE(requested("/page"));
    ASSERT_TRUE(test::runXdotool({"mousemove", "--window", window, "450", "300"}));
    // The size a person drags the window to: it must have stayed when Ctrl+Q
    // comes, the browser having laid the window out at it.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (geometry(window) != std::pair<int, int>(900, 600))
                test::runXdotool({"windowsize", window, "900", "600"});
            test::spinMainLoop(0.5);
            return geometry(window) == std::pair<int, int>(900, 600);
        },
        20))
        << geometry(window).first << "x" << geometry(window).second;
    ASSERT_TRUE(test::runXdotool({"key", "ctrl+q"}));
    const auto status = browser.waitForExit(pid);
    ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not quit";

    const auto frames = json::parse(readFile(browser.stateFile("window-frames-v1.json")));
    ASSERT_EQ(frames["frames"].size(), 1u) << frames.dump();
    EXPECT_EQ(frames["frames"][0].value("width", 0), 900) << frames.dump();
    EXPECT_EQ(frames["frames"][0].value("height", 0), 600) << frames.dump();

    pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    window = browser.windows(pid).front();
    EXPECT_TRUE(runMainLoopUntil([&] { return geometry(window) == std::pair<int, int>(900, 600); }, 10))
        << geometry(window).first << "x" << geometry(window).second;
    quit(pid);
}

TEST_F(BrowserProcessTest, SigtermWithADownloadRunningLeavesResumeDataAndASavedSession) {
    FixtureServer::Response slow;
    slow.contentType = "application/octet-stream";
    slow.body = std::string(4 * 1024 * 1024, 'x');
    slow.chunkBytes = 16 * 1024;
    slow.chunkIntervalSeconds = 0.05;
    slow.headers["Content-Disposition"] = "attachment; filename=\"large.bin\"";
    // What a later resume asks the server for again.
    slow.headers["ETag"] = "\"large-1\"";
    server.route("/large.bin", [slow](const FixtureServer::Request&) { return slow; });
    server.serve("/start",
                 "<title>start</title><a id=l href=\"/large.bin\" download>file</a>"
                 "<script>onload = () => document.getElementById('l').click()</script>");

    const pid_t pid = browser.launch({server.url("/start")});
    ASSERT_TRUE(requested("/large.bin", 40)) << "the page's download did not start";
    // The file has started to arrive in the Downloads folder.
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (const auto& name : test::listFolder(browser.downloadsFolder())) {
            std::error_code error;
            if (std::filesystem::file_size(browser.downloadsFolder() + "/" + name, error) > 64 * 1024) return true;
        }
        return false;
    })) << (test::fileExists(browser.stateFile("downloads-v1.json")) ? readFile(browser.stateFile("downloads-v1.json"))
                                                                     : "");
    quit(pid);

    const auto history = json::parse(readFile(browser.stateFile("downloads-v1.json")));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_FALSE(history[0].value("finished", true));
    const std::string id = history[0].value("id", "");
    EXPECT_TRUE(test::fileExists(browser.stateFile("download-resume/" + id + ".data")));
    const auto addresses = sessionAddresses("session-v1.json");
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), server.url("/start")), addresses.end());
}

}  // namespace
}  // namespace norvale
