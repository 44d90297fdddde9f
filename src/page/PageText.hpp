#pragma once

// Text rules shared by the page models: limits that count what a person sees
// as one character (an extended grapheme cluster, however many code points
// and bytes it holds), and trimming of white space and line breaks.
// Invalid UTF-8 never reads past the text: each bad byte counts as one
// character.

#include <cstddef>
#include <string_view>

namespace norvale {

// The longest prefix of `text` that holds at most `limit` characters.
std::string_view leadingCharacters(std::string_view text, std::size_t limit);

// Whether `text` holds more than `limit` characters (stops counting there).
bool hasMoreCharactersThan(std::string_view text, std::size_t limit);

// `text` without the white space and line breaks at both ends: the Unicode
// separators (Zs, Zl, Zp), tab, line feed through carriage return, and next line.
std::string_view trimmedWhitespace(std::string_view text);

}  // namespace norvale
