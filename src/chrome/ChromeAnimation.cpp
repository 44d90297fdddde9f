/*
 * Moves numbers, widget opacities and whole elements along a widget's frame clock. AnimatedValue
 * is the base: the driver hands it a progress, it interpolates and passes the result to its apply
 * callback, and FadingVisibility uses one to drive a widget's opacity. TransitionBin runs its own
 * driver over a whole look (opacity, offset and scale) and applies that look when it draws its
 * child. The transition builders in between produce the looks and animations that present() and
 * dismiss() take. State flags change before an animation starts, so a request arriving midway is
 * judged by what is wanted, not by what is on screen.
 */
#include "chrome/ChromeAnimation.hpp"

#include "foundation/visual/ChildWidgets.hpp"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace norvale {

// The initial value is stored but not passed to `apply`, so the caller's widget keeps its own
// state until the first change.
AnimatedValue::AnimatedValue(Gtk::Widget& clock, double initial, std::function<void(double)> apply)
    : driver_(clock), value_(initial), target_(initial), apply_(std::move(apply)) {}

void AnimatedValue::set(double value) {
    value_ = value;
    if (apply_) apply_(value);
}

void AnimatedValue::animateTo(double target, const Animation& animation, std::function<void()> finished) {
    // The comparison is with the target, not the current value: repeating a request midway leaves
    // the running animation alone, and the `finished` passed with the repeat is dropped.
    if (target == target_) return;
    target_ = target;
    // Taken from the current value, so turning round at 0.4 on the way to 1 runs from 0.4 back to
    // 0.
    const double from = value_;
    driver_.start(
        animation, [this, from, target](double progress) { set(norvale::interpolate(from, target, progress)); },
        std::move(finished));
}

void AnimatedValue::jumpTo(double value) {
    driver_.stop();
    // The target moves too; otherwise a later animateTo() to the old target would be taken for a
    // repeat and ignored.
    target_ = value;
    set(value);
}

// `shown_` is declared before `opacity_`, so it is already set when the starting opacity is chosen
// from it.
FadingVisibility::FadingVisibility(Gtk::Widget& clock, Gtk::Widget& widget)
    : widget_(widget),
      shown_(widget.get_visible()),
      opacity_(clock, shown_ ? 1 : 0, [this](double value) { widget_.set_opacity(std::clamp(value, 0.0, 1.0)); }) {}

void FadingVisibility::setShown(bool shown, const std::optional<Animation>& animation) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!animation) {
        opacity_.jumpTo(shown ? 1 : 0);
        widget_.set_visible(shown);
        return;
    }
    if (shown) {
        // A hidden widget may still carry full opacity, so 0 is written before it becomes visible.
        // One that is still fading out is visible and keeps its value, for example 0.3, as the new
        // start.
        if (!widget_.get_visible()) opacity_.jumpTo(0);
        widget_.set_visible(true);
        opacity_.animateTo(1, *animation);
    } else {
        opacity_.animateTo(0, *animation, [this] {
            // Hiding waits for the end of the fade, and is skipped if the widget has been wanted
            // again by then.
            if (!shown_) widget_.set_visible(false);
        });
    }
}

ElementTransition offsetTransition(double offsetX, double offsetY, const Animation& animation, MotionSetting motion) {
    ElementTransition transition;
    const bool moves = motion == MotionSetting::full;
    // The fields are opacity, horizontal offset, vertical offset and scale. With an offset of 0
    // and 12 under full motion the element starts transparent and 12 lower; under reduced motion
    // it just fades.
    transition.inserted = {0, moves ? offsetX : 0, moves ? offsetY : 0, 1};
    transition.removed = transition.inserted;
    transition.insertion = transition.removal = substituted(animation, motion);
    return transition;
}

ElementTransition scaleTransition(double scale, const Animation& animation, MotionSetting motion) {
    ElementTransition transition;
    transition.inserted = {0, 0, 0, motion == MotionSetting::full ? scale : 1};
    transition.removed = transition.inserted;
    transition.insertion = transition.removal = substituted(animation, motion);
    return transition;
}

ElementTransition panelElementTransition(MotionSetting motion) {
    const PanelTransition panel = panelTransition(motion, PanelEmphasis::regular);
    ElementTransition transition;
    // The scales and animations come from panelTransition(), which has already been given the
    // motion setting, so nothing is substituted here.
    transition.inserted = {0, 0, 0, panel.insertion.scale};
    transition.removed = {0, 0, 0, panel.removal.scale};
    transition.insertion = panel.insertion.animation;
    transition.removal = panel.removal.animation;
    return transition;
}

ElementTransition fadeTransition(const Animation& animation, MotionSetting motion) {
    // Without an offset and at scale 1, opacity is all that changes.
    return offsetTransition(0, 0, animation, motion);
}

TransitionBin::TransitionBin(Gtk::Widget* child) : Glib::ObjectBase("NorvaleTransitionBin"), driver_(*this) {
    set_visible(false);
    setChild(child);
    // On destruction the animation stops first, so that no further step draws a child that is
    // going away; then the picture and the child pointer are let go.
    releaseChildrenOnDestroy(*this, [this] {
        driver_.stop();
        moving_.drop();
        child_ = nullptr;
    });
}

TransitionBin::~TransitionBin() {
    driver_.stop();
    releaseChildren(*this);
}

void TransitionBin::setChild(Gtk::Widget* child) {
    if (child == child_) return;
    if (child_) child_->unparent();
    child_ = child;
    if (child_) child_->set_parent(*this);
}

void TransitionBin::show(const TransitionLook& look) {
    look_ = look;
    queue_draw();
}

void TransitionBin::present(const ElementTransition& transition) {
    if (presented_) return;
    presented_ = true;
    // A hidden bin takes the entrance look before it becomes visible, so its first frame does not
    // flash the resting look. A bin that is still leaving is visible and keeps its present look.
    if (!get_visible()) show(transition.inserted);
    set_visible(true);
    set_can_target(true);
    // A copy, because show() overwrites `look_` at each step while the start of the interpolation
    // must stay fixed.
    const TransitionLook from = look_;
    driver_.start(transition.insertion, [this, from](double progress) {
        show(interpolate(from, TransitionLook{}, progress));
    });
}

void TransitionBin::dismiss(const ElementTransition& transition, std::function<void()> gone) {
    if (!presented_) return;
    presented_ = false;
    // A leaving element takes no more clicks.
    set_can_target(false);
    const TransitionLook from = look_, to = transition.removed;
    driver_.start(
        transition.removal, [this, from, to](double progress) { show(interpolate(from, to, progress)); },
        [this, gone = std::move(gone)] {
            // The picture is dropped and the bin hidden before `gone` runs, so the callback finds
            // the exit complete.
            moving_.drop();
            set_visible(false);
            if (gone) gone();
        });
}

void TransitionBin::setPresentedAtOnce(bool presented) {
    driver_.stop();
    presented_ = presented;
    set_can_target(presented);
    set_visible(presented);
    show(presented ? TransitionLook{} : TransitionLook{0, 0, 0, 1});
}

void TransitionBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    // A baseline of -1 means there is none; the child's own baselines are not passed on. Without a
    // visible child the bin asks for no space.
    minimumBaseline = naturalBaseline = -1;
    if (child_ && child_->get_visible()) {
        int a = 0, b = 0, c = -1, d = -1;
        child_->measure(orientation, forSize, a, b, c, d);
        minimum = a;
        natural = b;
    }
}

void TransitionBin::size_allocate_vfunc(int width, int height, int baseline) {
    if (child_ && child_->get_visible()) child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void TransitionBin::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_ || look_.opacity <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    const float cx = static_cast<float>(get_width()) / 2, cy = static_cast<float>(get_height()) / 2;
    const bool faded = look_.opacity < 1;
    if (faded) gtk_snapshot_push_opacity(s, std::clamp(look_.opacity, 0.0, 1.0));
    gtk_snapshot_save(s);
    // Moving to the shifted centre, scaling and moving back makes the scale work about the centre.
    // At width 200, offset 10 and scale 0.9, the left edge lands at 110 - 90 = 20 and the right
    // edge at 200.
    const graphene_point_t shift =
        GRAPHENE_POINT_INIT(cx + static_cast<float>(look_.offsetX), cy + static_cast<float>(look_.offsetY));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
    gtk_snapshot_translate(s, &shift);
    gtk_snapshot_scale(s, static_cast<float>(look_.scale), static_cast<float>(look_.scale));
    gtk_snapshot_translate(s, &back);
    // While it comes and goes the element mostly stays the same inside: the
    // cairo renderer then draws a picture of it moved, scaled and faded, not
    // its glass, shadows and text again at each step. At rest it is drawn
    // as it is.
    moving_.snapshot(*this, {child_}, s, driver_.running());
    // The restore and the pop undo the save and the opacity push in reverse order; the pop must
    // follow the same `faded` test as the push.
    gtk_snapshot_restore(s);
    if (faded) gtk_snapshot_pop(s);
}

}  // namespace norvale
