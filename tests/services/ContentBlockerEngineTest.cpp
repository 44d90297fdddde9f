// The content blocker against WebKit's rule-list store and a real web view.

#include "services/blocker/ContentBlocker.hpp"

#include "EnginePage.hpp"
#include "foundation/Errors.hpp"
#include "services/AsyncReply.hpp"
#include "support/ContentRules.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace norvale;

namespace {

using Store = GObjectHolder<WebKitUserContentFilterStore>;

// In the raw string the two backslashes reach the JSON parser, which leaves one for the pattern.
// The dot is then literal: "/tracker.js" matches and "/trackerXjs" does not.
const std::string trackerRules = R"([{"trigger":{"url-filter":"tracker\\.js"},"action":{"type":"block"}}])";

Store storeIn(const std::string& folder) { return Store::adopt(webkit_user_content_filter_store_new(folder.c_str())); }

// Turns the asynchronous save into a blocking one by running the main loop until the callback has
// set the flag. The flag is set on a failed save too, so an error is reported with its message at
// once and not as a wait of 60 seconds.
void saveList(WebKitUserContentFilterStore* store, const std::string& identifier, const std::string& rules) {
    bool done = false;
    auto [callback, data] = asyncReply([&](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        auto list = ContentRuleList::adopt(webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out()));
        EXPECT_TRUE(list) << error.message();
        done = true;
    });
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store, identifier.c_str(), bytes, nullptr, callback, data);
    g_bytes_unref(bytes);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, 60));
}

// The assertion only leaves this helper, not the test that called it. Callers therefore check the
// list or the warning themselves afterwards.
void prepareAndWait(ContentBlocker& blocker) {
    bool done = false;
    blocker.prepare([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, 60));
}

TEST(ContentBlockerEngineTest, FirstStartCompilesTheBundledListAndTheNextOnlyLoadsIt) {
    test::ensureDisplay();
    test::TempFolder folder;
    {
        // Lists an earlier version and the sibling application left behind.
        auto store = storeIn(folder.path());
        saveList(store.get(), "tr.tovel.Norvale.blocklist-v2", trackerRules);
        saveList(store.get(), "tr.tovel.SearchTovel.blocklist-v1", trackerRules);
    }

    int sourceCalls = 0;
    // Counts how often the rule text is asked for. The counter is shared by both blockers in this
    // test, so it shows whether the second start compiled or loaded.
    auto counted = [&] {
        ++sourceCalls;
        return ContentBlocker::bundledRules();
    };
    {
        ContentBlocker blocker(counted, storeIn(folder.path()));
        int listChanges = 0;
        // Attached before the preparation starts, so that the one expected change, from no list to
        // the compiled one, is counted.
        auto observer = blocker.ruleList.observe([&] { ++listChanges; });
        prepareAndWait(blocker);
        ASSERT_TRUE(blocker.ruleList.get()) << blocker.warning.get().value_or("");
        EXPECT_EQ(blocker.warning.get(), std::nullopt);
        EXPECT_EQ(listChanges, 1);
        EXPECT_STREQ(webkit_user_content_filter_get_identifier(blocker.ruleList.get().get()),
                     "tr.tovel.Norvale.blocklist-v3");
        EXPECT_EQ(sourceCalls, 1);
    }
    // A fresh store on the same folder reads what is really on disk. Both lists saved above are
    // gone, the sibling's as well as the older version, and only the current identifier is left.
    EXPECT_EQ(test::storedRuleListIdentifiers(storeIn(folder.path()).get()),
              std::set<std::string>{"tr.tovel.Norvale.blocklist-v3"});

    // The next start finds the compiled list: the rule text is not even read.
    saveList(storeIn(folder.path()).get(), "tr.tovel.Norvale.blocklist-v1", trackerRules);
    ContentBlocker again(counted, storeIn(folder.path()));
    prepareAndWait(again);
    EXPECT_TRUE(again.ruleList.get());
    EXPECT_EQ(sourceCalls, 1);
    // Nothing was removed either.
    EXPECT_EQ(test::storedRuleListIdentifiers(storeIn(folder.path()).get()).count("tr.tovel.Norvale.blocklist-v1"), 1u);
}

TEST(ContentBlockerEngineTest, MissingOrRejectedRulesLeaveAWarningAndNoList) {
    test::ensureDisplay();
    test::TempFolder folder;
    // The rule source itself throws here, so nothing reaches the compiler. The text of the
    // exception must come out behind the fixed prefix of the warning. Each blocker gets its own
    // folder, so neither can find a list of the other.
    ContentBlocker missing([]() -> std::string { throw SystemError("The resource does not exist"); },
                           storeIn(folder.file("a")));
    prepareAndWait(missing);
    EXPECT_FALSE(missing.ruleList.get());
    EXPECT_EQ(missing.warning.get(), "Content blocker rules could not be loaded: The resource does not exist");

    // This source succeeds, but its trigger has no "url-filter", so it is the store that rejects
    // the rules when it compiles them.
    ContentBlocker rejected([] { return std::string(R"([{"trigger":{},"action":{"type":"block"}}])"); },
                            storeIn(folder.file("b")));
    prepareAndWait(rejected);
    EXPECT_FALSE(rejected.ruleList.get());
    ASSERT_TRUE(rejected.warning.get());
    // A search that may only match at position 0 is a prefix test. What follows is WebKit's own
    // wording, so the next check asks only that there is some.
    EXPECT_EQ(rejected.warning.get()->rfind("Content blocker rules could not be loaded: ", 0), 0u);
    EXPECT_GT(rejected.warning.get()->size(), std::string("Content blocker rules could not be loaded: ").size());

    // The work is done once: a later call does nothing and answers at once.
    bool answered = false;
    rejected.prepare([&] { answered = true; });
    EXPECT_TRUE(answered);
}

TEST(ContentBlockerEngineTest, PreparesOnceAndNotAtAllWithoutAStore) {
    test::ensureDisplay();
    test::TempFolder folder;
    ContentBlocker blocker([] { return trackerRules; }, storeIn(folder.path()));
    bool first = false, second = false;
    blocker.prepare([&] { first = true; });
    blocker.prepare([&] { second = true; });
    EXPECT_TRUE(second);  // returned at once, while the first still waits
    EXPECT_FALSE(first);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return first; }, 60));
    EXPECT_TRUE(blocker.ruleList.get());

    int sourceCalls = 0;
    // An empty holder stands for having no store. The preparation must then end without reading
    // the rules, without a warning and without counting as prepared.
    ContentBlocker storeless(
        [&] {
            ++sourceCalls;
            return trackerRules;
        },
        Store());
    storeless.prepare();
    EXPECT_FALSE(storeless.prepared());
    EXPECT_FALSE(storeless.ruleList.get());
    EXPECT_EQ(storeless.warning.get(), std::nullopt);
    EXPECT_EQ(sourceCalls, 0);
}

// Loads the page in a fresh web view, with or without the list.
void loadPage(const std::string& url, const ContentRuleList& list) {
    GtkWidget* view = webkit_web_view_new();
    // An empty list leaves the view unfiltered, which gives the last test its comparison load.
    if (list)
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)),
                                               list.get());
    test::loadInWindow(view, url);
}

TEST(ContentBlockerEngineTest, AnInstalledListKeepsMatchingRequestsFromTheServer) {
    test::ensureDisplay();
    test::TempFolder folder;
    test::FixtureServer server;
    server.serve("/page.html",
                 "<!doctype html><title>page</title><script src=\"/tracker.js\"></script>"
                 "<script src=\"/app.js\"></script>");
    server.serve("/tracker.js", "var tracked = 1;", "text/javascript");
    server.serve("/app.js", "var app = 1;", "text/javascript");

    ContentBlocker blocker([] { return trackerRules; }, storeIn(folder.path()));
    prepareAndWait(blocker);
    ASSERT_TRUE(blocker.ruleList.get());

    loadPage(server.url("/page.html"), blocker.ruleList.get());
    // The request for the other script proves that the page was loaded and its scripts were
    // fetched, so the zero below is the work of the filter and not of a page that never ran.
    EXPECT_EQ(server.requestCount("/app.js"), 1);
    EXPECT_EQ(server.requestCount("/tracker.js"), 0);

    loadPage(server.url("/page.html"), ContentRuleList());
    // The count runs over both loads: none from the filtered one and one from this one, so the
    // script is requested as soon as the list is absent.
    EXPECT_EQ(server.requestCount("/tracker.js"), 1);
}

}  // namespace
