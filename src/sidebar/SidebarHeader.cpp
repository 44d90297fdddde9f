/*
 * Builds the sidebar's top controls and its new-tab button, and turns clicks into calls on the
 * store or the web view. The toolbar, the pill and the new-tab button each have a refresh that
 * reads the current state afresh, run once from the constructor and again on changes. The toolbar
 * and the pill hear of tab changes through SelectedTabWatch, which moves its observers to the
 * newly selected tab before it reports. The watch reports nothing while it is being built, so each
 * owner must make the first refresh itself.
 */
#include "sidebar/SidebarHeader.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"

#include <gtkmm/eventcontrollermotion.h>

namespace norvale {

SelectedTabWatch::SelectedTabWatch(BrowserStore& store, std::function<void()> changed)
    : store_(store), changed_(std::move(changed)) {
    // Rebinding comes before the callback, so that by the time the owner redraws, the observers
    // already sit on the new tab.
    storeConnections_ += store_.selectedID.observe([this] {
        rebind();
        changed_();
    });
    // A change to the list can alter what selectedTab() returns while selectedID stays the same,
    // so both are watched.
    storeConnections_ += store_.tabs.observe([this] {
        rebind();
        changed_();
    });
    rebind();
}

std::shared_ptr<BrowserTab> SelectedTabWatch::tab() const { return store_.selectedTab(); }

void SelectedTabWatch::rebind() {
    // Clearing comes before the null test: with no tab selected, the observers of the former tab
    // must still go.
    tabConnections_.clear();
    auto tab = store_.selectedTab();
    if (!tab) return;
    // These four fields are the ones the owners' refreshes read: the toolbar uses the first three,
    // the pill uses the address. A refresh that comes to depend on another field of the tab needs
    // it observed here too.
    auto notify = [this] { changed_(); };
    tabConnections_ += tab->canGoBack.observe(notify);
    tabConnections_ += tab->canGoForward.observe(notify);
    tabConnections_ += tab->isLoading.observe(notify);
    tabConnections_ += tab->url.observe(notify);
}

SidebarSymbolButton::SidebarSymbolButton(const std::string& symbol) {
    icon_ = Gtk::make_managed<SidebarIcon>(symbol);
    set_child(*icon_);
    applySidebarButtonStyle(*this);
    // A click leaves the keyboard focus where it was; the button can still be reached with the
    // keyboard.
    set_focus_on_click(false);
}

// Refreshes call this on every change, so an unchanged text returns early and leaves the tooltip
// and the accessible label alone. As help_ starts empty, a first call with an empty text sets
// neither.
void SidebarSymbolButton::setHelp(const std::string& text) {
    if (text == help_) return;
    help_ = text;
    set_tooltip_text(text);
    setAccessibleLabel(*this, text);
}

SidebarLogoLabel::SidebarLogoLabel() {
    set_text(text);
    AppTypography::apply(*this, AppTypography::footerLabel);
    add_css_class("sidebar-logo");
    set_size_request(-1, height);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    // Pointer events pass through the label to whatever lies beneath it.
    set_can_target(false);
}

namespace {

// The engine reports a stopped load as a cancelled one, which the tab leaves
// alone; so once the web view has stopped, the tab reads its state back.
void followStoppedLoad(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab) {
    using WeakTab = std::weak_ptr<BrowserTab>;
    // Runs on each change of is-loading but acts only once loading has ended, then removes itself.
    // The weak pointer keeps a pending handler from holding the tab alive. Disconnecting comes
    // last because it releases the data that the line before reads.
    auto handler = +[](WebKitWebView* stopped, GParamSpec*, gpointer data) {
        if (webkit_web_view_is_loading(stopped)) return;
        if (auto strong = CallbackData<WeakTab>::of(data).lock()) strong->syncState();
        g_signal_handlers_disconnect_by_data(stopped, data);
    };
    // The handler's data belongs to the connection: freeClosure releases it when the handler is
    // disconnected or the view is destroyed, even if the load never ends.
    g_signal_connect_data(view, "notify::is-loading", G_CALLBACK(handler), CallbackData<WeakTab>::make(tab),
                          CallbackData<WeakTab>::freeClosure, GConnectFlags(0));
}

}  // namespace

SidebarNavigationToolbar::SidebarNavigationToolbar(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing), store_(store), selected_(store, [this] { refresh(); }) {
    set_valign(Gtk::Align::CENTER);
    append(back_);
    append(forward_);
    append(stopReload_);
    // The empty expanding box takes up the spare width, which pushes the pin and close buttons to
    // the far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    append(*space);
    append(pin_);
    append(close_);

    back_.signal_clicked().connect([this] { goBack(); });
    forward_.signal_clicked().connect([this] { goForward(); });
    stopReload_.signal_clicked().connect([this] {
        auto tab = store_.selectedTab();
        if (!tab) return;
        if (showsStop_) {
            if (WebKitWebView* view = tab->webView()) {
                // The handler is connected before the stop, so the change to not loading cannot
                // slip by unheard.
                followStoppedLoad(view, tab);
                webkit_web_view_stop_loading(view);
            }
        } else {
            tab->reload();
        }
    });
    pin_.signal_clicked().connect([this] { store_.toggleSidebar(); });
    close_.signal_clicked().connect([this] { store_.concealSidebar(); });

    connections_ += store_.sidebarPinned.observe([this] { refresh(); });
    connections_ += LanguageCenter::shared().observe([this] { refresh(); });
    refresh();
}

SidebarNavigationToolbar::~SidebarNavigationToolbar() = default;

// The web view is asked again whether it can go back, although the button is dimmed when the tab's
// field says no: this method is public and can be called without the button. No tab, no web view
// or no earlier page means nothing happens, and the failure stays as it was.
void SidebarNavigationToolbar::goBack() {
    auto tab = store_.selectedTab();
    WebKitWebView* view = tab ? tab->webView() : nullptr;
    if (!view || !webkit_web_view_can_go_back(view)) return;
    tab->failure.set(std::nullopt);
    webkit_web_view_go_back(view);
}

void SidebarNavigationToolbar::goForward() {
    auto tab = store_.selectedTab();
    WebKitWebView* view = tab ? tab->webView() : nullptr;
    if (!view || !webkit_web_view_can_go_forward(view)) return;
    // Cleared only after the checks, so a request that goes nowhere does not wipe the shown
    // failure.
    tab->failure.set(std::nullopt);
    webkit_web_view_go_forward(view);
}

// Redraws everything from the store and the selected tab, whichever observer fired. With no tab
// selected, back and forward are dimmed to 0.3 opacity and the middle button offers Reload. Help
// texts are set again each time, since the language may be what changed.
void SidebarNavigationToolbar::refresh() {
    auto tab = store_.selectedTab();
    const bool canBack = tab && tab->canGoBack.get();
    const bool canForward = tab && tab->canGoForward.get();
    back_.set_sensitive(canBack);
    back_.set_opacity(canBack ? 1 : disabledOpacity);
    back_.setHelp(localizedText("Back", "Geri"));
    forward_.set_sensitive(canForward);
    forward_.set_opacity(canForward ? 1 : disabledOpacity);
    forward_.setHelp(localizedText("Forward", "İleri"));

    showsStop_ = tab && tab->isLoading.get();
    stopReload_.setSymbol(showsStop_ ? "xmark" : "arrow.clockwise");
    stopReload_.setHelp(showsStop_ ? localizedText("Stop loading", "Yüklemeyi durdur")
                                   : localizedText("Reload (Ctrl+R)", "Yeniden yükle (Ctrl+R)"));

    const bool pinned = store_.sidebarPinned.get();
    pin_.setSymbol(pinned ? "pin.fill" : "pin");
    pin_.setHelp(pinned ? localizedText("Unpin and close (Ctrl+B)", "Sabitlemeyi kaldır ve kapat (Ctrl+B)")
                        : localizedText("Pin and narrow the page (Ctrl+B)", "Sabitle ve sayfayı daralt (Ctrl+B)"));
    // A pinned sidebar is closed through the pin button, so the separate close button would be a
    // second way to do it.
    close_.set_visible(!pinned);
    close_.setHelp(localizedText("Close the sidebar", "Kenar çubuğunu kapat"));
}

// No tab, no address, and an address whose host is missing or empty all fall through to the
// prompt, so the pill never shows a blank text.
std::string addressPillText(const BrowserTab* tab) {
    if (tab && tab->url.get()) {
        if (const auto& host = tab->url.get()->host(); host && !host->empty()) return *host;
    }
    return localizedText("Address or search", "Adres veya ara");
}

SidebarAddressPill::SidebarAddressPill(BrowserStore& store, std::function<void(bool)> hoverChanged)
    : store_(store), hoverChanged_(std::move(hoverChanged)), selected_(store, [this] { refresh(); }) {
    applySidebarButtonStyle(*this);
    add_css_class("address-pill");
    add_css_class("sidebar-hover-fill");
    set_focus_on_click(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->set_margin(12);
    AppTypography::apply(*row, AppTypography::secondary);
    // The glass travels from here into the address overlay as it opens.
    glass_ = Gtk::make_managed<MatchedPositionBin>(searchSymbolIdentifier, icon_);
    row->append(*glass_);
    icon_.set_size_request(-1, -1);
    // Cutting in the middle keeps both the start and the end of a long host readable.
    text_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    text_.set_single_line_mode(true);
    text_.set_xalign(0);
    text_.set_hexpand(true);
    AppTypography::apply(text_, AppTypography::secondary);
    row->append(text_);
    set_child(*row);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);
    signal_clicked().connect([this] { store_.showAddress(AddressIntent::currentTab); });
    connections_ += LanguageCenter::shared().observe([this] { refresh(); });
    // The pill's glass is the source of the shared movement only while the overlay is exactly the
    // plain sidebar. The observer covers later changes, and the direct call below sets the
    // starting state.
    auto sourceFollowsOverlay = [this] {
        glass_->setSource(store_.overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar));
    };
    connections_ += store_.observeOverlay(sourceFollowsOverlay);
    sourceFollowsOverlay();
    refresh();
}

SidebarAddressPill::~SidebarAddressPill() = default;

// The style class itself is the record of the hover state, so repeated calls with the same value
// return early and hoverChanged_ hears only real changes. That callback may be empty.
void SidebarAddressPill::setHovered(bool hovered) {
    if (hovered == has_css_class("hovered")) return;
    if (hovered)
        add_css_class("hovered");
    else
        remove_css_class("hovered");
    if (hoverChanged_) hoverChanged_(hovered);
}

void SidebarAddressPill::refresh() {
    auto tab = store_.selectedTab();
    text_.set_text(addressPillText(tab.get()));
    set_tooltip_text(localizedText("Open the address or search field (Ctrl+L)", "Adres veya arama alanını aç (Ctrl+L)"));
    setAccessibleLabel(*this, localizedText("Address or search", "Adres veya ara"));
}

SidebarNewTabButton::SidebarNewTabButton(BrowserStore& store) : store_(store) {
    applySidebarButtonStyle(*this);
    add_css_class("sidebar-row");
    set_focus_on_click(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->set_margin(10);
    icon_.set_size_request(-1, -1);
    row->append(icon_);
    text_.set_xalign(0);
    text_.set_hexpand(true);
    AppTypography::apply(text_, AppTypography::secondary);
    row->append(text_);
    set_child(*row);
    signal_clicked().connect([this] {
        // The tab map is hidden before the address overlay is asked for.
        store_.setTabMapVisible(false);
        store_.showAddress(AddressIntent::newTab);
    });
    connections_ += LanguageCenter::shared().observe([this] { refresh(); });
    refresh();
}

SidebarNewTabButton::~SidebarNewTabButton() = default;

void SidebarNewTabButton::refresh() {
    text_.set_text(localizedText("New tab", "Yeni sekme"));
    // Reads back the text set just above, so the label must be set first for the accessible name
    // to follow the language.
    setAccessibleLabel(*this, text_.get_text());
    set_tooltip_text(localizedText("New tab (Ctrl+T)", "Yeni sekme (Ctrl+T)"));
}

}  // namespace norvale
