#pragma once

// A local file shown as text: read-only, selectable, in the monospaced font,
// scrollable both ways. While it is on screen the tab finds it through its
// slot, for find and print.

#include "page/documents/DocumentTextSearch.hpp"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

class DocumentTextView;

// Where a tab keeps the text view of the text document it shows. A view
// takes the slot when it is made and gives it up when it goes, unless a newer
// view has taken it meanwhile.
class DocumentTextViewSlot {
public:
    DocumentTextView* view() const { return view_; }

private:
    friend class DocumentTextView;
    DocumentTextView* view_ = nullptr;
};

class DocumentTextView : public Gtk::ScrolledWindow {
public:
    explicit DocumentTextView(std::weak_ptr<DocumentTextViewSlot> slot);
    ~DocumentTextView() override;

    // A different text replaces the whole text and scrolls to its beginning;
    // the same text leaves the selection and the scroll position alone.
    void setText(const std::string& text);
    const std::string& text() const { return text_; }

    // The tab's find in a text document: searches from the selection in the
    // direction, wrapping once, then selects the match and scrolls to it;
    // whether there was one.
    bool find(std::string_view query, SearchDirection direction);

    // The selection in characters.
    TextRange selection() const;
    Gtk::TextView& textView() { return *view_; }

    static constexpr int textInset = 20;

private:
    void leaveSlot();
    void updateAccessibleLabel();

    Gtk::TextView* view_;
    std::weak_ptr<DocumentTextViewSlot> slot_;
    std::string text_;
    // Made at the first find after the text changed.
    std::optional<TextSearchIndex> index_;
    sigc::connection languageChange_;
};

}  // namespace norvale
