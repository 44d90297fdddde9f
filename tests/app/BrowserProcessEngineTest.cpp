// The built browser as the desktop runs it: start-up, restoring the listed
// windows, addresses handed over by a second launch, and quitting on SIGTERM.

#include "app/BrowserWindows.hpp"
#include "foundation/StoredPreferences.hpp"
#include "model/session/SessionRepository.hpp"

#include "app/BrowserProcess.hpp"
#include "foundation/GObjectHolder.hpp"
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

// The browser runs as a process of its own, so these tests act on it only through its state
// folder, its command line, X keys and signals. State files are written before a launch and, for
// the most part, read back after the process has ended.
class BrowserProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows are found by searching the display: other tests' windows
        // coming and going on a shared one make that search fail.
        test::usePrivateDisplay();
        test::ensureDisplay();
        // `page + 1` skips the slash, so "/one" is served with the title and the text "one".
        for (const char* page :
             {"/one", "/two", "/three", "/four", "/five", "/main", "/page", "/ok", "/secret", "/run1", "/run2"})
            server.serve(page, std::string("<title>") + (page + 1) + "</title><p>" + (page + 1));
    }

    // `selected` is an index into `tabs` and must be below its size, so the list may not be empty.
    void writeSession(const std::string& file, std::vector<SavedTab> tabs, std::size_t selected) {
        // Copied before the move below empties `tabs`.
        const auto selectedID = tabs[selected].id;
        SessionRepository(browser.stateFile(file)).save(storetest::sessionOf(std::move(tabs), selectedID));
    }
    // The main window's session has a fixed file name; every other window's carries its id.
    std::string sessionFile(const Uuid& id) const {
        return id == BrowserWindows::mainWindowID() ? "session-v1.json" : "session-window-" + id.text() + ".json";
    }
    // Encoded by the browser's own Index type. `active` is written as given, without a check that
    // `ids` holds it.
    void writeIndex(const std::vector<Uuid>& ids, const Uuid& active) {
        BrowserWindows::Index index;
        index.windowIDs = ids;
        index.activeID = active;
        writeFile(browser.stateFile("windows-v1.json"), json::encode(index.toJSON()));
    }
    // Called once the browser has quit, so that the list read is the one it left behind.
    BrowserWindows::Index readIndex() {
        return BrowserWindows::Index::fromJSON(json::parse(readFile(browser.stateFile("windows-v1.json"))));
    }
    // Without a session that loads the result is empty, and a tab without an address gives "", so
    // a comparison with the expected list fails and shows what was there.
    std::vector<std::string> sessionAddresses(const std::string& file) {
        std::vector<std::string> out;
        const auto session = SessionRepository(browser.stateFile(file)).load();
        if (session)
            for (const auto& tab : session->tabs) out.push_back(tab.url.value_or(""));
        return out;
    }
    // SIGTERM, and the process ends on its own having saved.
    void quit(pid_t pid) {
        // Dying of the signal itself would make WIFEXITED false, so the check below passes only if
        // the browser handles SIGTERM and exits with 0. A failed ASSERT leaves this helper only;
        // the calling test goes on.
        kill(pid, SIGTERM);
        const auto status = browser.waitForExit(pid);
        ASSERT_TRUE(status.has_value()) << "the browser did not quit on SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    // Keeps the main loop running while it waits. Any earlier request for the path counts too, so
    // it can return at once.
    bool requested(const std::string& path, double seconds = 60) {
        return runMainLoopUntil([&] { return server.requestCount(path) > 0; }, seconds);
    }

    // Declared before the browser and so destroyed after it: the server outlives `browser`.
    FixtureServer server;
    BrowserProcess browser;
};

TEST_F(BrowserProcessTest, FirstStartOpensOneWindowAndListsTheMainWindow) {
    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    test::spinMainLoop(1);
    quit(pid);
    const auto index = readIndex();
    // No list was written beforehand, so this one comes from the browser itself.
    EXPECT_EQ(index.windowIDs, std::vector<Uuid>{BrowserWindows::mainWindowID()});
    EXPECT_TRUE(test::fileExists(browser.stateFile("session-v1.json")));
}

TEST_F(BrowserProcessTest, RestartReopensTheListedWindowsWithOnlyTheSelectedPagesLoaded) {
    const Uuid second = Uuid::random();
    // Index 1 selects /two here and index 0 selects /four in the second window, so exactly these
    // two pages may be asked for.
    writeSession("session-v1.json",
                 {storetest::savedTab(server.url("/one")), storetest::savedTab(server.url("/two")),
                  storetest::savedTab(server.url("/three"))},
                 1);
    writeSession(sessionFile(second),
                 {storetest::savedTab(server.url("/four")), storetest::savedTab(server.url("/five"))}, 0);
    // The second window is the active one, yet the main window must load its selected page too.
    writeIndex({BrowserWindows::mainWindowID(), second}, second);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 2));
    ASSERT_TRUE(requested("/two"));
    ASSERT_TRUE(requested("/four"));
    // Time for a tab woken by mistake to ask for its page; without it the zero counts below could
    // pass too early.
    test::spinMainLoop(1);
    // The other tabs stay asleep: their pages are never asked for.
    for (const char* asleep : {"/one", "/three", "/five"}) EXPECT_EQ(server.requestCount(asleep), 0) << asleep;
    quit(pid);

    const auto index = readIndex();
    // The order counts as well: the main window stays first although the second was active.
    EXPECT_EQ(index.windowIDs, (std::vector<Uuid>{BrowserWindows::mainWindowID(), second}));
    // Tabs that were never loaded must keep their addresses through the save at quit.
    EXPECT_EQ(sessionAddresses("session-v1.json"),
              (std::vector<std::string>{server.url("/one"), server.url("/two"), server.url("/three")}));
    EXPECT_EQ(sessionAddresses(sessionFile(second)),
              (std::vector<std::string>{server.url("/four"), server.url("/five")}));
}

TEST_F(BrowserProcessTest, ALaunchWithAnAddressLoadsOnlyThatPageNotTheRestoredSelection) {
    writeSession("session-v1.json", {storetest::savedTab(server.url("/run1"))}, 0);
    writeIndex({BrowserWindows::mainWindowID()}, BrowserWindows::mainWindowID());

    // The address comes with the first launch, so restoring and opening it happen in the same
    // start-up.
    const pid_t pid = browser.launch({server.url("/run2")});
    ASSERT_TRUE(requested("/run2"));
    // /run1 gets a second in which it could still be asked for after /run2.
    test::spinMainLoop(1);
    // The restored tab lost the selection before it was woken.
    EXPECT_EQ(server.requestCount("/run1"), 0);
    quit(pid);
    const auto session = SessionRepository(browser.stateFile("session-v1.json")).load();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->tabs.size(), 2u);
    ASSERT_TRUE(session->selectedID);
    // Compares two truths for each tab: it is the selected one exactly when its address is /run2.
    // The restored /run1 gives false on both sides, the new tab true on both.
    for (const auto& tab : session->tabs)
        EXPECT_EQ(tab.id == *session->selectedID, tab.url == server.url("/run2")) << tab.url.value_or("");
}

TEST_F(BrowserProcessTest, ASecondLaunchHandsOnlyAcceptedAddressesToTheRunningInstance) {
    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));

    std::string withCredentials = server.url("/secret");
    withCredentials.insert(withCredentials.find("//") + 2, "user:pass@");
    // Three addresses in one launch, of which only the last may get through: the first has another
    // scheme, the second carries a user name and password.
    const pid_t second = browser.launch({"ftp://127.0.0.1:21/file", withCredentials, server.url("/page")});
    // No signal is sent here: the second process has to end by itself while the first goes on
    // running.
    const auto status = browser.waitForExit(second);
    ASSERT_TRUE(status.has_value()) << "the second launch did not hand over and end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    ASSERT_TRUE(requested("/page"));
    test::spinMainLoop(1);
    // The ftp address has no counter to look at; the list of tabs at the end shows that neither
    // refused address left a tab.
    EXPECT_EQ(server.requestCount("/secret"), 0);
    quit(pid);
    // Still one window: the page opened in a new tab there.
    EXPECT_EQ(readIndex().windowIDs, std::vector<Uuid>{BrowserWindows::mainWindowID()});
    EXPECT_EQ(sessionAddresses("session-v1.json"), std::vector<std::string>{server.url("/page")});
}

TEST_F(BrowserProcessTest, AnUnreadableWindowListIsLeftAsItIsAndTheMainWindowOpens) {
    writeSession("session-v1.json", {storetest::savedTab(server.url("/main"))}, 0);
    // Cut off inside the array, so it cannot be parsed as JSON.
    const std::string corrupt = "{\"version\":1,\"windowIDs\":[";
    writeFile(browser.stateFile("windows-v1.json"), corrupt);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    // The main window's session is still restored, although the list that would name it cannot be
    // read.
    ASSERT_TRUE(requested("/main"));
    quit(pid);

    // Compared after the quit, so the saves made while running and at the end have left the file
    // alone too.
    EXPECT_EQ(readFile(browser.stateFile("windows-v1.json")), corrupt);
    EXPECT_EQ(sessionAddresses("session-v1.json"), std::vector<std::string>{server.url("/main")});
}

TEST_F(BrowserProcessTest, WithRestoringOffOneNewWindowOpensAndTheListNamesOnlyIt) {
    const Uuid second = Uuid::random();
    writeSession("session-v1.json", {storetest::savedTab(server.url("/one"))}, 0);
    writeSession(sessionFile(second), {storetest::savedTab(server.url("/two"))}, 0);
    // The list names two windows, so a start that restored them would open both and ask for /one
    // and /two.
    writeIndex({BrowserWindows::mainWindowID(), second}, second);
    StoredPreferences preferences;
    // The other preferences keep their defaults.
    preferences.restoreWindows = false;
    writeFile(browser.stateFile("preferences-v1.json"), json::encode(json::encodeValue(preferences)));

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    test::spinMainLoop(2);
    // Counts are never negative, so a sum of 0 means that neither page was asked for.
    EXPECT_EQ(server.requestCount("/one") + server.requestCount("/two"), 0);
    quit(pid);

    const auto index = readIndex();
    ASSERT_EQ(index.windowIDs.size(), 1u);
    // The new window has an id of its own and does not take over that of an older window, whose
    // session file is named after it.
    EXPECT_NE(index.windowIDs[0], BrowserWindows::mainWindowID());
    EXPECT_NE(index.windowIDs[0], second);
    // The older sessions stay on disk, unlisted.
    EXPECT_EQ(sessionAddresses(sessionFile(second)), std::vector<std::string>{server.url("/two")});
}

// What start-up meets in the state folder: a FIFO where a state file belongs
// is set aside rather than waited on, and the temporaries that killed saves
// left behind go, while every other file stays.
TEST_F(BrowserProcessTest, StartUpSetsAFifoAsideAndRemovesOnlyItsOwnLeftTemporaries) {
    // Nothing has been launched yet, so the folder may be missing, and mkfifo does not create
    // parents.
    g_mkdir_with_parents(browser.stateFolder().c_str(), 0700);
    // Opening a FIFO to read normally blocks until someone opens it to write. Nobody does here, so
    // a plain read of the preferences would keep the window from ever appearing.
    ASSERT_EQ(mkfifo(browser.stateFile("preferences-v1.json").c_str(), 0600), 0);
    const std::string window = "session-window-" + Uuid::random().text() + ".json";
    // Each is a state file's name, a dot and six letters or digits.
    const std::vector<std::string> leftovers = {"history-v1.json.Ab3xY9", "session-v1.json.zzzzzz",
                                                window + ".Q1w2E3", "windows-v1.json.000000"};
    // Each misses that pattern in one way; in the last, "nope" is not a window's id.
    const std::vector<std::string> kept = {
        "history-v1.json.Ab3xY",      // five characters
        "history-v1.json.Ab3-Y9",     // not of the alphabet
        "history-v1.json.Ab3xY9.old", // more after them
        "notes-v1.json.Ab3xY9",       // not a state file of ours
        "session-window-nope.json.Ab3xY9",
    };
    for (const auto& name : leftovers) writeFile(browser.stateFile(name), "{\"half");
    // Other contents than the leftovers have, so that a kept file is also seen to be unchanged.
    for (const auto& name : kept) writeFile(browser.stateFile(name), "mine");
    // "Folder" is six letters, so this name fits the pattern too: only its being a directory keeps
    // it.
    ASSERT_EQ(mkdir(browser.stateFile("bookmarks-v1.json.Folder").c_str(), 0700), 0);

    const pid_t pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1)) << "start-up waited on the FIFO";
    // Checked without a further wait, so the temporaries have to be gone by the time the window is
    // up.
    for (const auto& name : leftovers) EXPECT_FALSE(test::fileExists(browser.stateFile(name))) << name;
    for (const auto& name : kept) EXPECT_EQ(readFile(browser.stateFile(name)), "mine") << name;
    EXPECT_TRUE(std::filesystem::is_directory(browser.stateFile("bookmarks-v1.json.Folder")));
    bool setAside = false;
    // The rest of the new name is not known here, so the folder is searched by prefix. It must
    // still be a FIFO: moved away, not replaced by a regular file of that name.
    for (const auto& name : test::listFolder(browser.stateFolder()))
        setAside = setAside || (name.rfind("preferences-v1-corrupt-", 0) == 0 &&
                                std::filesystem::is_fifo(browser.stateFile(name)));
    EXPECT_TRUE(setAside);
    quit(pid);
}

// A window's size outlives a quit with the keyboard, not only a closed window.
TEST_F(BrowserProcessTest, AWindowsSizeIsSavedAtQuitAndTakenAtTheNextStart) {
    // Asks the X server for the window's size rather than the browser. If the command gives no
    // output both numbers are -1, which equals no real size, so a caller that polls just tries
    // again.
    const auto geometry = [](const std::string& window) {
        gchar* out = nullptr;
        const std::string command = "xdotool getwindowgeometry --shell " + window;
        g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr);
        std::string text = out ? out : "";
        g_free(out);
        // Reads one KEY=value line: for "WIDTH=900" the offset skips "WIDTH" and the equals sign,
        // and atoi stops at the end of the line.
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
    ASSERT_TRUE(runMainLoopUntil([&] { return geometry(window) == std::pair<int, int>(1200, 800); }));
    ASSERT_TRUE(requested("/page"));
    // The middle of a 900 by 600 window, so the pointer is still inside after the resize below.
    // The key press later names no window.
    ASSERT_TRUE(test::runXdotool({"mousemove", "--window", window, "450", "300"}));
    // The size a person drags the window to: it must have stayed when Ctrl+Q
    // comes, the browser having laid the window out at it.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Asked again in each round in which the window has another size, as one request may
            // not last.
            if (geometry(window) != std::pair<int, int>(900, 600))
                test::runXdotool({"windowsize", window, "900", "600"});
            // The size counts only if it is still there half a second later.
            test::spinMainLoop(0.5);
            return geometry(window) == std::pair<int, int>(900, 600);
        }))
        << geometry(window).first << "x" << geometry(window).second;
    // The quit goes through the keyboard here, so quit() with its SIGTERM is not used.
    ASSERT_TRUE(test::runXdotool({"key", "ctrl+q"}));
    const auto status = browser.waitForExit(pid);
    ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not quit";

    const auto frames = json::parse(readFile(browser.stateFile("window-frames-v1.json")));
    ASSERT_EQ(frames["frames"].size(), 1u) << frames.dump();
    // A missing width or height reads as 0 and fails the comparison.
    EXPECT_EQ(frames["frames"][0].value("width", 0), 900) << frames.dump();
    EXPECT_EQ(frames["frames"][0].value("height", 0), 600) << frames.dump();

    pid = browser.launch();
    ASSERT_TRUE(browser.waitForWindows(pid, 1));
    // The new process has a new X window. The lambdas hold `window` by reference, so they ask
    // about this one from here on.
    window = browser.windows(pid).front();
    EXPECT_TRUE(runMainLoopUntil([&] { return geometry(window) == std::pair<int, int>(900, 600); }))
        << geometry(window).first << "x" << geometry(window).second;
    quit(pid);
}

TEST_F(BrowserProcessTest, SigtermWithADownloadRunningLeavesResumeDataAndASavedSession) {
    FixtureServer::Response slow;
    slow.contentType = "application/octet-stream";
    slow.body = std::string(4 * 1024 * 1024, 'x');
    // 4 MiB in pieces of 16 KiB makes 256 pieces, one every 0.05 seconds: nearly 13 seconds in
    // all. The wait below needs just over 64 KiB, about five pieces, so SIGTERM comes long before
    // the end.
    slow.chunkBytes = 16 * 1024;
    slow.chunkIntervalSeconds = 0.05;
    slow.headers["Content-Disposition"] = "attachment; filename=\"large.bin\"";
    // What a later resume asks the server for again.
    slow.headers["ETag"] = "\"large-1\"";
    server.route("/large.bin", [slow](const FixtureServer::Request&) { return slow; });
    // The page clicks its own link once loaded, so the download starts without any input from the
    // test.
    server.serve("/start",
                 "<title>start</title><a id=l href=\"/large.bin\" download>file</a>"
                 "<script>onload = () => document.getElementById('l').click()</script>");

    const pid_t pid = browser.launch({server.url("/start")});
    ASSERT_TRUE(requested("/large.bin")) << "the page's download did not start";
    // The file has started to arrive in the Downloads folder.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Any name will do, since a file still arriving need not have its final one.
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
    // The default is the failing value: an entry without the field does not pass as unfinished.
    EXPECT_FALSE(history[0].value("finished", true));
    const std::string id = history[0].value("id", "");
    // The resume data is tied to its history entry by the id in the file name.
    EXPECT_TRUE(test::fileExists(browser.stateFile("download-resume/" + id + ".data")));
    const auto addresses = sessionAddresses("session-v1.json");
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), server.url("/start")), addresses.end());
}

// The texts that a Base64 encoding of any longer bytes holds wherever those
// bytes hold `secret`: one per alignment of its first byte.
std::vector<std::string> base64Forms(const std::string& secret) {
    std::vector<std::string> forms;
    // Base64 turns three bytes into four characters, so a text's encoding depends on its position
    // modulo 3. Zero bytes in front stand for the unknown bytes before it.
    for (std::size_t shift = 0; shift < 3; ++shift) {
        const std::string padded = std::string(shift, '\0') + secret;
        GMallocHolder<char> encoded(
            g_base64_encode(reinterpret_cast<const guchar*>(padded.data()), padded.size()));
        // The first character made of the secret's bits alone: 0, 2 or 3 for a shift of 0, 1 or 2.
        // With a shift of 1, character 1 still mixes in two bits of the byte before.
        const std::size_t from = (shift * 8 + 5) / 6;
        // Rounded down, which drops the padding and a last character that would also depend on the
        // bytes after the secret. For 17 bytes each form is 22 characters long.
        const std::size_t to = (padded.size() * 8) / 6;
        forms.push_back(std::string(encoded.get()).substr(from, to - from));
    }
    return forms;
}

// Every file below `folder` that holds one of the texts, with the text.
std::vector<std::string> filesHolding(const std::string& folder, const std::vector<std::string>& texts) {
    std::vector<std::string> found;
    std::error_code error;
    // With the error argument a folder that does not exist gives the end iterator instead of
    // throwing, so it counts as holding nothing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        // Reading a FIFO or a socket could block or fail. The link check is needed as well,
        // because is_regular_file follows links.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const std::string contents = readFile(it->path().string());
        for (const auto& text : texts)
            if (contents.find(text) != std::string::npos) found.push_back(it->path().string() + ": " + text);
    }
    return found;
}

TEST_F(BrowserProcessTest, ASubmittedPasswordReachesNoFileAndTheRestoredAnswerIsNotSentAgain) {
    // The & matters: a form sends it as %26, so the password has a second spelling to search for.
    const std::string password = "Tr0ub4dor&3xample";
    // The page's own text must not hold it: the engine's cache keeps pages.
    const std::string reversed(password.rbegin(), password.rend());
    std::vector<std::string> asked;
    server.serve("/form", R"(<title>Sign in</title>
      <form id=f method=post action="/login"><input name=user><input type=password name=pass></form>
      <script>onload = () => {
        document.querySelector('[name=user]').value = 'alice';
        document.querySelector('[name=pass]').value = ')" + reversed + R"('.split('').reverse().join('');
        document.getElementById('f').submit();
      };</script>)");
    server.route("/login", [&](const FixtureServer::Request& request) {
        // The method tells a form sent again (POST) from a plain load (GET).
        asked.push_back(request.method);
        FixtureServer::Response response;
        response.body = "<title>Welcome</title><p>signed in";
        return response;
    });
    // Five texts in all: three Base64 forms, the password as typed and as the form encodes it.
    std::vector<std::string> secrets = base64Forms(password);
    secrets.push_back(password);
    secrets.push_back("Tr0ub4dor%263xample");
    // Returns the hits themselves, so that a failed comparison names the file and the text found.
    auto everyFile = [&] {
        std::vector<std::string> found;
        for (const char* folder : {"data", "config", "cache"})
            for (auto& hit : filesHolding(browser.xdgFolder(folder), secrets)) found.push_back(hit);
        return found;
    };

    const pid_t first = browser.launch({server.url("/form")});
    ASSERT_TRUE(requested("/login")) << "the page's form was not submitted";
    EXPECT_EQ(asked, std::vector<std::string>{"POST"});
    // Saved while the tab shows the answer.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Checked first, so that no session is loaded before its file exists.
            return test::fileExists(browser.stateFile("session-v1.json")) &&
                   sessionAddresses("session-v1.json") == std::vector<std::string>{server.url("/login")};
        }));
    // Searched while the browser runs, after it quits and after the second run, since files may be
    // written at each stage.
    EXPECT_EQ(everyFile(), std::vector<std::string>{});
    quit(first);
    EXPECT_EQ(everyFile(), std::vector<std::string>{});
    ASSERT_EQ(sessionAddresses("session-v1.json"), std::vector<std::string>{server.url("/login")});

    // The restored tab asks for the answer again without the form.
    const pid_t second = browser.launch();
    ASSERT_TRUE(runMainLoopUntil([&] { return asked.size() == 2; })) << "the restored tab did not load";
    // Leaves time for a third request, which would make the list below too long.
    test::spinMainLoop(1);
    EXPECT_EQ(asked, (std::vector<std::string>{"POST", "GET"}));
    quit(second);
    EXPECT_EQ(everyFile(), std::vector<std::string>{});
}

}  // namespace
}  // namespace norvale
