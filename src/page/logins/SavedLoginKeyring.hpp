#pragma once

// Saved logins in the desktop keyring (the Secret Service: GNOME Keyring,
// KWallet), one item per login origin. The item's attributes and label are
// stored unencrypted, so they hold only the origin; the user name and the
// password live only in the secret, as the JSON of BrowserLogin.
//
// Every call is asynchronous, so the window never waits on the keyring (which
// may ask to be unlocked), and completes once on the main thread, also when
// cancelled. Main thread only.

#include "page/logins/BrowserLogin.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <optional>
#include <string>

namespace norvale {

// Schema "tr.tovel.Norvale.website-login"; its only attribute is "origin".
const SecretSchema* savedLoginSchema();
inline constexpr const char* savedLoginOriginAttribute = "origin";

// `failure` is the text of what went wrong: the keyring's own message, or
// why the stored login could not be read.
using SavedLoginReadCompletion =
    std::function<void(std::optional<BrowserLogin> login, std::optional<std::string> failure)>;
using SavedLoginCompletion = std::function<void(std::optional<std::string> failure)>;

// The login saved for the origin; none when there is none.
void readSavedLogin(const std::string& origin, GCancellable* cancellable, SavedLoginReadCompletion completion);
// Saves the login for the origin, replacing the one saved before.
void writeSavedLogin(const std::string& username, const std::string& password, const std::string& origin,
                     GCancellable* cancellable, SavedLoginCompletion completion);
// Removes the origin's login; removing one that does not exist succeeds.
void removeSavedLogin(const std::string& origin, GCancellable* cancellable, SavedLoginCompletion completion);

// The keyring's message for a failed call, or "Keyring error" when it gives
// none (English only, as the keyring's own messages are).
std::string keyringErrorDescription(const GError* error);

}  // namespace norvale
