#pragma once

// Text rules shared by every part that counts, cuts, trims or matches what a
// person reads: lengths are user-perceived characters (extended grapheme
// clusters), case changes never depend on the desktop's locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace norvale {

// Number of user-perceived characters in UTF-8 text.
std::size_t characterCount(std::string_view text);
// Whether the text has at most `limit` user-perceived characters; cheap for
// text that is short in bytes or plain ASCII.
bool fitsInCharacters(std::string_view text, std::size_t limit);
// The first `count` user-perceived characters.
std::string characterPrefix(std::string_view text, std::size_t count);
// The text after the first `count` user-perceived characters.
std::string characterSuffix(std::string_view text, std::size_t count);

// Without white space and line breaks (Unicode White_Space) at both ends.
std::string trimmed(std::string_view text);

// Locale-independent lower case (root locale: "I" is always "i").
std::string lowercased(std::string_view text);

// The form every search compares: locale-independent case folding, then
// U+0307 after "i" dropped and dotless "ı" folded to "i", so that "İleri",
// "ILERI" and "ileri" all meet in both interface languages.
std::string foldedForSearch(std::string_view text);

// True when `text` starts with `prefix`, both compared as foldedForSearch.
bool foldedStartsWith(std::string_view text, std::string_view prefix);
// True when `text` contains `part`, both compared as foldedForSearch.
bool foldedContains(std::string_view text, std::string_view part);

}  // namespace norvale
