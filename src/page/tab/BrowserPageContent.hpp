#pragma once

// The page area of the tab a window shows: the tab's web page, or the local
// document it shows with the document bar under it, or nothing while a tab
// without a document sleeps. It follows the tab as it wakes, sleeps and opens
// documents.

#include "foundation/Uuid.hpp"
#include "page/content/WebContentView.hpp"
#include "page/documents/DocumentContentView.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gtkmm/box.h>

#include <memory>
#include <optional>

namespace norvale {

class BrowserPageContent : public Gtk::Box {
public:
    // A new `focusRequest` asks the page for keyboard focus once.
    explicit BrowserPageContent(std::shared_ptr<BrowserTab> tab, std::optional<Uuid> focusRequest = std::nullopt);
    ~BrowserPageContent() override;

    void setFocusRequest(std::optional<Uuid> focusRequest);

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    // The document's view while the tab shows a document, else null.
    DocumentContentView* documentView() const { return documentView_; }
    // The holder of the tab's web view while it shows one (on its own or in
    // the document's view), else null.
    WebContentView* webContent() const;

private:
    void update();
    void removeDocumentView();
    void unplaceWebContent();
    std::shared_ptr<SheetHost> tabWindow() const;

    std::shared_ptr<BrowserTab> tab_;
    std::optional<Uuid> focusRequest_;
    // Kept across placements: the same holder moves between this area and
    // the document's view.
    std::unique_ptr<WebContentView> webContent_;
    DocumentContentView* documentView_ = nullptr;
    sigc::connection documentChange_;
    sigc::connection awakeChange_;
};

}  // namespace norvale
