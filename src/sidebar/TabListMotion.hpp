#pragma once

// How the tab list moves on the frame clock. Every element of the list (a
// row, a pinned cell, a group header, the pinned grid) sits in a slot that
// keeps its identity across rebuilds. Before a rebuild the stack notes where
// each slot is drawn; after the next layout each slot that moved is drawn
// from its old place towards its new one, an element that arrives grows from
// 0.94 about its top edge while it fades in, and one that goes stays where
// it was drawn, shrinking and fading out. A change that comes while the list
// is moving starts from what is drawn at that moment: one animation for the
// whole list, never one stacked on another.

#include "foundation/visual/Motion.hpp"

#include <graphene.h>
#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

// How a slot draws its element: moved by an offset, scaled about the middle
// of its top edge, faded.
using SlotLook = TransitionLook;

// The look an element enters from and leaves to: a fade with a scale to
// 0.94, or a plain fade while motion is reduced.
SlotLook enteringLook(MotionSetting motion);

class TabListStack;

class TabListSlot : public Gtk::Widget {
public:
    TabListSlot(std::string key, Gtk::Widget& child);
    ~TabListSlot() override;

    const std::string& key() const { return key_; }
    Gtk::Widget* child() const { return child_; }
    const SlotLook& look() const { return look_; }
    // Between its last rebuild and the end of its exit.
    bool leaving() const { return leaving_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    friend class TabListStack;
    void setLook(const SlotLook& look);

    std::string key_;
    Gtk::Widget* child_;
    SlotLook look_, from_, to_;
    bool leaving_ = false;
    bool used_ = false;
    bool entering_ = false;
    // Where the slot was drawn when the change began, in the stack, and its
    // size then.
    std::optional<graphene_point_t> before_;
    int beforeWidth_ = 0, beforeHeight_ = 0;
    // Where a leaving slot stays until it has gone.
    graphene_rect_t leaveRect_ = GRAPHENE_RECT_INIT(0, 0, 0, 0);
};

// The list's content: its items top to bottom with a fixed spacing, and the
// leaving elements over them in their old places.
class TabListStack : public Gtk::Widget {
public:
    explicit TabListStack(int spacing);
    ~TabListStack() override;

    // Starts a rebuild whose moves, entries and exits play with `animation`
    // after the next layout: notes where each slot is drawn now (unless the
    // last rebuild has not been laid out yet, whose notes still stand).
    void beginChange(const Animation& animation, MotionSetting motion);
    // The slot of `key`, made around `make()` when it has none (or has let it
    // go); it counts as shown in this rebuild. A leaving slot asked for again
    // turns back from where it is.
    TabListSlot& slot(const std::string& key, const std::function<Gtk::Widget*()>& make);
    // The slot of `key` in use, if any.
    TabListSlot* find(const std::string& key) const;
    // The stack's own items in order (slots shown inside another element,
    // such as the pinned grid's cells, are not among them).
    void setItems(const std::vector<TabListSlot*>& items);
    // Ends the rebuild: slots not asked for leave.
    void endChange();

    const std::vector<TabListSlot*>& items() const { return items_; }
    std::vector<TabListSlot*> leavingSlots() const;
    bool animating() const { return driver_.running(); }

    // Told after every layout, when the slots are in their places.
    std::function<void()> placed;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void play();
    void settle();
    void drop(TabListSlot* slot);
    // Where the slot is drawn now, in the stack.
    std::optional<graphene_point_t> drawnAt(const TabListSlot& slot) const;

    int spacing_;
    std::map<std::string, TabListSlot*> slots_;
    std::vector<TabListSlot*> items_;
    FrameAnimation driver_;
    bool pending_ = false;
    Animation animation_ = reducedMotionAnimation;
    MotionSetting motion_ = MotionSetting::full;
};

// A group header's chevron: pointing down while the group is expanded,
// turned back to point forward while it is collapsed.
class GroupChevron : public Gtk::Widget {
public:
    GroupChevron();
    ~GroupChevron() override;
    // Turns to the state; at once when `animation` is none.
    void setExpanded(bool expanded, const std::optional<Animation>& animation);
    double angle() const { return angle_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Image image_;
    FrameAnimation driver_;
    double angle_ = 90;
    double target_ = 90;
};

}  // namespace norvale
