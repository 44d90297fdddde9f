/*
 * Tracks one press from arming to drag or release, and decides whether a finished drag leaves the
 * window.
 */
#include "sidebar/TabDragGesture.hpp"

#include <cmath>

namespace norvale {

void TabDragGesture::press(DragPoint point, double width) {
    didDrag_ = false;
    // In a row 200 wide, a press arms from x = 32 to x = 168.
    const bool inside = handle_ == DragHandle::favicon || (point.x >= rowEndInset && point.x <= width - rowEndInset);
    initialPoint_ = inside ? std::optional<DragPoint>(point) : std::nullopt;
}

bool TabDragGesture::move(DragPoint point) {
    if (didDrag_ || !initialPoint_) return false;
    // A move of 3 by 4 travels 5 and starts the drag; exactly 4 does not.
    if (!(std::hypot(point.x - initialPoint_->x, point.y - initialPoint_->y) > threshold)) return false;
    didDrag_ = true;
    return true;
}

bool TabDragGesture::release() {
    // The row as a whole leaves its click to the title under it.
    const bool selects = handle_ == DragHandle::favicon && !didDrag_;
    // didDrag_ keeps its value until the next press.
    initialPoint_.reset();
    return selects;
}

void TabDragGesture::dragEnded() { initialPoint_.reset(); }

TabDragGesture::Phase TabDragGesture::phase() const {
    if (!initialPoint_) return Phase::idle;
    return didDrag_ ? Phase::dragging : Phase::armed;
}

bool dragMovesTabToNewWindow(bool droppedOnTarget, std::optional<DragPoint> endPoint, DragFrame windowFrame) {
    if (droppedOnTarget || !endPoint) return false;
    // For a window spanning x from 0 to 800, a drop at 810 stays and one at 820 moves.
    return !windowFrame.grown(TabDragGesture::windowMargin).contains(*endPoint);
}

std::optional<Uuid> draggedTabID(const std::string& text) { return Uuid::parse(text); }

}  // namespace norvale
