#pragma once

// The checks a bookmark's fields go through. The web-address test stands here
// until the browser's shared address rules exist; it is meant to give way to
// them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvale::bookmarkfields {

// The address text parses, its scheme is http or https (any case), it has a
// non-empty host and carries no user name or password.
bool isWebAddress(std::string_view text);

// The host of a web address; nothing when isWebAddress is false.
std::optional<std::string> webAddressHost(std::string_view text);

// The first `count` user-perceived characters of a UTF-8 text (the whole text
// when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace norvale::bookmarkfields
