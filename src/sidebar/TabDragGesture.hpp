#pragma once

// The decisions of dragging a tab out of the sidebar, kept apart from the
// widgets so they can be checked without a display.
//
// A row holds two drag starts: its favicon handle, and the row as a whole
// away from its ends (the favicon at the leading end and the close button at
// the trailing end each take 32 px), so a drag can begin on the title without
// taking the title's clicks. The pointer must travel more than 4 px before a
// press becomes a drag; a press that never became a drag selects the tab.

#include "foundation/Uuid.hpp"

#include <optional>
#include <string>

namespace norvale {

struct DragPoint {
    double x = 0;
    double y = 0;
};

struct DragFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The frame grown by `margin` on every side.
    DragFrame grown(double margin) const { return {x - margin, y - margin, width + 2 * margin, height + 2 * margin}; }
    bool contains(DragPoint point) const {
        return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
    }
};

// Where a drag may begin in a row.
enum class DragHandle { favicon, wholeRow };

class TabDragGesture {
public:
    static constexpr double rowEndInset = 32;
    static constexpr double threshold = 4;
    // A drop nobody took this close to the window still counts as inside it.
    static constexpr double windowMargin = 16;

    enum class Phase { idle, armed, dragging };

    explicit TabDragGesture(DragHandle handle) : handle_(handle) {}

    // A press at `point` in the handle's own coordinates, in a handle
    // `width` wide: the favicon always arms; the whole row only away from
    // its ends, so a row narrower than 64 px never does.
    void press(DragPoint point, double width);
    // Pointer movement while pressed; true when this movement starts the drag.
    bool move(DragPoint point);
    // The button went up. True when the favicon handle should select the
    // tab: the press never turned into a drag (a drag's release selects
    // nothing, and the whole row leaves its clicks to the title).
    bool release();
    // The drag session ended; the gesture is idle again.
    void dragEnded();

    Phase phase() const;
    bool didDrag() const { return didDrag_; }

private:
    DragHandle handle_;
    std::optional<DragPoint> initialPoint_;
    bool didDrag_ = false;
};

// Whether a drag that ended should move its tab into a new window: no drop
// target took it and it ended outside its own window's frame grown by
// windowMargin. `endPoint` and `windowFrame` share one coordinate space;
// without a known end point the tab stays.
bool dragMovesTabToNewWindow(bool droppedOnTarget, std::optional<DragPoint> endPoint, DragFrame windowFrame);

// The tab id a sidebar drop carries: a UUID string, else nothing (other text
// dropped on a row is taken and does nothing).
std::optional<Uuid> draggedTabID(const std::string& text);

}  // namespace norvale
