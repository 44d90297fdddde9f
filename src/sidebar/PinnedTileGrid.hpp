#pragma once

// The grid of pinned tiles at the top of the tab list: as many columns as
// fit at their narrowest, widened together to fill the width up to their
// widest, the grid centred; tiles fill the rows in order.

#include <gtkmm/widget.h>

#include <vector>

namespace norvale {

struct PinnedGridColumns {
    int count = 1;
    int width = 0;
    // Where the first column starts.
    int start = 0;
};

class PinnedTileGrid : public Gtk::Widget {
public:
    static constexpr int narrowestColumn = 42;
    static constexpr int widestColumn = 58;
    static constexpr int columnSpacing = 6;
    static constexpr int rowSpacing = 8;

    // The columns of a grid `width` wide.
    static PinnedGridColumns columnsFor(int width);

    PinnedTileGrid();
    ~PinnedTileGrid() override;

    // Shows these tiles in this order; a grid that shows them already is
    // left alone.
    void setTiles(const std::vector<Gtk::Widget*>& tiles);
    const std::vector<Gtk::Widget*>& tiles() const { return tiles_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The height of each row of tiles at a column width.
    std::vector<int> rowHeights(const std::vector<Gtk::Widget*>& tiles, int columns, int columnWidth) const;
    // The tiles the grid holds now.
    std::vector<Gtk::Widget*> held() const;
    std::vector<Gtk::Widget*> tiles_;
};

}  // namespace norvale
