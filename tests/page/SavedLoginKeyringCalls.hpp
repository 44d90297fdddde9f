#pragma once

// The keyring calls of saved logins, each run to its end on the main loop,
// for the tests of this folder.

#include "page/logins/SavedLoginKeyring.hpp"

#include "support/Display.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvale::test {

struct KeyringRead {
    std::optional<BrowserLogin> login;
    std::optional<std::string> failure;
};

inline KeyringRead readFromKeyring(const std::string& origin) {
    std::optional<KeyringRead> result;
    readSavedLogin(origin, nullptr, [&](std::optional<BrowserLogin> login, std::optional<std::string> failure) {
        result = KeyringRead{std::move(login), std::move(failure)};
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(KeyringRead{});
}

// The failure, none when it was saved.
inline std::optional<std::string> saveInKeyring(const BrowserLogin& login, const std::string& origin) {
    std::optional<std::optional<std::string>> result;
    writeSavedLogin(login.username, login.password, origin, nullptr,
                    [&](std::optional<std::string> failure) { result = std::move(failure); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(std::string("no answer"));
}

inline std::optional<std::string> removeFromKeyring(const std::string& origin) {
    std::optional<std::optional<std::string>> result;
    removeSavedLogin(origin, nullptr, [&](std::optional<std::string> failure) { result = std::move(failure); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(std::string("no answer"));
}

}  // namespace norvale::test
