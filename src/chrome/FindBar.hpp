#pragma once

// The small glass bar for finding text in the selected page: the find field
// bound to the window's find text, previous and next, close, and a status
// line that says when the last search found nothing. Return searches
// forwards, Shift-Return backwards, Escape closes; typing alone searches
// nothing.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace norvale {

class AddressField;
class BrowserStore;

class FindBar : public Gtk::Box {
public:
    explicit FindBar(BrowserStore& store);
    ~FindBar() override;

    AddressField& field() { return *field_; }
    Gtk::Button& previousButton() { return *previous_; }
    Gtk::Button& nextButton() { return *next_; }
    Gtk::Button& closeButton() { return *close_; }
    // The status line's text: "No match found" after a miss, else the hints.
    std::string statusText() const;

private:
    void updateStatus();

    BrowserStore& store_;
    AddressField* field_;
    Gtk::Button* previous_;
    Gtk::Button* next_;
    Gtk::Button* close_;
    Gtk::Box* hints_;
    Gtk::Label* missed_;
    sigc::connection missedConnection_;
};

}  // namespace norvale
