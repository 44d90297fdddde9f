#pragma once

// The names a record's header needs to declare its JSON form, without the
// whole JSON library; the .cpp includes foundation/Json.hpp.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <vector>

namespace norvale {

using Bytes = std::vector<std::uint8_t>;

namespace json {
// Keys keep the order they were written in; readers take them by name.
using Json = nlohmann::ordered_json;
}  // namespace json

}  // namespace norvale
