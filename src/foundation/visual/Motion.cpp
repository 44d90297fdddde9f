#include "foundation/visual/Motion.hpp"

#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norvale {

namespace {

// The cubic Bernstein polynomial with end points 0 and 1 and inner control
// values a and b, at parameter u.
double bezier(double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}

double bezierSlope(double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
}

// Keeps the spring's numbers where the formulas hold: no damping at all would
// never settle.
constexpr double minimumDamping = 0.01;

}  // namespace

double CubicBezier::value(double time) const {
    const double x = std::clamp(time, 0.0, 1.0);
    if (x == 0 || x == 1) return x;
    // Newton's method from x itself converges in a few steps on the usual
    // curves; bisection takes over where the slope is too flat for it.
    double u = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1_, x2_, u) - x;
        if (std::abs(error) < 1e-7) return bezier(y1_, y2_, u);
        const double slope = bezierSlope(x1_, x2_, u);
        if (std::abs(slope) < 1e-6) break;
        u -= error / slope;
        if (u < 0 || u > 1) break;
    }
    double low = 0, high = 1;
    u = x;
    for (int i = 0; i < 60; ++i) {
        const double at = bezier(x1_, x2_, u);
        if (std::abs(at - x) < 1e-7) break;
        (at < x ? low : high) = u;
        u = (low + high) / 2;
    }
    return bezier(y1_, y2_, u);
}

double Spring::value(double seconds) const {
    if (response <= 0) return 1;
    const double t = std::max(seconds, 0.0);
    const double zeta = std::max(dampingFraction, minimumDamping);
    const double omega = 2 * std::numbers::pi / response;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    if (zeta == 1) return 1 - (1 + omega * t) * std::exp(-omega * t);
    // Overdamped: the sum of two decays, the slower one last.
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double fast = -zeta * omega - root, slow = -zeta * omega + root;
    return 1 + (fast * std::exp(slow * t) - slow * std::exp(fast * t)) / (slow - fast);
}

double Spring::settlingDuration(double tolerance) const {
    if (response <= 0) return 0;
    const double zeta = std::max(dampingFraction, minimumDamping);
    const double omega = 2 * std::numbers::pi / response;
    if (zeta < 1) {
        // |1 - value| never exceeds exp(-zeta omega t) / sqrt(1 - zeta^2).
        const double bound = 1 / (tolerance * std::sqrt(1 - zeta * zeta));
        return std::max(0.0, std::log(bound) / (zeta * omega));
    }
    // Without overshoot the distance to 1 only shrinks: bisect on it.
    double low = 0, high = response;
    while (1 - value(high) > tolerance) high *= 2;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (1 - value(middle) > tolerance ? low : high) = middle;
    }
    return high;
}

double Animation::duration() const { return kind_ == Kind::spring ? spring_.settlingDuration() : seconds_; }

double Animation::value(double seconds) const {
    const double total = duration();
    if (seconds >= total) return 1;
    if (seconds <= 0) return 0;
    return kind_ == Kind::spring ? spring_.value(seconds) : curve_.value(seconds / total);
}

Animation substituted(const Animation& animation, MotionSetting motion) {
    return motion == MotionSetting::reduced ? reducedMotionAnimation : animation;
}

PanelTransition panelTransition(MotionSetting motion, PanelEmphasis emphasis) {
    if (motion == MotionSetting::reduced) return {{1, reducedMotionAnimation}, {1, reducedMotionAnimation}};
    if (emphasis == PanelEmphasis::emphasised) return {{0.97, chromeMorphAnimation}, {0.97, chromeMorphAnimation}};
    return {{0.97, quickSpringAnimation}, {0.985, panelExitAnimation}};
}

void FrameAnimation::start(const Animation& animation, std::function<void(double)> step,
                           std::function<void()> finished) {
    stop();
    animation_ = animation;
    step_ = std::move(step);
    finished_ = std::move(finished);
    if (!widget_->get_mapped() || animation.duration() <= 0) {
        auto done = std::move(finished_);
        auto last = std::move(step_);
        if (last) last(1);
        if (done) done();
        return;
    }
    startTime_ = -1;
    tick_ = gtk_widget_add_tick_callback(widget_->gobj(), &FrameAnimation::onTick, this, nullptr);
}

void FrameAnimation::stop() {
    // A widget that GTK already destroyed took its callbacks with it.
    if (tick_ && widget_->gobj()) gtk_widget_remove_tick_callback(widget_->gobj(), tick_);
    tick_ = 0;
    step_ = nullptr;
    finished_ = nullptr;
}

gboolean FrameAnimation::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<FrameAnimation*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (self->startTime_ < 0) self->startTime_ = now;
    const double elapsed = static_cast<double>(now - self->startTime_) / G_USEC_PER_SEC;
    const bool over = elapsed >= self->animation_.duration();
    // The step may start another animation on this driver; keep what this
    // frame needs before calling it.
    const unsigned tick = self->tick_;
    auto finished = over ? std::move(self->finished_) : std::function<void()>();
    if (over) {
        self->tick_ = 0;
        auto step = std::move(self->step_);
        self->step_ = nullptr;
        if (step) step(1);
        if (finished) finished();
        return G_SOURCE_REMOVE;
    }
    if (self->step_) self->step_(self->animation_.value(elapsed));
    // A step that stopped or replaced this animation removed its callback.
    return self->tick_ == tick ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace norvale
