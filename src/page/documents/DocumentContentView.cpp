/*
 * Builds a document's page from a content area that holds one child at a time and a bar that stays
 * below it. The constructor lays out both, fills them through update(), and then runs update()
 * again on each change the document reports. update() compares the document's content with what
 * was last shown, replaces the child only where they differ, and then refreshes the bar. Web
 * content comes by a separate path, setWebContent(), which may run before or after the web page
 * slot exists; whichever comes second joins the two. A language change redoes the bar's texts and
 * the notice's button title and leaves the content standing.
 */
#include "page/documents/DocumentContentView.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "page/PageAddress.hpp"
#include "page/documents/DocumentNotice.hpp"
#include "page/documents/DocumentPreview.hpp"
#include "page/documents/LocalPaths.hpp"

#include <gtkmm/image.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

namespace norvale {

namespace {

constexpr int unavailableIconSize = 36;
constexpr int barSpacing = 6;
constexpr int barPadding = 12;
constexpr int barRowSpacing = 10;
constexpr int barMinimumGap = 8;

// The document's file as a path, without its fragment and query.
std::string pathOf(const LocalDocument& document) {
    // An address that is no file address has no path; the address itself then stands in, so the
    // bar still has something to show.
    const auto path = pageaddress::filePathOf(document.url());
    return path ? localpaths::standardizedPath(*path) : document.url();
}

std::string fileNameOf(const LocalDocument& document) {
    // Only the last step of the path: "/home/a/notes.txt" gives "notes.txt". GLib allocates the
    // name, so the holder frees it once it is copied.
    GMallocHolder<char> name(g_path_get_basename(pathOf(document).c_str()));
    return name.get() ? name.get() : "";
}

// The button comes without a label: updateBar() sets the labels, so that they follow the language.
Gtk::Button* chipButton() {
    auto* button = Gtk::make_managed<Gtk::Button>();
    applyBrowserChipButtonStyle(*button);
    button->set_valign(Gtk::Align::CENTER);
    return button;
}

}  // namespace

DocumentContentView::DocumentContentView(std::shared_ptr<LocalDocument> document, DocumentCommands commands,
                                         std::weak_ptr<DocumentTextViewSlot> textViewSlot)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      document_(std::move(document)),
      commands_(std::move(commands)),
      textViewSlot_(std::move(textViewSlot)) {
    ensureVisualKit();
    // "view" gives the theme's text background, under the bar as well.
    add_css_class("view");
    add_css_class("document-content");
    set_hexpand(true);
    set_vexpand(true);

    // This box expands and the bar does not, so the content takes all the height that the bar
    // leaves.
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content_->set_hexpand(true);
    content_->set_vexpand(true);
    append(*content_);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    bar->add_css_class("bar-material");
    bar->add_css_class("document-bar");
    append(*bar);
    auto* barContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, barSpacing);
    barContent->set_margin(barPadding);
    bar->append(*barContent);

    actionError_ = Gtk::make_managed<Gtk::Label>();
    actionError_->set_xalign(0);
    actionError_->set_wrap(true);
    AppTypography::apply(*actionError_, AppTypography::caption);
    actionError_->add_css_class("secondary-text");
    barContent->append(*actionError_);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, barRowSpacing);
    barContent->append(*row);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("text-x-generic-symbolic");
    icon->set_pixel_size(static_cast<int>(AppTypography::caption.size) + 1);
    hideFromAccessibility(*icon);
    row->append(*icon);

    name_ = Gtk::make_managed<Gtk::Label>();
    name_->set_xalign(0);
    name_->set_single_line_mode(true);
    // Cutting a long name in the middle keeps its beginning and its extension readable; the
    // tooltip has the whole path.
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    AppTypography::apply(*name_, AppTypography::caption);
    row->append(*name_);

    // An empty box that expands takes the spare width and pushes the buttons to the end of the
    // row. Its minimum width keeps the name off the buttons when there is no width to spare.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    gap->set_size_request(barMinimumGap, -1);
    row->append(*gap);

    allowFolder_ = chipButton();
    // A command may be left empty, and calling an empty std::function throws, hence the test at
    // the click.
    allowFolder_->signal_clicked().connect([this] {
        if (commands_.chooseFolder) commands_.chooseFolder();
    });
    row->append(*allowFolder_);
    openInApplication_ = chipButton();
    // The window is looked up at the click and not here, since the view is in no window yet while
    // it is being built.
    openInApplication_->signal_clicked().connect([this] { document_->openInApplication(window()); });
    row->append(*openInApplication_);
    showInFolder_ = chipButton();
    showInFolder_->signal_clicked().connect([this] { document_->revealInFinder(); });
    row->append(*showInFolder_);

    // Must come after all the bar's widgets are made, because updateBar() uses each of them.
    update();
    documentChange_ = document_->observe([this] { update(); });
    languageChange_ = LanguageCenter::shared().observe([this] {
        updateBar();
        if (notice_ && notice_->actionButton()) notice_->actionButton()->set_label(LocalDocument::chooseFileTitle());
    });
    // The handlers above use child widgets, so they are cut off as soon as the widget is
    // destroyed, which can be earlier than the end of the C++ object.
    signal_destroy().connect([this] {
        documentChange_.disconnect();
        languageChange_.disconnect();
    });
}

DocumentContentView::~DocumentContentView() {
    // Disconnecting a connection a second time does nothing, so this may follow the destroy
    // handler.
    documentChange_.disconnect();
    languageChange_.disconnect();
}

void DocumentContentView::update() {
    showContent();
    updateBar();
}

// Makes `content` the only child of the content area. It clears all the typed pointers, so a
// caller sets its own one after this call, not before. The web widget is taken out of its slot
// first, because the slot goes away here and the widget must have no parent when a later slot
// takes it in. Its parent is checked because the owner may have put it elsewhere meanwhile, and a
// box may remove only its own child.
void DocumentContentView::placeContent(Gtk::Widget* content) {
    if (webSlot_ && webContent_ && gtk_widget_get_parent(webContent_.get()) == GTK_WIDGET(webSlot_->gobj()))
        gtk_box_remove(webSlot_->gobj(), webContent_.get());
    // Removing a managed widget can delete it, so the pointers below would dangle if they were
    // kept.
    if (shownContent_) content_->remove(*shownContent_);
    textView_ = nullptr;
    preview_ = nullptr;
    notice_ = nullptr;
    webSlot_ = nullptr;
    shownContent_ = content;
    content_->append(*content);
}

// Brings the content area in line with the document. `shown_` is empty before the first call, so
// that call builds a child whatever the kind is.
void DocumentContentView::showContent() {
    using Kind = LocalDocument::Content::Kind;
    const auto& content = document_->content();
    switch (content.kind) {
        case Kind::text:
            // The text view is kept while the kind stays text; a change of the document then only
            // sets the new text.
            if (shown_ != Kind::text) {
                auto* view = Gtk::make_managed<DocumentTextView>(textViewSlot_);
                view->set_margin_top(contentTopInset);
                placeContent(view);
                textView_ = view;
            }
            textView_->setText(content.value);
            break;
        case Kind::unavailable:
            // Another message makes another notice, while the same message again leaves the
            // standing one alone.
            if (shown_ != Kind::unavailable || noticeMessage_ != content.value) {
                auto* notice = Gtk::make_managed<DocumentNotice>(
                    "document-unavailable-symbolic", nullptr, unavailableIconSize, fileNameOf(*document_),
                    content.value, DocumentNotice::Action{LocalDocument::chooseFileTitle(), [this] {
                                                              if (commands_.chooseFile) commands_.chooseFile();
                                                          }});
                placeContent(notice);
                notice_ = notice;
                noticeMessage_ = content.value;
            }
            break;
        case Kind::preview:
            // A new revision is a new preview, never an updated one.
            if (shown_ != Kind::preview || previewRevision_ != document_->revision()) {
                auto* preview = Gtk::make_managed<DocumentPreview>(localpaths::fileURLOf(pathOf(*document_)));
                preview->set_margin_top(contentTopInset);
                placeContent(preview);
                preview_ = preview;
                // Remembered so that a later update with the same revision does not decode the
                // file again.
                previewRevision_ = document_->revision();
            }
            break;
        case Kind::webpage:
            if (shown_ != Kind::webpage) {
                auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                slot->set_hexpand(true);
                slot->set_vexpand(true);
                placeContent(slot);
                webSlot_ = slot;
                // The tab may have handed over its web content before the document became a web
                // page.
                if (webContent_) gtk_box_append(webSlot_->gobj(), webContent_.get());
            }
            break;
    }
    // Set last, because the cases above compare with the kind shown before.
    shown_ = content.kind;
}

// Replaces the web widget, or takes it away when `content` is null. The view's reference lasts
// until the next call with another widget, so the widget outlives a change to another kind of
// content and back.
void DocumentContentView::setWebContent(Gtk::Widget* content) {
    GtkWidget* next = content ? content->gobj() : nullptr;
    // Without this the same widget would be taken out of the slot and put back for nothing.
    if (next == webContent_.get()) return;
    if (webSlot_ && webContent_ && gtk_widget_get_parent(webContent_.get()) == GTK_WIDGET(webSlot_->gobj()))
        gtk_box_remove(webSlot_->gobj(), webContent_.get());
    // The old widget has left the slot by now, so dropping its reference here leaves no child
    // behind that the view no longer knows.
    webContent_ = GObjectHolder<GtkWidget>::retain(next);
    if (!webContent_) return;
    gtk_widget_set_hexpand(next, TRUE);
    gtk_widget_set_vexpand(next, TRUE);
    // With no slot the widget just waits in `webContent_` until showContent() makes one.
    if (webSlot_) gtk_box_append(webSlot_->gobj(), next);
}

// Sets every text anew, so one call serves a change of the document and a change of the language
// alike.
void DocumentContentView::updateBar() {
    using Kind = LocalDocument::Content::Kind;
    const auto& error = document_->actionError();
    actionError_->set_text(error.value_or(""));
    // Hidden without an error, so that the empty label takes no line in the bar.
    actionError_->set_visible(error.has_value());

    name_->set_text(fileNameOf(*document_));
    name_->set_tooltip_text(pathOf(*document_));

    const Kind kind = document_->content().kind;
    allowFolder_->set_label(localizedText("Allow Folder…", "Klasöre İzin Ver…"));
    allowFolder_->set_tooltip_text(LocalDocument::allowFolderExplanation());
    // Only a web page loads further files, such as images and scripts, from a folder; the other
    // kinds have no use for the permission.
    allowFolder_->set_visible(kind == Kind::webpage);
    openInApplication_->set_label(localizedText("Open in Application", "Uygulamada Aç"));
    openInApplication_->set_visible(kind != Kind::unavailable);
    // This button stays visible for every kind, also when the document is unavailable.
    showInFolder_->set_label(localizedText("Show in Folder", "Klasörde Göster"));
}

// When the tab gave a command its answer is final, even if it is null; the view's own window is
// used only when there is no command.
std::shared_ptr<SheetHost> DocumentContentView::window() {
    if (commands_.window) return commands_.window();
    // Without a word from the tab, the window this view is in.
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    return root ? sheetHostFor(root->gobj()) : nullptr;
}

}  // namespace norvale
