/*
 * Keeps a box of widgets in step with a tab: the constructor fills it, and each change of the
 * tab's document or awake state runs update() again, which decides afresh what the box holds. One
 * web content holder moves between the box and the document's view, so it has to leave its present
 * parent before it joins the next. The destructor frees it from both before releasing it.
 */
#include "page/tab/BrowserPageContent.hpp"

#include "page/sheets/SheetHost.hpp"

namespace norvale {

BrowserPageContent::BrowserPageContent(std::shared_ptr<BrowserTab> tab, std::optional<Uuid> focusRequest)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      tab_(std::move(tab)),
      focusRequest_(std::move(focusRequest)),
      webContent_(std::make_unique<WebContentView>()) {
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("page-content");
    update();
    documentChange_ = tab_->document.observe([this] { update(); });
    awakeChange_ = tab_->awake.observe([this] { update(); });
    // The observers capture this, so they are cut when the widget is destroyed, which can come
    // before the C++ destructor runs.
    signal_destroy().connect([this] {
        documentChange_.disconnect();
        awakeChange_.disconnect();
    });
}

BrowserPageContent::~BrowserPageContent() {
    documentChange_.disconnect();
    awakeChange_.disconnect();
    // The web view is the tab's: it leaves the area, it is not destroyed.
    removeDocumentView();
    unplaceWebContent();
    webContent_.reset();
}

void BrowserPageContent::setFocusRequest(std::optional<Uuid> focusRequest) {
    focusRequest_ = std::move(focusRequest);
    update();
}

WebContentView* BrowserPageContent::webContent() const {
    // The holder lives as long as this object; having a parent is what tells that it is placed.
    return gtk_widget_get_parent(GTK_WIDGET(webContent_->gobj())) ? webContent_.get() : nullptr;
}

std::shared_ptr<SheetHost> BrowserPageContent::tabWindow() const {
    if (BrowserWebView* view = tab_->browserWebView())
        if (GtkWindow* window = view->window()) return sheetHostFor(window);
    return tab_->ownerWindow.lock();
}

void BrowserPageContent::removeDocumentView() {
    if (!documentView_) return;
    // Takes the shared holder out first, so that dropping the managed document view cannot take it
    // along.
    documentView_->setWebContent(nullptr);
    remove(*documentView_);
    documentView_ = nullptr;
}

void BrowserPageContent::unplaceWebContent() {
    if (documentView_) documentView_->setWebContent(nullptr);
    if (webContent_->get_parent() == this) remove(*webContent_);
}

void BrowserPageContent::update() {
    const auto document = tab_->document.get();
    WebKitWebView* webView = tab_->webView();
    webContent_->update(webView, focusRequest_);

    if (document) {
        // A widget has one parent, so the holder leaves the box before the document's view takes
        // it.
        if (webContent_->get_parent() == this) remove(*webContent_);
        // The same document keeps its view; a different one gets a new view.
        if (!documentView_ || documentView_->document() != document) {
            removeDocumentView();
            const std::weak_ptr<BrowserTab> weak = tab_;
            DocumentCommands commands{
                [weak] {
                    if (auto tab = weak.lock()) tab->chooseLocalFile();
                },
                [weak] {
                    if (auto tab = weak.lock()) tab->chooseLocalFolder();
                },
                [this] { return tabWindow(); },
            };
            documentView_ =
                Gtk::make_managed<DocumentContentView>(document, std::move(commands), tab_->documentTextViewSlot());
            append(*documentView_);
        }
        // A sleeping tab's page area is empty; the bar stays.
        documentView_->setWebContent(webView ? webContent_.get() : nullptr);
        return;
    }

    removeDocumentView();
    if (!webView) return unplaceWebContent();
    if (webContent_->get_parent() != this) append(*webContent_);
}

}  // namespace norvale
