#pragma once

// The list of a panel: a vertical scroller (indicators shown) over a column
// of rows 2 apart, no taller than the window's list height (320 unless the
// window's root view publishes another), and the empty state that takes its
// place when there is nothing to list.
//
// A panel hands the list its rows as (id, content key, maker) triples on
// every refresh; a row whose id and key are unchanged keeps its widget, the
// others are made again. Only the rows that meet the visible part of the
// list (and a little beyond it) have widgets: the others count towards the
// scroll range with the height they last measured at the list's width, or,
// until measured, the row's own estimate (or the average measured height).
// So rowWidget() answers for rows that are on screen or near it;
// scrollRowIntoView() brings any row there. On screen a change of the rows
// moves the list's height to the new one with the panel appear curve
// (reduce motion: the reduced one) and new rows fade in. Rows are usually
// made with makePanelRowButton(), which reads the row to screen readers as
// one element with the composed label:
//
//     std::vector<PanelListRow> rows;
//     for (const HistoryEntry& entry : entries)
//         rows.push_back({entry.url, entry.title, [entry] {
//             auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
//             content->append(*plainLabel(entry.title));
//             return makePanelRowButton(*content, composedLabel({entry.title, entry.url}));
//         }});
//     list->setRows(std::move(rows));
//     list->scrollRowIntoView(selectedID);  // once the new rows have their place
//
// A row that can show itself in another row's widget (a row view with a
// bind step) gives a `reuse`: a key that replaces the rows in view then
// rebinds the widgets it had instead of making new ones.
//
// Rows of one fixed height (the palette's) set setRowPitch(): the list is
// then rows × pitch high, up to the limit, whatever the rows measure.

#include "chrome/ChromeAnimation.hpp"
#include "foundation/visual/EmptyStates.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvale {

struct PanelListRow {
    std::string id;
    // Anything that changes the row's look; same id and key, same widget.
    std::string contentKey;
    std::function<Gtk::Widget*()> make;
    // The row's height at a width (-1: not known yet) before its widget has
    // been measured; none: the average of the rows measured so far.
    std::function<double(int width)> estimate = {};
    // Shows the row in a widget that another row of this list made and no
    // longer needs (a row that left the view or the list), instead of
    // making one; false: it cannot, and the list makes a new widget. None:
    // the row's widget is always made.
    std::function<bool(Gtk::Widget& spare)> reuse = {};
};

class PanelList : public Gtk::ScrolledWindow {
public:
    static constexpr int rowSpacing = 2;
    static constexpr int rowInsetX = 10;
    static constexpr int rowInsetY = 7;
    // How far beyond the visible part rows are made, above and below. A new
    // set of rows on screen makes only the visible ones at once and the rest
    // once that frame has painted.
    static constexpr int overscan = 96;

    PanelList();
    ~PanelList() override;

    // Fixed-height rows: each counts `pitch` (its height and its share of
    // the spacing) towards the list's height. None: the rows' own heights.
    void setRowPitch(std::optional<double> pitch);
    void setRows(std::vector<PanelListRow> rows);
    // The list takes the height its place gives it (a sidebar slot) instead
    // of its rows' height up to the limit.
    void setFillsHeight(bool fills);

    const std::vector<std::string>& rowIDs() const { return ids_; }
    // The widget of a row that has one (a row on screen or near it).
    Gtk::Widget* rowWidget(const std::string& id) const;
    // The rows' widgets that exist, in the list's order.
    std::vector<Gtk::Widget*> rowWidgets() const;
    // The row with that id comes into view at the nearer edge once the
    // list has laid out its rows (at once when it already has); a later
    // call replaces an earlier one that has not run yet.
    void scrollRowIntoView(const std::string& id);
    bool scrollPending() const { return pendingScroll_.has_value(); }

    // The greatest height: the window's list height.
    double heightLimit() const;
    // The height the list has now, and the one it moves to.
    double shownHeight() const { return height_.value(); }
    double targetHeight() const { return height_.target(); }
    bool resizing() const { return height_.animating(); }
    double rowOpacity(const std::string& id) const;
    // The rows' place: what the scroller scrolls; rows lie in it at their
    // place in the whole list.
    Gtk::Widget& column();
    // The height of all rows, made or not (the scroll range).
    int contentHeight() const { return total_; }

    // rows × pitch, at most `limit`.
    static double pitchedHeight(std::size_t rows, double pitch, double limit);

    // A row changed its content in place (its height may differ): the list
    // measures its rows again and moves to their new height.
    void rowsResized();

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Row;
    class Column;
    friend class Column;
    void updateHeight(bool animated);
    // Makes the rows that meet the view (and drops the others), measures
    // them, keeps the row at the top of the view in its place and carries
    // out a pending scroll.
    void fill();
    void requestFill();
    void computeTops();
    int estimateFor(const Row& row) const;
    void makeWidget(Row& row);
    void dropWidget(Row& row);
    // Widgets of dropped rows that a new row may show itself in; the list
    // holds a reference to each.
    void keepSpare(Gtk::Widget& widget);
    void releaseSpares(std::size_t keep);
    int measureRow(Row& row, int width);
    std::size_t rowAt(int y) const;
    // The first and last rows that meet the view at `value`, `margin` beyond it.
    std::pair<std::size_t, std::size_t> rowsAround(double value, int page, int margin) const;
    void connectLayout();
    void disconnectLayout();
    static void onLayout(GdkFrameClock* clock, gpointer self);
    // Fills again, overscan and all, on the frame after the next painted one.
    void fillAfterPaint();
    void disconnectAfterPaint();
    static void onAfterPaint(GdkFrameClock* clock, gpointer self);

    Column* column_;
    std::vector<Row> rows_;
    std::vector<std::string> ids_;
    std::vector<Gtk::Widget*> spares_;
    std::unordered_map<std::string, std::size_t> index_;
    // Where each row starts, and the height of them all.
    std::vector<int> tops_;
    int total_ = 0;
    int measuredWidth_ = -1;
    int shownWidth_ = -1;
    int shownPage_ = -1;
    bool dirty_ = false;
    bool dirtyHeights_ = false;
    bool filling_ = false;
    // Makes only the rows in view (and keeps the made ones around them).
    bool viewOnly_ = false;
    bool fillsHeight_ = false;
    std::optional<double> pitch_;
    AnimatedValue height_;
    std::optional<std::string> pendingScroll_;
    GdkFrameClock* layoutClock_ = nullptr;
    gulong layoutHandler_ = 0;
    GdkFrameClock* paintClock_ = nullptr;
    gulong paintHandler_ = 0;
    sigc::connection listHeight_;
    sigc::connection scrolled_;
};

// A row that a click runs: a flat button around `content` with the row
// insets (a fixed-height row: `fixedHeight` high, insets only at the
// sides), read as one element called `label`.
Gtk::Button* makePanelRowButton(Gtk::Widget& content, const std::string& label,
                                std::optional<int> fixedHeight = std::nullopt);
// The selected row's fill and its selected state for screen readers.
void setPanelRowSelected(Gtk::Widget& row, bool selected);

// The place of a panel's list: the list under an optional gap, or the
// empty state in its place.
class PanelListArea : public Gtk::Box {
public:
    PanelListArea(PanelList& list, EmptyPanelState& empty, int gapAboveList = 0);
    void showEmpty(bool empty);
    bool emptyShown() const { return empty_->get_visible(); }
    PanelList& list() { return *list_; }
    EmptyPanelState& emptyState() { return *empty_; }

private:
    Gtk::Box* listBox_;
    PanelList* list_;
    EmptyPanelState* empty_;
};

}  // namespace norvale
