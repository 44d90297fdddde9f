#pragma once

// The command palette over the page: a large query field with its symbol
// and close button, the key hints, and the rows the window model computes
// for the query (open tabs of every window, commands, history entries), or
// "No match." with the palette motif. Typing narrows the rows; the arrows
// move a selection that is a row id, so it survives changes of the list;
// Enter or a click runs a row through the window model.
//
// The panel keeps only its selection and whether an input method composes;
// everything else it reads from the window model on every refresh. It
// refreshes at most once per main-loop turn, whatever changed: the query,
// this window's tabs, another window's tabs, history, preferences or the
// interface language.
//
// Main thread only.

#include "chrome/AddressField.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "model/BrowserCommand.hpp"
#include "model/palette/CommandPalette.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserStore;

class CommandPalettePanel : public PanelCard {
public:
    static constexpr int rowHeight = 42;
    static constexpr double rowPitch = 44;
    static constexpr int fieldHeight = 38;

    // `perform` runs the window commands of command rows (the window's
    // command handler). Refreshes are scheduled on `scheduler`.
    CommandPalettePanel(std::shared_ptr<BrowserStore> store, std::function<void(const BrowserCommand&)> perform,
                        Scheduler& scheduler = Scheduler::main());
    ~CommandPalettePanel() override;

    // The view's operations, as the field's keys and the rows run them.
    void selectFirstRow();
    // True when the key was used (false leaves it to the text field).
    bool moveSelection(int delta);
    void runSelectedRow();
    // A click on a row: runs it whatever the field is doing.
    void runRow(const std::string& id);
    void setComposing(bool composing);

    // Reads the rows again and redraws, now.
    void refresh();
    // A refresh waits for the next turn.
    bool refreshPending() const { return refresh_.pending(); }
    int refreshCount() const { return refreshCount_; }

    const std::vector<PaletteResult>& rows() const { return rows_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    bool composing() const { return composing_; }
    AddressField& field() { return *field_; }
    PanelList& list() { return *list_; }
    PanelListArea& listArea() { return *area_; }
    Gtk::Button& closeButton() { return *close_; }
    Gtk::Box& hintRow() { return *hints_; }

    // The symbol a row of this kind shows.
    static std::string symbolFor(const PaletteResult& row);

private:
    void observe();
    void observeTabs();
    void draw();
    void updateTexts();
    void disconnectAll();

    std::shared_ptr<BrowserStore> store_;
    std::function<void(const BrowserCommand&)> perform_;
    RefreshCoalescer refresh_;
    AddressField* field_;
    Gtk::Button* close_;
    Gtk::Box* hints_;
    Gtk::Label* runLabel_;
    PanelList* list_;
    EmptyPanelState* empty_;
    PanelListArea* area_;

    std::vector<PaletteResult> rows_;
    std::optional<std::string> selectedID_;
    // The selection drawn last, to scroll only when it moves.
    std::optional<std::string> drawnSelection_;
    bool composing_ = false;
    bool queryChanged_ = true;  // the first refresh selects the first row
    int refreshCount_ = 0;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> tabConnections_;
};

}  // namespace norvale
