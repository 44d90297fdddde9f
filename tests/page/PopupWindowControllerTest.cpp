/*
 * Checks how a popup's size and title are worked out, through static functions that need no
 * window.
 */
#include "page/popups/PopupWindowController.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace norvale;

namespace {

TEST(PopupWindowControllerTest, TheSizeAskedForIsKeptBetweenTheMinimumAndTheScreen) {
    const PopupSize screen{1200, 800};
    struct Case {
        std::optional<int> width, height;
        PopupSize expected;
    };
    // A missing side falls back to 520 or 640, and each side is limited on its own: a width of 700
    // alone gives 700 by 640.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {520, 640}},
        {100, 100, {360, 320}},
        {5000, 5000, {1200, 800}},
        {700, std::nullopt, {700, 640}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupWindowController::contentSize(c.width, c.height, screen), c.expected)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
}

TEST(PopupWindowControllerTest, TheTitleNamesThePageAndItsHost) {
    EXPECT_EQ(PopupWindowController::windowTitle("Sign in", std::string("example.com")), "Sign in — example.com");
    EXPECT_EQ(PopupWindowController::windowTitle("", std::string("example.com")), "example.com — example.com");
    EXPECT_EQ(PopupWindowController::windowTitle(std::string(300, 'a'), std::string("example.com")),
              std::string(120, 'a') + " — example.com");
    // Without a host, be it null or empty, there is no title at all, whatever the page calls
    // itself.
    EXPECT_EQ(PopupWindowController::windowTitle("Blank", std::nullopt), std::nullopt);
    EXPECT_EQ(PopupWindowController::windowTitle("Blank", std::string()), std::nullopt);
}

}  // namespace
