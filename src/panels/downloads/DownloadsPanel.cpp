/*
 * Builds the downloads card and its rows, and carries out what their buttons and menus ask for.
 * Changes to the set of records, the load warning or the language request a coalesced refresh,
 * which lists this window's records again and hands the list one keyed row for each. Between
 * refreshes a row observes its own record: changed facts rebuild that row, while mere progress
 * goes to the panel, which limits how often the progress lines are redrawn. User actions travel
 * the other way, from row to perform() and on to the coordinator, store or clipboard.
 */
#include "panels/downloads/DownloadsPanel.hpp"

#include "foundation/Language.hpp"
#include "foundation/WebAddress.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "model/store/WindowDesktop.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"

#include <gdkmm/clipboard.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>

namespace norvale {

namespace {

using Kind = DownloadRecord::State::Kind;

std::string titleText() { return localizedText("Downloads", "İndirmeler"); }
std::string closeText() { return localizedText("Close downloads", "İndirmeleri kapat"); }
std::string clearText() { return localizedText("Clear Completed", "Tamamlananları Temizle"); }
std::string emptyText() { return localizedText("No downloads yet.", "Henüz indirme yok."); }
std::string emptyDetail() {
    return localizedText("Files are saved to the Downloads folder.", "Dosyalar İndirilenler klasörüne kaydedilir.");
}

// The action names of a row's menu.
const char* actionName(DownloadAction action) {
    // The name is used twice in openMenu, for the action in the group and after "download." in the
    // menu item. Both must match, or GTK finds no action for the entry. The divider has no name
    // because openMenu turns it into a section break before asking for one.
    switch (action) {
    case DownloadAction::open:
        return "open";
    case DownloadAction::show:
        return "show";
    case DownloadAction::copySource:
        return "copy-source";
    case DownloadAction::copyPath:
        return "copy-path";
    case DownloadAction::resume:
        return "resume";
    case DownloadAction::retry:
        return "retry";
    case DownloadAction::cancel:
        return "cancel";
    case DownloadAction::remove:
        return "remove";
    case DownloadAction::divider:
        break;
    }
    return "";
}

}  // namespace

// The row.

DownloadRow::DownloadRow(DownloadCoordinator::Record record, DownloadsPanel& panel)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing), record_(std::move(record)), panel_(panel) {
    add_css_class("download-row");
    set_valign(Gtk::Align::CENTER);
    set_margin_start(PanelList::rowInsetX);
    set_margin_end(PanelList::rowInsetX);
    set_margin_top(PanelList::rowInsetY);
    set_margin_bottom(PanelList::rowInsetY);

    symbol_ = Gtk::make_managed<Gtk::Image>();
    symbol_->add_css_class("dim-label");
    symbol_->set_pixel_size(16);
    symbol_->set_size_request(symbolWidth, -1);
    // The state is already part of the row's accessible label, so the symbol would add nothing for
    // a screen reader.
    hideFromAccessibility(*symbol_);
    append(*symbol_);

    texts_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts_->set_hexpand(true);
    texts_->set_valign(Gtk::Align::CENTER);
    name_ = plainLabel("", AppTypography::body);
    // Cutting the middle keeps both the start of the name and its extension in view.
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    // Long names give way to the buttons rather than widen the card.
    name_->set_width_chars(1);
    texts_->append(*name_);
    append(*texts_);

    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(8, -1);
    append(*gap);

    buttonBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttonBox_->set_valign(Gtk::Align::CENTER);
    append(*buttonBox_);

    // A gesture for the secondary button alone, so primary clicks are left to the row's buttons.
    // The coordinates it reports are relative to the row, which is also the menu's parent, so
    // openMenu can point at them directly.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) { openMenu(x, y); });
    add_controller(click);

    connection_ = record_->observe([this] { changed(); });
    // GTK disposes a managed row before its C++ destructor runs; its menu
    // goes with it, when GTK has not taken it already.
    signal_destroy().connect([this] { releaseMenu(); });
    build();
}

DownloadRow::~DownloadRow() {
    connection_.disconnect();
    releaseMenu();
}

// Runs from the destroy signal and again from the destructor, so it must be harmless the second
// time: disconnecting twice does nothing, and menu_ is null by then. The parent check avoids
// unparenting a menu that GTK has already detached. Disconnecting here also stops record changes
// from reaching build() once the row's child widgets are going away.
void DownloadRow::releaseMenu() {
    connection_.disconnect();
    if (menu_ && menu_->get_parent() == this) menu_->unparent();
    menu_ = nullptr;
}

void DownloadRow::changed() {
    DownloadRowFacts now = DownloadRowFacts::of(*record_);
    // The facts hold no fraction, so a record that goes from 0.2 to 0.3 compares equal and no
    // widget is rebuilt. A new fact that changes with every received chunk would defeat this and
    // rebuild the row each time.
    if (now == facts_) {
        // Only the progress moved.
        if (progress_) panel_.progressMoved();
        return;
    }
    build();
    // The row may be taller or shorter now.
    for (Gtk::Widget* up = get_parent(); up; up = up->get_parent())
        if (auto* list = dynamic_cast<PanelList*>(up)) {
            list->rowsResized();
            break;
        }
}

// Brings the row in line with the record's current facts. The symbol and name widgets are kept and
// updated; the second line and the buttons are replaced. It also stores the facts that changed()
// compares against, so it has to run once in the constructor before any comparison means
// something.
void DownloadRow::build() {
    ++builds_;
    facts_ = DownloadRowFacts::of(*record_);
    const bool running = facts_.state.is(Kind::running);
    symbol_->set_from_icon_name(symbolIconName(downloadStateSymbol(facts_.state.kind())));
    setPlainText(*name_, facts_.filename);

    // The box holds the managed widgets, so removing one may destroy it. The pointers are cleared
    // at once because one of the two stays null afterwards, and showProgress() and changed() use
    // progress_ as the test for a running row.
    if (state_) texts_->remove(*state_);
    if (progress_) texts_->remove(*progress_);
    state_ = nullptr;
    progress_ = nullptr;
    if (running) {
        // A running row shows a progress line in place of the state text; the word "Downloading"
        // is then found just in the accessible label.
        progress_ = Gtk::make_managed<ProgressLine>(record_->fraction(), 2, ProgressLine::Track::shown);
        texts_->append(*progress_);
    } else {
        state_ = plainLabel(downloadStateText(facts_), AppTypography::caption);
        state_->add_css_class("dim-label");
        state_->set_wrap(true);
        state_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        state_->set_lines(2);
        state_->set_ellipsize(Pango::EllipsizeMode::END);
        state_->set_width_chars(1);
        // Wide enough for the line it has; two lines only when narrow.
        state_->set_max_width_chars(200);
        texts_->append(*state_);
    }

    // The buttons leave the box before the vector that points to them is cleared; the other way
    // round, the old ones would stay on screen beside the new.
    for (auto& [action, button] : buttons_) buttonBox_->remove(*button);
    buttons_.clear();
    for (DownloadAction action : downloadRowButtons(facts_)) {
        Gtk::Button* button;
        if (action == DownloadAction::remove) {
            button = Gtk::make_managed<Gtk::Button>();
            button->set_icon_name(symbolIconName("xmark"));
            button->set_size_request(removeButtonSize, removeButtonSize);
            applyBrowserButtonStyle(*button);
            // The remove button shows an icon and no text, so its label has to be given to screen
            // readers separately.
            gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           downloadActionLabel(action, false).c_str(), -1);
        } else {
            button = Gtk::make_managed<Gtk::Button>(downloadActionLabel(action, false));
            applyBrowserChipButtonStyle(*button);
        }
        button->set_valign(Gtk::Align::CENTER);
        button->set_focus_on_click(false);
        button->signal_clicked().connect([this, action = action] {
            // The panel's call may drop this row; hold the record meanwhile.
            const auto record = record_;
            panel_.perform(action, record);
        });
        buttonBox_->append(*button);
        buttons_.emplace_back(action, button);
    }

    const std::string label = accessibleLabel();
    // Set on each build because the label contains both name and state, for example "report.pdf,
    // Cancelled".
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void DownloadRow::showProgress() {
    // Does nothing for a row that isn't running, so the panel can call it on its rows without
    // checking their state.
    if (progress_) progress_->setFraction(record_->fraction());
}

std::string DownloadRow::accessibleLabel() const { return facts_.filename + ", " + downloadStateText(facts_); }

Gtk::Button* DownloadRow::button(DownloadAction action) const {
    for (const auto& [kind, button] : buttons_)
        if (kind == action) return button;
    return nullptr;
}

Gtk::PopoverMenu& DownloadRow::openMenu(double x, double y) {
    // Reads the record afresh instead of using facts_, so the entries fit the moment of the click.
    // They are not updated while the menu is open, which is why perform() checks the state again
    // before it opens a file.
    const DownloadRowFacts facts = DownloadRowFacts::of(*record_);
    menuActions_ = downloadMenuEntries(facts);
    // The addresses as they are now.
    menuSource_ = facts.sourceURL.value_or("");
    menuPath_ = facts.destination.value_or("");

    auto group = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (DownloadAction action : menuActions_) {
        if (action == DownloadAction::divider) {
            // A divider closes the current section and starts the next. A running record with a
            // source address gives one section with copy source and cancel, then another with
            // remove; the last section is appended after the loop, as no divider follows it.
            menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        group->add_action(actionName(action), [this, action] { activateMenuEntry(action); });
        section->append(menuItemLabel(downloadActionLabel(action, true)), std::string("download.") + actionName(action));
    }
    menu->append_section(section);
    // Inserting a group under the same prefix replaces the one from the previous opening, so old
    // entries don't linger.
    insert_action_group("download", group);

    // The popover is made on the first opening and reused later with a new model. It is parented
    // to the row by hand, not placed in a container, so releaseMenu() has to unparent it by hand
    // as well.
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>();
        // GTK may take the menu down with the row before the row's own
        // handlers run.
        menu_->signal_destroy().connect([this] { menu_ = nullptr; });
        menu_->set_parent(*this);
        menu_->set_has_arrow(false);
        menu_->set_halign(Gtk::Align::START);
    }
    menu_->set_menu_model(menu);
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
    return *menu_;
}

void DownloadRow::activateMenuEntry(DownloadAction action) {
    // Both the record and the text are local copies, so they outlive the row if the action removes
    // it. Actions other than the two copies pass an empty text.
    const auto record = record_;
    const std::string copied =
        action == DownloadAction::copySource ? menuSource_ : action == DownloadAction::copyPath ? menuPath_ : "";
    panel_.perform(action, record, copied);
}

// The panel.

DownloadsPanel::DownloadsPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler)
    : PanelCard(defaultInset),
      store_(std::move(store)),
      downloads_(store_->downloads()),
      refresh_([this] { refresh(); }, scheduler),
      progressTask_(scheduler) {
    add_css_class("downloads-panel");
    header_ = Gtk::make_managed<PanelHeader>("arrow.down.circle", titleText(), closeText(),
                                             [this] { store_->dismissOverlay(); });
    clear_ = header_->addChip(clearText(), [this] { clearCompleted(); });
    clear_->set_visible(false);
    append(*header_);

    warning_ = plainLabel("", AppTypography::caption);
    warning_->set_wrap(true);
    warning_->set_visible(false);
    append(*warning_);

    list_ = Gtk::make_managed<PanelList>();
    empty_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("arrow.down.circle"), emptyText(), emptyDetail(),
                                                BrandMotif::downloads);
    area_ = Gtk::make_managed<PanelListArea>(*list_, *empty_);
    append(*area_);

    // Teardown happens on destroy as well as in the destructor, since callbacks arriving between
    // the two would touch child widgets that are gone. The second call finds empty connection
    // lists.
    signal_destroy().connect([this] { disconnectAll(); });
    observe();
    refresh();
}

DownloadsPanel::~DownloadsPanel() { disconnectAll(); }

void DownloadsPanel::disconnectAll() {
    refresh_.cancel();
    progressTask_.cancel();
    for (auto& c : connections_) c.disconnect();
    for (auto& c : recordConnections_) c.disconnect();
    connections_.clear();
    recordConnections_.clear();
}

void DownloadsPanel::observe() {
    connections_.push_back(LanguageCenter::shared().observe([this] {
        updateTexts();
        // The rows are made again in the new language.
        list_->setRows({});
        refresh_.request();
    }));
    // Without a coordinator the panel still follows the language and shows its empty state.
    if (!downloads_) return;
    connections_.push_back(downloads_->observeRecords([this] { refresh_.request(); }));
    connections_.push_back(downloads_->observeLoadWarning([this] { refresh_.request(); }));
}

void DownloadsPanel::observeRecords() {
    // The connections belong to the previous listing. They are dropped first, or records that stay
    // listed would gain another observer with each refresh.
    for (auto& c : recordConnections_) c.disconnect();
    recordConnections_.clear();
    // A record that stops or starts again shows or hides "Clear Completed".
    for (const auto& record : listed_)
        recordConnections_.push_back(record->observe([this] { updateClearButton(); }));
}

void DownloadsPanel::updateTexts() {
    header_->setTitle(titleText());
    header_->setCloseLabel(closeText());
    clear_->set_label(clearText());
    empty_->setTexts(emptyText(), emptyDetail());
}

std::vector<DownloadCoordinator::Record> DownloadsPanel::listedRecords() const {
    std::vector<DownloadCoordinator::Record> listed;
    if (!downloads_) return listed;
    WebKitNetworkSession* session = store_->websiteDataStore();
    for (const auto& record : downloads_->records())
        if (record && downloadListedInWindow(*record, session)) listed.push_back(record);
    return listed;
}

void DownloadsPanel::refresh() {
    // A direct call does the work of a queued one, so the pending request is dropped. Then listed_
    // must be replaced before the rest runs: the record observers, the empty state, the rows and
    // the clear button all read it.
    refresh_.cancel();
    ++listRefreshes_;
    listed_ = listedRecords();
    observeRecords();

    // The conditional yields a temporary optional, which the reference keeps alive to the end of
    // the function.
    const auto& warning = downloads_ ? downloads_->loadWarning() : std::nullopt;
    warning_->set_visible(warning.has_value());
    if (warning) setPlainText(*warning_, *warning);

    area_->showEmpty(listed_.empty());
    std::vector<PanelListRow> rows;
    rows.reserve(listed_.size());
    for (const auto& record : listed_)
        // Same id, same widget: the row follows its record by itself.
        rows.push_back({record->id().text(), {}, [this, record] { return Gtk::make_managed<DownloadRow>(record, *this); }});
    list_->setRows(std::move(rows));
    updateClearButton();
}

void DownloadsPanel::updateClearButton() {
    bool stopped = false;
    // One listed record that isn't running is enough, so cancelled and failed ones count too. With
    // two running and one failed, the button shows.
    for (const auto& record : listed_) stopped = stopped || !record->state().is(Kind::running);
    clear_->set_visible(downloads_ && stopped);
}

void DownloadsPanel::progressMoved() {
    // Limits redraws across all rows with a single task. If the interval were 0.5 and the last
    // redraw came at 10.0, a change at 10.2 would wait 0.3, and further changes until 10.5 return
    // here. None is lost, because showProgress() reads the fractions when it runs. A change after
    // 10.5 with no task pending is drawn at once.
    if (progressTask_.pending()) return;
    const double wait = progressShown_ + progressInterval - progressTask_.scheduler().now();
    if (wait <= 0)
        showProgress();
    else
        progressTask_.replace(wait, [this] { showProgress(); });
}

void DownloadsPanel::showProgress() {
    progressTask_.cancel();
    progressShown_ = progressTask_.scheduler().now();
    // Goes over all listed records, as the changes held back may have come from several of them. A
    // record whose row widget doesn't exist is skipped.
    for (const auto& record : listed_)
        if (DownloadRow* shown = row(record->id())) shown->showProgress();
}

DownloadRow* DownloadsPanel::row(const Uuid& id) const {
    // The cast gives null when there is no widget for the id or it isn't a download row, so
    // callers must check.
    return dynamic_cast<DownloadRow*>(list_->rowWidget(id.text()));
}

void DownloadsPanel::clearCompleted() {
    if (!downloads_) return;
    WebKitNetworkSession* session = store_->websiteDataStore();
    downloads_->clearCompleted(
        [session](const DownloadRecord& record) { return downloadListedInWindow(record, session); });
}

void DownloadsPanel::copy(const std::string& text) {
    // The window's desktop object takes the text when there is one; otherwise it goes straight to
    // this widget's GDK clipboard.
    if (store_->desktop) {
        store_->desktop->copyText(text);
        return;
    }
    get_clipboard()->set_text(text);
}

void DownloadsPanel::perform(DownloadAction action, const DownloadCoordinator::Record& record,
                             const std::string& copied) {
    // Rows and their menus both end here. The action may change or remove the record, and with it
    // the row that called, so callers pass a record they hold themselves.
    if (!downloads_ || !record) return;
    switch (action) {
    case DownloadAction::open: {
        // An entry in an open menu can be older than the record's state, so both conditions are
        // tested again. A path that can't be made into a file address also ends here without
        // opening a tab.
        if (!record->state().is(Kind::finished) || !record->destination()) return;
        const auto address = WebAddress::fileAddress(*record->destination());
        if (!address) return;
        // In front, the store closes the panel; at the tab limit it says so.
        store_->openTab(*address, TabPlacement::front, std::nullopt, std::nullopt, record->destinationBookmark(),
                        std::nullopt);
        return;
    }
    case DownloadAction::show:
        downloads_->revealInFinder(record);
        return;
    case DownloadAction::copySource:
    case DownloadAction::copyPath:
        // An empty text is ignored, which leaves the clipboard's present content alone.
        if (!copied.empty()) copy(copied);
        return;
    case DownloadAction::resume:
        downloads_->resume(record);
        return;
    case DownloadAction::retry:
        downloads_->retry(record);
        return;
    case DownloadAction::cancel:
        downloads_->cancel(record);
        return;
    case DownloadAction::remove:
        downloads_->remove(record);
        return;
    case DownloadAction::divider:
        return;
    }
}

}  // namespace norvale
