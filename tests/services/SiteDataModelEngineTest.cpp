// The site data model over real WebKit network sessions: a page that keeps a
// cookie and local storage, removal, and sessions kept apart.

#include "services/sitedata/SiteDataModel.hpp"

#include "EnginePage.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

using Session = GObjectHolder<WebKitNetworkSession>;

Session persistentSession(const test::TempFolder& folder) {
    return Session::adopt(webkit_network_session_new(folder.file("data").c_str(), folder.file("cache").c_str()));
}

const char* storingPage =
    "<!doctype html><title>stores</title><script>"
    "document.cookie = 'visit=1; path=/; max-age=3600';"
    "localStorage.setItem('seen', 'yes');"
    "</script>";

// Loads the page in a web view of the session.
void visit(WebKitNetworkSession* session, const std::string& url) {
    test::loadInWindow(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)), url);
}

template <class Operation>
void runAndWait(Operation operation) {
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, 60));
}

// Loads again until the rows satisfy `wanted`: storage reaches the store
// shortly after the page wrote it.
template <class Wanted>
bool loadUntil(SiteDataModel& model, Wanted wanted) {
    return test::runMainLoopUntil(
        [&] {
            bool done = false;
            model.load([&] { done = true; });
            test::runMainLoopUntil([&] { return done; });
            return wanted(model.records.get());
        });
}

bool hasType(const SiteDataRecord& row, const std::string& type) {
    return std::find(row.types.begin(), row.types.end(), type) != row.types.end();
}

// A persistent session in a folder of its own, and a server with a page that
// stores data.
struct SiteDataModelEngineTest : ::testing::Test {
    void SetUp() override {
        test::ensureDisplay();
        server.serve("/stores.html", storingPage);
    }
    test::TempFolder folder;
    test::FixtureServer server;
    Session session = persistentSession(folder);
};

TEST_F(SiteDataModelEngineTest, ASiteThatStoresDataIsOneRowUntilDeleted) {
    SiteDataModel model(session.get());

    // Nothing yet: no rows, and removing asks nothing.
    runAndWait([&](auto done) { model.load(done); });
    EXPECT_TRUE(model.records.get().empty());
    EXPECT_FALSE(model.isLoading.get());
    bool answeredAtOnce = false;
    model.deleteAll([&] { answeredAtOnce = true; });
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_FALSE(model.isLoading.get());

    visit(session.get(), server.url("/stores.html"));
    int rowChanges = 0;
    auto observer = model.records.observe([&] { ++rowChanges; });
    ASSERT_TRUE(loadUntil(model, [](const std::vector<SiteDataRecord>& rows) {
        return rows.size() == 1 && hasType(rows[0], "cookies") && hasType(rows[0], "local-storage");
    }));
    const auto rows = model.records.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].displayName, "127.0.0.1");
    EXPECT_TRUE(std::is_sorted(rows[0].types.begin(), rows[0].types.end()));

    // The same data found again tells nobody.
    const int changesBefore = rowChanges;
    runAndWait([&](auto done) { model.load(done); });
    EXPECT_EQ(rowChanges, changesBefore);

    // A name that is not listed asks nothing; the listed one is removed.
    answeredAtOnce = false;
    model.deleteSite("elsewhere.test", [&] { answeredAtOnce = true; });
    EXPECT_TRUE(answeredAtOnce);
    runAndWait([&](auto done) { model.deleteSite("127.0.0.1", done); });
    EXPECT_TRUE(model.records.get().empty());
    EXPECT_FALSE(model.isLoading.get());
}

TEST_F(SiteDataModelEngineTest, AnEphemeralSessionsDataIsNotListedByThePersistentSession) {
    auto ephemeral = Session::adopt(webkit_network_session_new_ephemeral());

    visit(ephemeral.get(), server.url("/stores.html"));
    SiteDataModel own(ephemeral.get());
    ASSERT_TRUE(loadUntil(own, [](const std::vector<SiteDataRecord>& rows) { return !rows.empty(); }));
    EXPECT_EQ(own.records.get()[0].displayName, "127.0.0.1");

    SiteDataModel other(session.get());
    runAndWait([&](auto done) { other.load(done); });
    EXPECT_TRUE(other.records.get().empty());

    runAndWait([&](auto done) { own.deleteAll(done); });
    EXPECT_TRUE(own.records.get().empty());
}

TEST_F(SiteDataModelEngineTest, AnswersAreDroppedWhenTheModelIsGone) {
    bool answered = false;
    {
        SiteDataModel model(session.get());
        model.load([&] { answered = true; });
    }
    test::spinMainLoop(1.0);
    EXPECT_FALSE(answered);
}

TEST(SiteDataTypeNamesTest, AreWebKitsNamesInTextOrder) {
    const auto names = websiteDataTypeNames(static_cast<WebKitWebsiteDataTypes>(
        WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_DISK_CACHE));
    EXPECT_EQ(names, (std::vector<std::string>{"cookies", "disk-cache", "local-storage"}));
    EXPECT_EQ(websiteDataTypeNames(WEBKIT_WEBSITE_DATA_ALL).size(), 12u);
}

}  // namespace
