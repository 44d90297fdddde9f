#pragma once

// The bookmarks of the application's shared store, searched, narrowed to
// favourites or one folder, opened in a new tab, added, edited, favourited,
// deleted and imported. One view serves two places: floating over the page
// (its own glass surface, inset 16) while the window's overlay is the
// bookmarks panel, and embedded in the sidebar in place of the tab list
// (no surface, fills only under the pointer) while `sidebarBookmarks` is on.
// Each place builds a new panel each time it shows one, so the query, the
// folder and "Favorites only" start empty.
//
// The list is a GtkListView over a list model of the visible bookmarks, so
// only the rows on screen exist however many bookmarks there are; every
// change of the records, of the store's warning, of the filters or of the
// language is worked out once per main-loop turn.

#include "foundation/Observable.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "foundation/Uuid.hpp"
#include "panels/PanelCard.hpp"
#include "panels/PanelList.hpp"
#include "panels/bookmarks/BookmarkEditor.hpp"
#include "panels/bookmarks/BookmarkListing.hpp"

#include <giomm/liststore.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/listview.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvale {

class AddressField;
class BrowserStore;
class BookmarkRowView;
class EmptyPanelState;

// One bookmark in the list's model.
class BookmarkItem : public Glib::Object {
public:
    static Glib::RefPtr<BookmarkItem> create(const Bookmark& bookmark);
    const Bookmark bookmark;
    // Another item for every change of the bookmark.
    const std::uint64_t serial;
    // The list row's id and content key (without the language).
    const std::string rowID;
    const std::string rowKey;

protected:
    explicit BookmarkItem(const Bookmark& bookmark);
};

class BookmarksPanel : public PanelCard {
public:
    enum class Place { floating, embedded };
    static constexpr int floatingInset = 16;
    static constexpr int rowSpacing = 8;
    static constexpr int folderPickerWidth = 240;

    BookmarksPanel(std::shared_ptr<BrowserStore> store, Place place, Scheduler& scheduler = Scheduler::main());
    ~BookmarksPanel() override;

    bool embedded() const { return place_ == Place::embedded; }
    // What the panel's maker hands its place: the card on glass when
    // floating, the panel itself when embedded.
    Gtk::Widget* forPlace();

    // View state.
    const std::string& query() const { return query_.get(); }
    void setQuery(const std::string& query) { query_.set(query); }
    const std::string& folder() const { return filter_.folder; }
    void chooseFolder(const std::string& folder);
    bool favoritesOnly() const { return filter_.favoritesOnly; }
    void setFavoritesOnly(bool on);
    const std::optional<Uuid>& hoveredBookmark() const { return hovered_; }
    bool queryHovered() const { return queryHovered_; }
    const std::optional<std::string>& message() const { return message_; }

    // The operations of the panel's controls.
    std::vector<Bookmark> visibleBookmarks() const;
    void openBookmark(const Bookmark& bookmark);
    void startNewBookmark();
    void editBookmark(const Bookmark& bookmark);
    void toggleFavorite(const Bookmark& bookmark);
    void deleteBookmark(const Bookmark& bookmark);
    void close();
    void hoverRow(const Uuid& id, bool entered);
    void setQueryHovered(bool hovered);
    // Shows the file chooser beside the window and returns at once.
    void chooseImportFile();
    // The chooser's completion with the chosen file's path.
    void importChosenFile(const std::string& path);
    void saveEdited(const Bookmark& bookmark);

    // Runs a pending refresh now.
    void flush() { refresh_.flush(); }
    // An import is being read or parsed.
    bool importing() const { return importing_ > 0; }

    // The pieces, for tests.
    Gtk::Button& addButton() { return *add_; }
    Gtk::Button& importButton() { return *import_; }
    Gtk::Button& closeButton() { return *close_; }
    AddressField& searchField() { return *field_; }
    Gtk::Widget& searchBox() { return *searchBox_; }
    Gtk::CheckButton& favoritesToggle() { return favorites_; }
    Gtk::DropDown& folderPicker() { return *picker_; }
    // The picker's choices as shown ("All" first).
    std::vector<std::string> folderChoices() const;
    Gtk::Label& messageLabel() { return *messageLabel_; }
    Gtk::Label& warningLabel() { return *warningLabel_; }
    PanelList& list() { return *list_; }
    Gtk::ScrolledWindow& scroller() { return *list_; }
    EmptyPanelState& emptyState() { return *empty_; }
    bool emptyShown() const;
    BookmarkEditor* editor() const { return editor_.get(); }
    GtkFileChooserNative* importChooser() const { return chooser_; }
    // The row widget of a bookmark, while that row is on screen or near it
    // (PanelList::scrollRowIntoView brings it there).
    BookmarkRowView* rowFor(const Uuid& id) const;
    std::size_t rowCount() const;

private:
    friend class BookmarkRowView;
    void build();
    void observe();
    void disconnectAll();
    void refresh();
    void refreshFolders(const std::vector<std::string>& folders);
    void updateTexts();
    void rowBound(BookmarkRowView* row, bool bound);

    std::shared_ptr<BrowserStore> store_;
    Place place_;
    RefreshCoalescer refresh_;
    Observable<std::string> query_;
    Observable<Uuid> ownFocus_{Uuid::random()};
    BookmarkFilter filter_;
    BookmarkFilter shownFilter_;
    std::optional<Uuid> hovered_;
    bool queryHovered_ = false;
    std::optional<std::string> message_;
    std::shared_ptr<BookmarkEditor> editor_;
    GtkFileChooserNative* chooser_ = nullptr;
    int importing_ = 0;
    // Held weakly by work that outlives a turn (the chooser, the import).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    BookmarkOrder order_;
    std::unordered_map<Uuid, Glib::RefPtr<BookmarkItem>> items_;
    std::vector<Glib::RefPtr<BookmarkItem>> shownItems_;
    std::vector<std::string> folderChoices_;
    bool settingFolderChoices_ = false;
    std::optional<AppLanguage> textsLanguage_;
    std::string rowsLanguage_;

    Gtk::Label* title_ = nullptr;
    Gtk::Button* add_ = nullptr;
    Gtk::Button* import_ = nullptr;
    Gtk::Button* close_ = nullptr;
    Gtk::Box* searchBox_ = nullptr;
    AddressField* field_ = nullptr;
    Gtk::CheckButton favorites_;
    Gtk::Label* folderLabel_ = nullptr;
    Gtk::DropDown* picker_ = nullptr;
    Glib::RefPtr<Gtk::StringList> pickerModel_;
    Gtk::Label* messageLabel_ = nullptr;
    Gtk::Label* warningLabel_ = nullptr;
    PanelList* list_ = nullptr;
    EmptyPanelState* empty_ = nullptr;
    std::vector<sigc::connection> connections_;
};

// A row of the list: the open button (symbol, title, detail) and the pencil,
// with the context menu and the pointer tracking of the embedded look.
class BookmarkRowView : public Gtk::Box {
public:
    explicit BookmarkRowView(BookmarksPanel& panel);
    ~BookmarkRowView() override;

    void bind(const Glib::RefPtr<BookmarkItem>& item);
    void unbind();
    const Bookmark* bookmark() const { return item_ ? &item_->bookmark : nullptr; }
    void setHovered(bool hovered);

    Gtk::Button& openButton() { return open_; }
    Gtk::Button& editButton() { return edit_; }
    Gtk::Image& symbol() { return symbol_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& detailLabel() { return detail_; }
    // The context menu's items for the bound bookmark, in order.
    std::vector<std::string> menuItems() const;
    // Runs the context menu's item at `index` as choosing it does.
    void chooseMenuItem(std::size_t index);
    // Opens the context menu at the row's middle.
    void popupMenu(double x, double y);
    Gtk::PopoverMenu* menu() const { return menu_; }

private:
    BookmarksPanel* panel_;
    Glib::RefPtr<BookmarkItem> item_;
    Gtk::Button open_, edit_;
    Gtk::Image symbol_;
    Gtk::Label title_, detail_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

}  // namespace norvale
