#pragma once

// The list of a panel: a vertical scroller (indicators shown) over a column
// of rows 2 apart, no taller than the window's list height (320 unless the
// window's root view publishes another), and the empty state that takes its
// place when there is nothing to list.
//
// A panel hands the list its rows as (id, content key, maker) triples on
// every refresh; a row whose id and key are unchanged keeps its widget, the
// others are made again. On screen a change of the rows moves the list's
// height to the new one with the panel appear curve (reduce motion: the
// reduced one) and new rows fade in. Rows are usually made with
// makePanelRowButton(), which reads the row to screen readers as one
// element with the composed label:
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
#include <vector>

namespace norvale {

struct PanelListRow {
    std::string id;
    // Anything that changes the row's look; same id and key, same widget.
    std::string contentKey;
    std::function<Gtk::Widget*()> make;
};

class PanelList : public Gtk::ScrolledWindow {
public:
    static constexpr int rowSpacing = 2;
    static constexpr int rowInsetX = 10;
    static constexpr int rowInsetY = 7;

    PanelList();
    ~PanelList() override;

    // Fixed-height rows: each counts `pitch` (its height and its share of
    // the spacing) towards the list's height. None: the rows' own heights.
    void setRowPitch(std::optional<double> pitch);
    void setRows(std::vector<PanelListRow> rows);

    const std::vector<std::string>& rowIDs() const { return ids_; }
    Gtk::Widget* rowWidget(const std::string& id) const;
    std::vector<Gtk::Widget*> rowWidgets() const;
    // The row with that id comes into view at the nearer edge once the
    // list has laid out its rows (at once when it already has); a later
    // call replaces an earlier one that has not run yet.
    void scrollRowIntoView(const std::string& id);

    // The greatest height: the window's list height.
    double heightLimit() const;
    // The height the list has now, and the one it moves to.
    double shownHeight() const { return height_.value(); }
    double targetHeight() const { return height_.target(); }
    bool resizing() const { return height_.animating(); }
    double rowOpacity(const std::string& id) const;
    Gtk::Box& column() { return *column_; }

    // rows × pitch, at most `limit`.
    static double pitchedHeight(std::size_t rows, double pitch, double limit);

    // A row changed its content in place (its height may differ): the list
    // measures its rows again and moves to their new height.
    void rowsResized();

protected:
    // Rows whose height depends on their width (wrapping texts) are measured
    // again once the list knows its width, and whenever it changes.
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Row;
    void updateHeight(bool animated);
    void scrollNow();
    void connectLayout();
    void disconnectLayout();
    static void onLayout(GdkFrameClock* clock, gpointer self);

    Gtk::Box* column_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<std::string> ids_;
    std::optional<double> pitch_;
    AnimatedValue height_;
    std::optional<std::string> pendingScroll_;
    int measuredWidth_ = -1;
    sigc::connection remeasure_;
    GdkFrameClock* layoutClock_ = nullptr;
    gulong layoutHandler_ = 0;
    sigc::connection listHeight_;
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
