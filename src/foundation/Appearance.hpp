#pragma once

#include "foundation/Json.hpp"

namespace norvale {

// The light or dark appearance, chosen in the settings and never taken from
// the system.
enum class AppAppearance { light, dark };

template <>
struct EnumNames<AppAppearance> {
    static constexpr std::array<std::pair<AppAppearance, std::string_view>, 2> values{{
        {AppAppearance::light, "light"},
        {AppAppearance::dark, "dark"},
    }};
};

// Puts the whole application into the given appearance: GTK's light or dark
// theme and the visual kit's colour tokens. Main thread; does nothing before
// the toolkit has a display.
void applyAppearance(AppAppearance appearance);

// The appearance last applied (light before any call).
AppAppearance appliedAppearance();

}  // namespace norvale
