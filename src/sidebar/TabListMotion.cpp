/*
 * Keeps the widgets of the tab list in keyed slots and animates them from one layout to the next.
 * A rebuild has a fixed order of calls: beginChange notes where the slots are drawn, slot fetches
 * or makes each element, setItems orders the stack's own children, and endChange turns what was
 * not fetched into leaving slots. The next size_allocate_vfunc then runs play, which has the frame
 * driver move the looks, and settle clears up at the end. Looks affect drawing alone, never
 * layout. GroupChevron turns its icon with a driver of its own.
 */
#include "sidebar/TabListMotion.hpp"

#include "foundation/visual/ChildWidgets.hpp"
#include "sidebar/SidebarStyle.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace norvale {

// New slots start from this look and leaving slots end at it.
SlotLook enteringLook(MotionSetting motion) { return {0, 0, 0, motion == MotionSetting::reduced ? 1.0 : 0.94}; }

namespace {

// Removes a slot from the container it is shown in (the stack or a grid).
void detach(Gtk::Widget& widget) { removeFromParent(widget.gobj()); }

}  // namespace

// Slot

TabListSlot::TabListSlot(std::string key, Gtk::Widget& child) : key_(std::move(key)), child_(&child) {
    releaseChildrenOnDestroy(*this);
    child_->set_parent(*this);
}

TabListSlot::~TabListSlot() { releaseChildren(*this); }

// Asks for a redraw only, not a new layout, so the list's measured size stays put while slots
// move.
void TabListSlot::setLook(const SlotLook& look) {
    if (look == look_) return;
    look_ = look;
    queue_draw();
}

Gtk::SizeRequestMode TabListSlot::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void TabListSlot::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

// The look is left out here, so the pointer meets the child in its resting place even while it is
// drawn elsewhere.
void TabListSlot::size_allocate_vfunc(int width, int height, int baseline) {
    child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void TabListSlot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (look_ == SlotLook{}) {
        snapshot_child(*child_, snapshot);
        return;
    }
    if (look_.opacity <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // The steps apply to a point from last to first: shift the top middle to the origin, scale,
    // then shift back with the offset added. At width 200, scale 0.94 and no offset, x = 0 goes to
    // -100, -94 and then 6, and the right edge ends at 194, while the top edge keeps its y.
    const float middle = float(get_width()) / 2;
    const graphene_point_t to = GRAPHENE_POINT_INIT(float(look_.offsetX) + middle, float(look_.offsetY));
    gtk_snapshot_translate(s, &to);
    gtk_snapshot_scale(s, float(look_.scale), float(look_.scale));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-middle, 0);
    gtk_snapshot_translate(s, &back);
    const bool fade = look_.opacity < 1;
    if (fade) gtk_snapshot_push_opacity(s, look_.opacity);
    gtk_widget_snapshot_child(gobj(), child_->gobj(), s);
    if (fade) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

// Stack

TabListStack::TabListStack(int spacing) : spacing_(spacing), driver_(*this) {
    releaseChildrenOnDestroy(*this, [this] { driver_.stop(); });
}

TabListStack::~TabListStack() {
    driver_.stop();
    for (auto& [key, slot] : slots_) slot->unreference();
    slots_.clear();
    releaseChildren(*this);
}

std::optional<graphene_point_t> TabListStack::drawnAt(const TabListSlot& slot) const {
    if (!slot.get_mapped() || slot.get_width() <= 0) return std::nullopt;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t at;
    if (!gtk_widget_compute_point(const_cast<GtkWidget*>(slot.gobj()), const_cast<GtkWidget*>(gobj()), &origin, &at))
        return std::nullopt;
    // The look's offset exists only in drawing, so the point GTK computes lacks it: a slot placed
    // at y = 80 with offsetY -20 is drawn at 60.
    at.x += float(slot.look_.offsetX);
    at.y += float(slot.look_.offsetY);
    return at;
}

void TabListStack::beginChange(const Animation& animation, MotionSetting motion) {
    animation_ = animation;
    motion_ = motion;
    // What is drawn now stays as it is until the next layout plays on.
    driver_.stop();
    for (auto& [key, slot] : slots_) {
        slot->used_ = false;
        // Leaving slots have leaveRect_, and entering ones have not been laid out yet. A note
        // still standing comes from a rebuild that no layout has followed, so it still tells where
        // the slot was last drawn.
        if (slot->leaving_ || slot->entering_ || slot->before_) continue;
        slot->before_ = drawnAt(*slot);
        slot->beforeWidth_ = slot->get_width();
        slot->beforeHeight_ = slot->get_height();
    }
}

TabListSlot& TabListStack::slot(const std::string& key, const std::function<Gtk::Widget*()>& make) {
    auto found = slots_.find(key);
    if (found != slots_.end()) {
        TabListSlot* kept = found->second;
        kept->used_ = true;
        if (kept->leaving_) {
            // It turns back from where it is drawn.
            kept->leaving_ = false;
            kept->set_can_target(true);
            // A leaving slot's look has no offset, so its rectangle is where it is drawn; opacity
            // and scale stay in look_, and play goes on from them.
            kept->before_ = graphene_point_t{kept->leaveRect_.origin.x, kept->leaveRect_.origin.y};
        }
        return *kept;
    }
    auto* made = Gtk::make_managed<TabListSlot>(key, *make());
    // Held while it is out of every container, so an element keeps its
    // state across rebuilds.
    made->reference();
    made->used_ = true;
    made->entering_ = true;
    made->look_ = enteringLook(motion_);
    slots_[key] = made;
    return *made;
}

TabListSlot* TabListStack::find(const std::string& key) const {
    auto found = slots_.find(key);
    return found == slots_.end() || found->second->leaving_ ? nullptr : found->second;
}

void TabListStack::setItems(const std::vector<TabListSlot*>& items) {
    // A slot may meanwhile have moved into another container, such as a grid, so only those still
    // parented here are removed. The reference taken in slot() keeps them alive.
    for (TabListSlot* old : items_)
        if (std::find(items.begin(), items.end(), old) == items.end() && old->get_parent() == this) old->unparent();
    const bool sameOrder = items == items_;
    items_ = items;
    for (TabListSlot* item : items_) {
        if (item->get_parent() != this) {
            detach(*item);
            item->set_parent(*this);
        }
    }
    if (!sameOrder)
        for (TabListSlot* item : items_) gtk_widget_insert_before(item->gobj(), gobj(), nullptr);
    queue_resize();
}

void TabListStack::endChange() {
    std::vector<TabListSlot*> gone;
    for (auto& [key, slot] : slots_) {
        if (slot->used_ || slot->leaving_) continue;
        // With no noted place or no mapped stack there is nothing to fade out, so the slot goes at
        // once.
        if (!slot->before_ || !get_mapped()) {
            gone.push_back(slot);
            continue;
        }
        // It stays where it is drawn until it has faded.
        slot->leaveRect_ = GRAPHENE_RECT_INIT(slot->before_->x, slot->before_->y, float(slot->beforeWidth_),
                                              float(slot->beforeHeight_));
        slot->before_.reset();
        slot->leaving_ = true;
        slot->set_can_target(false);
        // The offset is already in leaveRect_ and would count twice; opacity and scale carry on. A
        // slot placed at y = 100 with offsetY -12 leaves from y = 88 with offset 0.
        SlotLook look = slot->look_;
        look.offsetX = look.offsetY = 0;
        slot->look_ = look;
        // setItems may just have unparented it, or it sits in another container; leaveRect_ is in
        // the stack's coordinates, so the slot has to be a child of the stack.
        if (slot->get_parent() != this) {
            detach(*slot);
            slot->set_parent(*this);
        }
    }
    for (TabListSlot* slot : gone) drop(slot);
    pending_ = true;
    if (!get_mapped()) {
        settle();
        return;
    }
    queue_allocate();
}

std::vector<TabListSlot*> TabListStack::leavingSlots() const {
    std::vector<TabListSlot*> out;
    for (const auto& [key, slot] : slots_)
        if (slot->leaving_) out.push_back(slot);
    return out;
}

// items_ is not touched, so setItems must have taken the slot out of the list before. The
// reference goes last because the steps before it still use the slot.
void TabListStack::drop(TabListSlot* slot) {
    slots_.erase(slot->key_);
    detach(*slot);
    slot->unreference();
}

void TabListStack::play() {
    pending_ = false;
    std::vector<TabListSlot*> moving;
    for (auto& [key, slot] : slots_) {
        const SlotLook rest;
        if (slot->leaving_) {
            slot->from_ = slot->look_;
            slot->to_ = enteringLook(motion_);
        } else if (slot->entering_) {
            slot->from_ = slot->look_;
            slot->to_ = rest;
        } else if (slot->before_) {
            // With the offset cleared, drawnAt gives the new resting place. A slot noted at y = 40
            // and now placed at 76 starts with offsetY -36, so it is first drawn at 40 and glides
            // to 76.
            slot->look_.offsetX = slot->look_.offsetY = 0;
            const auto now = drawnAt(*slot);
            SlotLook from = slot->look_;
            if (now) {
                from.offsetX = slot->before_->x - now->x;
                from.offsetY = slot->before_->y - now->y;
            }
            slot->from_ = from;
            slot->to_ = rest;
        } else {
            slot->from_ = slot->to_ = slot->look_;
        }
        slot->entering_ = false;
        slot->before_.reset();
        if (slot->from_ != slot->to_) moving.push_back(slot);
        slot->setLook(slot->from_);
    }
    if (moving.empty()) {
        driver_.stop();
        return;
    }
    // The callback holds bare slot pointers. They stay valid because slots are dropped only in
    // endChange and settle, after beginChange or settle itself has stopped the driver.
    driver_.start(
        animation_,
        [this, moving](double progress) {
            for (TabListSlot* slot : moving) slot->setLook(interpolate(slot->from_, slot->to_, progress));
        },
        [this] { settle(); });
}

// Serves both as the end of an animation and as the shortcut for an unmapped stack: looks go to
// rest, notes are cleared and leaving slots are dropped.
void TabListStack::settle() {
    driver_.stop();
    pending_ = false;
    std::vector<TabListSlot*> gone;
    for (auto& [key, slot] : slots_) {
        if (slot->leaving_) gone.push_back(slot);
        slot->entering_ = false;
        slot->before_.reset();
        slot->setLook(SlotLook{});
    }
    for (TabListSlot* slot : gone) drop(slot);
}

Gtk::SizeRequestMode TabListStack::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void TabListStack::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    int shown = 0;
    for (const TabListSlot* item : items_) {
        if (!item->get_visible()) continue;
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        item->measure(orientation, orientation == Gtk::Orientation::VERTICAL ? forSize : -1, min, nat, b1, b2);
        if (orientation == Gtk::Orientation::VERTICAL) {
            minimum += min;
            natural += nat;
        } else {
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        }
        ++shown;
    }
    // Only visible items count for the gaps: three of height 36 with spacing 4 need 108 + 8 = 116.
    // Leaving slots add nothing, so the list asks for its new height at once.
    if (orientation == Gtk::Orientation::VERTICAL && shown > 1) {
        minimum += spacing_ * (shown - 1);
        natural += spacing_ * (shown - 1);
    }
}

void TabListStack::size_allocate_vfunc(int width, int height, int baseline) {
    (void)height;
    (void)baseline;
    int y = 0;
    for (TabListSlot* item : items_) {
        if (!item->get_visible()) continue;
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        item->measure(Gtk::Orientation::VERTICAL, width, min, nat, b1, b2);
        const int h = std::max(min, nat);
        item->size_allocate(Gtk::Allocation(0, y, width, h), -1);
        y += h + spacing_;
    }
    for (auto& [key, slot] : slots_) {
        if (!slot->leaving_ || slot->get_parent() != this) continue;
        const graphene_rect_t& at = slot->leaveRect_;
        slot->size_allocate(Gtk::Allocation(int(std::lround(at.origin.x)), int(std::lround(at.origin.y)),
                                            std::max(1, int(at.size.width)), std::max(1, int(at.size.height))),
                            -1);
    }
    // play compares old places with new ones, so it has to wait until the slots have been
    // allocated.
    if (pending_) play();
    if (placed) placed();
}

// Chevron

GroupChevron::GroupChevron() : driver_(*this) {
    releaseChildrenOnDestroy(*this, [this] { driver_.stop(); });
    image_.set_from_icon_name(sidebarIconName("chevron.forward"));
    image_.set_pixel_size(9);
    image_.set_parent(*this);
}

GroupChevron::~GroupChevron() {
    driver_.stop();
    releaseChildren(*this);
}

void GroupChevron::setExpanded(bool expanded, const std::optional<Animation>& animation) {
    const double target = expanded ? 90 : 0;
    if (target == target_ && (driver_.running() || angle_ == target)) return;
    target_ = target;
    if (!animation) {
        driver_.stop();
        angle_ = target;
        queue_draw();
        return;
    }
    // Starting at the current angle lets a turn reverse midway: collapsed while at 60, the chevron
    // goes back from 60, not from 90.
    const double from = angle_;
    driver_.start(*animation, [this, from, target](double progress) {
        angle_ = interpolate(from, target, progress);
        queue_draw();
    });
}

void GroupChevron::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    image_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void GroupChevron::size_allocate_vfunc(int width, int height, int baseline) {
    image_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void GroupChevron::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // Rotation is about the origin, so the centre is moved there and back; otherwise the icon
    // would swing round its top left corner.
    const graphene_point_t middle = GRAPHENE_POINT_INIT(float(get_width()) / 2, float(get_height()) / 2);
    gtk_snapshot_translate(s, &middle);
    gtk_snapshot_rotate(s, float(angle_));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-middle.x, -middle.y);
    gtk_snapshot_translate(s, &back);
    gtk_widget_snapshot_child(gobj(), GTK_WIDGET(image_.gobj()), s);
    gtk_snapshot_restore(s);
}

}  // namespace norvale
