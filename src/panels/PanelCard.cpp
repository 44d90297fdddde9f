/*
 * Builds the shared parts of a panel: the card, its header row and the cancellables its pending
 * work waits on. ViewTasks keeps one cancellable for the whole view and one for the latest
 * replaceable request, and cancels both when the owner widget is destroyed. Child widgets are
 * managed, so the raw pointers kept in PanelHeader are valid only as long as the header holds
 * them.
 */
#include "panels/PanelCard.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"

namespace norvale {

ViewTasks::ViewTasks(Gtk::Widget& owner) : view_(GObjectHolder<GCancellable>::adopt(g_cancellable_new())) {
    // A managed widget is disposed before its C++ destructor runs.
    destroyed_ = owner.signal_destroy().connect([this] { cancelAll(); });
}

ViewTasks::~ViewTasks() {
    // Disconnecting comes first, so that a later destroy signal cannot call the lambda with a dead
    // object.
    destroyed_.disconnect();
    cancelAll();
}

GCancellable* ViewTasks::replaceRequest() {
    if (request_) g_cancellable_cancel(request_.get());
    // The caller only borrows the pointer: the next call overwrites request_, so code that looks
    // at it later needs a reference of its own.
    request_ = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    // After cancelAll() a new request must not start live, since nothing would cancel it any more.
    if (cancelled()) g_cancellable_cancel(request_.get());
    return request_.get();
}

void ViewTasks::cancelAll() {
    g_cancellable_cancel(view_.get());
    if (request_) g_cancellable_cancel(request_.get());
}

// The card is its own tasks' owner. This works because the Gtk::Box base is complete before tasks_
// connects to its destroy signal.
PanelCard::PanelCard(int inset) : Gtk::Box(Gtk::Orientation::VERTICAL, spacing), tasks_(*this) {
    ensureVisualKit();
    add_css_class("panel-card");
    // The card keeps its natural height at the top and takes the full width less the insets.
    set_valign(Gtk::Align::START);
    set_halign(Gtk::Align::FILL);
    set_margin_start(inset);
    set_margin_end(inset);
    set_margin_top(inset);
    set_margin_bottom(inset);
}

PanelCard::~PanelCard() = default;

Gtk::Widget* PanelCard::inGlass(GlassMorph morphs) { return glassPanel(*this, cornerRadius, morphs); }

Animation PanelCard::listChangeAnimation() {
    return substituted(panelAppearAnimation, AccessibilityPreferences::shared().motion());
}

Gtk::Image* panelSymbol(const std::string& symbol, int pixelSize) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(symbolIconName(symbol));
    image->set_pixel_size(pixelSize);
    image->add_css_class("dim-label");
    hideFromAccessibility(*image);
    return image;
}

void setPanelCloseLabel(Gtk::Button& button, const std::string& label) {
    button.set_tooltip_text(label + " (Esc)");
    // The button shows only an icon, so its accessible name is set here, without the key hint:
    // "Close" is read as "Close" while the tooltip says "Close (Esc)". The -1 ends the property
    // list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

Gtk::Button* makePanelCloseButton(const std::string& label, std::function<void()> close) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(symbolIconName("xmark"));
    button->set_size_request(28, 28);
    button->set_valign(Gtk::Align::CENTER);
    button->set_focus_on_click(false);
    applyBrowserButtonStyle(*button);
    setPanelCloseLabel(*button, label);
    button->signal_clicked().connect([close = std::move(close)] {
        // Calling an empty std::function would throw.
        if (close) close();
    });
    return button;
}

PanelHeader::PanelHeader(const std::string& symbol, const std::string& title, const std::string& closeLabel,
                         std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing) {
    add_css_class("panel-header");
    symbol_ = panelSymbol(symbol, AppTypography::iconPixelSize(AppTypography::panelSymbolFont));
    symbol_->set_valign(Gtk::Align::CENTER);
    append(*symbol_);
    title_ = plainLabel(title, AppTypography::headline);
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    append(*title_);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    // The gap takes all spare width and so pushes the chips and the close button to the far end.
    // With the row's spacing on both sides, title and chips stay at least 10 + 8 + 10 = 28 px
    // apart.
    gap->set_hexpand(true);
    gap->set_size_request(minimumGap, -1);
    append(*gap);
    chips_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    chips_->set_valign(Gtk::Align::CENTER);
    append(*chips_);
    close_ = makePanelCloseButton(closeLabel, std::move(close));
    append(*close_);
}

Gtk::Button* PanelHeader::addChip(const std::string& label, std::function<void()> action) {
    auto* chip = Gtk::make_managed<Gtk::Button>(label);
    applyBrowserChipButtonStyle(*chip);
    // A click leaves the keyboard focus where it was; the chip can still be reached with Tab.
    chip->set_focus_on_click(false);
    chip->set_valign(Gtk::Align::CENTER);
    chip->signal_clicked().connect([action = std::move(action)] {
        if (action) action();
    });
    chips_->append(*chip);
    return chip;
}

void PanelHeader::setTitle(const std::string& title) { setPlainText(*title_, title); }

void PanelHeader::setCloseLabel(const std::string& label) { setPanelCloseLabel(*close_, label); }

}  // namespace norvale
