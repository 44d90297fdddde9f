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
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[5], expected[5]);
    // A rejection's reason is written with its stack where the engine has one.
    EXPECT_EQ(lines[6].first, PageConsole::Level::error);
    EXPECT_EQ(lines[6].second.rfind(expected[6].second, 0), 0u) << lines[6].second;
}

}  // namespace
