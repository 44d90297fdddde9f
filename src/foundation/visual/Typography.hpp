#pragma once

// The interface's type: the desktop's UI font at a small fixed set of sizes and
// weights. Sizes are GTK logical pixels (one design point is one pixel), so the
// type keeps its proportions on every scale factor.

#include <optional>
#include <string>
#include <string_view>

#include <pangomm/fontdescription.h>

typedef struct _GtkWindow GtkWindow;

namespace Gtk {
class Widget;
class Window;
class MessageDialog;
}  // namespace Gtk

namespace norvale::AppTypography {

enum class Weight { light = 300, regular = 400, medium = 500, bold = 700 };

// One text style: a size in logical pixels and a weight.
struct Style {
    double size;
    Weight weight;
    friend bool operator==(const Style&, const Style&) = default;
};

inline constexpr Style largeTitle{28, Weight::bold};
inline constexpr Style title{20, Weight::medium};
inline constexpr Style rowLabel{13, Weight::medium};
inline constexpr Style body{13, Weight::regular};
inline constexpr Style secondary{12, Weight::regular};
inline constexpr Style caption{11, Weight::regular};
inline constexpr Style headline{13, Weight::bold};
inline constexpr Style footerLabel{11, Weight::medium};
inline constexpr Style keyHint{10, Weight::medium};
inline constexpr Style chipLabel{11, Weight::medium};
inline constexpr Style searchInput{26, Weight::light};

// Every named style with the CSS class that sets it (".type-body", ...).
struct NamedStyle {
    std::string_view name;
    Style style;
};
inline constexpr NamedStyle allStyles[] = {
    {"largeTitle", largeTitle}, {"title", title},         {"rowLabel", rowLabel},       {"body", body},
    {"secondary", secondary},   {"caption", caption},     {"headline", headline},       {"footerLabel", footerLabel},
    {"keyHint", keyHint},       {"chipLabel", chipLabel}, {"searchInput", searchInput},
};

// The desktop's UI font (GtkSettings gtk-font-name) at the style's size and
// weight, the size given in absolute logical pixels.
Pango::FontDescription fontDescription(Style style);

// The CSS class of a named style ("type-headline"); empty for a style that is
// not in allStyles.
std::string cssClass(Style style);

// Sets the widget in the style: adds its class and takes away the class of any
// other named style, so the last call wins.
void apply(Gtk::Widget& widget, Style style);

// The CSS that defines every ".type-*" class, built from allStyles.
std::string stylesheet();

// Symbols are symbolic icons; their font's size becomes the icon's pixel size.
// A symbol font without a weight takes the font's default; symbolic icons have
// a single stroke, so the weight only documents the design.
struct SymbolFont {
    double size;
    std::optional<Weight> weight;
};

inline constexpr SymbolFont smallSymbolFont{10, std::nullopt};
inline constexpr SymbolFont panelSymbolFont{13, Weight::regular};
inline constexpr SymbolFont addressSymbolFont{22, Weight::light};
inline constexpr SymbolFont paletteSymbolFont{20, Weight::light};
inline constexpr SymbolFont findSymbolFont{14, Weight::regular};
inline constexpr SymbolFont motifSymbolFont{20, Weight::light};
inline constexpr SymbolFont failureSymbolFont{24, Weight::light};

int iconPixelSize(SymbolFont font);

// The console's entry text: the desktop's monospaced font, 11 px regular.
inline constexpr Style monospacedStyle{11, Weight::regular};
Pango::FontDescription monospacedFont();

// Gives a configured alert the application's type, right before it is shown:
// every text (label or entry) whose text equals `message` is set in headline,
// every other text in body, and every button, with the text inside it, in
// body. The dialog also gets the "browser-alert" class.
void styleAlert(Gtk::Window& alert, std::string_view message);
// The same for a message dialog, whose message is its "text".
void styleAlert(Gtk::MessageDialog& alert);
// The same for a window built through the C API.
void styleAlert(GtkWindow* alert, std::string_view message);

}  // namespace norvale::AppTypography
