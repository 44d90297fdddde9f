/*
 * Runs the address panel: a text field, a footer on the page's security or the target, and the
 * suggestions. A change of the store's address text hides rows that no longer fit and asks the
 * shared suggestions for new ones; their change comes back through updateList(). Rows count only
 * while rowsCurrent() says they belong to the text in the field, and arrows, Tab, Enter and clicks
 * check that first. While the panel is away or text is being composed, query() is none and no rows
 * are asked for.
 */
#include "chrome/address/AddressOverlay.hpp"

#include "chrome/CaptionLabel.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/PageStates.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "chrome/WindowChromeContext.hpp"
#include "services/history/HistoryStore.hpp"

#include <gtkmm/separator.h>

namespace norvale {

namespace {

const char* securitySymbol(PageSecurity security) {
    switch (security) {
        case PageSecurity::secure:
            return "channel-secure-symbolic";
        case PageSecurity::mixed:
            return "channel-insecure-symbolic";
        default:
            return "dialog-warning-symbolic";
    }
}

}  // namespace

AddressOverlay::AddressOverlay(std::shared_ptr<BrowserStore> store, std::shared_ptr<AddressSuggestions> suggestions,
                               AddressSubmission submission)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16),
      store_(std::move(store)),
      suggestions_(std::move(suggestions)),
      submission_(std::move(submission)) {
    add_css_class("address-overlay");
    set_valign(Gtk::Align::START);
    setMargins(*this, 22);

    // The field row.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("system-search-symbolic");
    symbol->set_pixel_size(22);
    symbol->add_css_class("dim-label");
    gtk_accessible_update_state(GTK_ACCESSIBLE(symbol->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // The glass travels here from the sidebar's address pill.
    searchSymbol_ = Gtk::make_managed<MatchedPositionBin>(searchSymbolIdentifier, *symbol);
    searchSymbol_->set_valign(Gtk::Align::CENTER);
    row->append(*searchSymbol_);
    AddressFieldOptions options;
    options.submit = [this] { submit(); };
    options.cancel = [this] { store_->dismissOverlay(); };
    options.moveSelection = [this](int offset) { return rowsCurrent() && suggestions_->moveSelection(offset); };
    options.completeSelection = [this] { return completeSelection(); };
    options.submitBackwards = [] { return false; };
    options.compositionChanged = [this](bool composing) {
        // A repeated state changes nothing. When composing starts, updateList() hides the rows at
        // once; when it ends, the refresh asks again for the text as it now stands.
        if (composing == composing_) return;
        composing_ = composing;
        updateList();
        refreshSuggestions();
    };
    // The same text in both interface languages.
    options.placeholder = "Adres veya arama";
    options.label = "Adres veya arama";
    options.help =
        localizedText("Move through the suggestions with the up and down arrows, open with Enter, complete with Tab.",
                      "Öneriler arasında yukarı ve aşağı oklarla gezin, Enter ile açın, Tab ile tamamlayın.");
    options.style = AppTypography::searchInput;
    field_ = Gtk::make_managed<AddressField>(store_->addressText, store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    field_->set_size_request(-1, 38);
    row->append(*field_);
    close_ = Gtk::make_managed<Gtk::Button>();
    close_->set_icon_name("window-close-symbolic");
    close_->set_size_request(28, 28);
    close_->set_valign(Gtk::Align::CENTER);
    close_->set_focus_on_click(false);
    applyBrowserButtonStyle(*close_);
    close_->set_tooltip_text(localizedText("Close the address field (Esc)", "Adres alanını kapat (Esc)"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   localizedText("Close the address field", "Adres alanını kapat").c_str(), -1);
    close_->signal_clicked().connect([this] { store_->dismissOverlay(); });
    row->append(*close_);
    append(*row);

    // buildFooter() appends the footer itself, so calling it here puts it between the field row
    // and the list.
    buildFooter();

    list_ = Gtk::make_managed<SuggestionList>([this](const AddressSuggestion& item) { openSuggestion(item); });
    list_->set_margin_top(4);
    listBin_ = Gtk::make_managed<TransitionBin>(list_);
    append(*listBin_);

    // The list comes first, so rows and inline completion of the old text go before new ones are
    // asked for.
    connections_ += store_->addressText.observe([this] {
        updateList();
        refreshSuggestions();
    });
    connections_ += store_->addressError.observe([this] { updateFooter(); });
    connections_ += store_->selectedID.observe([this] {
        observeSelectedTab();
        updateFooter();
    });
    connections_ += suggestions_->observe([this] { updateList(); });
    connections_ += store_->observeOverlay([this] { overlayChanged(); });
    addressShown_ = showsAddress();
    updateSearchSymbol();
    observeSelectedTab();
    // Made before it has a place in the window, the panel learns the
    // window's list height once it is on screen, and then every new one.
    signal_map().connect([this] {
        // The panel can be mapped many times; this keeps it to one observer. A lookup before the
        // panel is placed would find no context above it.
        if (!listHeightConnection_.connected())
            if (auto* context = WindowChromeContext::of(*this))
                listHeightConnection_ = context->listHeight.observe([this] { updateList(); });
        updateList();
    });
    // Drops the observers along with the children, since their handlers write to bare pointers to
    // those children.
    releaseChildrenOnDestroy(*this, [this] { disconnectAll(); });
    updateFooter();
    refreshSuggestions();
    updateList();
}

AddressOverlay::~AddressOverlay() {
    // Emptying the suggestions below could otherwise call updateList() on a panel being destroyed.
    // The suggestions are shared, so they can live on without it.
    disconnectAll();
    // The panel going away empties the rows.
    suggestions_->update(std::nullopt, {}, {}, SearchEngine::google);
}

void AddressOverlay::buildFooter() {
    footer_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    errorLabel_ = captionLabel("", CaptionTone::primary);
    errorLabel_->set_wrap(true);
    footer_->append(*errorLabel_);
    targetRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    chipSymbol_ = Gtk::make_managed<Gtk::Image>();
    chipSymbol_->set_pixel_size(10);
    gtk_accessible_update_state(GTK_ACCESSIBLE(chipSymbol_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    targetRow_->append(*chipSymbol_);
    targetLabel_ = captionLabel("", CaptionTone::secondary);
    targetRow_->append(*targetLabel_);
    certificateLabel_ = captionLabel("", CaptionTone::secondary);
    certificateLabel_->set_ellipsize(Pango::EllipsizeMode::END);
    certificateLabel_->set_hexpand(true);
    targetRow_->append(*certificateLabel_);
    targetRow_->set_hexpand(true);
    footer_->append(*targetRow_);
    legends_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    legends_->set_margin_start(8);
    legends_->append(*Gtk::make_managed<KeyboardHint>("↵"));
    legends_->append(*captionLabel(localizedText("Open", "Aç"), CaptionTone::secondary));
    legends_->append(*Gtk::make_managed<KeyboardHint>("esc"));
    legends_->append(*captionLabel(localizedText("Close", "Kapat"), CaptionTone::secondary));
    footer_->append(*legends_);
    append(*footer_);
}

// An address error comes first and hides the rest; then a known security of the selected page;
// otherwise the footer says that the text opens in a new tab or that the field takes an address or
// a search.
void AddressOverlay::updateFooter() {
    const auto& error = store_->addressError.get();
    errorLabel_->set_visible(error.has_value());
    targetRow_->set_visible(!error);
    legends_->set_visible(!error);
    if (error) {
        errorLabel_->set_text(*error);
        gtk_accessible_update_property(GTK_ACCESSIBLE(errorLabel_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       addressErrorLabel(*error).c_str(), -1);
        return;
    }
    const auto tab = store_->selectedTab();
    // A tab with no address counts as unknown, whatever security value it holds.
    const PageSecurity security = tab && tab->url.get() ? tab->security.get() : PageSecurity::unknown;
    // Taken off first because the label is reused: a secure page and the plain target text put it
    // back, while the other known security states stay undimmed.
    targetLabel_->remove_css_class("dim-label");
    if (security != PageSecurity::unknown) {
        chipSymbol_->set_visible(true);
        chipSymbol_->set_from_icon_name(securitySymbol(security));
        targetLabel_->set_text(label(security));
        if (security == PageSecurity::secure) targetLabel_->add_css_class("dim-label");
        const auto summary = security == PageSecurity::secure ? tab->certificateSummary() : std::nullopt;
        certificateLabel_->set_visible(summary.has_value());
        if (summary) certificateLabel_->set_text("· " + *summary);
        gtk_accessible_update_property(GTK_ACCESSIBLE(targetRow_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       label(security).c_str(), -1);
        return;
    }
    chipSymbol_->set_visible(false);
    certificateLabel_->set_visible(false);
    targetLabel_->add_css_class("dim-label");
    const auto& overlay = store_->overlay();
    const bool newTab =
        overlay && overlay->kind == BrowserOverlay::Kind::address && overlay->intent == AddressIntent::newTab;
    targetLabel_->set_text(newTab ? localizedText("Open in a new tab", "Yeni sekmede aç")
                                  : localizedText("Address or search", "Adres veya arama"));
}

// Reads back what the footer shows, without the key hints. With "Secure" in one label and "·
// Example CA" in the other it gives "Secure · Example CA".
std::string AddressOverlay::footerText() const {
    if (errorLabel_->get_visible()) return errorLabel_->get_text();
    std::string text = targetLabel_->get_text();
    if (certificateLabel_->get_visible()) text += " " + std::string(certificateLabel_->get_text());
    return text;
}

// May run from the destroy hook and again from the destructor, so every step must work when
// nothing is left to drop.
void AddressOverlay::disconnectAll() {
    connections_.clear();
    tabConnections_.clear();
    listHeightConnection_.disconnect();
}

bool AddressOverlay::showsAddress() const {
    const auto& overlay = store_->overlay();
    return overlay && overlay->kind == BrowserOverlay::Kind::address;
}

void AddressOverlay::updateSearchSymbol() { searchSymbol_->setSource(showsAddress()); }

void AddressOverlay::observeSelectedTab() {
    // Without this the tab left behind would go on updating the footer, and each switch would add
    // two more observers.
    tabConnections_.clear();
    const auto tab = store_->selectedTab();
    if (!tab) return;
    // The certificate comes with the page: a new address or security brings it.
    tabConnections_ += tab->security.observe([this] { updateFooter(); });
    tabConnections_ += tab->url.observe([this] { updateFooter(); });
}

void AddressOverlay::overlayChanged() {
    updateSearchSymbol();
    // The target follows the intent (a new tab or the current one).
    updateFooter();
    const bool shown = showsAddress();
    // A new intent with the panel still open stops here, with the footer already updated, so the
    // rows and a composition in progress stay.
    if (shown == addressShown_) return;
    addressShown_ = shown;
    // The panel may come back while it still fades out: it starts afresh,
    // and while it is away no rows (nor late web rows) come for it.
    field_->resetComposition();
    composing_ = false;
    // Going away makes the query none and coming back makes it text again, so the same address is
    // looked up afresh each time.
    refreshSuggestions();
    updateList();
}

// The window's shared height when a context is found above the panel; before it is placed under
// one, the height is worked out from the widget itself.
double AddressOverlay::listHeightLimit() const {
    if (const auto* context = WindowChromeContext::of(*this)) return context->listHeight.get();
    return browserListHeight(*this);
}

bool AddressOverlay::rowsCurrent() const { return suggestions_->isCurrent(store_->addressText.get()); }

bool AddressOverlay::listShown() const { return listBin_->presented(); }

// Brings field and list in line with the suggestions. Rows appear only when they fit the current
// text, there is at least one, and nothing is being composed.
void AddressOverlay::updateList() {
    const bool current = rowsCurrent();
    const bool shown = !composing_ && current && !suggestions_->items().empty();
    // Rows of an earlier text clear the completion, so an ending meant for other text is not
    // offered.
    field_->setInlineCompletion(current ? suggestions_->inlineCompletion() : std::nullopt);
    const ElementTransition transition =
        offsetTransition(0, -4, panelAppearAnimation, AccessibilityPreferences::shared().motion());
    if (!shown) {
        // The rows it showed fade out with it.
        listBin_->dismiss(transition);
        return;
    }
    list_->show(suggestions_->items(), suggestions_->selectedID(), listHeightLimit());
    listBin_->present(transition);
}

// None means no lookup at all; an open panel with an empty field still gives an empty string,
// which is a query.
std::optional<std::string> AddressOverlay::query() const {
    const auto& overlay = store_->overlay();
    if (!overlay || overlay->kind != BrowserOverlay::Kind::address || composing_) return std::nullopt;
    return store_->addressText.get();
}

void AddressOverlay::refreshSuggestions() {
    const auto text = query();
    // Only a change of the query starts a new refresh.
    if (refreshedQuery_ && *refreshedQuery_ == text) return;
    refreshedQuery_ = text;
    std::vector<OpenTabSummary> tabs;
    tabs.reserve(store_->tabs.get().size());
    for (const auto& tab : store_->tabs.get()) {
        const SavedTab saved = tab->savedTab();
        tabs.push_back({saved.id, saved.title, saved.url});
    }
    std::vector<HistoryEntry> history;
    // With no query or no history store the history stays empty, and the update below still goes
    // out: a none query is how the rows are cleared.
    if (text && store_->history()) history = store_->history()->search(*text, 4);
    SearchEngine engine = SearchEngine::google;
    if (store_->preferences()) engine = store_->preferences()->stored().searchEngine.value_or(SearchEngine::google);
    suggestions_->update(text, tabs, history, engine);
}

// A highlighted row wins over the typed text. If Enter comes before the rows have caught up with
// the text, the text is submitted instead of a row meant for an earlier one.
void AddressOverlay::submit() {
    if (rowsCurrent()) {
        if (auto row = suggestions_->selectedSuggestion()) {
            openSuggestion(*row);
            return;
        }
    }
    if (submission_.submitAddress) submission_.submitAddress();
}

// Puts the highlighted row's text into the field without opening it; false means there was nothing
// to complete with. The new text goes through the same observer as any other change of the
// address.
bool AddressOverlay::completeSelection() {
    if (!rowsCurrent()) return false;
    const auto row = suggestions_->selectedSuggestion();
    if (!row) return false;
    const SuggestionDestination& destination = row->destination;
    if (destination.kind == SuggestionDestination::Kind::tab) {
        const auto tab = store_->tabWithID(destination.tab);
        // A tab row can outlive its tab, or the tab may have no address yet; the title is used
        // then.
        const bool open = tab && tab->url.get();
        store_->addressText.set(open ? tab->url.get()->text() : row->title);
    } else {
        store_->addressText.set(destination.text);
    }
    return true;
}

void AddressOverlay::openSuggestion(const AddressSuggestion& row) {
    // A row can still be pressed while the list fades out for a newer text; such a press is
    // dropped.
    if (!rowsCurrent()) return;
    // A refresh still under way drops its rows.
    suggestions_->reset();
    const SuggestionDestination destination = row.destination;
    // A tab row switches tabs and closes the panel, a search row hands over its text, and the
    // other two put theirs in the store first, because submitAddress() takes no argument.
    switch (destination.kind) {
        case SuggestionDestination::Kind::tab:
            store_->selectTab(destination.tab);
            store_->dismissOverlay();
            return;
        case SuggestionDestination::Kind::search:
            if (submission_.submitSearch) submission_.submitSearch(destination.text);
            return;
        case SuggestionDestination::Kind::address:
        case SuggestionDestination::Kind::history:
            store_->addressText.set(destination.text);
            if (submission_.submitAddress) submission_.submitAddress();
            return;
    }
}

Gtk::Widget* AddressOverlay::inGlass() { return glassPanel(*this, cornerRadius, GlassMorph::chrome); }

}  // namespace norvale
