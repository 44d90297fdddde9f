#pragma once

// A symbol that stands for one thing in two places of a window, such as the
// magnifying glass of the sidebar's address pill and the one of the address
// overlay. The two share an identifier inside the chrome's morph namespace
// (found on an ancestor, see chromeMorphNamespace); at any time at most one
// of them is the source. When one becomes the source while the previous
// source is still on screen (leaving with its own view), it is drawn first
// at the previous one's place and moves to its own with the chrome morph
// animation, so the symbol seems to travel from one to the other. Only the
// position travels, measured between the two centres; the size stays. Under
// reduce motion nothing travels. A change during the move starts the next
// one from where the symbol is drawn.
//
// Main thread only.

#include "foundation/visual/Motion.hpp"

#include <gtkmm/widget.h>

#include <string>
#include <string_view>
#include <utility>

namespace norvale {

// The pair of magnifying glasses of the sidebar's address pill and of the
// address overlay.
inline constexpr std::string_view searchSymbolIdentifier = "search";

class MatchedPositionBin : public Gtk::Widget {
public:
    // Takes over `child` (a managed widget or one its owner keeps).
    MatchedPositionBin(std::string_view identifier, Gtk::Widget& child);
    ~MatchedPositionBin() override;

    const std::string& identifier() const { return identifier_; }
    // Makes this one the source (on its next layout) or not.
    void setSource(bool source);
    bool isSource() const { return source_; }

    // How far from its own place the symbol is drawn now, in points.
    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }
    bool travelling() const { return travel_.running(); }
    // Where the last travel started, relative to this one's own place.
    std::pair<double, double> lastTravelStart() const { return lastStart_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void takeOver();

    std::string identifier_;
    bool source_ = false;
    bool pending_ = false;  // became the source; takes over on its next layout
    double offsetX_ = 0;
    double offsetY_ = 0;
    std::pair<double, double> lastStart_{0, 0};
    FrameAnimation travel_;
};

}  // namespace norvale
