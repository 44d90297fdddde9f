/*
 * Builds a card with a search field, a note and a list of visited pages, and keeps the list in
 * step with the models it reads. Observed changes request a refresh, which reads the entries into
 * rows_ and lets draw() turn them into row descriptions, from which the list makes or refills
 * widgets on demand. Clicks and Enter go the other way, as calls on the window model or the
 * history store; a deleted record leaves the list through the store's own notification. The
 * observers capture this panel's raw pointer, so they must be disconnected before it goes away.
 */
#include "panels/history/HistoryPanel.hpp"

#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/WebAddress.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"

namespace norvale {

namespace {

std::string titleText() { return localizedText("History", "Geçmiş"); }
std::string closeText() { return localizedText("Close history", "Geçmişi kapat"); }
std::string searchText() { return localizedText("Search history", "Geçmişte ara"); }
std::string helpText() {
    return localizedText("Type to filter, press Enter to open the first result.",
                         "Yazarak süzün, Enter ile ilk sonucu açın.");
}
std::string offText() {
    return localizedText("Keeping history is off. New visits are not being recorded.",
                         "Geçmiş tutma kapalı. Yeni gezinmeler kaydedilmiyor.");
}
std::string deleteText() { return localizedText("Delete this record", "Bu kaydı sil"); }

// A row: the open button over the title and address, and the delete button
// beside it.
struct HistoryRow : Gtk::Box {
    // The labels start empty and show() fills them. Both click handlers read `entry` when clicked,
    // so a widget refilled with another entry acts on that one without being connected again.
    explicit HistoryRow(HistoryPanel& panel) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
        set_valign(Gtk::Align::CENTER);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->set_halign(Gtk::Align::FILL);
        texts->set_hexpand(true);
        title = plainLabel("", AppTypography::body);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*title);
        address = plainLabel("", AppTypography::caption);
        address->add_css_class("dim-label");
        address->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        texts->append(*address);
        open = makePanelRowButton(*texts, "");
        open->set_hexpand(true);
        open->signal_clicked().connect([this, &panel] {
            // Copied because opening can close the panel and destroy this row, whose member the
            // reference would otherwise point into.
            const HistoryEntry chosen = entry;
            panel.openEntry(chosen);
        });
        append(*open);

        remove = Gtk::make_managed<Gtk::Button>();
        remove->set_icon_name(symbolIconName("xmark"));
        remove->set_size_request(HistoryPanel::deleteButtonSize, HistoryPanel::deleteButtonSize);
        remove->set_valign(Gtk::Align::CENTER);
        // Clicking leaves the keyboard focus where it was, so typing in the search field can go on
        // after a deletion.
        remove->set_focus_on_click(false);
        applyBrowserButtonStyle(*remove);
        remove->signal_clicked().connect([this, &panel] {
            // A copy, so that the address handed down to the store is not the row's own member,
            // which show() overwrites when the widget is reused.
            const HistoryEntry chosen = entry;
            panel.deleteEntry(chosen);
        });
        append(*remove);
    }

    void show(const HistoryEntry& shown) {
        // `labelled` covers the first call: a new row's `entry` is empty, so an entry with empty
        // texts would compare equal and leave the buttons without their accessible labels.
        if (shown.url == entry.url && shown.title == entry.title && labelled) return;
        entry = shown;
        setPlainText(*title, entry.title);
        setPlainText(*address, entry.url);
        // Screen readers hear the title, then the address, even when the
        // title is empty.
        const std::string label = entry.title + ", " + entry.url;
        // The argument list is variadic and ends at -1; leaving that out would make GTK read past
        // the arguments.
        gtk_accessible_update_property(GTK_ACCESSIBLE(open->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        gtk_accessible_update_property(GTK_ACCESSIBLE(remove->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       deleteText().c_str(), -1);
        labelled = true;
    }

    HistoryEntry entry;
    bool labelled = false;
    Gtk::Label* title;
    Gtk::Label* address;
    Gtk::Button* open;
    Gtk::Button* remove;
};

}  // namespace

// A query of two spaces trims to nothing and lists the stored entries, while " cat " searches for
// "cat".
std::vector<HistoryEntry> HistoryPanel::visibleEntries(const HistoryStore* history, const std::string& query) {
    if (!history) return {};
    const std::string trimmed(trimmedWhitespaceAndNewlines(query));
    if (!trimmed.empty()) return history->search(trimmed, listLimit);
    const auto& entries = history->entries();
    // Keeps the end iterator inside the container: 50 entries give 50 rows, 1000 give 200. The
    // entries are taken from the front in the store's order, without sorting.
    const std::size_t shown = std::min<std::size_t>(entries.size(), listLimit);
    return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown)};
}

std::vector<HistoryEntry> HistoryPanel::visibleEntries() const {
    return visibleEntries(store_->history().get(), store_->historyQuery.get());
}

// The query is deliberately compared untrimmed: with an empty history, a single space gives "No
// match." even though visibleEntries() treats it as blank.
HistoryPanel::EmptyTexts HistoryPanel::emptyTexts(const std::string& typedQuery) {
    if (typedQuery.empty())
        return {localizedText("No records.", "Kayıt yok."),
                localizedText("The pages you visit are kept here, on this computer only.",
                              "Gezindiğiniz sayfalar burada yalnızca bu bilgisayarda tutulur.")};
    return {localizedText("No match.", "Eşleşme yok."), std::nullopt};
}

HistoryPanel::HistoryPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler)
    : PanelCard(defaultInset), store_(std::move(store)), refresh_([this] { refresh(); }, scheduler) {
    add_css_class("history-panel");
    header_ = Gtk::make_managed<PanelHeader>("clock", titleText(), closeText(), [this] { store_->dismissOverlay(); });
    append(*header_);

    AddressFieldOptions options;
    options.submit = [this] { openFirstResult(); };
    options.cancel = [this] { store_->dismissOverlay(); };
    // This list has no selected row, so the selection callbacks do nothing and report false.
    options.moveSelection = [](int) { return false; };
    options.completeSelection = [] { return false; };
    options.submitBackwards = [] { return false; };
    options.compositionChanged = [](bool) {};
    options.placeholder = searchText();
    options.style = AppTypography::body;
    options.label = searchText();
    options.help = helpText();
    // The field works on the window model's query itself. Typing reaches the list through the
    // observer of that query, not through a callback given here.
    field_ = Gtk::make_managed<AddressField>(store_->historyQuery, store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    field_->set_size_request(-1, fieldHeight);
    append(*field_);

    offNote_ = plainLabel(offText(), AppTypography::caption);
    offNote_->add_css_class("dim-label");
    offNote_->set_wrap(true);
    offNote_->set_visible(false);
    append(*offNote_);

    list_ = Gtk::make_managed<PanelList>();
    // Made with a detail line, which is hidden for "No match.".
    const EmptyTexts texts = emptyTexts("");
    empty_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("clock"), texts.message, texts.detail,
                                                BrandMotif::history);
    area_ = Gtk::make_managed<PanelListArea>(*list_, *empty_);
    append(*area_);

    // GTK can destroy the widget before the C++ destructor runs, so both paths disconnect. The
    // second run finds the connections already cleared and does no harm.
    signal_destroy().connect([this] { disconnectAll(); });
    observe();
    refresh();
}

HistoryPanel::~HistoryPanel() { disconnectAll(); }

void HistoryPanel::disconnectAll() {
    refresh_.cancel();
    for (auto& c : connections_) c.disconnect();
    connections_.clear();
}

// Replaces connections_ without disconnecting what it held, so call it once, or only after
// disconnectAll().
void HistoryPanel::observe() {
    auto changed = [this] { refresh_.request(); };
    connections_ = {
        store_->historyQuery.observe(changed),
        LanguageCenter::shared().observe([this] {
            // The empty state's texts are not set here; draw() chooses them again in the refresh
            // requested below.
            updateTexts();
            // Rows carry texts of the language (the delete button's label).
            list_->setRows({});
            refresh_.request();
        }),
    };
    // A window may have no history or no preferences; each is observed only if it exists at this
    // moment.
    if (const auto& history = store_->history()) connections_.push_back(history->observeEntries(changed));
    if (const auto& preferences = store_->preferences()) connections_.push_back(preferences->observeStored(changed));
}

void HistoryPanel::updateTexts() {
    header_->setTitle(titleText());
    header_->setCloseLabel(closeText());
    field_->entry().set_placeholder_text(searchText());
    field_->entry().set_tooltip_text(helpText());
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->entry().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   searchText().c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, helpText().c_str(), -1);
    setPlainText(*offNote_, offText());
}

// False without a history or without preferences, so the note appears only when a stored setting
// really says that keeping is off.
bool HistoryPanel::historyOff() const {
    const auto& preferences = store_->preferences();
    return store_->history() && preferences && !preferences->stored().historyEnabled;
}

void HistoryPanel::refresh() {
    // Drops a request still waiting, since this call already does its work and the list would be
    // laid out twice.
    refresh_.cancel();
    rows_ = visibleEntries();
    draw();
}

void HistoryPanel::draw() {
    offNote_->set_visible(historyOff());
    area_->showEmpty(rows_.empty());
    if (rows_.empty()) {
        const EmptyTexts texts = emptyTexts(store_->historyQuery.get());
        empty_->setTexts(texts.message, texts.detail);
        if (Gtk::Label* detail = empty_->detailLabel()) {
            detail->set_visible(texts.detail.has_value());
            // Without the detail the message closes the group and keeps it
            // centred.
            empty_->messageLabel().set_vexpand(!texts.detail);
            empty_->messageLabel().set_valign(texts.detail ? Gtk::Align::FILL : Gtk::Align::START);
        }
    }
    // Only the rows on screen have widgets: the list makes them as they
    // come into view.
    std::vector<PanelListRow> rows;
    rows.reserve(rows_.size());
    // The address identifies the row, and rowShowing() looks widgets up by it. The callbacks
    // capture the entry by value because the list runs them later, when rows_ may have been
    // replaced.
    for (const HistoryEntry& entry : rows_)
        rows.push_back({entry.url, entry.title, [this, entry] {
                            auto* row = Gtk::make_managed<HistoryRow>(*this);
                            row->show(entry);
                            return row;
                        },
                        {},
                        [entry](Gtk::Widget& spare) {
                            auto* row = dynamic_cast<HistoryRow*>(&spare);
                            // A widget of another type is declined rather than refilled.
                            if (!row) return false;
                            // Labelled again: the language may have changed.
                            row->labelled = false;
                            row->show(entry);
                            return true;
                        }});
    list_->setRows(std::move(rows));
}

namespace {

// Null when the list has no widget for the address, as for a row scrolled out of view; the cast
// passes null through.
HistoryRow* rowShowing(const PanelList& list, const std::string& url) {
    return dynamic_cast<HistoryRow*>(list.rowWidget(url));
}

}  // namespace

std::vector<std::string> HistoryPanel::listedURLs() const {
    return list_->rowIDs();
}

Gtk::Button* HistoryPanel::deleteButton(const std::string& url) const {
    auto* row = rowShowing(*list_, url);
    return row ? row->remove : nullptr;
}

Gtk::Button* HistoryPanel::openButton(const std::string& url) const {
    auto* row = rowShowing(*list_, url);
    return row ? row->open : nullptr;
}

// A keystroke changes the query at once but the list only at the next refresh. Reading the entries
// afresh makes Enter right after typing open a match for the new text.
void HistoryPanel::openFirstResult() {
    // What is listed now, not what the last drawing showed.
    const auto entries = visibleEntries();
    if (entries.empty()) return;
    openEntry(entries.front());
}

void HistoryPanel::openEntry(const HistoryEntry& entry) {
    const auto address = WebAddress::parse(entry.url);
    // An address that cannot be parsed opens nothing, and the panel stays as it is.
    if (!address) return;
    // The store closes the panel when it takes the address.
    store_->openInSelectedTab(*address);
}

// Removes by address and leaves rows_ alone: the store's notification brings the refresh that
// drops the row.
void HistoryPanel::deleteEntry(const HistoryEntry& entry) {
    if (const auto& history = store_->history()) history->remove(entry.url);
}

}  // namespace norvale
