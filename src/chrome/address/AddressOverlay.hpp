#pragma once

// The address overlay's panel: the large field for an address or a search,
// its close button, the footer (the last error, or the target of the typed
// text with the key legends) and the window's suggestion rows for the typed
// text. It keeps the suggestions fed while it shows: every change of the
// address text rebuilds the open-tab, history and typed-text rows at once
// (the web rows follow after the suggestions' own pause); a composing input
// method holds the refresh until its text is committed, and the panel going
// away runs one last refresh without a query, which empties the rows.
//
// Main thread only.

#include "chrome/AddressField.hpp"
#include "chrome/ChromeAnimation.hpp"
#include "chrome/SuggestionList.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/visual/MatchedPosition.hpp"
#include "services/suggestions/AddressSuggestions.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

class BrowserStore;

// The window model's submission operations, as the window's owner wires
// them: the typed text, and a search for a given text.
struct AddressSubmission {
    std::function<void()> submitAddress;
    std::function<void(const std::string& text)> submitSearch;
};

class AddressOverlay : public Gtk::Box {
public:
    static constexpr int cornerRadius = 24;

    AddressOverlay(std::shared_ptr<BrowserStore> store, std::shared_ptr<AddressSuggestions> suggestions,
                   AddressSubmission submission);
    ~AddressOverlay() override;

    // Opens a row: an open-tab row selects the tab, a search row runs that
    // search, an address or history row is submitted. A row of rows that
    // no longer belong to the typed text does nothing.
    void openSuggestion(const AddressSuggestion& row);
    // Feeds the suggestions for the current query (none while composing).
    void refreshSuggestions();
    // The panel on its glass surface, as the window's overlay layer shows it.
    Gtk::Widget* inGlass();

    AddressField& field() { return *field_; }
    // The magnifying glass, shared with the sidebar's address pill.
    MatchedPositionBin& searchSymbol() { return *searchSymbol_; }
    SuggestionList& list() { return *list_; }
    TransitionBin& listBin() { return *listBin_; }
    // The footer's text: the error, or the target.
    std::string footerText() const;
    bool listShown() const;
    bool composing() const { return composing_; }

private:
    void submit();
    bool completeSelection();
    bool rowsCurrent() const;
    std::optional<std::string> query() const;
    void updateList();
    void updateFooter();
    void buildFooter();
    void updateSearchSymbol();
    bool showsAddress() const;
    void overlayChanged();
    void observeSelectedTab();
    // The window's list height, as its root view publishes it.
    double listHeightLimit() const;
    void disconnectAll();

    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<AddressSuggestions> suggestions_;
    AddressSubmission submission_;
    MatchedPositionBin* searchSymbol_;
    AddressField* field_;
    Gtk::Button* close_;
    Gtk::Box* footer_;
    Gtk::Label* errorLabel_;
    Gtk::Box* targetRow_;
    Gtk::Image* chipSymbol_;
    Gtk::Label* targetLabel_;
    Gtk::Label* certificateLabel_;
    Gtk::Box* legends_;
    // The list and the clear space above it; it comes and goes with a fade
    // and a 4-point drop (the fade alone under reduce motion).
    TransitionBin* listBin_;
    SuggestionList* list_;
    bool composing_ = false;
    // The query of the last refresh; a refresh runs when it changes.
    std::optional<std::optional<std::string>> refreshedQuery_;
    bool addressShown_ = false;
    ScopedConnections connections_;
    ScopedConnections tabConnections_;
    sigc::connection listHeightConnection_;
};

}  // namespace norvale
