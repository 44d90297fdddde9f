#include "page/tab/BrowserPageContent.hpp"

#include "page/sheets/SheetHost.hpp"

namespace norvale {

BrowserPageContent::BrowserPageContent(std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), tab_(std::move(tab)) {
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("page-content");
    update();
    documentChange_ = tab_->document.observe([this] { update(); });
    awakeChange_ = tab_->awake.observe([this] { update(); });
    signal_destroy().connect([this] {
        documentChange_.disconnect();
        awakeChange_.disconnect();
    });
}

BrowserPageContent::~BrowserPageContent() {
    documentChange_.disconnect();
    awakeChange_.disconnect();
    // The web view is the tab's: it leaves this area, it is not destroyed.
    removeWebContent();
    removeDocumentView();
}

std::shared_ptr<SheetHost> BrowserPageContent::tabWindow() const {
    if (BrowserWebView* view = tab_->browserWebView())
        if (GtkWindow* window = view->window()) return sheetHostFor(window);
    return tab_->ownerWindow.lock();
}

void BrowserPageContent::removeDocumentView() {
    if (!documentView_) return;
    documentView_->setWebContent(nullptr);
    remove(*documentView_);
    documentView_ = nullptr;
}

void BrowserPageContent::removeWebContent() {
    if (!webContent_) return;
    if (gtk_widget_get_parent(webContent_) == GTK_WIDGET(gobj())) gtk_box_remove(gobj(), webContent_);
    webContent_ = nullptr;
}

void BrowserPageContent::update() {
    const auto document = tab_->document.get();
    BrowserWebView* web = tab_->browserWebView();
    GtkWidget* webWidget = web ? web->widget() : nullptr;

    if (document) {
        removeWebContent();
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
        if (webWidget && gtk_widget_get_parent(webWidget) && !gtk_widget_is_ancestor(webWidget, GTK_WIDGET(gobj())))
            web->detachFromParent();
        documentView_->setWebContent(webWidget ? Glib::wrap(webWidget) : nullptr);
        return;
    }

    removeDocumentView();
    if (webContent_ == webWidget) return;
    removeWebContent();
    if (!webWidget) return;
    // One place shows a web view at a time.
    web->detachFromParent();
    gtk_widget_set_hexpand(webWidget, TRUE);
    gtk_widget_set_vexpand(webWidget, TRUE);
    gtk_box_append(gobj(), webWidget);
    webContent_ = webWidget;
}

}  // namespace norvale
