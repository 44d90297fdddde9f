#pragma once

// The find bar: a small glass panel at the window's top trailing corner that
// edits the window model's find text, runs the search forwards (Return, the
// down button, Ctrl+G) or backwards (Shift+Return, the up button,
// Ctrl+Shift+G), says "No match found" after a search that found nothing,
// and closes on Escape or its close button. The search itself belongs to the
// window model; the bar is handed it.
//
// Main thread only.

#include "chrome/AddressField.hpp"
#include "chrome/ChromeAnimation.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace norvale {

class BrowserStore;

enum class FindStep { next, previous };

class FindBar : public Gtk::Box {
public:
    static constexpr double maximumWidth = 420;
    static constexpr int cornerRadius = 18;

    // `find` runs one search of the model's find text in the selected page.
    FindBar(std::shared_ptr<BrowserStore> store, std::function<void(FindStep)> find);
    ~FindBar() override;

    // The bar's width in a window `windowWidth` wide.
    static double widthFor(double windowWidth);

    void findNext();
    void findPrevious();
    void close();

    // The bar on its glass surface, as the window's overlay layer shows it.
    Gtk::Widget* inGlass();

    AddressField& field() { return *field_; }
    Gtk::Button& previousButton() { return *previous_; }
    Gtk::Button& nextButton() { return *next_; }
    Gtk::Button& closeButton() { return *close_; }
    // The status line as shown: "No match found", or the hints' words.
    // The line wanted: "No match found" (also while it still fades in).
    bool showsMissed() const;
    double missedOpacity() const { return missedFade_ ? missedFade_->opacity() : 0; }
    double hintsOpacity() const { return hintsFade_ ? hintsFade_->opacity() : 0; }
    std::string missedText() const { return missed_->get_text(); }

private:
    void updateStatus();

    std::shared_ptr<BrowserStore> store_;
    std::function<void(FindStep)> find_;
    AddressField* field_;
    Gtk::Button* previous_;
    Gtk::Button* next_;
    Gtk::Button* close_;
    Gtk::Label* missed_;
    Gtk::Box* hints_;
    std::unique_ptr<FadingVisibility> missedFade_;
    std::unique_ptr<FadingVisibility> hintsFade_;
    sigc::connection missedConnection_;
};

}  // namespace norvale
