/*
 * Lays out the find bar and turns its keys and buttons into calls on the window's BrowserStore.
 * The bar runs no search itself: the field works on the store's find text, and Enter, Shift-Enter
 * and the arrow buttons ask the store to search in one direction. The answer comes back through
 * the store's `findMissed` value, whose observer switches the status line. The store is held by
 * reference and has to outlive the bar.
 */
#include "chrome/FindBar.hpp"

#include "chrome/AddressField.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"

#include <gtkmm/image.h>

namespace norvale {

namespace {

// The button has no text, so `label` names it for screen readers, while `help` is the tooltip and
// adds the shortcut.
Gtk::Button* symbolButton(const char* icon, const std::string& label, const std::string& help,
                          std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(icon);
    button->set_size_request(24, 24);
    button->set_tooltip_text(help);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Label* caption(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    AppTypography::apply(*label, AppTypography::caption);
    label->add_css_class("dim-label");
    return label;
}

}  // namespace

FindBar::FindBar(BrowserStore& store) : Gtk::Box(Gtk::Orientation::VERTICAL, 10), store_(store) {
    set_margin(16);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("edit-find-symbolic");
    symbol->set_pixel_size(AppTypography::iconPixelSize(AppTypography::findSymbolFont));
    symbol->add_css_class("dim-label");
    hideFromAccessibility(*symbol);
    row->append(*symbol);

    AddressFieldOptions options;
    options.submit = [this] { store_.findInPage(SearchDirection::forwards); };
    options.cancel = [this] { store_.dismissOverlay(); };
    // There is no suggestion list here to move through or complete from, so both callbacks answer
    // false.
    options.moveSelection = [](int) { return false; };
    options.completeSelection = [] { return false; };
    options.submitBackwards = [this] {
        store_.findInPage(SearchDirection::backwards);
        // The answer true tells the field that Shift-Enter has been dealt with.
        return true;
    };
    options.placeholder = localizedText("Find in page", "Sayfada bul");
    options.style = AppTypography::body;
    // The placeholder is set first because the accessible label reuses it.
    options.label = options.placeholder;
    options.help = localizedText("Enter goes to the next match, Shift-Enter to the previous one.",
                                 "Enter ile sonraki, Shift-Enter ile önceki eşleşmeye gidin.");
    // The options are moved into the field, so nothing may read them after this line.
    field_ = Gtk::make_managed<AddressField>(store_.findText, store_.focusRequest, std::move(options));
    field_->set_hexpand(true);
    // A width of -1 sets no minimum; the field gets its width from expanding, and just the height
    // is fixed.
    field_->set_size_request(-1, 22);
    row->append(*field_);
    previous_ = symbolButton("go-up-symbolic", localizedText("Previous match", "Önceki eşleşme"),
                             localizedText("Previous match (Ctrl+Shift+G)", "Önceki eşleşme (Ctrl+Shift+G)"),
                             [this] { store_.findInPage(SearchDirection::backwards); });
    row->append(*previous_);
    next_ = symbolButton("go-down-symbolic", localizedText("Next match", "Sonraki eşleşme"),
                         localizedText("Next match (Ctrl+G)", "Sonraki eşleşme (Ctrl+G)"),
                         [this] { store_.findInPage(SearchDirection::forwards); });
    row->append(*next_);
    close_ = symbolButton("window-close-symbolic", localizedText("Close the find bar", "Bul çubuğunu kapat"),
                          localizedText("Close the find bar (Esc)", "Bul çubuğunu kapat (Esc)"),
                          [this] { store_.dismissOverlay(); });
    row->append(*close_);
    append(*row);

    // The status line: the miss, or the key hints.
    missed_ = Gtk::make_managed<Gtk::Label>(localizedText("No match found", "Eşleşme bulunamadı"));
    AppTypography::apply(*missed_, AppTypography::caption);
    missed_->set_xalign(0);
    append(*missed_);
    // The hints and the miss label are both children of the bar and take turns: updateStatus()
    // shows one and hides the other. The expanding title pushes the key hints to the end of the
    // row.
    hints_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = caption(localizedText("Find in page", "Sayfada bul"));
    title->set_hexpand(true);
    title->set_xalign(0);
    hints_->append(*title);
    hints_->append(*Gtk::make_managed<KeyboardHint>("↵"));
    hints_->append(*caption(localizedText("Next", "Sonraki")));
    hints_->append(*Gtk::make_managed<KeyboardHint>("⇧↵"));
    hints_->append(*caption(localizedText("Previous", "Önceki")));
    append(*hints_);
    missedConnection_ = store_.findMissed.observe([this] { updateStatus(); });
    // Sets the first state directly, since the value may already say "missed" when the bar is
    // opened. Both status widgets have to exist by now.
    updateStatus();
}

// The observer captures this bar, so it is disconnected before the bar goes; a later miss would
// otherwise call into a destroyed object.
FindBar::~FindBar() { missedConnection_.disconnect(); }

// After a miss this is the label's own text; otherwise it is just the title of the hints, without
// the key names.
std::string FindBar::statusText() const {
    return store_.findMissed.get() ? std::string(missed_->get_text()) : localizedText("Find in page", "Sayfada bul");
}

void FindBar::updateStatus() {
    const bool missed = store_.findMissed.get();
    missed_->set_visible(missed);
    hints_->set_visible(!missed);
}

}  // namespace norvale
