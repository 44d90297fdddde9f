#pragma once

// The one-line field of every typed command of a window: the address
// overlay, the find bar, and the console, history and palette panels. Over a
// plain GTK text entry it adds the keys its owner handles (the arrows, Tab,
// Return, Shift-Return, Escape), an inline completion shown as the selected
// tail after the caret, and focus by request token.
//
// The field edits its owner's text both ways: every edit is written to
// `text`, and a change of `text` from elsewhere shows in the field. While an
// input method composes, every key goes to the input method, no completion
// shows, and the owner is told on each change that composition is on.
// Positions and lengths are counted in characters.
//
// Main thread only.

#include "foundation/Observable.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "foundation/Uuid.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtkmm/text.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>

namespace norvale {

struct AddressFieldOptions {
    std::function<void()> submit;  // Return
    std::function<void()> cancel;  // Escape
    // Up (−1) or Down (+1); true when the owner used the key.
    std::function<bool(int offset)> moveSelection;
    // Tab with no completion on display; true when the owner completed something.
    std::function<bool()> completeSelection;
    // Shift-Return; true when the owner used it.
    std::function<bool()> submitBackwards;
    // On every change: whether an input method is composing.
    std::function<void(bool composing)> compositionChanged;
    std::string placeholder;
    AppTypography::Style style = AppTypography::body;
    std::string label;
    std::string help;
};

class AddressField : public Gtk::Widget {
public:
    static constexpr int defaultWidth = 200;

    AddressField(Observable<std::string>& text, Observable<Uuid>& focusRequest, AddressFieldOptions options);
    ~AddressField() override;

    // The text the typed text may complete to (the typed text followed by a
    // tail); the owner sets it whenever its suggestions change.
    void setInlineCompletion(std::optional<std::string> completion);
    // Shows the owner's text and completion and serves a new focus request;
    // runs by itself after every change of either.
    void update();

    Gtk::Text& entry() { return *entry_; }
    // The whole text on display, completion included.
    std::string shownText() const;
    const std::optional<std::string>& displayedCompletion() const { return displayedCompletion_; }
    bool composing() const { return composing_; }
    bool focusPending() const { return needsFocus_; }

    // The key commands as the field handles them; true when the key was used.
    enum class Command { up, down, tab, right, shiftReturn, ret, escape };
    bool perform(Command command);
    // Turns a completion on display into typed text.
    bool acceptDisplayedCompletion();
    // An input method's marked text, as the entry reports it.
    void preeditChanged(const std::string& preedit);
    // Forgets a composition under way (the panel went away), without telling
    // the owner.
    void resetComposition();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void textChanged();
    void applyInlineCompletion();
    void takeFocusIfNeeded();
    void takeBackCompletion();
    // True when the entry's text changed.
    bool setEntryText(const std::string& text);

    Observable<std::string>& text_;
    Observable<Uuid>& focusRequest_;
    AddressFieldOptions options_;
    Gtk::Text* entry_;
    std::optional<std::string> inlineCompletion_;
    std::optional<Uuid> lastFocus_;
    std::optional<std::string> displayedCompletion_;
    std::string previousInput_;
    bool suppressCompletion_ = false;
    bool composing_ = false;
    bool needsFocus_ = false;
    bool settingText_ = false;
    bool reportingEdit_ = false;
    // What follows from an edit, held back until the entry has moved its caret.
    RefreshCoalescer pendingUpdate_{[this] { update(); }};
    sigc::connection textConnection_;
    sigc::connection focusConnection_;
};

}  // namespace norvale
