#pragma once

// Small views that recur across the window: the empty state of a panel, the
// load progress line and the key hint.

#include "foundation/visual/BrandMotif.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

namespace norvale {

// What a panel shows when it has nothing to list: the motif (or its symbol),
// the message and an optional detail line, centred. Screen readers meet it as
// one element that reads the message and the detail.
class EmptyPanelState : public Gtk::Box {
public:
    EmptyPanelState(std::string symbol, std::string message, std::optional<std::string> detail,
                    std::optional<BrandMotif> motif, const BrandMotifImages& images = brandMotifImages());

    // New texts, for a change of interface language.
    void setTexts(const std::string& message, const std::optional<std::string>& detail);

    BrandMotifView& motifView() { return *motifView_; }
    Gtk::Label& messageLabel() { return *message_; }
    // Null without a detail line.
    Gtk::Label* detailLabel() { return detail_; }

    static constexpr double motifSize = 26;
    static constexpr int spacing = 10;
    static constexpr int minimumHeight = 88;

private:
    BrandMotifView* motifView_;
    Gtk::Label* message_;
    Gtk::Label* detail_ = nullptr;
};

// The thin capsule of a load's progress: a capsule as wide as the progress
// filled with a gradient of the text colour, over an optional track of the
// subtle fill.
class ProgressLine : public Gtk::Widget {
public:
    enum class Track { hidden, shown };
    ProgressLine(double fraction, double height, Track track);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The fraction limited to 0...1; a fraction that is not a number is 0.
    static double clampedFraction(double fraction);

    // The fill's gradient: (position, opacity of the text colour).
    struct Stop {
        double position;
        double opacity;
    };
    static constexpr Stop gradient[] = {{0, 0.2}, {0.58, 0.3}, {0.82, 0.24}, {0.94, 0.95}, {1, 0.62}};

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateAccessibleValue();

    double fraction_;
    double height_;
    Track track_;
};

// A key or shortcut ("Ctrl+B", "esc") in small secondary type, beside the
// control it belongs to; it is decoration, kept out of the accessibility
// tree.
class KeyboardHint : public Gtk::Label {
public:
    explicit KeyboardHint(const std::string& key);
};

}  // namespace norvale
