#pragma once

// The downloads panel over the page: the records of the shared download
// coordinator that this window lists (the kept ones and those of its own
// network session), each row showing its file, its progress or state and
// the buttons and context menu its state offers, with "Clear Completed" in
// the header while a listed record has stopped.
//
// The panel keeps nothing of its own. Every row watches its record and
// redraws itself: a progress report moves that row's progress line and
// nothing else, a change of state rebuilds that row's content; the list is
// laid out again only when records come or go. Progress lines move together,
// at most ten times a second: many transfers reporting ten times a second
// each, out of step, would otherwise ask for a frame on nearly every tick of
// the frame clock. Every action is a call on
// the coordinator, the window model or the clipboard.
//
// Main thread only.

#include "foundation/RefreshCoalescer.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"
#include "panels/downloads/DownloadRowModel.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include <gtkmm/popovermenu.h>

#include <memory>
#include <string>
#include <vector>

namespace norvale {

class BrowserStore;
class DownloadsPanel;
class ProgressLine;

// One record's row. It redraws from its record whenever the record changes.
class DownloadRow : public Gtk::Box {
public:
    static constexpr int spacing = 12;
    static constexpr int symbolWidth = 18;
    static constexpr int removeButtonSize = 22;

    DownloadRow(DownloadCoordinator::Record record, DownloadsPanel& panel);
    ~DownloadRow() override;

    const DownloadCoordinator::Record& record() const { return record_; }
    const DownloadRowFacts& facts() const { return facts_; }
    Gtk::Label& nameLabel() { return *name_; }
    // Null while the record runs.
    Gtk::Label* stateLabel() { return state_; }
    // Null unless the record runs.
    ProgressLine* progress() { return progress_; }
    Gtk::Image& symbol() { return *symbol_; }
    // The row's buttons, in order, with what each does.
    const std::vector<std::pair<DownloadAction, Gtk::Button*>>& buttons() const { return buttons_; }
    Gtk::Button* button(DownloadAction action) const;
    // The screen reader's label: the file name, then the state text.
    std::string accessibleLabel() const;

    // The context menu as a right click opens it (its entries are read from
    // the record at this moment).
    Gtk::PopoverMenu& openMenu(double x, double y);
    Gtk::PopoverMenu* menu() { return menu_; }
    std::vector<DownloadAction> menuEntries() const { return menuActions_; }
    // Runs a menu entry as the open menu would.
    void activateMenuEntry(DownloadAction action);

    // How often the row's content was built (not counting progress moves).
    int builds() const { return builds_; }
    // Moves the progress line to the record's fraction.
    void showProgress();

private:
    void changed();
    void build();
    void releaseMenu();

    DownloadCoordinator::Record record_;
    DownloadsPanel& panel_;
    DownloadRowFacts facts_;
    Gtk::Image* symbol_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Label* state_ = nullptr;
    ProgressLine* progress_ = nullptr;
    Gtk::Box* texts_ = nullptr;
    Gtk::Box* buttonBox_ = nullptr;
    std::vector<std::pair<DownloadAction, Gtk::Button*>> buttons_;
    Gtk::PopoverMenu* menu_ = nullptr;
    std::vector<DownloadAction> menuActions_;
    // The addresses as the menu was built.
    std::string menuSource_;
    std::string menuPath_;
    int builds_ = 0;
    sigc::connection connection_;
};

class DownloadsPanel : public PanelCard {
public:
    explicit DownloadsPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler = Scheduler::main());
    ~DownloadsPanel() override;

    // The coordinator's records this window lists, in their order.
    std::vector<DownloadCoordinator::Record> listedRecords() const;

    // What a button or a menu entry does with a record.
    void perform(DownloadAction action, const DownloadCoordinator::Record& record, const std::string& copied = {});
    // Drops the listed records that have stopped; other windows' stay.
    void clearCompleted();
    // Puts the text on the clipboard as plain text.
    void copy(const std::string& text);

    // Reads the records again and lays out the list, now.
    void refresh();
    bool refreshPending() const { return refresh_.pending(); }
    // How often the list was laid out again.
    int listRefreshes() const { return listRefreshes_; }

    // The shortest time between two moves of the progress lines.
    static constexpr double progressInterval = 0.1;
    // A row's record progressed: its line moves now, or with the others at
    // the end of the interval.
    void progressMoved();

    PanelHeader& header() { return *header_; }
    Gtk::Button& clearButton() { return *clear_; }
    Gtk::Label& warningLabel() { return *warning_; }
    PanelList& list() { return *list_; }
    PanelListArea& listArea() { return *area_; }
    DownloadRow* row(const Uuid& id) const;

private:
    void observe();
    void observeRecords();
    void disconnectAll();
    void updateTexts();
    void updateClearButton();
    void showProgress();

    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<DownloadCoordinator> downloads_;
    RefreshCoalescer refresh_;
    DelayedTask progressTask_;
    double progressShown_ = -progressInterval;
    PanelHeader* header_;
    Gtk::Button* clear_;
    Gtk::Label* warning_;
    PanelList* list_;
    EmptyPanelState* empty_;
    PanelListArea* area_;
    std::vector<DownloadCoordinator::Record> listed_;
    int listRefreshes_ = 0;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> recordConnections_;
};

}  // namespace norvale
