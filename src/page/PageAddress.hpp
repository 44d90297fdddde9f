#pragma once

// Address helpers of the page models, which keep addresses as their absolute
// text (from a page, a saved tab or the address field).

#include <optional>
#include <string>
#include <string_view>

namespace norvale::pageaddress {

// The shared address rules for an address given as text: a plain local file,
// and the address when another application must open it.
bool isLocalFileAddress(std::string_view address);
std::optional<std::string> externalApplicationAddress(std::string_view address);

// The scheme as written, or empty when the address has none.
std::string schemeOf(std::string_view address);

// The decoded absolute path of a file URL on this machine (no host, or
// "localhost"), query and fragment aside; none for any other address, or one
// whose path holds an escaped NUL.
std::optional<std::string> filePathOf(std::string_view address);

// The address with the query and fragment of `from` in place of its own
// (none where `from` has none); none when either does not parse.
std::optional<std::string> withQueryAndFragmentOf(std::string_view address, std::string_view from);

// The file URL rebuilt from the path of a local file address and
// standardized, without its query and fragment: one text per file, whatever
// anchor or spelling the address had. None for any other address.
std::optional<std::string> standardizedFileAddress(std::string_view address);

}  // namespace norvale::pageaddress
