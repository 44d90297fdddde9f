#pragma once

// A saved website login and the origin it belongs to. The browser keeps at
// most one login per origin, in the desktop keyring (SavedLoginKeyring.hpp).

#include "foundation/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace norvale {

struct BrowserLogin {
    std::string username;
    std::string password;

    // Both keys are required; other keys are ignored.
    static BrowserLogin fromJSON(const json::Json& object);
    json::Json toJSON() const;
    friend bool operator==(const BrowserLogin&, const BrowserLogin&) = default;
};

// The origin a login is saved under: "https://" and the lower-cased host, then
// ":" and the port when the address names one other than 443. None (the page
// cannot have a login) for any scheme but https, for an address without a
// host, and for one that carries a user name or a password.
std::optional<std::string> loginOrigin(std::string_view address);

}  // namespace norvale
