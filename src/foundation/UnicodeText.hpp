#pragma once

// Character-level rules for UTF-8 text that must not depend on the process
// locale: a Turkish desktop must not turn "I" into a dotless "ı" in a host
// name or a scheme. Invalid UTF-8 counts as U+FFFD. Any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// Full lower-case mapping of the root locale ("I" -> "i", "İ" -> "i̇"),
// whatever the process or desktop language is.
std::string lowercased(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t userPerceivedLength(std::string_view text);
// Whether the text has more than `limit` user-perceived characters; stops
// counting once it knows.
bool isLongerThan(std::string_view text, std::size_t limit);

// The first `count` user-perceived characters (the whole text when shorter).
std::string firstCharacters(std::string_view text, std::size_t count);
// The text after the first `count` user-perceived characters.
std::string charactersAfter(std::string_view text, std::size_t count);

// The form every search compares: locale-independent case folding, then
// U+0307 after "i" dropped and dotless "ı" folded to "i", so that "İleri",
// "ILERI" and "ileri" meet in both interface languages (never Turkic folding,
// which would make "Index" miss "index").
std::string foldedForSearch(std::string_view text);
// Both sides compared as foldedForSearch.
bool foldedStartsWith(std::string_view text, std::string_view prefix);
bool foldedContains(std::string_view text, std::string_view part);
// How many user-perceived characters at the start of `text` spell `prefix`
// when both are compared as foldedForSearch; none when the text does not
// start with it. Usually the prefix's own count, but folding can change
// lengths ("ß" folds to "ss"), and a cut by the prefix's count would then
// drop or repeat characters of the text.
std::optional<std::size_t> foldedPrefixCharacters(std::string_view text, std::string_view prefix);

// Without the white space and line breaks at both ends: separators of
// category Z, tab, line feed through carriage return, and next line.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// Whether any code point has the Unicode White_Space property.
bool containsWhitespace(std::string_view text);
// Whether any code point is a control (Cc) or format (Cf) character.
bool containsControlOrFormat(std::string_view text);
// Whether the text is not empty and every code point has a numeric value (any
// script's digits, fractions and numerals, not only 0-9).
bool isAllNumeric(std::string_view text);

}  // namespace norvale
