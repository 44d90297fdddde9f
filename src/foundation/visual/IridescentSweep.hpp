#pragma once

// The iridescent sweep: a soft band of pastel light that glides once across a
// surface when it comes on screen and when the pointer enters it, at most
// once every two seconds from the pointer, and never while motion is reduced.

#include "foundation/Scheduler.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Motion.hpp"

#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <vector>

namespace norvale {

// When a sweep starts, without any drawing: IridescentSweep runs one and
// tests drive one with a ManualScheduler.
class IridescentSweepModel {
public:
    struct Effects {
        // Put the band back on the leading side at once (no animation).
        std::function<void()> jumpToLeadingSide;
        // Glide the band across to the trailing side.
        std::function<void()> glideAcross;
    };

    static constexpr double minimumSpacing = 2.0;      // seconds between pointer-started sweeps
    static constexpr double pauseBeforeGlide = 0.016;  // lets the jump back be drawn first
    static constexpr Animation glideAnimation = Animation::easeInOut(0.9);

    IridescentSweepModel(Scheduler& scheduler, std::function<bool()> reduceMotion, Effects effects);

    // The surface came on screen: sweeps even right after another sweep.
    void cameOnScreen();
    // The pointer entered the surface (leaving does nothing).
    void pointerEntered();
    // Starts a sweep unless motion is reduced or one started less than
    // minimumSpacing ago; returns whether it did.
    bool requestSweep();

    bool travelled() const { return travelled_; }
    int sweepCount() const { return sweepCount_; }
    std::optional<double> lastSweep() const { return lastSweep_; }

private:
    void runSweepTask();

    Scheduler& scheduler_;
    std::function<bool()> reduceMotion_;
    Effects effects_;
    bool travelled_ = false;
    int sweepCount_ = 0;
    std::optional<double> lastSweep_;
    DelayedTask pause_;
};

// Where the band lies: its left edge, in a surface `width` pixels wide, for a
// glide `progress` (0 = waiting on the leading side, 1 = passed to the
// trailing side). The band is 0.7 of the width wide, so at rest at either
// end it lies wholly outside the surface.
inline constexpr double sheenWidthFraction = 0.7;
double sheenOffset(double width, double progress);

// A bin that lays the sweep over its child, clipped to corners of
// `cornerRadius`. The band ignores the pointer and is not in the
// accessibility tree.
class IridescentSweep : public Gtk::Widget {
public:
    IridescentSweep(Gtk::Widget& content, double cornerRadius, Scheduler& scheduler = Scheduler::main());
    ~IridescentSweep() override;

    Gtk::Widget& content() { return *content_; }
    const IridescentSweepModel& model() const { return model_; }
    // The glide's progress, 0...1 (see sheenOffset).
    double progress() const { return progress_; }
    bool sheenVisible() const;

    static constexpr double sheenBlurRadius = 10;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // The blurred band's colours for a surface `width` pixels wide, kept
    // until the width changes.
    const std::vector<GskColorStop>& sheenStops(int width);

    Gtk::Widget* content_;
    double cornerRadius_;
    IridescentSweepModel model_;
    FrameAnimation glide_;
    double progress_ = 0;
    std::vector<GskColorStop> stops_;
    int stopsWidth_ = 0;
    sigc::connection preferences_;
};

// Glass with the sweep over it, for the window's panels: `content` on a glass
// surface of `cornerRadius` (applyBrowserGlass) under a fresh sweep. The
// returned widget is managed: its parent owns it.
IridescentSweep* glassPanel(Gtk::Widget& content, double cornerRadius, GlassMorph morphs);

}  // namespace norvale
