/*
 * Shows the store's bookmarks as a filtered list, in the sidebar or as a floating card, and sends
 * edits back to the store. Input changes query_ or filter_ and requests a refresh; refresh() then
 * sorts, filters and matches BookmarkItems to rows. Edits go through upsert(), and the store's
 * observers bring the result back to the list. Editor and import callbacks may outlive the panel,
 * so they check alive_ before touching it. Row widgets are rebound to other items, so their
 * handlers read item_ when they run.
 */
#include "panels/bookmarks/BookmarksPanel.hpp"

#include "chrome/AddressField.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "chrome/WindowChromeContext.hpp"
#include "page/tab/BrowserTab.hpp"
#include "panels/PanelSymbols.hpp"
#include "panels/PanelText.hpp"
#include "panels/bookmarks/BookmarkImportFlow.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/noselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>

#include <algorithm>

namespace norvale {

namespace {

// The button shows just an icon, so its label goes to screen readers, and to the tooltip when help
// is set.
Gtk::Button* iconButton(const std::string& symbol, const std::string& label, bool help) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(symbolIconName(symbol));
    button->add_css_class("browser-button");
    button->set_valign(Gtk::Align::CENTER);
    // A click leaves the keyboard focus where it was, for instance in the search field.
    button->set_focus_on_click(false);
    if (help) button->set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return button;
}

void relabel(Gtk::Button& button, const std::string& label, bool help) {
    if (help) button.set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

std::string addText() { return localizedText("Add a bookmark", "Yer imi ekle"); }
std::string importText() { return localizedText("Import bookmarks", "Yer imlerini içe aktar"); }
std::string closeText() { return localizedText("Close bookmarks", "Yer imlerini kapat"); }
std::string allText() { return localizedText("All", "Tümü"); }
std::string emptyText() { return localizedText("No bookmarks found.", "Yer imi bulunamadı."); }
std::string emptyDetail() {
    return localizedText("You can save a page with Ctrl+D, or import the bookmarks of another browser.",
                         "Bir sayfayı Ctrl+D ile kaydedebilir veya başka bir tarayıcının yer imlerini içe "
                         "aktarabilirsiniz.");
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

}  // namespace

// Item

Glib::RefPtr<BookmarkItem> BookmarkItem::create(const Bookmark& bookmark) {
    // A new GObject already carries one reference; this adopts it without adding another.
    return Glib::make_refptr_for_instance<BookmarkItem>(new BookmarkItem(bookmark));
}

namespace {
// Gives each item object its own number, so an item made anew for an edited bookmark differs from
// the one it replaces.
std::uint64_t nextItemSerial = 0;
constexpr int rowGap = 8;
}

// rowID stays the same for a bookmark through its edits, while rowKey changes with each new item.
// The seventh item has the key "7", the separator and, once refresh() adds it, the language.
// rowKey is built from serial, so serial has to be declared before it.
BookmarkItem::BookmarkItem(const Bookmark& b)
    : Glib::ObjectBase(typeid(BookmarkItem)),
      bookmark(b),
      serial(++nextItemSerial),
      rowID(b.id.text()),
      rowKey(std::to_string(serial) + '\x1f') {}

// Panel

BookmarksPanel::BookmarksPanel(std::shared_ptr<BrowserStore> store, Place place, Scheduler& scheduler)
    : PanelCard(place == Place::floating ? floatingInset : 0),
      store_(std::move(store)),
      place_(place),
      refresh_([this] { refresh(); }, scheduler) {
    add_css_class("bookmarks-panel");
    add_css_class(embedded() ? "embedded" : "floating");
    // The widgets must exist before observers are connected and before the first refresh() writes
    // to them.
    build();
    // GTK can destroy the widget before the C++ destructor runs, so the callbacks are cut off at
    // whichever comes first.
    signal_destroy().connect([this] { disconnectAll(); });
    observe();
    refresh();
}

BookmarksPanel::~BookmarksPanel() { disconnectAll(); }

// Embedded, the panel itself goes into the sidebar; floating, it is handed out inside its glass
// surroundings.
Gtk::Widget* BookmarksPanel::forPlace() { return embedded() ? static_cast<Gtk::Widget*>(this) : inGlass(); }

// Creates the widgets and their handlers. Several labels stay without text here, because
// updateTexts() fills them in and does so again after a change of language.
void BookmarksPanel::build() {
    // Header.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    title_ = Gtk::make_managed<Gtk::Label>();
    title_->set_halign(Gtk::Align::START);
    AppTypography::apply(*title_, AppTypography::headline);
    header->append(*title_);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    header->append(*gap);
    add_ = iconButton("plus", addText(), true);
    add_->signal_clicked().connect([this] { startNewBookmark(); });
    header->append(*add_);
    import_ = iconButton("square.and.arrow.down", importText(), true);
    import_->signal_clicked().connect([this] { chooseImportFile(); });
    header->append(*import_);
    close_ = iconButton("xmark", closeText(), false);
    close_->set_size_request(24, 24);
    close_->signal_clicked().connect([this] { close(); });
    header->append(*close_);
    append(*header);

    // Search field.
    AddressFieldOptions options;
    // Return has no action of its own: the list follows every keystroke.
    options.submit = [] {};
    // Cancelling in the field dismisses the overlay when the panel floats. In the sidebar there is
    // no overlay, so the option stays unset.
    if (!embedded()) options.cancel = [this] { store_->dismissOverlay(); };
    options.moveSelection = [](int) { return false; };
    options.completeSelection = [] { return false; };
    options.submitBackwards = [] { return false; };
    options.placeholder = localizedText("Search title, address or folder", "Başlık, adres veya klasör ara");
    options.label = options.placeholder;
    // The field works on query_, which refresh() reads. In the sidebar it gets a focus request of
    // the panel's own, so it does not share the store's with the floating place.
    field_ = Gtk::make_managed<AddressField>(query_, embedded() ? ownFocus_ : store_->focusRequest, std::move(options));
    field_->set_hexpand(true);
    searchBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    searchBox_->add_css_class("bookmark-search");
    searchBox_->add_css_class(cornerRadiusClass(8));
    searchBox_->append(*field_);
    auto searchMotion = Gtk::EventControllerMotion::create();
    searchMotion->signal_enter().connect([this](double, double) { setQueryHovered(true); });
    searchMotion->signal_leave().connect([this] { setQueryHovered(false); });
    searchBox_->add_controller(searchMotion);
    append(*searchBox_);

    // Filters.
    auto* filters = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    filters->set_halign(Gtk::Align::START);
    // setFavoritesOnly() also sets this check button, but just when its state differs, so the two
    // do not call each other without end.
    favorites_.signal_toggled().connect([this] { setFavoritesOnly(favorites_.get_active()); });
    filters->append(favorites_);
    auto* pickerRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    folderLabel_ = Gtk::make_managed<Gtk::Label>();
    pickerRow->append(*folderLabel_);
    pickerModel_ = Gtk::StringList::create({});
    picker_ = Gtk::make_managed<Gtk::DropDown>(pickerModel_);
    exposeDropDownOnce(*picker_);
    // Folder names are the person's: shown literally and cut short, so the
    // picker stays within its width.
    auto pickerFactory = Gtk::SignalListItemFactory::create();
    // Setup makes the label once and bind fills it in; GTK may bind the same label to another
    // folder later, so the text belongs in bind.
    pickerFactory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = plainLabel("");
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(28);
        item->set_child(*label);
    });
    pickerFactory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (label && text) setPlainText(*label, text->get_string());
    });
    picker_->set_factory(pickerFactory);
    // refreshFolders() changes the selection too; the flag keeps those changes from being taken
    // for a choice by the person.
    picker_->property_selected().signal_changed().connect([this] {
        if (settingFolderChoices_) return;
        const guint index = picker_->get_selected();
        // Entry 0 is "All" and becomes the empty folder. With the choices "All", "News", "Work",
        // index 2 gives "Work". The upper bound also catches GTK's value for no selection, which
        // is larger than a list position.
        chooseFolder(index == 0 || index >= folderChoices_.size() ? std::string() : folderChoices_[index]);
    });
    pickerRow->append(*picker_);
    filters->append(*pickerRow);
    append(*filters);

    // Message and warning lines.
    messageLabel_ = plainLabel("", AppTypography::caption);
    messageLabel_->set_selectable(true);
    messageLabel_->set_wrap(true);
    // With wrapping on and no ellipsis, a long message takes more lines and is not cut short.
    messageLabel_->set_ellipsize(Pango::EllipsizeMode::NONE);
    messageLabel_->set_visible(false);
    append(*messageLabel_);
    warningLabel_ = plainLabel("", AppTypography::caption);
    warningLabel_->set_wrap(true);
    warningLabel_->set_ellipsize(Pango::EllipsizeMode::NONE);
    warningLabel_->set_visible(false);
    append(*warningLabel_);

    // The list, or the empty state in its place.
    empty_ = Gtk::make_managed<EmptyPanelState>(symbolIconName("bookmark"), emptyText(), emptyDetail(),
                                                BrandMotif::bookmarks);
    append(*empty_);
    list_ = Gtk::make_managed<PanelList>();
    list_->add_css_class("bookmarks-list");
    // The sidebar's list slot is the panel's whole height; floating, the
    // list is as tall as its rows up to the window's list height.
    if (embedded()) {
        set_valign(Gtk::Align::FILL);
        set_vexpand(true);
        list_->setFillsHeight(true);
    }
    append(*list_);
}

// Changes ask refresh_ for a refresh and do not call refresh() themselves. A store without
// bookmarks has no records or warning to follow, but the query and the language are observed all
// the same.
void BookmarksPanel::observe() {
    auto changed = [this] { refresh_.request(); };
    connections_.push_back(query_.observe(changed));
    connections_.push_back(LanguageCenter::shared().observe(changed));
    if (const auto& bookmarks = store_->bookmarks) {
        connections_.push_back(bookmarks->observeRecords(changed));
        connections_.push_back(bookmarks->observeWarning(changed));
    }
}

// Callbacks are cut off first, so closing the chooser and the editor cannot set off another
// refresh through them. It may run twice, from the destroy signal and from the destructor: the
// second time there is no connection or chooser left, and a finished editor ignores cancel().
void BookmarksPanel::disconnectAll() {
    refresh_.cancel();
    for (auto& c : connections_) c.disconnect();
    connections_.clear();
    if (chooser_) {
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
        chooser_ = nullptr;
    }
    // The local copy keeps the editor alive through cancel(), whose closed callback empties
    // editor_.
    if (auto editor = editor_) editor->cancel();
}

// Sets the texts that do not come from the records. Clearing folderChoices_ at the end makes
// refreshFolders() see a difference and refill the picker, even if the folders are the same.
void BookmarksPanel::updateTexts() {
    title_->set_text(localizedText("Bookmarks", "Yer İmleri"));
    relabel(*add_, addText(), true);
    relabel(*import_, importText(), true);
    relabel(*close_, closeText(), false);
    favorites_.set_label(localizedText("Favorites only", "Yalnızca favoriler"));
    folderLabel_->set_text(localizedText("Folder", "Klasör"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(picker_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   folderLabel_->get_text().c_str(), -1);
    empty_->setTexts(emptyText(), emptyDetail());
    folderChoices_.clear();  // "All" is rewritten
}

// Brings the whole panel in line with the store, the query and the filter. The steps depend on
// each other: texts first, since they clear caches, then the sorted order, the folder choices, the
// rows and last the message lines.
void BookmarksPanel::refresh() {
    // This run already covers a refresh that is still waiting.
    refresh_.cancel();
    const AppLanguage language = LanguageCenter::shared().language();
    if (textsLanguage_ != language) {
        textsLanguage_ = language;
        updateTexts();
        // The rows' labels are in the language too.
        items_.clear();
    }
    const auto& bookmarks = store_->bookmarks;
    static const std::vector<Bookmark> none;
    const std::size_t before = order_.size();
    order_.update(bookmarks ? bookmarks->records() : none, language);
    // size() counts live bookmarks before filtering, so typing a query does not drop cached items.
    if (order_.size() < before) {
        // Forget the items of bookmarks that are gone.
        std::unordered_map<Uuid, Glib::RefPtr<BookmarkItem>> kept;
        // An empty filter lets every live bookmark through.
        for (const Bookmark* b : order_.visible({}))
            if (auto it = items_.find(b->id); it != items_.end()) kept.emplace(b->id, it->second);
        items_ = std::move(kept);
    }
    refreshFolders(bookmarks ? bookmarks->folders() : std::vector<std::string>{});

    // The folder and the favorites choice are kept in filter_; the query comes from the field's
    // own value.
    BookmarkFilter filter = filter_;
    filter.query = query_.get();
    std::vector<Glib::RefPtr<BookmarkItem>> items;
    const auto visible = order_.visible(filter);
    items.reserve(visible.size());
    for (const Bookmark* b : visible) {
        auto& item = items_[b->id];
        // An unchanged bookmark keeps its item, and with it its row key. A new id starts as a null
        // entry, and a changed bookmark gets a new item with a new serial.
        if (!item || !(item->bookmark == *b)) item = BookmarkItem::create(*b);
        items.push_back(item);
    }
    // Compared with the filter last shown, so it has to be worked out before shownFilter_ is
    // replaced.
    const bool newFilter = filter.query != shownFilter_.query || filter.folder != shownFilter_.folder ||
                           filter.favoritesOnly != shownFilter_.favoritesOnly;
    shownFilter_ = filter;
    const std::string rowLanguage = language == AppLanguage::en ? "en" : "tr";
    // The items are compared by identity, which is enough because unchanged bookmarks keep theirs.
    // A keystroke that leaves the same rows in the same order does not touch the list.
    if (items != shownItems_ || rowLanguage != rowsLanguage_) {
        // A new search or filter shows its list from the top; an edit of
        // the records keeps the place (rows that stay keep their widgets).
        if (newFilter) list_->get_vadjustment()->set_value(0);
        rowsLanguage_ = rowLanguage;
        std::vector<PanelListRow> rows;
        rows.reserve(items.size());
        for (const auto& item : items)
            rows.push_back({item->rowID, item->rowKey + rowLanguage, [this, item] {
                                auto* row = Gtk::make_managed<BookmarkRowView>(*this);
                                // Bookmark rows stand 8 apart, the list's spacing included.
                                row->set_margin_bottom(rowGap - PanelList::rowSpacing);
                                row->bind(item);
                                return row;
                            },
                            {},
                            [item](Gtk::Widget& spare) {
                                // Reuses a spare row for this item. It is unbound first, so a menu
                                // or a hover mark of its former bookmark does not carry over; a
                                // widget of another type is refused with false.
                                auto* row = dynamic_cast<BookmarkRowView*>(&spare);
                                if (!row) return false;
                                row->unbind();
                                row->bind(item);
                                return true;
                            }});
        list_->setRows(std::move(rows));
        shownItems_ = std::move(items);
    }
    empty_->set_visible(shownItems_.empty());
    list_->set_visible(!shownItems_.empty());

    messageLabel_->set_visible(message_.has_value());
    if (message_) setPlainText(*messageLabel_, *message_);
    const auto warning = bookmarks ? bookmarks->warning() : std::nullopt;
    warningLabel_->set_visible(warning.has_value());
    if (warning) setPlainText(*warningLabel_, *warning);
}

// Rebuilds the picker's choices when they changed and then selects the folder in filter_. It
// changes what the picker shows, not the filter.
void BookmarksPanel::refreshFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> choices{allText()};
    choices.insert(choices.end(), folders.begin(), folders.end());
    // A chosen folder that is gone stays the choice until another is made.
    if (!filter_.folder.empty() && std::find(folders.begin(), folders.end(), filter_.folder) == folders.end())
        choices.push_back(filter_.folder);
    if (choices != folderChoices_) {
        // Replacing the entries can move the picker's selection, and unguarded the handler would
        // write that position into filter_.
        settingFolderChoices_ = true;
        std::vector<Glib::ustring> texts(choices.begin(), choices.end());
        pickerModel_->splice(0, pickerModel_->get_n_items(), texts);
        folderChoices_ = std::move(choices);
        settingFolderChoices_ = false;
    }
    guint index = 0;
    if (!filter_.folder.empty())
        index = guint(std::find(folderChoices_.begin() + 1, folderChoices_.end(), filter_.folder) -
                      folderChoices_.begin());
    if (picker_->get_selected() != index) {
        settingFolderChoices_ = true;
        picker_->set_selected(index);
        settingFolderChoices_ = false;
    }
}

std::vector<std::string> BookmarksPanel::folderChoices() const { return folderChoices_; }

void BookmarksPanel::chooseFolder(const std::string& folder) {
    // Choosing the current folder again asks for no refresh. An empty name stands for all folders.
    if (filter_.folder == folder) return;
    filter_.folder = folder;
    refresh_.request();
}

void BookmarksPanel::setFavoritesOnly(bool on) {
    // When the call comes from code, set_active() raises the toggled signal and this method runs
    // again inside itself: the inner call stores the value and requests the refresh, and the outer
    // one then returns at the next test.
    if (favorites_.get_active() != on) favorites_.set_active(on);
    if (filter_.favoritesOnly == on) return;
    filter_.favoritesOnly = on;
    refresh_.request();
}

bool BookmarksPanel::emptyShown() const { return empty_->get_visible(); }

// Gives what the rows showed at the last refresh; a change still waiting for its refresh is not in
// it.
std::vector<Bookmark> BookmarksPanel::visibleBookmarks() const {
    std::vector<Bookmark> out;
    out.reserve(shownItems_.size());
    for (const auto& item : shownItems_) out.push_back(item->bookmark);
    return out;
}

void BookmarksPanel::openBookmark(const Bookmark& bookmark) {
    if (auto address = openableAddress(bookmark)) store_->openTab(*address, TabPlacement::front);
}

// Prefills a bookmark from the selected tab, or leaves title and address empty without one. The
// store learns of it when the editor saves.
void BookmarksPanel::startNewBookmark() {
    Bookmark bookmark;
    bookmark.id = Uuid::random();
    if (const auto tab = store_->selectedTab()) {
        bookmark.title = tab->title.get();
        if (const auto& url = tab->url.get()) bookmark.address = url->text();
    }
    bookmark.modified = Date::now();
    editBookmark(bookmark);
}

void BookmarksPanel::editBookmark(const Bookmark& bookmark) {
    // One editor at a time: the earlier one is cancelled, and its closed callback empties editor_
    // before the new one takes its place. The local copy keeps it alive meanwhile.
    if (auto previous = editor_) previous->cancel();
    // A weak token for the panel's life. The callbacks lock it before they use this, because an
    // editor can outlast the panel.
    std::weak_ptr<bool> alive = alive_;
    auto editor = std::make_shared<BookmarkEditor>(
        bookmark,
        [this, alive](const Bookmark& edited) {
            if (alive.lock()) saveEdited(edited);
        },
        [this, alive, id = bookmark.id] {
            // The id test keeps the closing of an editor for one bookmark from dropping an editor
            // that is open for another.
            if (!alive.lock() || !editor_ || editor_->bookmark().id != id) return;
            // The sheet may be closing from its own handler: it goes on a
            // later turn.
            if (auto closing = std::move(editor_)) Glib::signal_idle().connect_once([closing] {});
        });
    // Stored before it is shown, so the closed callback finds it if the sheet closes at once.
    editor_ = editor;
    editor->presentOver(dynamic_cast<Gtk::Window*>(get_root()));
}

// An upsert adds a bookmark with a new id and replaces one with a known id, so new and edited
// bookmarks take the same path.
void BookmarksPanel::saveEdited(const Bookmark& bookmark) {
    if (const auto& bookmarks = store_->bookmarks) bookmarks->upsert(bookmark);
}

// Changes a copy and hands it to the store; the row follows when the store's observer asks for a
// refresh.
void BookmarksPanel::toggleFavorite(const Bookmark& bookmark) {
    const auto& bookmarks = store_->bookmarks;
    if (!bookmarks) return;
    Bookmark copy = bookmark;
    copy.favorite = !copy.favorite;
    bookmarks->upsert(std::move(copy));
}

void BookmarksPanel::deleteBookmark(const Bookmark& bookmark) {
    const auto& bookmarks = store_->bookmarks;
    if (!bookmarks) return;
    Bookmark copy = bookmark;
    // Deleting is an upsert of a marked copy, not a removal: the record goes to the store with
    // deleted set.
    copy.deleted = true;
    bookmarks->upsert(std::move(copy));
}

void BookmarksPanel::close() {
    if (embedded())
        store_->sidebarBookmarks.set(false);
    else
        store_->dismissOverlay();
}

// Enter and leave events of neighbouring rows may arrive in either order. If row B is entered
// before A reports its leave, hovered_ is already B, so A's leave matches nothing and returns.
// Otherwise every row widget is set anew, which also clears the mark on the former row.
void BookmarksPanel::hoverRow(const Uuid& id, bool entered) {
    if (entered)
        hovered_ = id;
    else if (hovered_ == id)
        hovered_.reset();
    else
        return;
    for (Gtk::Widget* widget : list_->rowWidgets())
        if (auto* row = dynamic_cast<BookmarkRowView*>(widget))
            if (const Bookmark* b = row->bookmark()) row->setHovered(hovered_ == b->id);
}

void BookmarksPanel::setQueryHovered(bool hovered) {
    queryHovered_ = hovered;
    setClass(*searchBox_, "hovered", hovered);
}

// A row that takes over another bookmark gets the hover state of that bookmark, not of the one it
// showed before. Unbinding needs nothing here, since the row clears its own mark.
void BookmarksPanel::rowBound(BookmarkRowView* row, bool bound) {
    if (bound)
        if (const Bookmark* b = row->bookmark()) row->setHovered(hovered_ == b->id);
}

// Looks the row up by the same id text that its item uses as rowID. The result is null when the
// widget found is not a bookmark row or there is none.
BookmarkRowView* BookmarksPanel::rowFor(const Uuid& id) const {
    return dynamic_cast<BookmarkRowView*>(list_->rowWidget(id.text()));
}

std::size_t BookmarksPanel::rowCount() const { return shownItems_.size(); }

void BookmarksPanel::chooseImportFile() {
    // While a chooser is open, another request does nothing.
    if (chooser_) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    chooser_ = gtk_file_chooser_native_new(bookmarkImportChooserMessage().c_str(), window ? window->gobj() : nullptr,
                                           GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    // Beside the window: the person may go on using it meanwhile.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_), FALSE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser_), FALSE);
    struct Kind {
        const char* english;
        const char* turkish;
        const char* mime;
        std::vector<const char*> patterns;
    };
    for (const Kind& kind : {Kind{"HTML", "HTML", "text/html", {"*.html", "*.htm"}},
                             Kind{"JSON", "JSON", "application/json", {"*.json"}},
                             Kind{"All Files", "Tüm Dosyalar", nullptr, {"*"}}}) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, localizedText(kind.english, kind.turkish).c_str());
        // "All Files" has no MIME type and relies on its "*" pattern alone.
        if (kind.mime) gtk_file_filter_add_mime_type(filter, kind.mime);
        for (const char* pattern : kind.patterns) gtk_file_filter_add_pattern(filter, pattern);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_), filter);
        // The chooser holds its own reference to the filter, so the one from its creation is given
        // up.
        g_object_unref(filter);
    }
    // The handler is a plain C callback, so it captures nothing and gets the panel through the
    // user data.
    g_signal_connect(chooser_, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer self) {
                         auto* panel = static_cast<BookmarksPanel*>(self);
                         std::string path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native));
                             if (file) {
                                 // The path is null for a file that has no local path; path then
                                 // stays empty and nothing is imported, as after a cancelled
                                 // dialog. Both the path and the file belong to this handler and
                                 // are released here.
                                 if (char* local = g_file_get_path(file)) {
                                     path = local;
                                     g_free(local);
                                 }
                                 g_object_unref(file);
                             }
                         }
                         // Disconnected and forgotten before the import starts, so this dialog
                         // does not answer a second time and a new one can be opened.
                         g_signal_handlers_disconnect_by_data(native, self);
                         panel->chooser_ = nullptr;
                         // The dialog goes after its handler returns.
                         Glib::signal_idle().connect_once([native] { g_object_unref(native); });
                         if (!path.empty()) panel->importChosenFile(path);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
}

void BookmarksPanel::importChosenFile(const std::string& path) {
    const auto& bookmarks = store_->bookmarks;
    if (!bookmarks) {
        // Nothing is read for a window that could not keep what it found.
        message_ = bookmarksUnavailableMessage();
        refresh_.request();
        return;
    }
    // A count and not a flag, because a second file can be chosen while the first is still being
    // read.
    ++importing_;
    std::weak_ptr<bool> alive = alive_;
    // Held weakly, so a running import does not keep the store alive. If the store has gone by
    // then, the records are dropped.
    std::weak_ptr<BookmarkStore> target = bookmarks;
    readBookmarkImportFile(path, [this, alive, target](BookmarkImportReading reading) {
        // The records go to the store even when the panel closed meanwhile.
        auto store = target.lock();
        const std::string text =
            store ? finishBookmarkImport(*store, std::move(reading)) : bookmarksUnavailableMessage();
        // From here on members of the panel are touched, so a panel that has gone ends the
        // callback at this point.
        if (!alive.lock()) return;
        --importing_;
        message_ = text;
        refresh_.request();
    });
}

// Row

BookmarkRowView::BookmarkRowView(BookmarksPanel& panel)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), panel_(&panel) {
    add_css_class("bookmark-row");
    add_css_class(cornerRadiusClass(12));
    set_valign(Gtk::Align::CENTER);

    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    symbol_.set_pixel_size(16);
    // The open button carries one composed label for screen readers, so the symbol and the two
    // texts inside it are hidden from them and not read twice.
    hideFromAccessibility(symbol_);
    label->append(symbol_);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_halign(Gtk::Align::START);
    texts->set_hexpand(true);
    for (Gtk::Label* text : {&title_, &detail_}) {
        // Titles and addresses come from outside, so they are shown without markup or mnemonics.
        text->set_use_markup(false);
        text->set_use_underline(false);
        text->set_halign(Gtk::Align::START);
        text->set_xalign(0);
        text->set_single_line_mode(true);
        text->set_ellipsize(Pango::EllipsizeMode::END);
        hideFromAccessibility(*text);
        texts->append(*text);
    }
    AppTypography::apply(detail_, AppTypography::caption);
    detail_.add_css_class("secondary-text");
    // Replaces the END set in the loop: a long detail loses its middle, and both the start and the
    // end of the address line stay in view.
    detail_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label->append(*texts);
    open_.set_child(*label);
    open_.add_css_class("bookmark-open");
    open_.set_hexpand(true);
    open_.set_focus_on_click(false);
    open_.signal_clicked().connect([this] {
        // Passes a copy, because the action can lead to this row being bound to another item while
        // it runs.
        if (item_) panel_->openBookmark(Bookmark(item_->bookmark));
    });
    append(open_);

    edit_.set_icon_name(symbolIconName("pencil"));
    edit_.add_css_class("browser-button");
    edit_.set_valign(Gtk::Align::CENTER);
    edit_.set_focus_on_click(false);
    edit_.signal_clicked().connect([this] {
        if (item_) panel_->editBookmark(Bookmark(item_->bookmark));
    });
    append(edit_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        // A spare row without an item ignores the pointer.
        if (item_) panel_->hoverRow(item_->bookmark.id, true);
    });
    motion->signal_leave().connect([this] {
        if (item_) panel_->hoverRow(item_->bookmark.id, false);
    });
    add_controller(motion);

    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_SECONDARY);
    press->signal_pressed().connect([this](int, double x, double y) { popupMenu(x, y); });
    add_controller(press);
}

BookmarkRowView::~BookmarkRowView() {
    // A popover attached with set_parent() has to be detached before its parent goes. The parent
    // test leaves alone a menu that GTK has already detached.
    if (menu_ && menu_->get_parent() == this) menu_->unparent();
}

// Fills the widgets from an item and keeps a reference to it for the handlers. The fixed parts of
// the row are made once in the constructor, which is what lets a row be reused.
void BookmarkRowView::bind(const Glib::RefPtr<BookmarkItem>& item) {
    item_ = item;
    const Bookmark& b = item_->bookmark;
    symbol_.set_from_icon_name(symbolIconName(b.favorite ? "star.fill" : "bookmark"));
    title_.set_text(b.title);
    const std::string detail = bookmarkDetail(b);
    detail_.set_text(detail);
    gtk_accessible_update_property(GTK_ACCESSIBLE(open_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   composedLabel({b.title, detail}).c_str(), -1);
    // The title is part of the label, so a screen reader can tell the edit buttons of different
    // rows apart.
    const std::string editLabel = localizedText("Edit: ", "Düzenle: ") + b.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(edit_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, editLabel.c_str(),
                                   -1);
    panel_->rowBound(this, true);
}

// Readies the row for another item: an open menu is closed, since its actions would apply to
// whatever is bound next, and the hover mark is removed.
void BookmarkRowView::unbind() {
    panel_->rowBound(this, false);
    if (menu_) menu_->popdown();
    item_.reset();
    setHovered(false);
}

void BookmarkRowView::setHovered(bool hovered) { setClass(*this, "hovered", hovered); }

// The positions are a contract with chooseMenuItem() and popupMenu(): 0 opens, 1 toggles the
// favorite, 2 edits and 3 deletes. A change of order has to be made in all three.
std::vector<std::string> BookmarkRowView::menuItems() const {
    const bool favorite = item_ && item_->bookmark.favorite;
    return {localizedText("Open in a New Tab", "Yeni Sekmede Aç"),
            favorite ? localizedText("Remove from Favorites", "Favorilerden Çıkar")
                     : localizedText("Add to Favorites", "Favorilere Ekle"),
            localizedText("Edit", "Düzenle"), localizedText("Delete", "Sil")};
}

void BookmarkRowView::chooseMenuItem(std::size_t index) {
    if (!item_) return;
    // The action may rebind this row: work on a copy.
    const Bookmark bookmark = item_->bookmark;
    switch (index) {
        case 0: panel_->openBookmark(bookmark); break;
        case 1: panel_->toggleFavorite(bookmark); break;
        case 2: panel_->editBookmark(bookmark); break;
        case 3: panel_->deleteBookmark(bookmark); break;
        default: break;
    }
}

void BookmarkRowView::popupMenu(double x, double y) {
    if (!item_) return;
    // Made on first use: the list makes up to a few hundred rows at once
    // after a large change, and most of them never show a menu.
    if (!menu_) {
        auto actions = Gio::SimpleActionGroup::create();
        // The actions are registered once, as "item0" to "item3", and carry just a position; the
        // bookmark is looked up when one is chosen.
        for (int i = 0; i < 4; ++i)
            actions->add_action("item" + std::to_string(i), [this, i] { chooseMenuItem(std::size_t(i)); });
        insert_action_group("bookmark", actions);
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>();
        menu_->set_has_arrow(false);
        menu_->set_parent(*this);
        // GTK may dispose of the menu with the row before this destructor runs.
        menu_->signal_destroy().connect([this] { menu_ = nullptr; });
    }
    // The model is built afresh for each showing, so the labels follow the current language and
    // the bookmark's favorite state.
    auto model = Gio::Menu::create();
    const auto items = menuItems();
    auto main = Gio::Menu::create();
    for (std::size_t i = 0; i < 3; ++i) main->append(items[i], "bookmark.item" + std::to_string(i));
    model->append_section(main);
    // The destructive item stands apart.
    auto destructive = Gio::Menu::create();
    destructive->append(items[3], "bookmark.item3");
    model->append_section(destructive);
    menu_->set_menu_model(model);
    // A one by one rectangle at the pointer, in the row's own coordinates; fractions are cut off,
    // so 12.7 becomes 12.
    Gdk::Rectangle at(int(x), int(y), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

}  // namespace norvale
