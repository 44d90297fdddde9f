/*
 * Keeps a GTK text entry and its owner's text in step, while the entry may show more than the
 * owner holds: the typed text plus a selected completion tail. An edit runs through textChanged()
 * into `text_`, whose observer asks for update(); that call is put off until the entry has placed
 * its caret, and only then may a tail be added. Changes from the owner take the same update() path
 * at once. Keys are caught ahead of the entry and go to perform(), which turns the tail into owner
 * text, takes it back or calls the owner's handlers.
 */
#include "chrome/AddressField.hpp"

#include "foundation/visual/ChildWidgets.hpp"

#include <glib.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

#include <cmath>

namespace norvale {

namespace {

// The entry counts carets and selections in characters, std::string in bytes: "ş" is two bytes but
// one character.
long characterCount(const std::string& text) { return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())); }

}  // namespace

AddressField::AddressField(Observable<std::string>& text, Observable<Uuid>& focusRequest,
                           AddressFieldOptions options)
    : Glib::ObjectBase("NorvaleAddressField"),
      text_(text),
      focusRequest_(focusRequest),
      options_(std::move(options)),
      entry_(Gtk::make_managed<Gtk::Text>()) {
    // The kit's stylesheet draws its caret and selection.
    add_css_class("address-field");
    entry_->set_parent(*this);
    entry_->set_placeholder_text(options_.placeholder);
    entry_->set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::NO_EMOJI);
    entry_->set_hexpand(true);
    AppTypography::apply(*entry_, options_.style);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   options_.label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   options_.help.c_str(), -1);
    entry_->set_tooltip_text(options_.help);
    entry_->set_text(text_.get());
    // The first edit is compared with this, so shortening a prefilled text already counts as a
    // deletion.
    previousInput_ = text_.get();

    // Text the field itself puts in is not an edit; without the flag a shown completion would be
    // written to `text_` as if typed.
    entry_->signal_changed().connect([this] {
        if (!settingText_) textChanged();
    });
    g_signal_connect_swapped(entry_->gobj(), "preedit-changed",
                             G_CALLBACK(+[](AddressField* self, const char* preedit) {
                                 self->preeditChanged(preedit ? preedit : "");
                             }),
                             this);

    // Before the entry's own keys, so Return, Tab and the arrows reach the owner.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            const bool other = (state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                         Gdk::ModifierType::SUPER_MASK)) != Gdk::ModifierType(0);
            // False leaves the key to the entry, so Control with Right still moves the caret
            // there.
            if (other) return false;
            switch (key) {
                // Shift with an arrow extends the selection.
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up:
                    return !shift && perform(Command::up);
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down:
                    return !shift && perform(Command::down);
                case GDK_KEY_Tab:
                case GDK_KEY_KP_Tab:
                    return !shift && perform(Command::tab);
                case GDK_KEY_Right:
                case GDK_KEY_KP_Right:
                    return !shift && perform(Command::right);
                case GDK_KEY_Return:
                case GDK_KEY_KP_Enter:
                case GDK_KEY_ISO_Enter:
                    return perform(shift ? Command::shiftReturn : Command::ret);
                case GDK_KEY_Escape:
                    return perform(Command::escape);
                default:
                    return false;
            }
        },
        false);
    entry_->add_controller(keys);

    // A focus request that came before the field was on screen is served here.
    signal_map().connect([this] { takeFocusIfNeeded(); });
    textConnection_ = text_.observe([this] { update(); });
    focusConnection_ = focusRequest_.observe([this] { update(); });
    // update() reaches into the entry, so nothing may call it once the children are let go.
    releaseChildrenOnDestroy(*this, [this] {
        pendingUpdate_.cancel();
        textConnection_.disconnect();
        focusConnection_.disconnect();
    });
    // `lastFocus_` is still empty and differs from any token, so a new field asks for the keyboard
    // without a fresh request.
    update();
}

AddressField::~AddressField() {
    pendingUpdate_.cancel();
    textConnection_.disconnect();
    focusConnection_.disconnect();
    releaseChildren(*this);
}

std::string AddressField::shownText() const { return std::string(entry_->get_text()); }

// An equal text is left alone, which keeps the caret and selection where they are.
bool AddressField::setEntryText(const std::string& text) {
    if (shownText() == text) return false;
    settingText_ = true;
    entry_->set_text(text);
    settingText_ = false;
    return true;
}

void AddressField::setInlineCompletion(std::optional<std::string> completion) {
    inlineCompletion_ = std::move(completion);
    update();
}

void AddressField::update() {
    // The entry moves its caret only after it reports an edit: what follows
    // from the edit waits until the caret stands where the edit left it.
    if (reportingEdit_) {
        pendingUpdate_.request(RefreshTurn::afterInput);
        return;
    }
    pendingUpdate_.cancel();
    applyInlineCompletion();
    // Only a changed token counts as a request; setting the same one again does nothing.
    if (lastFocus_ != focusRequest_.get()) {
        lastFocus_ = focusRequest_.get();
        needsFocus_ = true;
        takeFocusIfNeeded();
    }
}

// With "exa" typed and "example.org" offered, the entry shows all of it with characters 3 to 11
// selected, while `text_` stays "exa".
void AddressField::applyInlineCompletion() {
    const std::string& typed = text_.get();
    if (!entry_->has_focus()) {
        setEntryText(typed);
        if (!displayedCompletion_) previousInput_ = typed;
        displayedCompletion_.reset();
        return;
    }
    if (composing_) return;
    // A tail on display stays until the typed text changes, even if the owner offers another.
    // Without this return, each update would strip the tail and select it anew.
    if (displayedCompletion_ && shownText() == *displayedCompletion_ && typed == previousInput_) return;
    // A text the owner put in goes on from its end (the entry would leave
    // the caret at the start).
    if (setEntryText(typed)) entry_->set_position(-1);
    previousInput_ = typed;
    displayedCompletion_.reset();
    if (suppressCompletion_ || !inlineCompletion_) return;
    const std::string& completion = *inlineCompletion_;
    // The match is byte for byte and case-sensitive, and the completion must be longer: "Exa" gets
    // no tail from "example.org".
    if (completion.size() <= typed.size() || completion.compare(0, typed.size(), typed) != 0) return;
    int start = 0, end = 0;
    const bool selected = entry_->get_selection_bounds(start, end);
    const long typedLength = characterCount(typed);
    // A tail belongs only after a caret at the end; anywhere else it would disturb an edit in the
    // middle or replace a selection.
    if (selected || entry_->get_position() != typedLength) return;
    setEntryText(completion);
    // The tail shows selected after the caret.
    entry_->select_region(static_cast<int>(typedLength), static_cast<int>(characterCount(completion)));
    displayedCompletion_ = completion;
}

void AddressField::textChanged() {
    const std::string now = shownText();
    if (options_.compositionChanged) options_.compositionChanged(composing_);
    // A deletion, or the selected tail deleted, keeps completions away until
    // the next typed change.
    suppressCompletion_ = characterCount(now) < characterCount(previousInput_) ||
                          (displayedCompletion_ && now == previousInput_);
    displayedCompletion_.reset();
    previousInput_ = now;
    reportingEdit_ = true;
    text_.set(now);
    reportingEdit_ = false;
}

void AddressField::preeditChanged(const std::string& preedit) {
    const bool composing = !preedit.empty();
    if (composing == composing_) return;
    composing_ = composing;
    if (options_.compositionChanged) options_.compositionChanged(composing_);
}

void AddressField::resetComposition() {
    // The input method itself lets go of its marked text when the field
    // loses the keyboard; the field no longer waits for it.
    composing_ = false;
}

// The request stays pending while the field is unmapped or the grab fails, and is tried again at
// the next map or new token.
void AddressField::takeFocusIfNeeded() {
    if (!needsFocus_ || !get_root() || !get_mapped()) return;
    if (!entry_->grab_focus()) return;
    needsFocus_ = false;
    // Typing replaces a prefilled text.
    entry_->select_region(0, -1);
}

bool AddressField::acceptDisplayedCompletion() {
    if (!displayedCompletion_ || shownText() != *displayedCompletion_) return false;
    // A copy, because the reset below destroys the original. Both fields are settled before
    // `text_` is set, since that set is not held back and its observer may run update() straight
    // away.
    const std::string accepted = *displayedCompletion_;
    displayedCompletion_.reset();
    previousInput_ = accepted;
    text_.set(accepted);
    entry_->select_region(-1, -1);
    entry_->set_position(-1);
    return true;
}

// Suppression keeps the tail from returning while the person moves through suggestions; the next
// edit decides afresh. With no tail on display nothing changes.
void AddressField::takeBackCompletion() {
    if (!displayedCompletion_) return;
    displayedCompletion_.reset();
    setEntryText(text_.get());
    entry_->set_position(-1);
    suppressCompletion_ = true;
}

bool AddressField::perform(Command command) {
    // The input method keeps its keys while it composes.
    if (composing_) return false;
    switch (command) {
        case Command::up:
        case Command::down:
            // The tail goes first, so the owner moves its selection with only the typed text in
            // the entry.
            takeBackCompletion();
            return options_.moveSelection && options_.moveSelection(command == Command::up ? -1 : 1);
        case Command::tab:
            if (acceptDisplayedCompletion()) return true;
            return options_.completeSelection && options_.completeSelection();
        case Command::right:
            // Without a tail this is false, and the entry moves its caret as usual.
            return acceptDisplayedCompletion();
        case Command::shiftReturn:
            // The tail is not accepted here, so `text_` still holds only what was typed.
            return options_.submitBackwards && options_.submitBackwards();
        case Command::ret:
            // Accepting comes before submit, so the owner reads the completed text from `text_`.
            // The key counts as used even without a handler.
            acceptDisplayedCompletion();
            if (options_.submit) options_.submit();
            return true;
        case Command::escape:
            if (options_.cancel) options_.cancel();
            return true;
    }
    return false;
}

// The height does not depend on the width, which is why the entry is measured below with -1.
Gtk::SizeRequestMode AddressField::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void AddressField::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The owner's layout decides the width.
        minimum = 0;
        natural = defaultWidth;
    } else {
        int a = 0, b = 0, c = -1, d = -1;
        entry_->measure(orientation, -1, a, b, c, d);
        // Leaves at least 8 pixels beyond the type size: size 13 gives 21, even if the entry asks
        // for 17. The natural height must not fall below this minimum.
        minimum = std::max(a, static_cast<int>(std::ceil(options_.style.size + 8)));
        natural = std::max(b, minimum);
    }
}

void AddressField::size_allocate_vfunc(int width, int height, int baseline) {
    entry_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace norvale
