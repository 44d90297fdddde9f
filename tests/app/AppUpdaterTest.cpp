/*
 * Runs the updater against a feed served over https by this process, with time moved by hand, so
 * that a day of checking takes moments. A test builds an updater from the fixture's setup,
 * configures it, starts a check by a call or by advancing the scheduler, and lets settle wait for
 * the outcome. Two clocks are in play and neither moves the other: the scheduler fires timers,
 * while the date tells how long ago the last check was. Fetches still need real turns of the main
 * loop, which is why absent requests are looked for after a short spin. Updaters made in one test
 * share a state file, so one can find what another stored.
 */
#include "app/updater/AppUpdater.hpp"
#include "foundation/Language.hpp"

#include <gtest/gtest.h>

#include "UpdateSigning.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <map>

using namespace norvale;
using norvale::test::FixtureServer;
using norvale::test::UpdateSigningKey;

namespace {

using Result = UpdateCheckOutcome::Result;
using ErrorKind = UpdateCheckError::Kind;

// Without these certificates the fetch from the fixture server fails as unreachable, which one of
// the refusal cases relies on.
GObjectHolder<GTlsDatabase> loopbackTrust() { return FixtureServer::trustedCertificates(); }

// An updater against a feed on an https server of this process, with a key
// made for the test, the manual clock, and a state file in a temporary folder.
class AppUpdaterTest : public ::testing::Test {
protected:
    FixtureServer server{FixtureServer::Scheme::https};
    UpdateSigningKey key;
    // Lent to the updater by pointer. As a fixture member it outlives the updaters, which are
    // locals of the test bodies.
    ManualScheduler scheduler;
    // Read through a lambda at the time of asking, so a test can move it under an updater that
    // already exists.
    Date now{800'000'000};
    norvale::test::TempFolder folder;
    std::map<std::string, std::string> environment;

    AppUpdater::Setup setup(std::string feedPath = "/feed.json") {
        AppUpdater::Setup s;
        s.configuration = {server.url(feedPath), key.publicKeyBase64()};
        s.runningVersion = "1.4.0";
        // Stands in for the process environment, so a test decides what the updater sees. The map
        // is empty unless a test fills it, which reads as variables that are not set.
        s.environment = [this](const char* name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        };
        s.checker.scheduler = &scheduler;
        s.checker.clock = [this] { return now; };
        // The same path on each call: a second updater in the same test starts from the options
        // and check date the first one left.
        s.checker.stateFile = AtomicJSONFile(folder.file("updater-v1.json"), UpdateChecker::stateFileMaximumBytes);
        s.checker.transport.trustedCertificates = loopbackTrust();
        return s;
    }

    // Signs with the fixture's key, the one whose public half setup hands to the updater. Serving
    // a path again replaces its earlier answer, which lets one updater meet several releases in
    // turn.
    void serveRelease(const std::string& version, const std::string& path = "/feed.json") {
        server.serve(path, key.feed(UpdateSigningKey::release(version, "https://norvale.test/releases/" + version)),
                     "application/json");
    }

    // Lets the fetch and the refresh it schedules run.
    bool settle(AppUpdater& updater, int number = 1) {
        // The scheduler has to be run in each turn because the fetch ends on the main loop while
        // the refresh it causes waits on the manual scheduler. The number is compared exactly, so
        // a caller names the check it waits for. Outcomes count from 1 for each updater, also for
        // one that takes over a state file.
        return norvale::test::runMainLoopUntil([&] {
            scheduler.runDue();
            return updater.lastCheckOutcome() && updater.lastCheckOutcome()->number == number &&
                   updater.canCheckForUpdates();
        });
    }
};

TEST_F(AppUpdaterTest, ReportsANewerSignedReleaseAndItsPageWithoutDownloadingIt) {
    // 1.10.2 is newer than 1.4.0 only if the parts are compared as numbers, 10 against 4; compared
    // as text, "1.1" would sort before "1.4".
    const std::string feed = key.feed(UpdateSigningKey::release("1.10.2", "https://norvale.test/releases/1.10.2"));
    std::vector<std::map<std::string, std::string>> requests;
    server.route("/feed.json", [&](const FixtureServer::Request& request) {
        requests.push_back(request.headers);
        FixtureServer::Response r;
        r.contentType = "application/json";
        r.body = feed;
        // Offers a cookie so that the second request would show it if the transport kept any.
        r.headers["Set-Cookie"] = "visitor=42; Secure";
        return r;
    });
    AppUpdater updater(setup());
    int dateChanges = 0;
    updater.observeLastUpdateCheckDate([&] { ++dateChanges; });
    updater.configure();
    ASSERT_TRUE(updater.isConfigured());
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.lastUpdateCheckDate());

    updater.checkForUpdates();
    // Runs the refresh that the started check scheduled, without moving time. The fetch cannot
    // finish meanwhile, as the main loop has not turned yet.
    scheduler.runDue();
    EXPECT_FALSE(updater.canCheckForUpdates()) << "no second check while one runs";
    // Ignored while the first check runs: the outcome below still has number 1 and the server
    // counts a single request.
    updater.checkForUpdates();
    ASSERT_TRUE(settle(updater));

    const UpdateCheckOutcome& outcome = *updater.lastCheckOutcome();
    EXPECT_EQ(outcome.result, Result::updateAvailable);
    EXPECT_EQ(outcome.trigger, UpdateCheckOutcome::Trigger::personAsked);
    EXPECT_EQ(outcome.release, (UpdateRelease{"1.10.2", "https://norvale.test/releases/1.10.2"}));
    EXPECT_EQ(outcome.message(), "Norvale 1.10.2 is available. This is version 1.4.0.");
    // The outcome puts its message together when asked, so the same object answers in the new
    // language. The language is shared by the whole process and is set back before the English
    // messages further down.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(outcome.message(), "Norvale 1.10.2 çıktı. Kullandığınız sürüm: 1.4.0.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(updater.lastUpdateCheckDate(), now);
    EXPECT_EQ(dateChanges, 1);
    EXPECT_EQ(server.requestCount("/feed.json"), 1);

    // A second check carries no cookie and no credentials from the first.
    updater.checkForUpdates();
    ASSERT_TRUE(settle(updater, 2));
    ASSERT_EQ(requests.size(), 2u);
    for (const char* header : {"Cookie", "Authorization"}) EXPECT_FALSE(requests[1].count(header)) << header;

    // The same or an older release is no update.
    for (const char* version : {"1.4", "1.3.9"}) {
        // 1.4 has to count as equal to 1.4.0, with the absent part read as zero, and 1.3.9 as
        // older.
        serveRelease(version);
        const int number = updater.lastCheckOutcome()->number + 1;
        updater.checkForUpdates();
        ASSERT_TRUE(settle(updater, number)) << version;
        EXPECT_EQ(updater.lastCheckOutcome()->result, Result::upToDate) << version;
        EXPECT_EQ(updater.lastCheckOutcome()->message(), "Norvale is up to date: version 1.4.0 is the newest.");
    }
}

TEST_F(AppUpdaterTest, AnswersThatAreNotSignedOrNotSafeAreRefused) {
    const UpdateSigningKey stranger;
    const std::string release = UpdateSigningKey::release("9.0.0");
    // A well-formed feed for the same release, so the key that signed it is all that can make it
    // fail.
    server.serve("/stranger.json", stranger.feed(release), "application/json");
    // The spaces alone fill the limit, so the feed in front of them takes the body over it. The
    // signature is by the right key, which leaves size as the reason for refusal.
    server.serve("/large.json", key.feed(release) + std::string(maximumFeedBytes, ' '), "application/json");
    server.route("/moved.json", [&](const FixtureServer::Request&) {
        FixtureServer::Response r;
        r.status = 302;
        // Points at a feed that would pass, so following the redirect would show both as an
        // available update and in the request count at the end.
        r.headers["Location"] = server.url("/feed.json");
        return r;
    });
    server.route("/failing.json", [](const FixtureServer::Request&) {
        FixtureServer::Response r;
        r.status = 503;
        return r;
    });
    serveRelease("9.0.0");

    const struct {
        const char* path;
        bool trustLoopback;
        ErrorKind error;
    } cases[] = {
        {"/stranger.json", true, ErrorKind::badSignature}, {"/large.json", true, ErrorKind::unreadable},
        {"/moved.json", true, ErrorKind::unreachable},  // redirects are not followed
        {"/failing.json", true, ErrorKind::unreachable},   {"/missing.json", true, ErrorKind::unreachable},
        {"/feed.json", false, ErrorKind::unreachable},  // a certificate the system does not trust
    };
    for (const auto& c : cases) {
        auto s = setup(c.path);
        // Leaves the transport with the system's own trust, which does not know the fixture
        // server's certificate.
        if (!c.trustLoopback) s.checker.transport.trustedCertificates.reset();
        // A new updater per case, so settle can wait for number 1 each time and no outcome carries
        // over.
        AppUpdater updater(std::move(s));
        updater.configure();
        updater.checkForUpdates();
        ASSERT_TRUE(settle(updater)) << c.path;
        const UpdateCheckOutcome& outcome = *updater.lastCheckOutcome();
        EXPECT_EQ(outcome.result, Result::failed) << c.path;
        EXPECT_EQ(outcome.error, UpdateCheckError(c.error)) << c.path;
        EXPECT_FALSE(outcome.release) << c.path;
        EXPECT_FALSE(updater.lastUpdateCheckDate()) << "no answer is no check: " << c.path;
    }
    EXPECT_EQ(server.requestCount("/feed.json"), 0) << "neither the redirect nor the untrusted server led here";
}

TEST_F(AppUpdaterTest, ConfiguresOnlyAValidBuildOutsideTheTestHost) {
    serveRelease("2.0");
    const struct {
        const char* name;
        std::optional<std::string> testHost;
        std::string feed;
        bool configured;
    } cases[] = {
        {"test host", "1", "", false},
        {"test host true", "true", "", true},
        {"test host 0", "0", "", true},
        {"no variable", std::nullopt, "", true},
        {"http feed", std::nullopt, "http://127.0.0.1:1/feed.json", false},
        {"feed with a user", std::nullopt, "https://me@127.0.0.1:1/feed.json", false},
        {"no feed", std::nullopt, "-", false},
    };
    for (const auto& c : cases) {
        environment.clear();
        if (c.testHost) environment[AppUpdater::testHostVariable] = *c.testHost;
        // The environment is filled before configure asks for it. An empty feed in the table keeps
        // the fixture's address, and "-" stands for no address at all.
        auto s = setup();
        if (c.feed == "-")
            s.configuration.feedAddress.clear();
        else if (!c.feed.empty())
            s.configuration.feedAddress = c.feed;
        AppUpdater updater(std::move(s));
        updater.configure();
        scheduler.runDue();
        EXPECT_EQ(updater.isConfigured(), c.configured) << c.name;
        EXPECT_EQ(updater.canCheckForUpdates(), c.configured) << c.name;
        if (!c.configured) {
            // Nothing to check with, and the switches stay off.
            updater.checkForUpdates();
            updater.setUpdaterOption(AppUpdater::Option::automaticChecks, true);
            EXPECT_FALSE(updater.automaticallyChecksForUpdates()) << c.name;
            // Two full intervals would bring out an automatic check if the refused switch had
            // armed a timer after all.
            scheduler.advance(2 * UpdateChecker::automaticCheckInterval);
            norvale::test::spinMainLoop(0.05);
        }
    }
    EXPECT_EQ(server.requestCount("/feed.json"), 0);

    // The process environment of the test session says "1".
    g_setenv(AppUpdater::testHostVariable, "1", TRUE);
    auto s = setup();
    // With no lookup function given, the updater reads the real process environment, where the
    // variable was just set. The other tests bring their own lookup and do not notice it.
    s.environment = nullptr;
    AppUpdater underTestHost(std::move(s));
    underTestHost.configure();
    EXPECT_FALSE(underTestHost.isConfigured());
}

TEST_F(AppUpdaterTest, ConfiguringTwiceChangesNothing) {
    AppUpdater updater(setup());
    int configuredChanges = 0;
    updater.observeIsConfigured([&] { ++configuredChanges; });
    updater.configure();
    // Switched off between the two calls, since automatic checks are on in a new installation and
    // a second start from scratch could bring them back.
    updater.setUpdaterOption(AppUpdater::Option::automaticChecks, false);
    updater.configure();
    scheduler.runDue();
    EXPECT_TRUE(updater.isConfigured());
    EXPECT_EQ(configuredChanges, 1);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates()) << "a second configure starts nothing anew";
}

TEST_F(AppUpdaterTest, ChecksByItselfOnceADayWhileOn) {
    serveRelease("1.5.0");
    AppUpdater updater(setup());
    updater.configure();
    EXPECT_TRUE(updater.automaticallyChecksForUpdates()) << "on in a new installation";

    // One second short of the delay nothing may be sent; the single second after it makes the
    // timer due.
    scheduler.advance(UpdateChecker::automaticCheckStartDelay - 1);
    EXPECT_EQ(server.requestCount("/feed.json"), 0);
    scheduler.advance(1);
    ASSERT_TRUE(settle(updater, 1));
    EXPECT_EQ(updater.lastCheckOutcome()->trigger, UpdateCheckOutcome::Trigger::automatic);
    EXPECT_EQ(updater.lastCheckOutcome()->result, Result::updateAvailable);
    EXPECT_EQ(updater.lastUpdateCheckDate(), now);

    // Hours pass on the clock: nothing until the day is over, also when the
    // computer slept through part of it (the wall clock moved, the timer not).
    for (int hour = 1; hour < 24; ++hour) {
        // 23 rounds of 3600 seconds make 82,800, one hour short of the 86,400 of a day. The timer
        // comes round each time, finds the last check too recent and sends nothing.
        now = now.adding(3600);
        scheduler.advance(UpdateChecker::automaticCheckRecheckInterval);
    }
    // Gives a request sent by mistake the time to reach the server before the count is read.
    norvale::test::spinMainLoop(0.05);
    EXPECT_EQ(server.requestCount("/feed.json"), 1);
    // The 24th hour completes the day, so the next recheck starts the second check.
    now = now.adding(3600);
    scheduler.advance(UpdateChecker::automaticCheckRecheckInterval);
    ASSERT_TRUE(settle(updater, 2));
    EXPECT_EQ(server.requestCount("/feed.json"), 2);

    // Off: no more checks, however long the program runs.
    updater.setUpdaterOption(AppUpdater::Option::automaticChecks, false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    now = now.adding(3 * UpdateChecker::automaticCheckInterval);
    scheduler.advance(3 * UpdateChecker::automaticCheckInterval);
    norvale::test::spinMainLoop(0.05);
    EXPECT_EQ(server.requestCount("/feed.json"), 2);
}

TEST_F(AppUpdaterTest, OptionsAndTheLastCheckLastAcrossRunsAndDownloadStaysOff) {
    serveRelease("1.4.0");
    {
        // The inner scope ends the first updater before the second one reads the state file, as
        // between two runs of the program.
        AppUpdater first(setup());
        first.configure();
        first.checkForUpdates();
        ASSERT_TRUE(settle(first));
        first.setUpdaterOption(AppUpdater::Option::automaticChecks, false);
        first.setUpdaterOption(AppUpdater::Option::automaticDownloads, true);
        EXPECT_FALSE(first.automaticallyDownloadsUpdates()) << "the switch shows what the checker holds";
    }
    const Date checked = now;
    // Moves the date alone, far enough that a check is long overdue. The stored switch is then
    // what holds it back.
    now = now.adding(10 * UpdateChecker::automaticCheckInterval);
    AppUpdater second(setup());
    second.configure();
    EXPECT_FALSE(second.automaticallyChecksForUpdates());
    EXPECT_FALSE(second.automaticallyDownloadsUpdates());
    EXPECT_FALSE(AppUpdater::offersAutomaticDownload);
    EXPECT_EQ(second.lastUpdateCheckDate(), checked);
    scheduler.advance(UpdateChecker::automaticCheckInterval);
    norvale::test::spinMainLoop(0.05);
    EXPECT_EQ(server.requestCount("/feed.json"), 1) << "automatic checks stayed off";

    // A check that is overdue when automatic checks come back on runs soon.
    second.setUpdaterOption(AppUpdater::Option::automaticChecks, true);
    scheduler.advance(UpdateChecker::automaticCheckStartDelay);
    // Number 1 again: the date of the last check is stored, but the count of outcomes starts anew
    // with the updater.
    ASSERT_TRUE(settle(second, 1));
    EXPECT_EQ(server.requestCount("/feed.json"), 2);
}

TEST_F(AppUpdaterTest, LateNotificationsAndAnswersAfterTheUpdaterIsGoneDoNothing) {
    serveRelease("2.0.0");
    // Held by pointer so that it can be destroyed in the middle of a check, with a refresh
    // scheduled and a fetch under way.
    auto updater = std::make_unique<AppUpdater>(setup());
    updater->configure();
    updater->checkForUpdates();  // the checker's change schedules a refresh
    EXPECT_GT(scheduler.pendingCount(), 0u);
    updater.reset();
    scheduler.advance(UpdateChecker::automaticCheckInterval);  // the refresh finds nothing to refresh
    norvale::test::spinMainLoop(0.2);                          // the cancelled fetch's completion arrives into nothing
    // Nothing may arm a new timer once the updater is gone, so the scheduler ends empty.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
