#pragma once

// The page area of the tab a window shows: the tab's web page, or the local
// document it shows with the document bar under it, or nothing while a tab
// without a document sleeps. It follows the tab as it wakes, sleeps and opens
// documents.

#include "page/documents/DocumentContentView.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gtkmm/box.h>

#include <memory>

namespace norvale {

class BrowserPageContent : public Gtk::Box {
public:
    explicit BrowserPageContent(std::shared_ptr<BrowserTab> tab);
    ~BrowserPageContent() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    // The document's view while the tab shows a document, else null.
    DocumentContentView* documentView() const { return documentView_; }
    // The web view placed on its own (a tab without a document), else null.
    GtkWidget* webContent() const { return webContent_; }

private:
    void update();
    void removeDocumentView();
    void removeWebContent();
    std::shared_ptr<SheetHost> tabWindow() const;

    std::shared_ptr<BrowserTab> tab_;
    DocumentContentView* documentView_ = nullptr;
    GtkWidget* webContent_ = nullptr;
    sigc::connection documentChange_;
    sigc::connection awakeChange_;
};

}  // namespace norvale
