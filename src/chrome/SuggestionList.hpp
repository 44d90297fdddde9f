#pragma once

// The rows under the address field: one 42-point row per suggestion, 2 points
// apart, the highlighted one filled, in a scrolled list no taller than the
// window's list height. A new highlight scrolls its row into view; a press on
// a row opens it. On screen, a change in the number of rows moves the list's
// height to its new value on the frame clock (a change during the move turns
// it from where it is), and a row that was not there before fades in.

#include "chrome/ChromeAnimation.hpp"
#include "services/suggestions/AddressSuggestions.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvale {

class SuggestionList : public Gtk::ScrolledWindow {
public:
    static constexpr double rowHeight = 42;
    static constexpr double rowSpacing = 2;
    // Each row with its share of the spacing, as the list's height counts it.
    static constexpr double rowPitch = 44;

    // The list's height: every row's pitch, up to the limit.
    static double listHeight(std::size_t rows, double limit);

    explicit SuggestionList(std::function<void(const AddressSuggestion&)> open);
    ~SuggestionList() override;

    // Shows these rows with this one highlighted, under a height limit.
    void show(const std::vector<AddressSuggestion>& items, const std::optional<std::string>& selectedID,
              double heightLimit);

    const std::vector<Gtk::Button*>& rows() const { return rows_; }
    // The height the list has now, and the one it is moving to.
    double shownHeight() const { return height_.value(); }
    double targetHeight() const { return height_.target(); }
    bool resizing() const { return height_.animating(); }
    // How far row `index` has faded in (1 when it is fully there).
    double rowOpacity(std::size_t index) const;
    // The symbol a row of this kind shows.
    static const char* symbolFor(SuggestionDestination::Kind kind);

private:
    struct Row;
    void rebuildRows(const std::vector<AddressSuggestion>& items, bool animated);
    void scrollTo(std::size_t index);

    std::function<void(const AddressSuggestion&)> open_;
    Gtk::Box* column_;
    std::vector<Gtk::Button*> rows_;
    std::vector<std::unique_ptr<Row>> rowStates_;
    AnimatedValue height_;
    std::vector<AddressSuggestion> items_;
    std::optional<std::string> selectedID_;
};

}  // namespace norvale
