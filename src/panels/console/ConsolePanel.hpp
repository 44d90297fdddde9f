#pragma once

// The console over the page: the console lines of the page in front (the
// last link preview when one is open, else the selected tab), each with its
// level's symbol and colour, and one input line whose text the window model
// runs as JavaScript in that page.
//
// The panel keeps nothing of its own but the last line it followed: it
// reads the front page's console and the window model on every refresh
// (once per main-loop turn, whatever changed), and acts only through the
// console's clear, the model's submitConsoleInput and dismissOverlay. Every
// line is plain text in a label: what a page logs is never read as markup.
//
// Main thread only.

#include "chrome/AddressField.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "page/console/PageConsole.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;

class ConsolePanel : public PanelCard {
public:
    static constexpr int fieldHeight = 22;
    static constexpr int levelSymbolWidth = 14;

    explicit ConsolePanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler = Scheduler::main());
    ~ConsolePanel() override;

    // Reads the front page and its console again and redraws, now.
    void refresh();
    bool refreshPending() const { return refresh_.pending(); }

    // The level's symbol, and whether its text is in the primary colour
    // (warnings and errors) rather than the secondary one.
    static std::string symbolFor(PageConsole::Level level);
    static bool usesPrimaryColour(PageConsole::Level level);

    AddressField& field() { return *field_; }
    PanelList& list() { return *list_; }
    PanelListArea& listArea() { return *area_; }
    EmptyPanelState& emptyState() { return *empty_; }
    PanelHeader& header() { return *header_; }
    Gtk::Label& hostLabel() { return *host_; }
    Gtk::Button& clearButton() { return *clear_; }
    // The page whose console is shown, as of the last refresh.
    std::shared_ptr<BrowserTab> shownPage() const { return page_.lock(); }

private:
    void observe();
    void observeFrontPage();
    void updateTexts();
    void disconnectAll();

    std::shared_ptr<BrowserStore> store_;
    RefreshCoalescer refresh_;
    PanelHeader* header_;
    Gtk::Label* host_;
    Gtk::Button* clear_;
    PanelList* list_;
    EmptyPanelState* empty_;
    PanelListArea* area_;
    AddressField* field_;

    std::weak_ptr<BrowserTab> page_;
    // The newest line the list has followed; a new one scrolls to the bottom.
    std::optional<Uuid> lastLine_;
    // The monospaced character width and line height, for rows not yet measured.
    std::optional<std::pair<double, double>> lineMetrics_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> pageConnections_;
};

}  // namespace norvale
