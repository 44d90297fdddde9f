/*
 * Lists the results for a typed query, keeps one selected by its id and runs the chosen one
 * through the window model. Model changes are gathered into a pending refresh, which reads rows_
 * again, selects the first row if the query changed, and draws. Moving or running flushes that
 * refresh first, so that a key pressed right after typing acts on results for the new text. Row
 * buttons are reused for other results, so each carries a record of what it shows, read when it is
 * clicked. While an input method is composing, the keyboard neither moves the selection nor runs a
 * row.
 */
#include "panels/palette/CommandPalettePanel.hpp"

#include "chrome/CaptionLabel.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"
#include "panels/palette/PaletteSelection.hpp"
#include "services/history/HistoryStore.hpp"

#include <variant>

namespace norvale {

namespace {

std::string placeholderText() { return localizedText("Tab, history or command", "Sekme, geçmiş veya komut"); }
std::string helpText() {
    return localizedText("Navigate with the up and down arrows, press Enter to run.",
                         "Yukarı ve aşağı oklarla gezin, Enter ile çalıştırın.");
}
std::string runText() { return localizedText("Run", "Çalıştır"); }
std::string noMatchText() { return localizedText("No match.", "Eşleşme yok."); }

// Fixed in one language: the palette's own name and its close texts.
constexpr const char* paletteName = "Komut paleti";
constexpr const char* closeName = "Paleti kapat";
constexpr const char* closeHint = "Kapat";

// The detail column's widest: 160 px of caption type.
constexpr int detailWidthChars = 26;

// The parts of a row's button that show its result, kept on the button so
// that another result can be shown in it.
struct PaletteRowParts {
    // The three pointers do not own their widgets, which belong to the button's content and live
    // as long as it does.
    Gtk::Image* symbol;
    Gtk::Label* title;
    Gtk::Label* detail;
    // The id of the result now shown; the click handler runs whatever stands here.
    std::string id;
};

// Null for a widget without the record, that is, one not made by makeRow(). The key must match the
// one used there.
PaletteRowParts* partsOf(Gtk::Widget& row) {
    return static_cast<PaletteRowParts*>(g_object_get_data(G_OBJECT(row.gobj()), "norvale-palette-row"));
}

void showResult(Gtk::Button& button, PaletteRowParts& parts, const PaletteResult& row) {
    parts.id = row.id;
    parts.symbol->set_from_icon_name(symbolIconName(CommandPalettePanel::symbolFor(row)));
    // raw() compares bytes. Comparing as Glib::ustring follows the locale's collation, where two
    // different texts may count as equal and the old one would stay.
    if (parts.title->get_text().raw() != row.title) setPlainText(*parts.title, row.title);
    if (parts.detail->get_text().raw() != row.detail) setPlainText(*parts.detail, row.detail);
    // The same form as the label makeRow() gives, so a reused button reads like a new one.
    const std::string label = row.title + ", " + row.detail;
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

Gtk::Button* makeRow(const PaletteResult& row) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* symbol = panelSymbol(CommandPalettePanel::symbolFor(row), 16);
    // A fixed width, wider than the 16 px symbol, lets the titles start at the same place whatever
    // the icon.
    symbol->set_size_request(18, -1);
    content->append(*symbol);
    auto* title = plainLabel(row.title, AppTypography::body);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_hexpand(true);
    title->set_margin_end(8);
    content->append(*title);
    auto* detail = plainLabel(row.detail, AppTypography::caption);
    detail->add_css_class("dim-label");
    detail->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    detail->set_max_width_chars(detailWidthChars);
    detail->set_xalign(1);
    content->append(*detail);
    Gtk::Button* button = makePanelRowButton(*content, row.title + ", " + row.detail, CommandPalettePanel::rowHeight);
    // The button owns the record: GObject calls the deleter when the button is finalized or the
    // key is set again.
    g_object_set_data_full(G_OBJECT(button->gobj()), "norvale-palette-row",
                           new PaletteRowParts{symbol, title, detail, row.id},
                           [](gpointer parts) { delete static_cast<PaletteRowParts*>(parts); });
    return button;
}

}  // namespace

// Whatever is neither a tab nor a history entry counts as a command, including a kind added later.
std::string CommandPalettePanel::symbolFor(const PaletteResult& row) {
    if (std::holds_alternative<PaletteTab>(row.kind)) return "rectangle.on.rectangle";
    if (std::holds_alternative<HistoryEntry>(row.kind)) return "clock";
    return "command";
}

CommandPalettePanel::CommandPalettePanel(std::shared_ptr<BrowserStore> store,
                                         std::function<void(const BrowserCommand&)> perform, Scheduler& scheduler)
    : PanelCard(paletteInset),
      store_(std::move(store)),
      perform_(std::move(perform)),
      refresh_([this] { refresh(); }, scheduler) {
    add_css_class("command-palette");

    // The query row.
    auto* queryRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* symbol = panelSymbol("command", AppTypography::iconPixelSize(AppTypography::paletteSymbolFont));
    symbol->set_valign(Gtk::Align::CENTER);
    queryRow->append(*symbol);
    AddressFieldOptions options;
    options.submit = [this] { runSelectedRow(); };
    options.cancel = [this] { store_->dismissOverlay(); };
    options.moveSelection = [this](int delta) { return moveSelection(delta); };
    options.completeSelection = [] { return false; };
    options.submitBackwards = [] { return false; };
    options.compositionChanged = [this](bool composing) { setComposing(composing); };
    options.placeholder = placeholderText();
    options.style = AppTypography::searchInput;
    options.label = paletteName;
    options.help = helpText();
    // The field edits the window model's query directly; the observer of that query is what brings
    // new results.
    field_ = Gtk::make_managed<AddressField>(store_->paletteQuery, store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    field_->set_size_request(-1, fieldHeight);
    queryRow->append(*field_);
    close_ = makePanelCloseButton(closeName, [this] { store_->dismissOverlay(); });
    queryRow->append(*close_);
    append(*queryRow);

    // The key hints, read as one element.
    hints_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    hints_->append(*captionLabel(paletteName, CaptionTone::secondary));
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    gap->set_size_request(8, -1);
    hints_->append(*gap);
    hints_->append(*Gtk::make_managed<KeyboardHint>("↵"));
    runLabel_ = captionLabel(runText(), CaptionTone::secondary);
    hints_->append(*runLabel_);
    hints_->append(*Gtk::make_managed<KeyboardHint>("esc"));
    hints_->append(*captionLabel(closeHint, CaptionTone::secondary));
    // Must follow the last append, as a child added later would be read separately. The row itself
    // gets the joined text in updateTexts().
    for (Gtk::Widget* child = hints_->get_first_child(); child; child = child->get_next_sibling())
        hideFromAccessibility(*child);
    append(*hints_);

    // The rows, or the empty state in their place.
    list_ = Gtk::make_managed<PanelList>();
    list_->setRowPitch(rowPitch);
    empty_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("command"), noMatchText(), std::nullopt,
                                                BrandMotif::palette);
    area_ = Gtk::make_managed<PanelListArea>(*list_, *empty_, 4);
    append(*area_);

    signal_destroy().connect([this] { disconnectAll(); });
    observe();
    // Needs the field, the hints and the empty state to exist already. It is also what first gives
    // the hint row its accessible label.
    updateTexts();
    // On screen with the first row selected.
    refresh();
}

CommandPalettePanel::~CommandPalettePanel() { disconnectAll(); }

// Safe to run twice, from the destroy signal and then the destructor, because both lists are
// emptied. The pending refresh is cancelled too, as it would call into this panel.
void CommandPalettePanel::disconnectAll() {
    refresh_.cancel();
    for (auto& c : connections_) c.disconnect();
    for (auto& c : tabConnections_) c.disconnect();
    connections_.clear();
    tabConnections_.clear();
}

void CommandPalettePanel::observe() {
    auto changed = [this] { refresh_.request(); };
    connections_ = {
        store_->paletteQuery.observe([this] {
            // Marks the one kind of change that resets the selection. A new tab title or history
            // entry refreshes the rows but keeps the chosen id.
            queryChanged_ = true;
            refresh_.request();
        }),
        store_->tabs.observe([this] {
            // Done at once rather than in the refresh, so that a title or address change in a
            // newly opened tab is noticed from the start.
            observeTabs();
            refresh_.request();
        }),
        store_->selectedID.observe(changed),
        store_->otherWindowsChanged.connect(changed),
        LanguageCenter::shared().observe([this] {
            updateTexts();
            refresh_.request();
        }),
    };
    if (const auto& history = store_->history()) connections_.push_back(history->observeEntries(changed));
    if (const auto& preferences = store_->preferences()) connections_.push_back(preferences->observeStored(changed));
    observeTabs();
}

// Rebuilds the whole set, two connections per tab: going from two tabs to three drops four and
// makes six. Without the disconnect, each change of the tabs would add another observer to those
// that remain.
void CommandPalettePanel::observeTabs() {
    for (auto& c : tabConnections_) c.disconnect();
    tabConnections_.clear();
    for (const auto& tab : store_->tabs.get()) {
        tabConnections_.push_back(tab->title.observe([this] { refresh_.request(); }));
        tabConnections_.push_back(tab->url.observe([this] { refresh_.request(); }));
    }
}

void CommandPalettePanel::updateTexts() {
    field_->entry().set_placeholder_text(placeholderText());
    field_->entry().set_tooltip_text(helpText());
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->entry().gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   helpText().c_str(), -1);
    runLabel_->set_text(runText());
    empty_->setTexts(noMatchText(), std::nullopt);
    // In English this reads "Komut paleti, ↵ Run, esc Kapat"; only the middle text follows the
    // interface language.
    const std::string hints = std::string(paletteName) + ", ↵ " + runText() + ", esc " + closeHint;
    gtk_accessible_update_property(GTK_ACCESSIBLE(hints_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, hints.c_str(), -1);
}

void CommandPalettePanel::refresh() {
    refresh_.cancel();
    ++refreshCount_;
    rows_ = store_->paletteResults();
    if (queryChanged_) {
        queryChanged_ = false;
        // Taken from the rows just read, so the order matters. On other refreshes the id is kept
        // even if its row is gone, and draw() then highlights nothing.
        selectedID_ = PaletteSelection::first(rows_);
    }
    draw();
}

// Flushes first, so that the first row belongs to the current query and not to the previous
// drawing.
void CommandPalettePanel::selectFirstRow() {
    refresh_.flush();
    selectedID_ = PaletteSelection::first(rows_);
    draw();
}

// Returns true only when the selection was set. It is false during composition, when the arrows
// may belong to the input method, and when there is no row to move to.
bool CommandPalettePanel::moveSelection(int delta) {
    if (composing_) return false;
    refresh_.flush();
    const auto next = PaletteSelection::moved(rows_, selectedID_, delta, composing_);
    if (!next) return false;
    selectedID_ = next;
    draw();
    return true;
}

void CommandPalettePanel::runSelectedRow() {
    // Enter may only be confirming composed text here, so it must not run a result.
    if (composing_) return;
    refresh_.flush();
    const PaletteResult* row = PaletteSelection::chosen(rows_, selectedID_, composing_);
    if (!row) return;
    // The model may change the rows while it runs this one.
    const PaletteResult chosen = *row;
    store_->performPaletteResult(chosen, perform_);
}

void CommandPalettePanel::runRow(const std::string& id) {
    refresh_.flush();
    for (const PaletteResult& row : rows_) {
        if (row.id != id) continue;
        // Copied for the same reason as in runSelectedRow(): performing the result can replace
        // rows_.
        const PaletteResult chosen = row;
        store_->performPaletteResult(chosen, perform_);
        // Leaving at once matters as well, since the loop's iterators may no longer be valid after
        // the call.
        return;
    }
}

void CommandPalettePanel::setComposing(bool composing) { composing_ = composing; }

void CommandPalettePanel::draw() {
    area_->showEmpty(rows_.empty());
    std::vector<PanelListRow> rows;
    rows.reserve(rows_.size());
    for (const PaletteResult& row : rows_) {
        // The separator keeps the joined texts distinct: "ab" with "c" and "a" with "bc" would
        // otherwise give the same string. The symbol is included because a result can change its
        // kind and keep both texts.
        rows.push_back({row.id, row.title + '\x1f' + row.detail + '\x1f' + symbolFor(row), [this, row] {
                            Gtk::Button* button = makeRow(row);
                            // Connected once, when the button is made. Refilling must not connect
                            // again, or one click would run the result twice.
                            button->signal_clicked().connect([this, button] {
                                // The row it shows now.
                                if (PaletteRowParts* parts = partsOf(*button)) runRow(parts->id);
                            });
                            // Made when it comes into view: with the selection as it is then.
                            setPanelRowSelected(*button, selectedID_ && row.id == *selectedID_);
                            return button;
                        },
                        {},
                        [this, row](Gtk::Widget& spare) {
                            auto* button = dynamic_cast<Gtk::Button*>(&spare);
                            PaletteRowParts* parts = partsOf(spare);
                            // Declines a widget that makeRow() did not build, as it has no labels
                            // to refill.
                            if (!button || !parts) return false;
                            showResult(*button, *parts, row);
                            // Sets either state, because the reused button may still carry the
                            // highlight of the result it showed before.
                            setPanelRowSelected(*button, selectedID_ && row.id == *selectedID_);
                            return true;
                        }});
    }
    list_->setRows(std::move(rows));
    // Rows that already have a widget may not pass through the callbacks above, so the highlight
    // is applied here as well. Rows off screen have no widget and get theirs when made.
    bool listed = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool selected = selectedID_ && rows_[i].id == *selectedID_;
        listed = listed || selected;
        if (Gtk::Widget* widget = list_->rowWidget(rows_[i].id)) setPanelRowSelected(*widget, selected);
    }
    // Scrolls only when the selection differs from the last one drawn, so a refresh caused by a
    // changed tab title does not pull the list back from where the user scrolled.
    if (selectedID_ != drawnSelection_) {
        drawnSelection_ = selectedID_;
        // `listed` is true only if a row matched, which also means selectedID_ holds a value and
        // may be dereferenced.
        if (listed) list_->scrollRowIntoView(*selectedID_);
    }
}

}  // namespace norvale
