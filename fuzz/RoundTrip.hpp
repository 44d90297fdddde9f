#pragma once

// The property every state file shares: what loads saves and loads back
// unchanged. `clean` is the loader's own clean-up of a decoded record.

#include "FuzzSupport.hpp"

#include "foundation/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace norvale::fuzz {

// The record the loader keeps from the text, or none when the loader refuses
// the text.
template <class T, class Clean>
std::optional<T> loadRecord(std::string_view text, Clean&& clean) {
    try {
        return clean(json::decode<T>(json::parse(text)));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// Loads the text; when it loads, saves the record, loads the saved text and
// checks that the record and the saved text stay the same.
template <class T, class Clean>
std::optional<T> checkRoundTrip(std::string_view text, Clean&& clean) {
    auto loaded = loadRecord<T>(text, clean);
    if (!loaded) return std::nullopt;
    const std::string saved = json::encode(json::encodeValue(*loaded));
    const auto again = loadRecord<T>(saved, clean);
    check(again.has_value(), "a saved record loads again", saved);
    check(*again == *loaded, "a saved record loads back unchanged", saved);
    check(json::encode(json::encodeValue(*again)) == saved, "a reloaded record saves the same text", saved);
    return loaded;
}

// JSON arrays `levels` deep under an unknown key of an object with the given
// members, closed or cut off.
inline std::string nestedJSON(std::size_t levels, bool closed, std::string_view members = {}) {
    std::string text = "{";
    text += members;
    if (!members.empty()) text += ",";
    text += "\"nested\":";
    text.append(levels, '[');
    if (closed) {
        text.append(levels, ']');
        text += "}";
    }
    return text;
}

}  // namespace norvale::fuzz
