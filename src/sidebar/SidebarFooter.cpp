/*
 * Builds the row of sidebar buttons and ties each to the store. Clicks change the store, and
 * observers bring the changes back: refresh() renews the symbol and texts, refillClosedTabsMenu()
 * the list of closed tabs. That list lives in one menu object that is emptied and filled in place,
 * so the button stays bound to it throughout.
 */
#include "sidebar/SidebarFooter.hpp"

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/SidebarActions.hpp"

namespace norvale {

// Without downloads the overlay and the address error stay as they are, and only a notice is set.
void showDownloads(BrowserStore& store) {
    if (store.downloads()) {
        store.addressError.set(std::nullopt);
        store.setOverlay(BrowserOverlay::Kind::downloads);
    } else {
        store.notice.set(
            localizedText("Downloads are not available in this session.", "İndirmeler bu oturumda kullanılamıyor."));
    }
}

void fillClosedTabsMenu(Gio::Menu& menu, const std::vector<ClosedTabSummary>& summaries) {
    // The menu is reused, so without clearing it each refill would add the same tabs again.
    menu.remove_all();
    if (summaries.empty()) {
        // A disabled entry explains the empty list instead of leaving a menu with nothing in it.
        menu.append_item(inertMenuItem(localizedText("No closed tabs", "Kapatılmış sekme yok")));
        return;
    }
    // The id travels as text in the item's target, and the reopen action parses it back into an
    // id.
    for (const auto& summary : summaries)
        menu.append_item(sidebarMenuItem(summary.title, sidebaraction::reopenClosedTab, summary.id.text()));
}

// Returns a new menu on each call, separate from the one the button shows.
Glib::RefPtr<Gio::Menu> closedTabsMenu(const std::vector<ClosedTabSummary>& summaries) {
    auto menu = Gio::Menu::create();
    fillClosedTabsMenu(*menu, summaries);
    return menu;
}

SidebarFooter::SidebarFooter(BrowserStore& store) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), store_(store) {
    set_valign(Gtk::Align::CENTER);
    exposeMenuButtonOnce(closed_);
    closedIcon_ = Gtk::make_managed<SidebarIcon>("arrow.uturn.backward");
    closed_.set_child(*closedIcon_);
    closed_.set_has_frame(false);
    closed_.add_css_class("sidebar-closed-tabs");
    // One menu for the button's life, filled afresh before it opens.
    closed_.set_menu_model(closedMenu_);
    // Connected ahead of GTK's own show handler, so the entries are current by the time the
    // popover appears.
    if (Gtk::Popover* popover = closed_.get_popover())
        popover->signal_show().connect([this] { refillClosedTabsMenu(); }, false);
    refillClosedTabsMenu();

    bool first = true;
    // The order here is the order on screen. An expanding box goes before each item but the first,
    // so six items get five gaps that share the spare width and do not shrink below minimumGap.
    for (Gtk::Widget* item : std::initializer_list<Gtk::Widget*>{&bookmarks_, &history_, &tabMap_, &downloads_,
                                                                 &closed_, &settings_}) {
        if (!first) {
            auto* gap = Gtk::make_managed<Gtk::Box>();
            gap->set_hexpand(true);
            gap->set_size_request(minimumGap, -1);
            append(*gap);
        }
        first = false;
        append(*item);
    }

    // The click only flips the stored value; the button's symbol follows through the observer
    // below.
    bookmarks_.signal_clicked().connect([this] { store_.sidebarBookmarks.set(!store_.sidebarBookmarks.get()); });
    history_.signal_clicked().connect([this] { store_.showHistory(); });
    tabMap_.signal_clicked().connect([this] { store_.toggleTabMap(); });
    downloads_.signal_clicked().connect([this] { showDownloads(store_); });
    settings_.signal_clicked().connect([this] { store_.setOverlay(BrowserOverlay::Kind::settings); });

    connections_ += store_.sidebarBookmarks.observe([this] { refresh(); });
    // Closing or reopening a tab can change the list, so it is also refilled when the tabs change.
    connections_ += store_.tabs.observe([this] { refillClosedTabsMenu(); });
    connections_ += LanguageCenter::shared().observe([this] { refresh(); });
    // Sets the first symbol and texts, after which the observers keep them up to date.
    refresh();
}

SidebarFooter::~SidebarFooter() = default;

Glib::RefPtr<Gio::Menu> SidebarFooter::currentClosedTabsMenu() const {
    return closedTabsMenu(store_.closedTabSummaries());
}

void SidebarFooter::refillClosedTabsMenu() {
    fillClosedTabsMenu(*closedMenu_, store_.closedTabSummaries());
}

// Safe to repeat, as it only overwrites symbols and texts. The closed-tabs entries are not
// touched: after a language change their wording is renewed at the next refill, at the latest when
// the menu opens.
void SidebarFooter::refresh() {
    bookmarks_.setSymbol(store_.sidebarBookmarks.get() ? "bookmark.fill" : "bookmark");
    bookmarks_.setHelp(localizedText("Bookmarks", "Yer imleri"));
    history_.setHelp(localizedText("History", "Geçmiş"));
    tabMap_.setHelp("Tab Map · Ctrl+Shift+M");
    downloads_.setHelp(localizedText("Downloads", "İndirmeler"));
    settings_.setHelp(localizedText("Settings", "Ayarlar"));
    closed_.set_tooltip_text(
        localizedText("Recently closed (Ctrl+Shift+T)", "Yakın zamanda kapatılanlar (Ctrl+Shift+T)"));
    setAccessibleLabel(closed_, localizedText("Recently closed tabs", "Yakın zamanda kapatılan sekmeler"));
}

}  // namespace norvale
