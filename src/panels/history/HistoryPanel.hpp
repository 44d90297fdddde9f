#pragma once

// The history panel over the page: a query field under the header, the
// note that history keeping is off, and the visited pages the query finds
// (the newest when it is blank), at most 200 of them, each row opening its
// page in the selected tab or deleting its record at once.
//
// The panel keeps nothing of its own: the query is the window model's
// `historyQuery`, the pages are the history store's, and it refreshes once
// per main-loop turn when either (or the preferences, or the interface
// language) changes, in any window.
//
// Main thread only.

#include "chrome/AddressField.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"
#include "services/history/HistoryStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserStore;

class HistoryPanel : public PanelCard {
public:
    // The most rows the list ever holds.
    static constexpr int listLimit = 200;
    static constexpr int fieldHeight = 22;
    static constexpr int deleteButtonSize = 22;

    explicit HistoryPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler = Scheduler::main());
    ~HistoryPanel() override;

    // What the list shows for a query: none without a history; the first
    // `listLimit` search results for a query that is not blank once trimmed;
    // otherwise the newest `listLimit` entries.
    static std::vector<HistoryEntry> visibleEntries(const HistoryStore* history, const std::string& query);
    std::vector<HistoryEntry> visibleEntries() const;

    // The empty state's texts, chosen by the query as typed.
    struct EmptyTexts {
        std::string message;
        std::optional<std::string> detail;
    };
    static EmptyTexts emptyTexts(const std::string& typedQuery);

    // Enter: the first visible entry, as listed at this moment.
    void openFirstResult();
    // Opens the entry's address in the selected tab (which closes the
    // panel); an address the window refuses leaves everything as it is.
    void openEntry(const HistoryEntry& entry);
    void deleteEntry(const HistoryEntry& entry);

    // Reads the entries again and redraws, now.
    void refresh();
    bool refreshPending() const { return refresh_.pending(); }

    const std::vector<HistoryEntry>& rows() const { return rows_; }
    AddressField& field() { return *field_; }
    PanelHeader& header() { return *header_; }
    PanelList& list() { return *list_; }
    PanelListArea& listArea() { return *area_; }
    Gtk::Label& offNote() { return *offNote_; }
    // The addresses the list lists, top to bottom (on screen or not).
    std::vector<std::string> listedURLs() const;
    // The delete button of the listed row for `url`; null when not listed
    // or not on screen (PanelList::scrollRowIntoView brings it there).
    Gtk::Button* deleteButton(const std::string& url) const;
    // The open button of the listed row for `url`; null when not listed.
    Gtk::Button* openButton(const std::string& url) const;

private:
    void observe();
    void disconnectAll();
    void updateTexts();
    void draw();
    bool historyOff() const;

    std::shared_ptr<BrowserStore> store_;
    RefreshCoalescer refresh_;
    PanelHeader* header_;
    AddressField* field_;
    Gtk::Label* offNote_;
    PanelList* list_;
    EmptyPanelState* empty_;
    PanelListArea* area_;
    std::vector<HistoryEntry> rows_;
    std::vector<sigc::connection> connections_;
};

}  // namespace norvale
