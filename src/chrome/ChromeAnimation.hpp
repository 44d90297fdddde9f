#pragma once

// The chrome's two ways of moving on the frame clock. AnimatedValue carries
// one number (a padding, a fill's opacity, the progress line's length) to a
// target; TransitionBin brings one element on screen and takes it away with
// a fade combined with an offset or a scale. Both retarget: a change that
// arrives while an animation runs starts the new animation from where the
// running one has got to, never a second animation beside it.

#include "foundation/visual/ChildrenPicture.hpp"
#include "foundation/visual/Motion.hpp"

#include <gtkmm/widget.h>

#include <functional>
#include <optional>

namespace norvale {

class AnimatedValue {
public:
    // `apply` is told every value on the way; `clock` gives the frames.
    AnimatedValue(Gtk::Widget& clock, double initial, std::function<void(double)> apply);

    // Moves to `target` from the current value; a target equal to the one
    // already sought (or reached) starts nothing.
    // `finished` runs once the value has arrived (not when another change
    // takes over first).
    void animateTo(double target, const Animation& animation, std::function<void()> finished = {});
    // Sets the value at once, ending any animation.
    void jumpTo(double value);

    double value() const { return value_; }
    double target() const { return target_; }
    bool animating() const { return driver_.running(); }

private:
    void set(double value);

    FrameAnimation driver_;
    double value_;
    double target_;
    std::function<void(double)> apply_;
};

// Shows and hides a widget that keeps its place, at once or by fading its
// opacity; a fading widget is hidden once the fade has ended. A change while
// a fade runs turns it round from where it has got to.
class FadingVisibility {
public:
    // `clock` gives the frames (the widget itself has none while hidden).
    FadingVisibility(Gtk::Widget& clock, Gtk::Widget& widget);

    // Without an animation the change shows at once; a value equal to the
    // one wanted changes nothing, so a fade already running goes on.
    void setShown(bool shown, const std::optional<Animation>& animation);

    bool shown() const { return shown_; }
    double opacity() const { return opacity_.value(); }
    bool animating() const { return opacity_.animating(); }

private:
    Gtk::Widget& widget_;
    bool shown_;
    AnimatedValue opacity_;
};


// An element's entrance and exit: the look it comes from and goes to, and
// the animation of each direction.
struct ElementTransition {
    TransitionLook inserted;  // the look an entering element starts from
    TransitionLook removed;   // the look a leaving element ends in
    Animation insertion = reducedMotionAnimation;
    Animation removal = reducedMotionAnimation;
};

// A fade combined with an offset (none while motion is reduced), both ways
// carried by `animation` (reducedMotionAnimation while motion is reduced).
ElementTransition offsetTransition(double offsetX, double offsetY, const Animation& animation, MotionSetting motion);
// A fade combined with a scale about the centre.
ElementTransition scaleTransition(double scale, const Animation& animation, MotionSetting motion);
// The panels' transition of the visual kit (panelTransition, not emphasised).
ElementTransition panelElementTransition(MotionSetting motion);
// A plain fade.
ElementTransition fadeTransition(const Animation& animation, MotionSetting motion);

class TransitionBin : public Gtk::Widget {
public:
    explicit TransitionBin(Gtk::Widget* child = nullptr);
    ~TransitionBin() override;

    // The element; the bin owns it while it holds it.
    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }

    // Brings the element on screen. From hidden it starts at the transition's
    // inserted look; while it is leaving it turns back from where it is.
    // Showing a shown element does nothing.
    void present(const ElementTransition& transition);
    // Takes the element away, then hides the bin and calls `gone` (not when
    // a present() comes first). Dismissing a hidden element does nothing.
    void dismiss(const ElementTransition& transition, std::function<void()> gone = {});
    // Shows or hides at once.
    void setPresentedAtOnce(bool presented);

    // Whether the element is wanted on screen (also while it is still arriving).
    bool presented() const { return presented_; }
    const TransitionLook& look() const { return look_; }
    bool animating() const { return driver_.running(); }
    // The picture the element is drawn from while it comes or goes.
    const ChildrenPicture& movingPicture() const { return moving_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void show(const TransitionLook& look);

    FrameAnimation driver_;
    Gtk::Widget* child_ = nullptr;
    // The element while it moves, scales or fades.
    ChildrenPicture moving_{ChildrenPicture::Area::drawing, ChildrenPicture::Made::always};
    bool presented_ = false;
    TransitionLook look_{0, 0, 0, 1};
};

}  // namespace norvale
