#pragma once

// Glass surfaces, the two button looks and the window drag handle.
//
// A glass surface is a rounded, translucent card with a hairline light edge
// and a soft shadow (GTK has no backdrop blur, so nothing behind it is
// blurred); while the desktop asks for reduced transparency it becomes an
// opaque window-coloured card with a 1 px edge line. Buttons use the
// default look everywhere inside a root that asked for it, and the chip
// look where a view sets it on a button.

#include "foundation/visual/Motion.hpp"

#include <gtkmm/windowhandle.h>

#include <optional>
#include <string_view>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace norvale {

// Whether a surface takes part in the chrome morph.
enum class GlassMorph { none, chrome };

// The group of surfaces that morph into each other; the window's root view
// gives one to its content.
struct MorphNamespace {
    unsigned id;
    friend bool operator==(const MorphNamespace&, const MorphNamespace&) = default;
};

// Values a root view hands down to every widget inside it; a widget reads the
// one set on its nearest ancestor (itself included).
void setBrowserListHeight(Gtk::Widget& root, double height);
double browserListHeight(const Gtk::Widget& widget);  // 320 where no ancestor set one
inline constexpr double defaultBrowserListHeight = 320;
void setChromeMorphNamespace(Gtk::Widget& root, std::optional<MorphNamespace> space);
std::optional<MorphNamespace> chromeMorphNamespace(const Gtk::Widget& widget);

// Makes `surface` a glass surface with corners of `cornerRadius` pixels.
void applyBrowserGlass(Gtk::Widget& surface, double cornerRadius, GlassMorph morphs);

// How a glass surface moves when the chrome morphs: not at all when it does
// not morph or no morph namespace is above it; otherwise, under the one
// identifier "chrome", with the identity transition while motion is reduced
// and a matched-geometry transition otherwise.
enum class GlassTransition { none, identity, matchedGeometry };
inline constexpr std::string_view chromeMorphIdentifier = "chrome";
GlassTransition glassMorphTransition(const Gtk::Widget& surface, MotionSetting motion);

// The default look for every button inside `root`: a plain label that gains a
// faint fill when hovered or pressed, shrinks to 97 % at once when pressed and
// grows back over 0.14 s when released.
void useBrowserButtonStyle(Gtk::Widget& root);
// The same look for one button.
void applyBrowserButtonStyle(Gtk::Button& button);
// The chip look: a small filled chip in the chip label's type; half strength
// fill and half opacity while disabled.
void applyBrowserChipButtonStyle(Gtk::Button& button);

inline constexpr double pressedScale = 0.97;

// An empty area that moves the window when dragged: with no visible title bar
// it is how the person moves a window. Screen readers call it "Drag the
// window" in the interface language.
class WindowDragHandle : public Gtk::WindowHandle {
public:
    WindowDragHandle();
    ~WindowDragHandle() override;

private:
    void updateAccessibleLabel();
    sigc::connection languageChange_;
};

}  // namespace norvale
