#pragma once

// The translucent fills shared by every view. Each follows the application's
// appearance: white at its dark alpha in the dark appearance, black at its
// light alpha in the light one. The stylesheet names them as CSS colours
// ("@subtle_fill_color"), so widgets and CSS rules draw the same values.

#include "foundation/Appearance.hpp"

#include <gdkmm/rgba.h>

#include <array>
#include <string>
#include <string_view>

namespace norvale {

struct DynamicColor {
    std::string_view cssName;
    double darkAlpha;   // of white
    double lightAlpha;  // of black

    Gdk::RGBA in(AppAppearance appearance) const;
};

inline constexpr DynamicColor subtleFillColor{"subtle_fill_color", 0.077, 0.05};
inline constexpr DynamicColor controlFillColor{"control_fill_color", 0.06, 0.042};
inline constexpr DynamicColor selectedFillColor{"selected_fill_color", 0.128, 0.094};
inline constexpr DynamicColor glassEdgeColor{"glass_edge_color", 0.085, 0.07};
inline constexpr DynamicColor pressedFillColor{"pressed_fill_color", 0.102, 0.077};
inline constexpr DynamicColor chipPressedFillColor{"chip_pressed_fill_color", 0.162, 0.12};
inline constexpr DynamicColor chipHoverFillColor{"chip_hover_fill_color", 0.119, 0.085};

inline constexpr std::array<DynamicColor, 7> allFillColors{
    subtleFillColor,  controlFillColor,     selectedFillColor,  glassEdgeColor,
    pressedFillColor, chipPressedFillColor, chipHoverFillColor,
};

// The glass material of one appearance. GTK cannot blur what lies behind a
// widget, so the glass is a translucent fill strong enough to keep text on it
// readable over any page, a hairline light edge and a soft shadow.
struct GlassMaterial {
    Gdk::RGBA fill;
    Gdk::RGBA highlight;  // the hairline edge
    Gdk::RGBA shadow;
    // The window-wide material that NativeGlass lays over the window
    // background, at the alpha its caller gives.
    Gdk::RGBA titleBarMaterial;
    // The material MaskedGlass shows through its mask.
    Gdk::RGBA hudMaterial;
};
GlassMaterial glassMaterial(AppAppearance appearance);

// "@define-color" rules for the fills and the glass material of one appearance.
std::string colorTokenStylesheet(AppAppearance appearance);

}  // namespace norvale
