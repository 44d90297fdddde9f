// The page's console output reaching the tab's console on the real engine:
// every console level the page writes with, and errors nobody caught.

#include "TabEngineFixtures.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace norvale;

namespace {

TEST(PageConsoleEngineTest, ConsoleCallsAndUncaughtErrorsReachTheTabsConsole) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", R"(<title>Errors</title><script>
  console.log('plain');
  console.info('for your information');
  console.warn('careful');
  console.error('broken', 42);
  console.debug('details');
</script>
<script>throw new Error('nobody caught this');</script>
<script>Promise.reject(new TypeError('nobody waited'));</script>)");
    auto tab = test::makeEngineTab(server.url("/page"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Errors"); }, test::kEngineWait));
    // Messages may arrive after the page has settled, so they get a wait of their own.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->console().entries().size() >= 7; }, test::kEngineWait));

    std::vector<std::pair<PageConsole::Level, std::string>> lines;
    for (const auto& entry : tab->console().entries()) lines.emplace_back(entry.level, entry.text);
    const std::string page = server.url("/page");
    const std::vector<std::pair<PageConsole::Level, std::string>> expected = {
        {PageConsole::Level::log, "plain"},
        {PageConsole::Level::info, "for your information"},
        {PageConsole::Level::warn, "careful"},
        {PageConsole::Level::error, "broken 42"},
        {PageConsole::Level::debug, "details"},
        {PageConsole::Level::error, "Error: nobody caught this (" + page + ":8)"},
        {PageConsole::Level::error, "Unhandled promise rejection: TypeError: nobody waited"},
    };
    // The wait above accepts more than seven entries; this does not, so an error reported twice
    // fails here.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[5], expected[5]);
    // A rejection's reason is written with its stack where the engine has one.
    EXPECT_EQ(lines[6].first, PageConsole::Level::error);
    // rfind at position 0 gives 0 when the text begins with the expected words, whatever stack
    // follows them.
    EXPECT_EQ(lines[6].second.rfind(expected[6].second, 0), 0u) << lines[6].second;
}

TEST(PageConsoleEngineTest, AMessageOverItsHandlersSizeIsDroppedUnread) {
    test::ensureDisplay();
    // The first long post is one letter under 70000 combining accents, a single character to the
    // eye but 70001 code points; the second is 70000 plain letters.
    test::FixtureServer server;
    // The page posts to the console's handler itself, past the wrapper's cuts.
    server.serve("/page", R"(<title>Posts</title><script>
  const post = (text) => window.webkit.messageHandlers.tovelConsole.postMessage({ level: 'log', text });
  post('a' + '\u0301'.repeat(70000));
  post('x'.repeat(70000));
  for (let i = 0; i < 40; i++) post('line ' + i);
  post('last');
</script>)");
    auto tab = test::makeEngineTab(server.url("/page"));
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Posts"); }, test::kEngineWait));
    // "last" is posted after all the others, so once it is the newest entry the earlier posts have
    // been dealt with, kept or dropped.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !tab->console().entries().empty() && tab->console().entries().back().text == "last"; },
        test::kEngineWait));
    const auto& entries = tab->console().entries();
    // 40 numbered lines and "last" make 41, so the two long posts left no entry, not even a
    // shortened one.
    ASSERT_EQ(entries.size(), 41u);
    EXPECT_EQ(entries.front().text, "line 0");
}

}  // namespace
