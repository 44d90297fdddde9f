// The site data model over real WebKit network sessions: a page that keeps a
// cookie and local storage, removal, and sessions kept apart.

#include "services/sitedata/SiteDataModel.hpp"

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

// Loads the page in a web view of the session and waits until it finished.
void visit(WebKitNetworkSession* session, const std::string& url) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return finished; }, 60));
    gtk_window_destroy(GTK_WINDOW(window));
}

template <class Operation>
void runAndWait(Operation operation) {
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, 60));
}

TEST(SiteDataModelEngineTest, ASiteThatStoresDataIsOneRowUntilDeleted) {
    test::ensureDisplay();
    test::TempFolder folder;
    test::FixtureServer server;
    server.serve("/stores.html", storingPage);
    auto session = persistentSession(folder);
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
    // Local storage reaches the store shortly after the page wrote it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            bool done = false;
            model.load([&] { done = true; });
            test::runMainLoopUntil([&] { return done; }, 30);
            const auto& rows = model.records.get();
            if (rows.size() != 1) return false;
            const auto& types = rows[0].types;
            return std::find(types.begin(), types.end(), "local-storage") != types.end() &&
                   std::find(types.begin(), types.end(), "cookies") != types.end();
        },
        30));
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

TEST(SiteDataModelEngineTest, AnEphemeralSessionsDataIsNotListedByThePersistentSession) {
    test::ensureDisplay();
    test::TempFolder folder;
    test::FixtureServer server;
    server.serve("/stores.html", storingPage);
    auto persistent = persistentSession(folder);
    auto ephemeral = Session::adopt(webkit_network_session_new_ephemeral());

    visit(ephemeral.get(), server.url("/stores.html"));
    SiteDataModel own(ephemeral.get());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            bool done = false;
            own.load([&] { done = true; });
            test::runMainLoopUntil([&] { return done; }, 30);
            return !own.records.get().empty();
        },
        30));
    EXPECT_EQ(own.records.get()[0].displayName, "127.0.0.1");

    SiteDataModel other(persistent.get());
    runAndWait([&](auto done) { other.load(done); });
    EXPECT_TRUE(other.records.get().empty());

    runAndWait([&](auto done) { own.deleteAll(done); });
    EXPECT_TRUE(own.records.get().empty());
}

TEST(SiteDataModelEngineTest, AnswersAreDroppedWhenTheModelIsGone) {
    test::ensureDisplay();
    test::TempFolder folder;
    auto session = persistentSession(folder);
    bool answered = false;
    {
        SiteDataModel model(session.get());
        model.load([&] { answered = true; });
    }
    test::spinMainLoop(1.0);
    EXPECT_FALSE(answered);
}

TEST(SiteDataModelEngineTest, DataTypeNamesAreWebKitsInTextOrder) {
    const auto names = websiteDataTypeNames(static_cast<WebKitWebsiteDataTypes>(
        WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_DISK_CACHE));
    EXPECT_EQ(names, (std::vector<std::string>{"cookies", "disk-cache", "local-storage"}));
    EXPECT_EQ(websiteDataTypeNames(WEBKIT_WEBSITE_DATA_ALL).size(), 12u);
}

}  // namespace
