#pragma once

// The rows under the address field: one 42-point row per suggestion, 2 points
// apart, the highlighted one filled, in a scrolled list no taller than the
// window's list height. A new highlight scrolls its row into view; a press on
// a row opens it.

#include "services/suggestions/AddressSuggestions.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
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

    // Shows these rows with this one highlighted, under a height limit.
    void show(const std::vector<AddressSuggestion>& items, const std::optional<std::string>& selectedID,
              double heightLimit);

    const std::vector<Gtk::Button*>& rows() const { return rows_; }
    // The symbol a row of this kind shows.
    static const char* symbolFor(SuggestionDestination::Kind kind);

private:
    void scrollTo(std::size_t index);

    std::function<void(const AddressSuggestion&)> open_;
    Gtk::Box* column_;
    std::vector<Gtk::Button*> rows_;
    std::vector<AddressSuggestion> items_;
    std::optional<std::string> selectedID_;
};

}  // namespace norvale
