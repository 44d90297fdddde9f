// Real downloads through WebKit from a server on 127.0.0.1: destinations,
// progress, cancel and retry, private sessions, the pause at quit and the
// resume of what was received.

#include "foundation/Language.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "services/downloads/DownloadFileNames.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <map>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::FixtureServer;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::runMainLoopUntil;
using norvale::test::TempFolder;
using norvale::test::TempStateHome;
using norvale::test::writeFile;
using Kind = DownloadRecord::State::Kind;

namespace {

// At the default 64 KiB every 0.02 seconds this makes 80 chunks and about 1.6 seconds, long enough
// to stop a transfer midway.
constexpr std::size_t fileBytes = 5 * 1024 * 1024;

// Bytes that differ along the file, so a misplaced range shows.
std::string fileContents() {
    std::string body(fileBytes, '\0');
    // A xorshift generator with a fixed seed, so each call returns the same bytes and two served
    // files have equal bodies. The seed must not be zero, because the shifts and xors would then
    // give zero for ever.
    std::uint32_t x = 2463534242u;
    for (char& c : body) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return body;
}

// A file served slowly, with a validator, optionally honouring ranges.
struct ServedFile {
    std::string body = fileContents();
    std::string disposition = "attachment; filename=\"file.bin\"";
    bool honourRange = false;
    std::size_t chunkBytes = 64 * 1024;
    double chunkInterval = 0.02;

    // Builds the response from the fields as they are at the time of the request. A test can
    // therefore change the speed after the route is set, and the next request is answered with the
    // new value.
    FixtureServer::Response answer(const FixtureServer::Request& request) const {
        FixtureServer::Response response;
        response.contentType = "application/octet-stream";
        response.headers = {{"Content-Disposition", disposition}, {"ETag", "\"v1\""}};
        response.chunkBytes = chunkBytes;
        response.chunkIntervalSeconds = chunkInterval;
        response.body = body;
        auto range = request.headers.find("Range");
        auto ifRange = request.headers.find("If-Range");
        // A part is sent only when ranges are switched on, both headers are there and the
        // validator equals the ETag sent above. In every other case the whole body goes out, which
        // a client must take as a new start.
        if (honourRange && range != request.headers.end() && ifRange != request.headers.end() &&
            ifRange->second == "\"v1\"" && range->second.rfind("bytes=", 0) == 0) {
            // The number ends at the dash: "bytes=1048576-" gives 1048576. The answer then says
            // "bytes 1048576-5242879/5242880" and carries the last 4194304 bytes. An end given in
            // the request is not looked at.
            const std::size_t from = std::stoul(range->second.substr(6));
            response.status = 206;
            response.headers["Content-Range"] = "bytes " + std::to_string(from) + "-" +
                                                std::to_string(body.size() - 1) + "/" + std::to_string(body.size());
            response.body = body.substr(from);
        }
        return response;
    }
};

// Gives each test its own state folder, download folder and server, with a coordinator already
// open on the default session. A test that needs another directory, clock or saved history opens a
// new coordinator over the same state folder. The main loop must run for anything to progress,
// which the helpers below do while they wait.
class DownloadCoordinatorEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        norvale::test::ensureDisplay();
        // Must be set before the coordinator is opened, because opening one also watches this
        // session.
        session = webkit_network_session_get_default();
        coordinator = open();
    }

    std::shared_ptr<DownloadCoordinator> open() { return open(downloads.path()); }
    std::shared_ptr<DownloadCoordinator> open(std::optional<std::string> directory,
                                              Scheduler& scheduler = Scheduler::main()) {
        auto made = DownloadCoordinator::create(std::move(directory),
                                                AtomicJSONFile::inStateFolder(DownloadCoordinator::historyFileName,
                                                                              DownloadCoordinator::historyMaximumBytes),
                                                scheduler);
        made->notice = [this](const std::string& text) { notices.push_back(text); };
        // The watch is kept for as long as the fixture lives, or until a test clears the list.
        // Opening another coordinator adds a watch and does not remove the earlier ones.
        watches.push_back(made->watch(session));
        return made;
    }

    void serve(const std::string& path, const std::shared_ptr<ServedFile>& file) {
        server.route(path, [file](const FixtureServer::Request& request) { return file->answer(request); });
    }

    // Starts a download the way a page hands one over, and returns its record.
    DownloadCoordinator::Record start(const std::string& path, WebKitNetworkSession* in = nullptr) {
        // The record appears only once the main loop has run, so the count from before tells when
        // it is there. The new record is the last one. Without a session argument the default
        // session is used.
        const std::size_t before = coordinator->records().size();
        GObjectHolder<WebKitDownload> download = GObjectHolder<WebKitDownload>::adopt(
            webkit_network_session_download_uri(in ? in : session, server.url(path).c_str()));
        EXPECT_TRUE(runMainLoopUntil([&] { return coordinator->records().size() > before; }));
        return coordinator->records().back();
    }

    bool waitFor(const DownloadCoordinator::Record& record, Kind kind, double seconds = 60) {
        // Looks for this one state only. A record that ends in a different state lets the wait run
        // to its full time and return false, which is why some callers print the record's message.
        return runMainLoopUntil([&] { return record->state().is(kind); }, seconds);
    }

    std::string resumeFolder() const { return home.stateFile(DownloadCoordinator::resumeFolderName); }
    std::string partialPath(const DownloadRecord& record) const {
        return resumeFolder() + "/" + record.id().text() + ".part";
    }
    // Saves are written off the main thread; this waits until they are on disk.
    void settle() const {
        // The assertion needs a function without a result, so callers go on even when the wait
        // fails.
        ASSERT_TRUE(runMainLoopUntil([&] { return !coordinator->saving(); }));
    }
    json::Json history() const {
        // Without this wait the file could still hold the list as it was before the last change.
        settle();
        return json::parse(readFile(home.stateFile(DownloadCoordinator::historyFileName)));
    }

    // Members are destroyed from the last to the first, so the coordinator goes before the server
    // and the two folders it works with.
    TempStateHome home;
    TempFolder downloads;
    FixtureServer server;
    WebKitNetworkSession* session = nullptr;
    std::vector<DownloadCoordinator::SessionWatch> watches;
    std::shared_ptr<DownloadCoordinator> coordinator;
    std::vector<std::string> notices;
};

TEST_F(DownloadCoordinatorEngineTest, DownloadLandsUnderACleanUniqueNameAndIsListed) {
    auto climbing = std::make_shared<ServedFile>();
    // A name that tries to leave the folder. With the parent step removed it would be "x.bin",
    // which is written below beforehand, so the download needs a name that is both clean and new.
    climbing->disposition = "attachment; filename=\"../x.bin\"";
    serve("/climbing", climbing);
    std::string longName;
    // Each escape decodes to two bytes, so the name is 600 bytes long plus 4 for ".bin". The limit
    // checked below counts bytes, not characters, and a cut must not split a letter.
    for (int i = 0; i < 300; ++i) longName += "%C4%9F";  // "ğ"
    auto unicode = std::make_shared<ServedFile>();
    unicode->disposition = "attachment; filename*=UTF-8''" + longName + ".bin";
    unicode->chunkBytes = 1024 * 1024;
    serve("/unicode", unicode);
    writeFile(downloads.file("x.bin"), "already here");

    auto record = start("/climbing");
    // No response has been handled yet, so the record still shows its placeholder instead of a
    // name.
    EXPECT_EQ(record->filename(), "Downloading…");
    std::vector<double> fractions;
    // Takes a sample at each change of the record. The samples must never fall, and at least one
    // must lie strictly between 0 and 1, so a single jump to the end would not pass.
    auto connection = record->observe([&] { fractions.push_back(record->fraction()); });
    ASSERT_TRUE(waitFor(record, Kind::finished));

    ASSERT_TRUE(record->destination());
    EXPECT_EQ(std::filesystem::path(*record->destination()).parent_path(), downloads.path());
    EXPECT_EQ(record->filename(), std::filesystem::path(*record->destination()).filename().string());
    EXPECT_NE(record->filename(), "x.bin");
    EXPECT_EQ(record->filename().find('/'), std::string::npos);
    EXPECT_NE(record->filename().front(), '.');
    EXPECT_EQ(readFile(downloads.file("x.bin")), "already here");
    EXPECT_EQ(readFile(*record->destination()), climbing->body);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0 && f < 1; }));
    EXPECT_EQ(record->fraction(), 1.0);

    auto second = start("/unicode");
    ASSERT_TRUE(waitFor(second, Kind::finished));
    EXPECT_LE(second->filename().size(), fileNameByteLimit);
    // The name is shortened from its far side: the beginning, as the server gave it, is kept.
    EXPECT_EQ(second->filename().rfind("ğğğ", 0), 0u) << second->filename();
    EXPECT_EQ(readFile(*second->destination()), unicode->body);

    const json::Json saved = history();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["id"], record->id().text());
    EXPECT_EQ(saved[0]["filename"], record->filename());
    EXPECT_EQ(saved[0]["finished"], true);
    EXPECT_EQ(saved[0]["source"], server.url("/climbing"));
    // Finished downloads keep nothing in the resume folder.
    EXPECT_TRUE(!fileExists(resumeFolder()) || listFolder(resumeFolder()).empty());
}

TEST_F(DownloadCoordinatorEngineTest, CancelMidwayThenRetryDecidesANewName) {
    auto slow = std::make_shared<ServedFile>();
    serve("/slow", slow);
    auto record = start("/slow");
    // More than 5 percent is over 262144 bytes, so the destination has been decided and can be
    // read on the next line.
    ASSERT_TRUE(runMainLoopUntil([&] { return record->fraction() > 0.05; }));
    const std::string first = *record->destination();
    coordinator->cancel(record);
    EXPECT_TRUE(record->state().is(Kind::running));  // until the platform answers
    ASSERT_TRUE(waitFor(record, Kind::cancelled));
    EXPECT_TRUE(record->canRetry());
    EXPECT_TRUE(record->canResume());
    // The unfinished file leaves the download folder on cancel. What is needed to resume lies in
    // the resume folder, under the id of the record.
    EXPECT_FALSE(fileExists(first));
    // The list stays saved as unfinished, with its resume data beside it.
    EXPECT_EQ(history()[0]["finished"], false);
    settle();
    EXPECT_TRUE(fileExists(resumeFolder() + "/" + record->id().text() + ".data"));

    // Something else takes the old name meanwhile.
    writeFile(first, "mine");
    // The route shares this object, so the second request is served in about 0.08 seconds instead
    // of 1.6.
    slow->chunkInterval = 0.001;
    coordinator->retry(record);
    EXPECT_TRUE(record->state().is(Kind::running));
    // A retry starts from nothing, even though resume data is there. It reuses the record, so the
    // list does not grow.
    EXPECT_EQ(record->fraction(), 0.0);
    ASSERT_TRUE(waitFor(record, Kind::finished));
    EXPECT_EQ(coordinator->records().size(), 1u);
    // With the old name taken, "file.bin" splits into "file" and "bin" and the new name is
    // "file-1.bin". The name is decided again for a retry and the earlier one is not written over.
    const auto [stem, extension] = splitFileExtension(std::filesystem::path(first).filename().string());
    EXPECT_EQ(record->filename(), stem + "-1." + extension);
    EXPECT_EQ(readFile(*record->destination()), slow->body);
    EXPECT_EQ(readFile(first), "mine");
    settle();
    EXPECT_FALSE(fileExists(resumeFolder() + "/" + record->id().text() + ".data"));
}

TEST_F(DownloadCoordinatorEngineTest, PrivateSessionDownloadsNeverReachTheHistory) {
    auto file = std::make_shared<ServedFile>();
    file->chunkBytes = 1024 * 1024;
    serve("/file", file);
    GObjectHolder<WebKitNetworkSession> ephemeral =
        GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    // The fixture watches only the default session. This one has to be watched before the download
    // starts, because the start helper waits for a record to be listed.
    watches.push_back(coordinator->watch(ephemeral.get()));

    auto hidden = start("/file", ephemeral.get());
    EXPECT_FALSE(hidden->persistent());
    EXPECT_EQ(hidden->networkSession(), ephemeral.get());
    ASSERT_TRUE(waitFor(hidden, Kind::finished));
    auto listed = start("/file");
    ASSERT_TRUE(waitFor(listed, Kind::finished));

    // Both are in the one list; only the persistent one is saved.
    EXPECT_EQ(coordinator->records().size(), 2u);
    const json::Json saved = history();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["id"], listed->id().text());
    EXPECT_EQ(readFile(*hidden->destination()), file->body);
}

TEST_F(DownloadCoordinatorEngineTest, QuitPausesRunningDownloadsAndResumeFetchesOnlyTheRest) {
    auto ranged = std::make_shared<ServedFile>();
    ranged->honourRange = true;
    ranged->disposition = "attachment; filename=\"ranged.bin\"";
    // Smaller chunks make 160 of them, about 3.2 seconds in all, so both transfers are still
    // running when the pause comes.
    ranged->chunkBytes = 32 * 1024;
    // Ranges stay off here. The server answers the later resume with the whole body, and the
    // coordinator has to start that file from its first byte.
    auto whole = std::make_shared<ServedFile>();
    whole->disposition = "attachment; filename=\"whole.bin\"";
    whole->chunkBytes = 32 * 1024;
    serve("/ranged", ranged);
    serve("/whole", whole);

    auto first = start("/ranged");
    auto second = start("/whole");
    ASSERT_TRUE(runMainLoopUntil([&] { return first->fraction() > 0.05 && second->fraction() > 0.05; }));

    bool paused = false;
    coordinator->pauseForTermination([&] { paused = true; });
    // The wait is longer than the coordinator's own deadline, so the pause is answered in this
    // time even if WebKit is slow with a cancel.
    ASSERT_TRUE(runMainLoopUntil([&] { return paused; }, DownloadCoordinator::pauseDeadlineSeconds + 5));
    for (const auto& record : {first, second}) {
        EXPECT_TRUE(record->state().is(Kind::cancelled));
        EXPECT_TRUE(record->canResume());
        struct stat st;
        ASSERT_EQ(stat((resumeFolder() + "/" + record->id().text() + ".data").c_str(), &st), 0);
        // The mask drops the file type and leaves the permission bits. Resume data is for the
        // owner alone to read and write, and its folder is closed to others with 0700.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    struct stat folder;
    ASSERT_EQ(stat(resumeFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // The size of the kept part is what the resume should not fetch again. It has to be more than
    // zero and less than the file, or the byte counts below would prove nothing.
    const auto kept = static_cast<long long>(std::filesystem::file_size(partialPath(*first)));
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<long long>(fileBytes));

    // The next start shows both as stopped downloads that can resume.
    coordinator->shutdown();
    watches.clear();
    first.reset();
    second.reset();
    coordinator = open();
    ASSERT_EQ(coordinator->records().size(), 2u);
    // The saved list keeps the order in which the downloads started, so the first record is the
    // one whose server honours ranges.
    auto resumedRanged = coordinator->records()[0];
    auto resumedWhole = coordinator->records()[1];
    for (const auto& record : coordinator->records()) {
        // A loaded record is shown as failed with this text, not as cancelled, although the pause
        // left it cancelled before the restart.
        EXPECT_EQ(record->state(),
                  DownloadRecord::State::failed("The previous download did not finish. You can try again."));
        EXPECT_TRUE(record->canResume());
    }

    ranged->chunkInterval = whole->chunkInterval = 0.001;
    coordinator->resume(resumedRanged);
    coordinator->resume(resumedWhole);
    EXPECT_TRUE(resumedRanged->state().is(Kind::running));
    ASSERT_TRUE(waitFor(resumedRanged, Kind::finished)) << resumedRanged->state().message();
    ASSERT_TRUE(waitFor(resumedWhole, Kind::finished)) << resumedWhole->state().message();

    // The server counts what each request was sent.
    ASSERT_EQ(server.bytesSent("/ranged").size(), 2u);
    EXPECT_EQ(server.bytesSent("/ranged").back(), static_cast<long long>(fileBytes) - kept);
    ASSERT_EQ(server.bytesSent("/whole").size(), 2u);
    EXPECT_EQ(server.bytesSent("/whole").back(), static_cast<long long>(fileBytes));
    EXPECT_EQ(resumedRanged->filename(), "ranged.bin");
    // The count alone would not show a part joined at the wrong place. Since the bytes differ
    // along the file, comparing the contents does.
    EXPECT_EQ(readFile(*resumedRanged->destination()), ranged->body);
    EXPECT_EQ(readFile(*resumedWhole->destination()), whole->body);
    EXPECT_EQ(resumedRanged->fraction(), 1.0);
    EXPECT_TRUE(listFolder(resumeFolder()).empty());
}

TEST_F(DownloadCoordinatorEngineTest, AResumeFollowsRedirectsWithThePagesCookiesOnlyOnTheirOwnOrigin) {
    // The page's session cookie, out of the page's reach.
    SoupCookie* cookie = soup_cookie_new("session", "s3cret", "127.0.0.1", "/", -1);
    soup_cookie_set_http_only(cookie, TRUE);
    bool added = false;
    // The cookie is added asynchronously and the test waits for it, because the first request must
    // already find it. The call does not take the cookie over, so it is freed here.
    webkit_cookie_manager_add_cookie(
        webkit_network_session_get_cookie_manager(session), cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            *static_cast<bool*>(done) = true;
        },
        &added);
    soup_cookie_free(cookie);
    ASSERT_TRUE(runMainLoopUntil([&] { return added; }));

    auto file = std::make_shared<ServedFile>();
    file->honourRange = true;
    serve("/moving", file);
    auto record = start("/moving");
    ASSERT_TRUE(runMainLoopUntil([&] { return record->fraction() > 0.05; }));
    bool paused = false;
    coordinator->pauseForTermination([&] { paused = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return paused; }, DownloadCoordinator::pauseDeadlineSeconds + 5));
    ASSERT_TRUE(record->canResume());

    // The file has moved: first within its origin, then to another one
    // (another host name of this computer, where the page has no cookies).
    FixtureServer elsewhere;
    // The last check compares the whole map, so a hop that was skipped fails the test just as a
    // wrong cookie does.
    std::map<std::string, std::string> cookieSent;  // by hop
    auto cookieOf = [](const FixtureServer::Request& request) {
        const auto found = request.headers.find("Cookie");
        return found == request.headers.end() ? std::string("(none)") : found->second;
    };
    const std::string away = "http://localhost:" + std::to_string(elsewhere.port()) + "/file";
    auto redirect = [](const std::string& to) {
        FixtureServer::Response response;
        response.status = 302;
        response.headers["Location"] = to;
        return response;
    };
    // Routes the path anew: it served the file for the first part of the download, and from here
    // on it only redirects. The resume has to follow two redirects before it reaches the file.
    server.route("/moving", [&](const FixtureServer::Request& request) {
        cookieSent["first"] = cookieOf(request);
        return redirect("/same-origin");
    });
    server.route("/same-origin", [&](const FixtureServer::Request& request) {
        cookieSent["same origin"] = cookieOf(request);
        return redirect(away);
    });
    file->chunkInterval = 0.001;
    elsewhere.route("/file", [&](const FixtureServer::Request& request) {
        cookieSent["other origin"] = cookieOf(request);
        // The file has the same validator at its new place, so the range is honoured there and the
        // download can go on from the kept part.
        return file->answer(request);
    });
    coordinator->resume(record);
    ASSERT_TRUE(waitFor(record, Kind::finished)) << record->state().message();
    EXPECT_EQ(readFile(*record->destination()), file->body);
    EXPECT_EQ(cookieSent, (std::map<std::string, std::string>{
                              {"first", "session=s3cret"}, {"same origin", "session=s3cret"}, {"other origin", "(none)"}}));
}

TEST_F(DownloadCoordinatorEngineTest, PauseDeadlineKeepsTheResumeDataAndIgnoresLateAnswers) {
    auto file = std::make_shared<ServedFile>();
    serve("/file", file);
    // Time for the coordinator moves only when the test advances this clock, so the deadline
    // passes exactly when wanted. WebKit and the main loop still run in real time.
    ManualScheduler clock;
    coordinator = open(downloads.path(), clock);
    auto first = start("/file");
    auto second = start("/file");
    ASSERT_TRUE(runMainLoopUntil([&] { return first->fraction() > 0.02 && second->fraction() > 0.02; }));

    // The deadline passes before WebKit answers either cancel; a second quit
    // request meanwhile is answered by the same pause.
    int done = 0;
    coordinator->pauseForTermination([&] { ++done; });
    coordinator->pauseForTermination([&] { ++done; });
    EXPECT_EQ(done, 0);
    // The main loop has not run since the two pause calls, so no answer from WebKit can have come
    // in. The deadline alone moves both records to cancelled.
    clock.advance(DownloadCoordinator::pauseDeadlineSeconds);
    for (const auto& record : {first, second}) {
        EXPECT_TRUE(record->state().is(Kind::cancelled));
        EXPECT_TRUE(record->canResume());
    }
    // Both wait for the list to reach the disk.
    ASSERT_TRUE(runMainLoopUntil([&] { return done == 2; }));
    const json::Json saved = history();

    // The late answers reach nothing.
    norvale::test::spinMainLoop(1);
    for (const auto& record : {first, second}) {
        EXPECT_TRUE(record->state().is(Kind::cancelled));
        EXPECT_TRUE(record->canResume());
        EXPECT_GT(std::filesystem::file_size(partialPath(*record)), 0u);
    }
    EXPECT_EQ(history(), saved);
    EXPECT_EQ(done, 2);
}

TEST_F(DownloadCoordinatorEngineTest, AskWhereToSaveNeverReplacesTheChosenFile) {
    auto file = std::make_shared<ServedFile>();
    file->chunkBytes = 1024 * 1024;
    serve("/file", file);
    TempFolder chosen;
    writeFile(chosen.file("picked.bin"), "keep me");
    // With true in the first field the coordinator asks for a place for each download.
    coordinator->preferences = [] { return DownloadSettings{true, std::nullopt}; };
    std::vector<std::pair<std::string, std::string>> asked;
    // The chooser reads this variable when it is called, so emptying it later turns the same
    // chooser into one that the user dismisses.
    std::optional<std::string> answer = chosen.file("picked.bin");
    coordinator->chooseSaveLocation = [&](const std::string& folder, const std::string& name,
                                          std::function<void(std::optional<std::string>)> done) {
        asked.emplace_back(folder, name);
        done(answer);
    };

    auto record = start("/file");
    ASSERT_TRUE(waitFor(record, Kind::finished));
    // The chooser is offered the usual folder and the name from the server.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{downloads.path(), "file.bin"}}));
    // The picked name exists, so the download is numbered beside it. The bookmark is that of the
    // folder picked, not of the file.
    EXPECT_EQ(record->destination(), chosen.file("picked-1.bin"));
    EXPECT_EQ(record->destinationBookmark(), makeFolderBookmark(chosen.path()));
    EXPECT_EQ(readFile(chosen.file("picked.bin")), "keep me");
    EXPECT_EQ(readFile(chosen.file("picked-1.bin")), file->body);

    // An empty answer means dismissed. That counts as a cancel and not as a failure: the record
    // has no destination and can be tried again.
    answer.reset();
    auto dismissed = start("/file");
    ASSERT_TRUE(waitFor(dismissed, Kind::cancelled));
    EXPECT_TRUE(dismissed->canRetry());
    EXPECT_FALSE(dismissed->destination());
}

TEST_F(DownloadCoordinatorEngineTest, DestinationFailuresEndTheTransferWithTheirText) {
    auto file = std::make_shared<ServedFile>();
    serve("/file", file);
    TempFolder gone;
    // This folder is never created, so its bookmark leads nowhere.
    const Bytes goneFolder = makeFolderBookmark(gone.file("removed"));

    struct Case {
        const char* what;
        std::optional<std::string> directory;
        std::optional<DownloadSettings> settings;
        std::string text;
    };
    // In the first case the usual folder is there, yet the chosen one is missing: the download
    // must fail and not quietly land in the usual folder. In the second there is neither a folder
    // nor a setting.
    const Case cases[] = {
        {"chosen folder gone", downloads.path(), DownloadSettings{false, goneFolder},
         "The chosen folder cannot be reached. Choose it again in Settings."},
        {"no Downloads folder", std::nullopt, std::nullopt, "The Downloads folder could not be reached."},
    };
    for (const Case& c : cases) {
        coordinator = open(c.directory);
        // The settings are copied into the function, because the coordinator keeps it beyond this
        // pass of the loop.
        coordinator->preferences = [settings = c.settings] { return settings; };
        auto record = start("/file");
        ASSERT_TRUE(waitFor(record, Kind::failed)) << c.what;
        EXPECT_EQ(record->state().message(), c.text) << c.what;
        // The platform's own report of the ended transfer changes nothing.
        norvale::test::spinMainLoop(0.3);
        EXPECT_EQ(record->state().message(), c.text) << c.what;
        EXPECT_FALSE(record->canResume()) << c.what;
        EXPECT_TRUE(record->canRetry()) << c.what;
    }
    // Neither failure left a file behind, and the text is on the record only, not repeated as a
    // notice.
    EXPECT_TRUE(listFolder(downloads.path()).empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(DownloadCoordinatorEngineTest, AllNumberedNamesTakenFailsWithoutReplacingAnything) {
    auto file = std::make_shared<ServedFile>();
    file->chunkBytes = 1024 * 1024;
    serve("/file", file);
    writeFile(downloads.file("file.bin"), "x");
    // With the plain name this makes 1000 files, "file.bin" and "file-1.bin" to "file-999.bin", so
    // the search for a free number runs out.
    for (int n = 1; n <= 999; ++n) writeFile(downloads.file("file-" + std::to_string(n) + ".bin"), "x");

    auto record = start("/file");
    ASSERT_TRUE(waitFor(record, Kind::failed));
    EXPECT_EQ(record->state().message(), "Every name for this file is taken in its folder.");
    EXPECT_FALSE(record->destination());
    EXPECT_EQ(readFile(downloads.file("file-999.bin")), "x");
    EXPECT_EQ(readFile(downloads.file("file.bin")), "x");
    // Still 1000 entries, so the failed attempt neither added nor removed a file.
    EXPECT_EQ(listFolder(downloads.path()).size(), 1000u);
}

// The chosen name is claimed the moment it is chosen: another program that
// saves there without replacing finds it taken, and what WebKit writes, or
// deletes on a failure, is only ever the file made for this transfer.
TEST_F(DownloadCoordinatorEngineTest, TheChosenNameIsClaimedBeforeTheTransferWrites) {
    auto file = std::make_shared<ServedFile>();
    serve("/file", file);
    coordinator->preferences = [] { return DownloadSettings{true, std::nullopt}; };
    std::optional<int> otherProgram;  // the errno of its attempt, 0 when it wrote
    sigc::connection watch;
    coordinator->chooseSaveLocation = [&](const std::string&, const std::string&,
                                          std::function<void(std::optional<std::string>)> done) {
        // The start helper has not returned yet at this point, so the record is taken from the
        // list, where the newest is the last.
        auto chosen = coordinator->records().back();
        watch = chosen->observe([&, chosen] {
            // Acts once, at the first change that shows a destination. That is the earliest moment
            // at which someone watching the record could know the name.
            if (otherProgram || !chosen->destination()) return;
            // Creating with O_EXCL fails with EEXIST when the name exists, whatever the file
            // holds. If it succeeded, the name was still free, and the text written then would
            // spoil the content check as well.
            const int fd = ::open(chosen->destination()->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            otherProgram = fd >= 0 ? 0 : errno;
            if (fd >= 0) {
                EXPECT_EQ(write(fd, "mine", 4), 4);
                close(fd);
            }
        });
        // Called only after the observer is attached, because this answer is what settles the
        // name.
        done(downloads.file("picked.bin"));
    };

    auto record = start("/file");
    // Waits for any end of the transfer, so a failure is reported with its message and not as a
    // timeout.
    ASSERT_TRUE(runMainLoopUntil([&] { return !record->state().is(Kind::running); }));
    // The observer refers to variables of this test and must not run after them.
    watch.disconnect();
    EXPECT_EQ(otherProgram, std::optional<int>(EEXIST));
    EXPECT_TRUE(record->state().is(Kind::finished)) << record->state().message();
    EXPECT_EQ(readFile(downloads.file("picked.bin")), file->body);
    // The finished file is the only entry, so claiming the name left no extra file in the folder.
    EXPECT_EQ(listFolder(downloads.path()), std::vector<std::string>{"picked.bin"});
}

// A file manager on the session bus that only records what it was asked.
struct FakeFileManager {
    std::vector<std::string> shown;
    guint owner = 0;
    guint object = 0;
    GObjectHolder<GDBusConnection> bus;

    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        if (std::string(method) == "ShowItems") {
            GVariantIter* items = nullptr;
            const char* startup = nullptr;
            // The iterator is a new object and has to be freed below. The strings marked with &
            // still belong to the parameters, and the list takes copies of them.
            g_variant_get(parameters, "(as&s)", &items, &startup);
            const char* item = nullptr;
            while (g_variant_iter_next(items, "&s", &item)) self->shown.push_back(item);
            g_variant_iter_free(items);
        }
        // Every call is answered, with an empty result, so the caller is not left waiting for a
        // reply. This also gives up the invocation, which must not be used afterwards.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

TEST_F(DownloadCoordinatorEngineTest, RevealAsksTheFileManagerToShowTheFile) {
    // The space matters: the file manager is given a URI, in which it has to appear as "%20".
    const std::string path = downloads.file("report 1.pdf");
    writeFile(path, "pdf");
    DownloadCoordinator::SavedDownload saved;
    saved.id = Uuid::random();
    saved.filename = "report 1.pdf";
    saved.destination = path;
    saved.finished = true;
    // The list is written by hand before the coordinator opens, which gives it a finished download
    // without any transfer.
    writeFile(home.stateFile(DownloadCoordinator::historyFileName),
              json::encode(json::encodeValue(std::vector<DownloadCoordinator::SavedDownload>{saved})));
    coordinator = open();

    FakeFileManager manager;
    GErrorHolder error;
    manager.bus = GObjectHolder<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(manager.bus) << error.message();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever finds the name on the bus
    // also finds the object. The registration holds its own reference to the interface
    // description, and the node can be released at once.
    manager.object = g_dbus_connection_register_object(manager.bus.get(), "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, &manager, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    bool named = false;
    // The flag is set from the main loop once the name is owned. Should another program hold the
    // name, the flag stays false and the wait below fails instead of the request going elsewhere.
    manager.owner = g_bus_own_name_on_connection(
        manager.bus.get(), "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer done) { *static_cast<bool*>(done) = true; }, nullptr, &named,
        nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return named; }));

    coordinator->revealInFinder(coordinator->records()[0]);
    // The request arrives through the main loop, so it can be checked only after the loop has run.
    ASSERT_TRUE(runMainLoopUntil([&] { return !manager.shown.empty(); }));
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri.get()});
    EXPECT_TRUE(notices.empty());

    // The registration holds the address of a local object, so both the name and the object are
    // withdrawn before that goes out of scope.
    g_bus_unown_name(manager.owner);
    g_dbus_connection_unregister_object(manager.bus.get(), manager.object);
}

}  // namespace
