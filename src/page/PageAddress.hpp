#pragma once

// The address checks the page models make on addresses they are handed
// (from a page, a saved tab or the address field), over GUri. Addresses are
// kept as their absolute text. These stay private to the page layer until the
// shared address rules take their place.

#include <optional>
#include <string>
#include <string_view>

namespace norvale::pageaddress {

// Scheme http or https in any letter case, a non-empty host, and no user name
// or password. Port, path, query and fragment are not looked at.
bool isWebURL(std::string_view address);

// Scheme file in any letter case; no host, an empty one or "localhost" in any
// case; no user name, password or port; a path that starts with "/"; at most
// 8192 characters in all.
bool isLocalFileURL(std::string_view address);

// The address itself when another application must open it: a scheme that
// the browser does not handle, of the letters, digits, "+", "." and "-" only
// (starting with a letter), at most 8192 characters and no control or format
// characters anywhere.
std::optional<std::string> externalApplicationURL(std::string_view address);

// The scheme as written, or empty when the address has none.
std::string schemeOf(std::string_view address);

// The decoded absolute path of a file URL on this machine (no host, or
// "localhost"), query and fragment aside; none for any other address, or one
// whose path holds an escaped NUL.
std::optional<std::string> filePathOf(std::string_view address);

// The address with the query and fragment of `from` in place of its own
// (none where `from` has none); none when either does not parse.
std::optional<std::string> withQueryAndFragmentOf(std::string_view address, std::string_view from);

inline constexpr std::size_t maximumAddressCharacters = 8192;

}  // namespace norvale::pageaddress
