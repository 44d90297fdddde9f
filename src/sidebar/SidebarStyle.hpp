#pragma once

// The sidebar's own looks: its two colour schemes (black text on light
// glass, white text on dark glass), the press look of every button inside
// it, the symbol label of its small buttons and the edge line of its glass.

#include "foundation/Appearance.hpp"
#include "foundation/visual/Motion.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <string>
#include <string_view>

namespace Gtk {
class Button;
}

namespace norvale {

// Installs the sidebar's stylesheet on the default display once.
void ensureSidebarStyle();

// The CSS class that draws a sidebar in a scheme ("sidebar-scheme-dark").
std::string sidebarSchemeClass(AppAppearance scheme);

// The look of a button inside the sidebar: a plain label that shrinks to
// 96 % and dims to 0.7 while pressed, easing back over 0.14 s; under reduce
// motion it only dims.
void applySidebarButtonStyle(Gtk::Button& button);
inline constexpr double sidebarPressedScale = 0.96;
inline constexpr double sidebarPressedOpacity = 0.7;


// The icon that stands for a symbol of the design ("chevron.left"); the
// symbol itself when it has none. The table is the panels' one
// (symbolIconName).
std::string sidebarIconName(std::string_view symbol);

// The label of the footer's and the toolbar's buttons: a symbol in a 28 × 28
// square. A new symbol fades in over the old one (barRevealAnimation), at
// once under reduce motion.
class SidebarIcon : public Gtk::Image {
public:
    explicit SidebarIcon(std::string symbol);
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }

    static constexpr int side = 28;
    static constexpr int iconSize = 16;

private:
    std::string symbol_;
    FrameAnimation replace_;
};

// The hairline edge of the sidebar's glass: a gradient line inside rounded
// corners of 24 with a soft shadow below. It takes no pointer events, is
// not in the accessibility tree, and draws nothing while transparency is
// reduced.
class SidebarGlassEdge : public Gtk::Widget {
public:
    SidebarGlassEdge();
    ~SidebarGlassEdge() override;

    bool drawsEdge() const;

    static constexpr double cornerRadius = 24;
    static constexpr double lineWidth = 0.75;
    struct Stop {
        double position;
        double white;  // 1 = white, 0 = black
        double opacity;
    };
    static constexpr Stop stops[] = {{0, 1, 0.72}, {0.45, 1, 0.2}, {0.75, 0, 0.16}, {1, 1, 0.42}};

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    sigc::connection preferences_;
};

}  // namespace norvale
