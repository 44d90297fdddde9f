#pragma once

// The page area of a tab that shows a local document: the document's content
// (its web page, its text, its preview or the notice that it cannot be
// shown) over the document bar with the file's name and the bar's buttons.
// It follows the document and redraws when it changes.

#include "foundation/GObjectHolder.hpp"
#include "page/documents/DocumentTextView.hpp"
#include "page/documents/LocalDocument.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class DocumentNotice;
class DocumentPreview;

// What the tab does for the view's buttons.
struct DocumentCommands {
    // "Choose File…" of the unavailable notice.
    std::function<void()> chooseFile;
    // "Allow Folder…" of a web page's bar.
    std::function<void()> chooseFolder;
    // The window "Open in Application" shows its chooser on (the tab's web
    // view's window, else its owner window); none leaves the document to say
    // that no other application is registered.
    std::function<std::shared_ptr<SheetHost>()> window;
};

class DocumentContentView : public Gtk::Box {
public:
    DocumentContentView(std::shared_ptr<LocalDocument> document, DocumentCommands commands,
                        std::weak_ptr<DocumentTextViewSlot> textViewSlot);
    ~DocumentContentView() override;

    // What a web page document shows: the tab's web content, or none while
    // the tab sleeps (the bar stays). The owner keeps the widget; the view
    // holds a reference only while it places it.
    void setWebContent(Gtk::Widget* content);

    const std::shared_ptr<LocalDocument>& document() const { return document_; }

    // The content shown now, one of these at a time (null otherwise).
    DocumentTextView* textView() { return textView_; }
    DocumentPreview* preview() { return preview_; }
    DocumentNotice* notice() { return notice_; }
    bool showsWebContent() const { return shown_ == LocalDocument::Content::Kind::webpage; }

    // The bar.
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& actionErrorLabel() { return *actionError_; }
    Gtk::Button& allowFolderButton() { return *allowFolder_; }
    Gtk::Button& openInApplicationButton() { return *openInApplication_; }
    Gtk::Button& showInFolderButton() { return *showInFolder_; }

    // The room above the text and the preview that the window's floating
    // chrome takes.
    static constexpr int contentTopInset = 76;

private:
    void update();
    void showContent();
    void updateBar();
    void placeContent(Gtk::Widget* content);
    std::shared_ptr<SheetHost> window();

    std::shared_ptr<LocalDocument> document_;
    DocumentCommands commands_;
    std::weak_ptr<DocumentTextViewSlot> textViewSlot_;

    Gtk::Box* content_;
    Gtk::Widget* shownContent_ = nullptr;
    std::optional<LocalDocument::Content::Kind> shown_;
    DocumentTextView* textView_ = nullptr;
    DocumentPreview* preview_ = nullptr;
    Uuid previewRevision_;
    DocumentNotice* notice_ = nullptr;
    std::string noticeMessage_;
    Gtk::Box* webSlot_ = nullptr;
    GObjectHolder<GtkWidget> webContent_;

    Gtk::Label* actionError_;
    Gtk::Label* name_;
    Gtk::Button* allowFolder_;
    Gtk::Button* openInApplication_;
    Gtk::Button* showInFolder_;

    sigc::connection documentChange_;
    sigc::connection languageChange_;
};

}  // namespace norvale
