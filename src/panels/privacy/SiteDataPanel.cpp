/*
 * Builds the panel's widgets once, mostly without words, then fills them in from the preferences,
 * the selected tab and the site data model at each refresh. Controls write to those sources and
 * not to each other; observers of the sources ask for a coalesced refresh, which brings the result
 * back to the widgets. While a refresh sets the switches, `updating_` keeps their handlers from
 * taking that for a user's change. Host rows are rebuilt when the list of hosts changes and are
 * otherwise updated in place.
 */
#include "panels/privacy/SiteDataPanel.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/sitedata/SiteDataModel.hpp"

#include <gtkmm/popover.h>

#include <algorithm>

namespace norvale {

namespace {

// Functions rather than constants, because refresh() calls them again to bring the header into the
// current language.
std::string titleText() { return localizedText("Privacy and site data", "Gizlilik ve site verisi"); }
std::string closeText() { return localizedText("Close the panel", "Paneli kapat"); }
std::string blockerNotice() {
    return localizedText("The content blocker was updated. Reload the page for content that already loaded.",
                         "İçerik engelleyici güncellendi. Önceden yüklenen içerik için sayfayı yenileyin.");
}

// Parts of the keys in HostRow::items, not words for the user; refreshPermissions() sets the
// visible text of each item.
constexpr const char* askItem = "ask";
constexpr const char* allowItem = "allow";
constexpr const char* blockItem = "block";

std::string itemKey(std::string_view kind, const char* item) { return std::string(kind) + "|" + item; }

// The host of the selected page, as its address gives it; none without a
// page, an address or a host.
std::optional<std::string> selectedHost(const std::shared_ptr<BrowserTab>& tab) {
    if (!tab || !tab->url.get()) return std::nullopt;
    const auto& host = tab->url.get()->host();
    if (!host || host->empty()) return std::nullopt;
    return *host;
}

// The chips of this panel start with an empty label and get their words from setChipText() at the
// refresh, so that a change of language reaches them too.
Gtk::Button* chip(const std::string& label, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    applyBrowserChipButtonStyle(*button);
    button->set_focus_on_click(false);
    button->set_valign(Gtk::Align::CENTER);
    button->signal_clicked().connect([action = std::move(action)] { action(); });
    return button;
}

// Leaves the button alone when the text is already right, since this runs at each refresh. raw()
// compares bytes, where the comparison of Glib::ustring itself goes by the locale's collation.
void setChipText(Gtk::Button& button, const std::string& text) {
    if (button.get_label().raw() != text) button.set_label(text);
}

// For controls that have no text of their own, such as a switch or an icon button. The C function
// takes pairs of property and value, and −1 ends the list.
void setAccessibleName(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Wraps between words, and inside a word only where it is too long for the line, so a long word
// cannot force the panel wider.
Gtk::Label* noteLabel() {
    auto* label = plainLabel("", AppTypography::caption);
    label->add_css_class("dim-label");
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

}  // namespace

// One host gives 62 and two give 124; three would need 186, so they get 140 and scroll. No host
// gives 0.
double SiteDataPanel::permissionListHeight(std::size_t hosts) {
    return std::min(permissionRowPitch * static_cast<double>(hosts), permissionListMaximum);
}

// The order here is the order of the menus in a host row. The list is made at the first call and
// lives to the end of the program, so the reference stays valid.
const std::vector<std::string_view>& SiteDataPanel::shownKinds() {
    // Location decisions are always managed here on this system.
    static const std::vector<std::string_view> kinds{mediaKind::camera, mediaKind::microphone, mediaKind::location};
    return kinds;
}

// A kind without a label here is shown by its own key rather than as an empty text.
std::string SiteDataPanel::kindLabel(std::string_view kind) {
    if (kind == mediaKind::camera) return localizedText("Camera", "Kamera");
    if (kind == mediaKind::microphone) return localizedText("Microphone", "Mikrofon");
    if (kind == mediaKind::location) return localizedText("Location", "Konum");
    return std::string(kind);
}

// No decision reads as "Ask"; a stored decision other than grant reads as "Blocked".
std::string SiteDataPanel::decisionLabel(const std::optional<MediaDecision>& decision) {
    if (!decision) return localizedText("Ask", "Sor");
    return *decision == MediaDecision::grant ? localizedText("Allowed", "İzinli") : localizedText("Blocked", "Engelli");
}

std::string SiteDataPanel::kindMenuTitle(std::string_view kind, const std::optional<MediaDecision>& decision) {
    return kindLabel(kind) + ": " + decisionLabel(decision);
}

// `store` is moved into `store_` first, so the model has to be made from `store_`. This relies on
// the order in which the header declares the members: `store_`, `model_`, `refresh_`.
SiteDataPanel::SiteDataPanel(std::shared_ptr<BrowserStore> store, Scheduler& scheduler)
    : PanelCard(defaultInset),
      store_(std::move(store)),
      model_(std::make_unique<SiteDataModel>(store_->websiteDataStore())),
      refresh_([this] { refresh(); }, scheduler) {
    add_css_class("site-data-panel");

    header_ = Gtk::make_managed<PanelHeader>("hand.raised", titleText(), closeText(), [this] { store_->dismissOverlay(); });
    append(*header_);

    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The scrollbar takes a strip of its own instead of floating over the switches and buttons at
    // the right edge.
    scroller_->set_overlay_scrolling(false);
    // As tall as its content; the window bounds the panel.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_vexpand(true);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    content->set_halign(Gtk::Align::FILL);
    // Without preferences the widgets of both groups stay null. refresh() makes the same test
    // before it touches them, so whether the store has preferences must not change during the
    // panel's life.
    if (store_->preferences()) {
        buildSwitches(*content);
        buildPermissions(*content);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(-1, 6);
    content->append(*spacer);
    buildSiteData(*content);
    scroller_->set_child(*content);
    append(*scroller_);

    signal_destroy().connect([this] { disconnectAll(); });
    // Comes before the load, so that what the load changes in the model is noticed. The direct
    // refresh() at the end then draws at once and cancels a request that is already waiting.
    observe();
    // Read afresh at every showing; the answer is dropped once the panel
    // and its model are gone. The first drawing already shows the reading.
    model_->load();
    refresh();
}

SiteDataPanel::~SiteDataPanel() { disconnectAll(); }

// Runs both at the destroy signal and from the destructor; the second run finds nothing left to
// disconnect. The waiting refresh is cancelled first, so that none is left to draw widgets that
// are going away.
void SiteDataPanel::disconnectAll() {
    refresh_.cancel();
    for (auto& c : connections_) c.disconnect();
    connections_.clear();
    selectedURL_.disconnect();
}

// Building

Gtk::Switch* SiteDataPanel::switchRow(Gtk::Box& group, Gtk::Label*& label) {
    // Gives back two widgets: the switch as the result and its label through `label`. The words
    // are left to refreshSwitches(). Both belong to the row, and the row to `group`, so the
    // panel's pointers to them own nothing.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    label = plainLabel("", AppTypography::body);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_hexpand(true);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_valign(Gtk::Align::CENTER);
    toggle->set_focus_on_click(false);
    row->append(*label);
    row->append(*toggle);
    group.append(*row);
    return toggle;
}

void SiteDataPanel::buildSwitches(Gtk::Box& content) {
    switches_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    blocker_ = switchRow(*switches_, blockerLabel_);
    // The signal also fires when refreshSwitches() calls set_active(). Without the `updating_`
    // test, showing a stored value would write it again, reapply the content rules and put up the
    // notice.
    blocker_->property_active().signal_changed().connect([this] {
        if (!updating_) blockerChanged(blocker_->get_active());
    });
    history_ = switchRow(*switches_, historyLabel_);
    history_->property_active().signal_changed().connect([this] {
        if (!updating_) store_->preferences()->setHistoryEnabled(history_->get_active());
    });
    exception_ = switchRow(*switches_, exceptionLabel_);
    // switchRow() returns only the switch, so the row is reached as its parent. The whole row is
    // kept because label and switch are hidden together when the selected page has no host.
    exceptionRow_ = dynamic_cast<Gtk::Box*>(exception_->get_parent());
    exception_->property_active().signal_changed().connect([this] {
        if (!updating_) exceptionChanged(exception_->get_active());
    });

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The history is fetched at the click and not when the button is built, and without one the
    // click does nothing.
    clearHistory_ = chip("", [this] {
        if (const auto& history = store_->history()) history->clear();
    });
    resetPermissions_ = chip("", [this] {
        if (const auto& preferences = store_->preferences()) preferences->resetCameraAndMicrophoneDecisions();
    });
    buttons->append(*clearHistory_);
    buttons->append(*resetPermissions_);
    switches_->append(*buttons);
    content.append(*switches_);
}

// Lays out the fixed parts only. The host rows come from refreshPermissions(), which also shows
// either the "none" line or the scroller, never both.
void SiteDataPanel::buildPermissions(Gtk::Box& content) {
    permissions_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    permissionHeading_ = plainLabel("", AppTypography::headline);
    permissions_->append(*permissionHeading_);
    noPermission_ = noteLabel();
    permissions_->append(*noPermission_);
    permissionScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    permissionScroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    permissionScroller_->set_overlay_scrolling(false);
    hostColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    permissionScroller_->set_child(*hostColumn_);
    permissions_->append(*permissionScroller_);
    permissionNote_ = noteLabel();
    permissions_->append(*permissionNote_);
    content.append(*permissions_);
}

// Prepares three views for one place: the reading state, the list of sites and the "no data"
// state. The area holds the last two, and refreshSiteData() shows either the reading state or the
// area.
void SiteDataPanel::buildSiteData(Gtk::Box& content) {
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    siteHeading_ = plainLabel("", AppTypography::body);
    siteHeading_->set_valign(Gtk::Align::CENTER);
    heading->append(*siteHeading_);
    // The empty box takes the spare width and so pushes the count and the button to the right
    // edge, with at least 8 px left after the heading.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    gap->set_size_request(8, -1);
    heading->append(*gap);
    count_ = plainLabel("", AppTypography::caption);
    count_->add_css_class("dim-label");
    count_->add_css_class("numeric");
    count_->set_valign(Gtk::Align::CENTER);
    heading->append(*count_);
    deleteAll_ = chip("", [this] {
        // Runs to its end in the session even when the panel closes first.
        model_->deleteAll();
    });
    heading->append(*deleteAll_);
    group->append(*heading);

    reading_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("ellipsis"), localizedText("Reading…", "Okunuyor…"),
                                                  std::nullopt, std::nullopt);
    group->append(*reading_);
    sites_ = Gtk::make_managed<PanelList>();
    noData_ = Gtk::make_managed<EmptyPanelState>(
        symbolIconName("checkmark.circle"), localizedText("No stored cookies or cache.", "Kayıtlı çerez veya önbellek yok."),
        std::nullopt, BrandMotif::siteData);
    siteArea_ = Gtk::make_managed<PanelListArea>(*sites_, *noData_);
    group->append(*siteArea_);
    content.append(*group);
}

// Returns the row for the caller to put into `hostColumn_`, and records its widgets in
// `hostRows_`. Those are plain pointers that own nothing, so the column and the record have to be
// emptied together. Rows are recorded in the order in which they are made, which is what
// permissionHosts() reports.
Gtk::Widget* SiteDataPanel::makeHostRow(const std::string& host) {
    HostRow row;
    row.host = host;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* name = plainLabel(host, AppTypography::caption);
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    box->append(*name);
    auto* menus = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    for (std::string_view kind : shownKinds()) {
        auto* menu = Gtk::make_managed<Gtk::MenuButton>();
        AppTypography::apply(*menu, AppTypography::caption);
        menu->set_valign(Gtk::Align::CENTER);
        menu->set_focus_on_click(false);
        auto* popover = Gtk::make_managed<Gtk::Popover>();
        popover->add_css_class("menu");
        auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        const std::string kindText(kind);
        // The empty decision stands for "ask": choosing it removes what is stored for the kind
        // instead of storing a third value.
        const std::pair<const char*, std::optional<MediaDecision>> choices[] = {
            {askItem, std::nullopt}, {allowItem, MediaDecision::grant}, {blockItem, MediaDecision::deny}};
        for (const auto& [item, decision] : choices) {
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_has_frame(false);
            button->set_focus_on_click(false);
            auto* label = plainLabel("", AppTypography::body);
            button->set_child(*label);
            // The handler outlives this loop, so it holds copies of host, kind and decision.
            // `decision = decision` is needed before C++20, where a structured binding cannot be
            // captured by name alone. A change of the list of hosts rebuilds the rows in a later
            // refresh and not inside this click, so the button is not removed while its handler
            // runs.
            button->signal_clicked().connect([this, popover, host, kindText, decision = decision] {
                popover->popdown();
                chooseDecision(host, kindText, decision);
            });
            items->append(*button);
            row.items[itemKey(kind, item)] = button;
        }
        popover->set_child(*items);
        menu->set_popover(*popover);
        menus->append(*menu);
        row.menus[kindText] = menu;
    }
    // Called without a kind, unlike the "ask" item in chooseDecision(), which names the one kind
    // to forget.
    row.reset = chip("", [this, host] {
        if (const auto& preferences = store_->preferences()) preferences->removeMediaDecisions(host);
    });
    menus->append(*row.reset);
    box->append(*menus);
    hostRows_.push_back(std::move(row));
    return box;
}

// Called through the function that refreshSiteData() gives the list for each record. The delete
// button has to stay a direct child of the row, since deleteButton() looks for it there.
Gtk::Widget* SiteDataPanel::makeSiteRow(const std::string& site) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("panel-line");
    auto* name = plainLabel(site, AppTypography::body);
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_hexpand(true);
    name->set_valign(Gtk::Align::CENTER);
    row->append(*name);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_icon_name(symbolIconName("xmark"));
    remove->set_size_request(22, 22);
    remove->set_valign(Gtk::Align::CENTER);
    remove->set_focus_on_click(false);
    applyBrowserButtonStyle(*remove);
    // The button shows only an icon, so its name says which site it deletes.
    setAccessibleName(*remove, deleteSiteDataLabel(site));
    remove->signal_clicked().connect([this, site] {
        // Runs to its end in the session even when the panel closes first.
        model_->deleteSite(site);
    });
    row->append(*remove);
    return row;
}

// Observing

void SiteDataPanel::observe() {
    auto changed = [this] { refresh_.request(); };
    // A change of the selection or of the tabs can put another tab in front, so these two also
    // move the address observation to it. The others only need a new drawing. Several changes in
    // one turn end in a single refresh.
    connections_ = {
        store_->selectedID.observe([this] {
            observeSelectedTab();
            refresh_.request();
        }),
        store_->tabs.observe([this] {
            observeSelectedTab();
            refresh_.request();
        }),
        model_->records.observe(changed),
        model_->isLoading.observe(changed),
        LanguageCenter::shared().observe(changed),
    };
    if (const auto& preferences = store_->preferences()) connections_.push_back(preferences->observeStored(changed));
    observeSelectedTab();
}

// Keeps the address observation on the tab that is selected now, since the exception switch
// depends on its host. Nothing is done when that tab is already observed. The tab is held weakly,
// so the panel does not keep a closed tab alive.
void SiteDataPanel::observeSelectedTab() {
    const auto tab = store_->selectedTab();
    if (tab == selectedTab_.lock() && selectedURL_.connected()) return;
    // The old observation ends even when no tab is selected now; otherwise a tab in the background
    // would go on asking for refreshes.
    selectedURL_.disconnect();
    selectedTab_ = tab;
    if (tab) selectedURL_ = tab->url.observe([this] { refresh_.request(); });
}

// Acting

void SiteDataPanel::blockerChanged(bool on) {
    // The new value is stored before the rules are reapplied. The notice tells the user to reload,
    // because content already on the page stays as it loaded.
    const auto& preferences = store_->preferences();
    if (!preferences) return;
    preferences->setContentBlockerEnabled(on);
    store_->reapplyContentRules();
    store_->notice.set(blockerNotice());
    refresh_.request();
}

void SiteDataPanel::exceptionChanged(bool on) {
    const auto& preferences = store_->preferences();
    // `exceptionHost_` is the host of the last drawing, the one the label names. If the page has
    // moved on while a refresh waits, the change still goes to the site the user saw beside the
    // switch.
    if (!preferences || !exceptionHost_) return;
    if (!preferences->setBlockerException(*exceptionHost_, on)) {
        // The list of exceptions is full: nothing changed, and the switch
        // goes back to what is stored.
        store_->notice.set(Preferences::blockerExceptionLimitText());
        refresh_.request();
        return;
    }
    store_->reapplyContentRules();
    store_->notice.set(blockerNotice());
    refresh_.request();
}

// Only writes to the preferences and asks for no refresh itself; the menu's title follows through
// the observer of the stored preferences.
void SiteDataPanel::chooseDecision(const std::string& host, std::string_view kind,
                                   std::optional<MediaDecision> decision) {
    const auto& preferences = store_->preferences();
    if (!preferences) return;
    if (decision)
        preferences->setMediaDecision(*decision, host, kind);
    else
        preferences->removeMediaDecisions(host, std::string(kind));
}

// Drawing

void SiteDataPanel::refresh() {
    // This drawing takes the place of one that waits, so a direct call is not followed by a second
    // refresh for the same changes.
    refresh_.cancel();
    // Set before the first set_active() and cleared after the last one. Left set, it would make
    // the switches ignore the user.
    updating_ = true;
    header_->setTitle(titleText());
    header_->setCloseLabel(closeText());
    if (store_->preferences()) {
        refreshSwitches();
        refreshPermissions();
    }
    refreshSiteData();
    updating_ = false;
}

void SiteDataPanel::refreshSwitches() {
    const auto& preferences = *store_->preferences();
    const StoredPreferences& stored = preferences.stored();
    setPlainText(*blockerLabel_, localizedText("Content blocker", "İçerik engelleyici"));
    // The accessible name is read back from the label, so the label's text has to be set first.
    setAccessibleName(*blocker_, blockerLabel_->get_text());
    if (blocker_->get_active() != stored.contentBlockerEnabled) blocker_->set_active(stored.contentBlockerEnabled);
    setPlainText(*historyLabel_, localizedText("Keep history", "Geçmişi tut"));
    setAccessibleName(*history_, historyLabel_->get_text());
    if (history_->get_active() != stored.historyEnabled) history_->set_active(stored.historyEnabled);

    // Kept for exceptionChanged() as well, so that the label, the switch and the write all mean
    // the same host.
    exceptionHost_ = selectedHost(store_->selectedTab());
    exceptionRow_->set_visible(exceptionHost_.has_value());
    if (exceptionHost_) {
        setPlainText(*exceptionLabel_, blockerOffForSiteLabel(*exceptionHost_));
        setAccessibleName(*exception_, exceptionLabel_->get_text());
        // No site is blocked while the blocker is off: the switch reads on.
        const bool off = !preferences.isBlockerEnabled(*exceptionHost_);
        // The switch means "blocker off here", the reverse of isBlockerEnabled(). With the blocker
        // on and this site excepted, isBlockerEnabled() is false, `off` is true and the switch
        // reads on.
        if (exception_->get_active() != off) exception_->set_active(off);
        // While the blocker is off for all sites the switch is shown but cannot be used, so its
        // forced "on" is not taken for an exception and stored.
        exception_->set_sensitive(stored.contentBlockerEnabled);
    }
    setChipText(*clearHistory_, localizedText("Clear History", "Geçmişi Temizle"));
    setChipText(*resetPermissions_,
                localizedText("Reset Camera/Microphone Permissions", "Kamera/Mikrofon İzinlerini Sıfırla"));
}

void SiteDataPanel::refreshPermissions() {
    const auto& preferences = *store_->preferences();
    setPlainText(*permissionHeading_, localizedText("Site permissions", "Site izinleri"));
    setPlainText(*noPermission_, localizedText("No remembered site permission.", "Hatırlanan site izni yok."));
    setPlainText(*permissionNote_,
                 localizedText("Web notifications are not supported.", "Web bildirimleri desteklenmiyor."));

    const auto hosts = preferences.mediaDecisionHosts();
    noPermission_->set_visible(hosts.empty());
    permissionScroller_->set_visible(!hosts.empty());
    // Compares the hosts and their order with the rows as drawn. When only a decision has changed,
    // the rows stay and just their texts are updated, so a menu that is open is not destroyed.
    if (hosts != permissionHosts()) {
        while (Gtk::Widget* child = hostColumn_->get_first_child()) hostColumn_->remove(*child);
        // The removed widgets are gone by now, so the pointers in `hostRows_` must be dropped
        // before anything reads them. makeHostRow() then fills the list again.
        hostRows_.clear();
        for (const auto& host : hosts) hostColumn_->append(*makeHostRow(host));
    }
    // Minimum and maximum are equal, which fixes the height: 62 for one host, 140 from three on.
    const int height = static_cast<int>(permissionListHeight(hosts.size()));
    permissionScroller_->set_min_content_height(height);
    permissionScroller_->set_max_content_height(height);

    const std::pair<const char*, std::string> items[] = {{askItem, localizedText("Ask Every Time", "Her Seferinde Sor")},
                                                         {allowItem, localizedText("Allow", "İzin Ver")},
                                                         {blockItem, localizedText("Block", "Engelle")}};
    // Runs for new and kept rows alike, as makeHostRow() leaves menus, items and the reset button
    // without text. The item lookup relies on makeHostRow() having stored a button for each pair
    // of kind and item.
    for (HostRow& row : hostRows_) {
        for (auto& [kind, menu] : row.menus) {
            const std::string title = kindMenuTitle(kind, preferences.mediaDecision(row.host, kind));
            if (menu->get_label().raw() != title) menu->set_label(title);
            // The host goes in front because the same title, such as "Camera: Ask", can occur in
            // several rows.
            setAccessibleName(*menu, row.host + " " + title);
            for (const auto& [item, text] : items)
                if (auto* label = dynamic_cast<Gtk::Label*>(row.items[itemKey(kind, item)]->get_child()))
                    setPlainText(*label, text);
        }
        setChipText(*row.reset, localizedText("Reset", "Sıfırla"));
    }
}

// With records, the list is shown, whether or not a load runs. Without records, a running load
// shows the reading state and otherwise the "no data" state appears.
void SiteDataPanel::refreshSiteData() {
    setPlainText(*siteHeading_, localizedText("Site data", "Site verisi"));
    setChipText(*deleteAll_, localizedText("Delete All", "Tümünü Sil"));
    reading_->setTexts(localizedText("Reading…", "Okunuyor…"), std::nullopt);
    noData_->setTexts(localizedText("No stored cookies or cache.", "Kayıtlı çerez veya önbellek yok."), std::nullopt);

    const auto& records = model_->records.get();
    const bool listed = !records.empty();
    // Without records there is nothing to count or delete, so both are hidden, also during the
    // first load.
    count_->set_visible(listed);
    deleteAll_->set_visible(listed);
    if (listed) setPlainText(*count_, siteCountLabel(static_cast<long long>(records.size())));
    // Rows already listed stay while a later load runs; "Reading…" only
    // while there is nothing to list.
    const bool reading = !listed && model_->isLoading.get();
    reading_->set_visible(reading);
    siteArea_->set_visible(!reading);
    siteArea_->showEmpty(!listed);

    // The display name serves as the row's id, as its visible text and as the argument of the
    // deletion. The row itself is made by the function handed over, which holds its own copy of
    // the name because `records` can change later.
    std::vector<PanelListRow> rows;
    rows.reserve(records.size());
    for (const auto& record : records)
        rows.push_back({record.displayName, deleteSiteDataLabel(record.displayName),
                        [this, name = record.displayName] { return makeSiteRow(name); }});
    sites_->setRows(std::move(rows));
}

// Reading back

std::vector<std::string> SiteDataPanel::permissionHosts() const {
    // Reads the rows as drawn, not the preferences, which is why refreshPermissions() can use it
    // to tell whether the rows are out of date.
    std::vector<std::string> hosts;
    for (const auto& row : hostRows_) hosts.push_back(row.host);
    return hosts;
}

// Null when the host has no row or the kind no menu. Like the other lookups of host rows, it gives
// a pointer that ends when the rows are rebuilt, so it should not be kept across a refresh.
Gtk::MenuButton* SiteDataPanel::kindMenu(const std::string& host, std::string_view kind) {
    for (auto& row : hostRows_)
        if (row.host == host)
            if (auto found = row.menus.find(kind); found != row.menus.end()) return found->second;
    return nullptr;
}

Gtk::Button* SiteDataPanel::kindMenuItem(const std::string& host, std::string_view kind,
                                         std::optional<MediaDecision> decision) {
    // The same pairing of decision and item as in makeHostRow(); the two must change together, or
    // the lookup returns the wrong button.
    const char* item = !decision ? askItem : *decision == MediaDecision::grant ? allowItem : blockItem;
    for (auto& row : hostRows_)
        if (row.host == host)
            if (auto found = row.items.find(itemKey(kind, item)); found != row.items.end()) return found->second;
    return nullptr;
}

Gtk::Button* SiteDataPanel::hostResetButton(const std::string& host) {
    for (auto& row : hostRows_)
        if (row.host == host) return row.reset;
    return nullptr;
}

// Null when the list has no row for the site. Otherwise the row's children are searched in order
// for the first button, which passes over the name label.
Gtk::Button* SiteDataPanel::deleteButton(const std::string& site) {
    Gtk::Widget* row = sites_->rowWidget(site);
    if (!row) return nullptr;
    for (Gtk::Widget* child = row->get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<Gtk::Button*>(child)) return button;
    return nullptr;
}

}  // namespace norvale
