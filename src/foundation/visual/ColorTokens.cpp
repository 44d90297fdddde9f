/*
 * Turns the colour tokens of one appearance into concrete colours and writes them out as named CSS
 * colours, which style rules and custom-drawn widgets can then look up.
 */
#include "foundation/visual/ColorTokens.hpp"

#include "foundation/visual/Stylesheet.hpp"

namespace norvale {

Gdk::RGBA DynamicColor::in(AppAppearance appearance) const {
    // Only the alpha comes from the token: subtleFillColor is white at 0.077 in dark and black at
    // 0.05 otherwise.
    return appearance == AppAppearance::dark ? Gdk::RGBA(1, 1, 1, darkAlpha) : Gdk::RGBA(0, 0, 0, lightAlpha);
}

GlassMaterial glassMaterial(AppAppearance appearance) {
    if (appearance == AppAppearance::dark)
        return {.fill = Gdk::RGBA(0.16, 0.16, 0.18, 0.80),
                .highlight = Gdk::RGBA(1, 1, 1, 0.14),
                .shadow = Gdk::RGBA(0, 0, 0, 0.42),
                .titleBarMaterial = Gdk::RGBA(0.36, 0.38, 0.46, 1),
                .hudMaterial = Gdk::RGBA(1, 1, 1, 0.20)};
    return {.fill = Gdk::RGBA(0.985, 0.985, 0.99, 0.80),
            .highlight = Gdk::RGBA(1, 1, 1, 0.72),
            .shadow = Gdk::RGBA(0, 0, 0, 0.14),
            .titleBarMaterial = Gdk::RGBA(0.62, 0.67, 0.78, 1),
            .hudMaterial = Gdk::RGBA(0.08, 0.08, 0.12, 0.24)};
}

std::string colorTokenStylesheet(AppAppearance appearance) {
    std::string css;
    auto define = [&css](std::string_view name, const Gdk::RGBA& color) {
        css += "@define-color " + std::string(name) + " " + cssColor(color) + ";\n";
    };
    // A fill gets its rule by being listed in allFillColors. The glass names below are written by
    // hand, and MaskedGlass looks up "hud_material_color" by that exact spelling.
    for (const auto& fill : allFillColors) define(fill.cssName, fill.in(appearance));
    const GlassMaterial glass = glassMaterial(appearance);
    define("glass_fill_color", glass.fill);
    define("glass_highlight_color", glass.highlight);
    define("glass_shadow_color", glass.shadow);
    define("title_bar_material_color", glass.titleBarMaterial);
    define("hud_material_color", glass.hudMaterial);
    return css;
}

}  // namespace norvale
