/*
 * Lays out the find bar as a row of field and buttons above a status line, and turns key presses
 * and clicks into search steps. The field edits the model's find text directly, so the find
 * callback gets only a direction. The outcome comes back through the model's findMissed value,
 * which swaps the miss text and the key hints by driving two opposite fades. Closing is likewise a
 * request to the model. On teardown the observer must be cut before the fades are dropped, because
 * updateStatus() uses them without a null check.
 */
#include "chrome/find/FindBar.hpp"

#include "chrome/CaptionLabel.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"

#include <gtkmm/grid.h>
#include <gtkmm/image.h>

#include <algorithm>

namespace norvale {

namespace {

// The icon has no text of its own, so the button carries two: the help as its tooltip, and the
// shorter label for screen readers. The button is managed, so the row it is appended to owns it.
Gtk::Button* barButton(const char* icon, const std::string& label, const std::string& help) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(icon);
    button->set_size_request(24, 24);
    button->set_valign(Gtk::Align::CENTER);
    // The keyboard stays in the field: typing goes on after a click.
    button->set_focus_on_click(false);
    applyBrowserButtonStyle(*button);
    button->set_tooltip_text(help);
    // The call takes a variable list of property and value pairs; the -1 ends it and must stay
    // last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return button;
}

}  // namespace

// A window 400 wide gives 352, and from 468 upwards the bar stays at 420. The outer max keeps a
// window narrower than 48 from giving a negative width.
double FindBar::widthFor(double windowWidth) { return std::max(0.0, std::min(windowWidth - 48, maximumWidth)); }

FindBar::FindBar(std::shared_ptr<BrowserStore> store, std::function<void(FindStep)> find)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), store_(std::move(store)), find_(std::move(find)) {
    add_css_class("find-bar");
    // The bar fills its glass, 16 points in on every side; the root view
    // places the glass at the window's top trailing corner.
    setMargins(*this, 16);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("edit-find-symbolic");
    symbol->set_pixel_size(14);
    symbol->add_css_class("dim-label");
    gtk_accessible_update_state(GTK_ACCESSIBLE(symbol->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    row->append(*symbol);

    AddressFieldOptions options;
    options.submit = [this] { findNext(); };
    options.cancel = [this] { close(); };
    // The bar has no rows to move through or to complete from, so both handlers return false.
    options.moveSelection = [](int) { return false; };
    options.completeSelection = [] { return false; };
    // Returns true even when no find callback was given, since findPrevious() then does nothing.
    options.submitBackwards = [this] {
        findPrevious();
        return true;
    };
    options.compositionChanged = [](bool) {};
    options.placeholder = localizedText("Find in page", "Sayfada bul");
    // The label is a copy of the placeholder, so the placeholder has to be set first. All options
    // must be filled in before they are moved into the field below.
    options.label = options.placeholder;
    options.help = localizedText("Enter goes to the next match, Shift-Enter to the previous one.",
                                 "Enter ile sonraki, Shift-Enter ile önceki eşleşmeye gidin.");
    options.style = AppTypography::body;
    field_ = Gtk::make_managed<AddressField>(store_->findText, store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    field_->set_size_request(-1, 22);
    row->append(*field_);

    previous_ = barButton("go-up-symbolic", localizedText("Previous match", "Önceki eşleşme"),
                          localizedText("Previous match (Ctrl+Shift+G)", "Önceki eşleşme (Ctrl+Shift+G)"));
    previous_->signal_clicked().connect([this] { findPrevious(); });
    row->append(*previous_);
    next_ = barButton("go-down-symbolic", localizedText("Next match", "Sonraki eşleşme"),
                      localizedText("Next match (Ctrl+G)", "Sonraki eşleşme (Ctrl+G)"));
    next_->signal_clicked().connect([this] { findNext(); });
    row->append(*next_);
    close_ = barButton("window-close-symbolic", localizedText("Close the find bar", "Bul çubuğunu kapat"),
                       localizedText("Close the find bar (Esc)", "Bul çubuğunu kapat (Esc)"));
    close_->signal_clicked().connect([this] { close(); });
    row->append(*close_);
    append(*row);

    // The miss and the hints share one place, and cross-fade there.
    auto* status = Gtk::make_managed<Gtk::Grid>();
    missed_ = captionLabel(localizedText("No match found", "Eşleşme bulunamadı"), CaptionTone::primary);
    gtk_accessible_update_property(GTK_ACCESSIBLE(missed_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   missed_->get_text().c_str(), -1);
    missed_->set_halign(Gtk::Align::START);
    status->attach(*missed_, 0, 0);
    hints_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = captionLabel(localizedText("Find in page", "Sayfada bul"), CaptionTone::secondary);
    title->set_hexpand(true);
    title->set_margin_end(8);
    hints_->append(*title);
    hints_->append(*Gtk::make_managed<KeyboardHint>("↵"));
    hints_->append(*captionLabel(localizedText("Next", "Sonraki"), CaptionTone::secondary));
    hints_->append(*Gtk::make_managed<KeyboardHint>("Shift+↵"));
    hints_->append(*captionLabel(localizedText("Previous", "Önceki"), CaptionTone::secondary));
    hints_->set_hexpand(true);
    status->attach(*hints_, 0, 0);
    append(*status);
    // Start from the model's current value, so a bar built after a failed search opens with the
    // miss. Exactly one of the two is visible.
    missed_->set_visible(store_->findMissed.get());
    hints_->set_visible(!store_->findMissed.get());
    missedFade_ = std::make_unique<FadingVisibility>(*this, *missed_);
    hintsFade_ = std::make_unique<FadingVisibility>(*this, *hints_);

    missedConnection_ = store_->findMissed.observe([this] { updateStatus(); });
    releaseChildrenOnDestroy(*this, [this] {
        missedConnection_.disconnect();
        // The fades go before the labels they drive.
        missedFade_.reset();
        hintsFade_.reset();
    });
    // The bar is not mapped yet, so this first call sets the fades without an animation.
    updateStatus();
}

// Repeats the disconnect of the destroy handler; disconnecting a second time has no effect.
FindBar::~FindBar() { missedConnection_.disconnect(); }

// Gives the state the fade is heading for, not what is visible at this moment, and false once the
// fades have been released.
bool FindBar::showsMissed() const { return missedFade_ && missedFade_->shown(); }

// Sends the two fades in opposite directions. The animation stays empty while the bar is not on
// screen, so the change is not animated there; otherwise the reveal animation is first adapted to
// the user's motion setting.
void FindBar::updateStatus() {
    const bool missed = store_->findMissed.get();
    std::optional<Animation> animation;
    if (get_mapped()) animation = substituted(barRevealAnimation, AccessibilityPreferences::shared().motion());
    missedFade_->setShown(missed, animation);
    hintsFade_->setShown(!missed, animation);
}

// An empty callback is skipped, because calling an empty std::function throws. The same holds for
// findPrevious().
void FindBar::findNext() {
    if (find_) find_(FindStep::next);
}

void FindBar::findPrevious() {
    if (find_) find_(FindStep::previous);
}

// Only asks the model to dismiss the overlay; the bar neither hides nor removes itself.
void FindBar::close() { store_->dismissOverlay(); }

Gtk::Widget* FindBar::inGlass() { return glassPanel(*this, cornerRadius, GlassMorph::chrome); }

}  // namespace norvale
