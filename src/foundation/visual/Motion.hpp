#pragma once

// The shared animation curves and the frame-clock driver that plays them.
// Every animated change of the interface uses one of the named animations
// below, or reducedMotionAnimation in its place when the person has turned
// animations off in the desktop settings.

#include <gtk/gtk.h>

#include <functional>

namespace Gtk {
class Widget;
}

namespace norvale {

// A cubic timing curve through (0, 0) and (1, 1) with the control points
// (x1, y1) and (x2, y2); x1 and x2 lie in 0...1, so time only moves forward.
class CubicBezier {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    // The curve's output for a time fraction (clamped to 0...1).
    double value(double time) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }

private:
    double x1_, y1_, x2_, y2_;
};

// A damped spring of unit mass pulled from 0 to 1 from rest: `response` is the
// period in seconds of the undamped oscillation, `dampingFraction` 1 for
// critical damping and below 1 for a spring that overshoots.
struct Spring {
    double response;
    double dampingFraction;

    // The position after `seconds`.
    double value(double seconds) const;
    // The time after which the position stays within `tolerance` of 1. For a
    // spring that overshoots this is where the decay envelope of the
    // oscillation meets the tolerance; otherwise the motion only approaches 1
    // and the time is found on it directly.
    double settlingDuration(double tolerance = settlingTolerance) const;

    static constexpr double settlingTolerance = 1e-3;
};

// One of the shared animations: a timing curve over a fixed duration, or a
// spring that runs until it settles.
class Animation {
public:
    enum class Kind { curve, spring };

    static constexpr Animation timingCurve(double x1, double y1, double x2, double y2, double seconds) {
        return Animation(CubicBezier(x1, y1, x2, y2), seconds);
    }
    static constexpr Animation easeInOut(double seconds) { return timingCurve(0.42, 0, 0.58, 1, seconds); }
    static constexpr Animation easeOut(double seconds) { return timingCurve(0, 0, 0.58, 1, seconds); }
    static constexpr Animation linear(double seconds) { return timingCurve(0, 0, 1, 1, seconds); }
    static constexpr Animation spring(double response, double dampingFraction) {
        return Animation(Spring{response, dampingFraction});
    }

    Kind kind() const { return kind_; }
    const CubicBezier& curve() const { return curve_; }
    const Spring& springParameters() const { return spring_; }
    // How long the animation runs; for a spring, until it settles.
    double duration() const;
    // Progress from 0 (start) to 1 (end) after `seconds`; exactly 1 from the
    // end of the duration on. A spring may pass 1 on the way.
    double value(double seconds) const;

private:
    constexpr Animation(CubicBezier curve, double seconds)
        : kind_(Kind::curve), curve_(curve), seconds_(seconds), spring_{0, 1} {}
    constexpr explicit Animation(Spring spring)
        : kind_(Kind::spring), curve_(0, 0, 1, 1), seconds_(0), spring_(spring) {}

    Kind kind_;
    CubicBezier curve_;
    double seconds_;
    Spring spring_;
};

inline constexpr Animation chromeMorphAnimation = Animation::timingCurve(0.77, 0, 0.175, 1, 0.6);
inline constexpr Animation quickSpringAnimation = Animation::spring(0.2, 0.84);
inline constexpr Animation panelExitAnimation = Animation::timingCurve(0.4, 0, 1, 1, 0.14);
inline constexpr Animation chromeFadeAnimation = Animation::easeInOut(0.12);
inline constexpr Animation pageStageAnimation = Animation::timingCurve(0.77, 0, 0.175, 1, 0.4);
inline constexpr Animation barRevealAnimation = Animation::timingCurve(0.23, 1, 0.32, 1, 0.18);
inline constexpr Animation panelAppearAnimation = Animation::timingCurve(0.23, 1, 0.32, 1, 0.16);
inline constexpr Animation hoverAnimation = Animation::easeOut(0.12);
inline constexpr Animation pressReleaseAnimation = Animation::easeOut(0.14);
inline constexpr Animation reducedMotionAnimation = Animation::linear(0.12);
inline constexpr Animation previewSpringAnimation = Animation::spring(0.5, 0.8);
inline constexpr Animation previewCloseAnimation = Animation::timingCurve(0.23, 1, 0.32, 1, 0.2);

// Whether the person wants the interface to move (the desktop's
// gtk-enable-animations; see AccessibilityPreferences).
enum class MotionSetting { full, reduced };

// The animation to play: `animation` itself, or reducedMotionAnimation while
// motion is reduced.
Animation substituted(const Animation& animation, MotionSetting motion);

// How a panel enters and leaves the window's overlay area: it fades from and
// to transparent while its scale about the centre moves from `scale` (on
// insertion) or to `scale` (on removal).
struct PanelTransitionPhase {
    double scale;
    Animation animation;
};
struct PanelTransition {
    PanelTransitionPhase insertion;
    PanelTransitionPhase removal;
};
enum class PanelEmphasis { regular, emphasised };

PanelTransition panelTransition(MotionSetting motion, PanelEmphasis emphasis);

// Plays one animation on a widget's frame clock: every frame it hands the
// curve's progress (0 to 1) to `step`, and calls `finished` after the last
// frame. A widget that is not on screen has no frames, so there the animation
// ends at once with a single step of 1.
class FrameAnimation {
public:
    explicit FrameAnimation(Gtk::Widget& widget) : widget_(&widget) {}
    ~FrameAnimation() { stop(); }
    FrameAnimation(const FrameAnimation&) = delete;
    FrameAnimation& operator=(const FrameAnimation&) = delete;

    // Replaces a running animation; the replaced one gets no `finished`.
    void start(const Animation& animation, std::function<void(double)> step, std::function<void()> finished = {});
    // Ends the animation where it is, without `finished`.
    void stop();
    bool running() const { return tick_ != 0; }

private:
    static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

    Gtk::Widget* widget_;
    unsigned tick_ = 0;
    gint64 startTime_ = -1;  // frame time of the first frame, microseconds
    Animation animation_ = reducedMotionAnimation;
    std::function<void(double)> step_;
    std::function<void()> finished_;
};

// The value `progress` of the way from `from` to `to`.
inline double interpolate(double from, double to, double progress) { return from + (to - from) * progress; }

// How an element is drawn while it moves, comes or goes: its opacity, an
// offset from its place in points and a scale (about a point its drawer
// chooses).
struct TransitionLook {
    double opacity = 1;
    double offsetX = 0;
    double offsetY = 0;
    double scale = 1;
    friend bool operator==(const TransitionLook&, const TransitionLook&) = default;
};
inline TransitionLook interpolate(const TransitionLook& from, const TransitionLook& to, double progress) {
    return {interpolate(from.opacity, to.opacity, progress), interpolate(from.offsetX, to.offsetX, progress),
            interpolate(from.offsetY, to.offsetY, progress), interpolate(from.scale, to.scale, progress)};
}

}  // namespace norvale
