/*
 * Lays out child tiles in equal columns whose count and width follow from the width on offer.
 * setTiles() makes the child order match the list and asks for a new layout, which GTK carries out
 * through measure_vfunc() and size_allocate_vfunc(). Both use columnsFor() and rowHeights(), so
 * the height asked for and the places given agree. tiles_ keeps bare pointers that held()
 * dereferences, so a listed tile must stay alive until another list replaces it.
 */
#include "sidebar/PinnedTileGrid.hpp"

#include "foundation/visual/ChildWidgets.hpp"

#include <algorithm>

namespace norvale {

PinnedGridColumns PinnedTileGrid::columnsFor(int width) {
    PinnedGridColumns columns;
    // The last column has no spacing after it, so one spacing is added before dividing by 42 + 6.
    // A width of 200 gives 206 / 48 = 4 columns, each 182 / 4 = 45 wide, using 198 and starting at
    // 1.
    columns.count = std::max(1, (width + columnSpacing) / (narrowestColumn + columnSpacing));
    const int free = width - columnSpacing * (columns.count - 1);
    // A width of 80 fits one column, capped at 58 and starting at 11. At 30 the column stays 42
    // and overflows, with the start held at 0.
    columns.width = std::clamp(free / columns.count, narrowestColumn, widestColumn);
    const int used = columns.width * columns.count + columnSpacing * (columns.count - 1);
    columns.start = std::max(0, (width - used) / 2);
    return columns;
}

PinnedTileGrid::PinnedTileGrid() {
    releaseChildrenOnDestroy(*this);
    add_css_class("sidebar-pinned-grid");
}

PinnedTileGrid::~PinnedTileGrid() { releaseChildren(*this); }

void PinnedTileGrid::setTiles(const std::vector<Gtk::Widget*>& tiles) {
    // A tile taken by another parent leaves tiles_ unchanged, so the second test lets the same
    // list bring it back.
    if (tiles == tiles_ && held() == tiles_) return;
    // Must run before tiles_ is replaced, since held() reads the old list. It returns a copy, so
    // unparenting does not disturb the loop.
    for (Gtk::Widget* tile : held())
        if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end()) tile->unparent();
    tiles_ = tiles;
    GtkWidget* before = nullptr;
    for (Gtk::Widget* tile : tiles_) {
        // GTK inserts only a widget that has no parent or already has this one. The null sibling
        // of the first round puts that tile first.
        if (tile->get_parent() != this) removeFromParent(tile->gobj());
        gtk_widget_insert_after(tile->gobj(), gobj(), before);
        before = tile->gobj();
    }
    queue_resize();
}

std::vector<Gtk::Widget*> PinnedTileGrid::held() const {
    // A tile may have been taken elsewhere (to fade out in the list).
    std::vector<Gtk::Widget*> shown;
    for (Gtk::Widget* tile : tiles_)
        if (tile->get_parent() == this) shown.push_back(tile);
    return shown;
}

Gtk::SizeRequestMode PinnedTileGrid::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

std::vector<int> PinnedTileGrid::rowHeights(const std::vector<Gtk::Widget*>& tiles, int columns,
                                            int columnWidth) const {
    std::vector<int> heights;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i % std::size_t(columns) == 0) heights.push_back(0);
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        tiles[i]->measure(Gtk::Orientation::VERTICAL, columnWidth, min, nat, b1, b2);
        heights.back() = std::max(heights.back(), std::max(min, nat));
    }
    return heights;
}

void PinnedTileGrid::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // One column at the least; a row of every tile at their widest.
        const int count = int(std::max<std::size_t>(1, held().size()));
        minimum = narrowestColumn;
        natural = widestColumn * count + columnSpacing * (count - 1);
        return;
    }
    const PinnedGridColumns columns = columnsFor(forSize < 0 ? narrowestColumn : forSize);
    int height = 0;
    const auto heights = rowHeights(held(), columns.count, columns.width);
    for (int h : heights) height += h;
    // Rows of 50, 50 and 40 make 140 + 2 * 8 = 156. The test keeps the unsigned size from wrapping
    // below zero.
    if (!heights.empty()) height += rowSpacing * int(heights.size() - 1);
    minimum = natural = height;
}

void PinnedTileGrid::size_allocate_vfunc(int width, int height, int baseline) {
    (void)height;
    (void)baseline;
    const PinnedGridColumns columns = columnsFor(width);
    const auto tiles = held();
    const auto heights = rowHeights(tiles, columns.count, columns.width);
    int y = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::size_t row = i / std::size_t(columns.count);
        const int column = int(i % std::size_t(columns.count));
        // y moves only when a new row begins, by the height of the row just finished.
        if (column == 0 && row > 0) y += heights[row - 1] + rowSpacing;
        const int x = columns.start + column * (columns.width + columnSpacing);
        tiles[i]->size_allocate(Gtk::Allocation(x, y, columns.width, heights[row]), -1);
    }
}

}  // namespace norvale
