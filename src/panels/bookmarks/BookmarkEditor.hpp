#pragma once

// The sheet in which one bookmark is edited, or a new one is filled in: a
// modal window transient for the browser window, counted as that window's
// sheet while it shows. Title, address and folder fields and a Favorite
// switch edit a working copy; Save (or Return, while Save is enabled) hands
// the copy exactly as typed to `save` and closes the sheet; Cancel and Esc
// close it with nothing written. `closed` runs once, however the sheet goes.

#include "page/sheets/SheetHost.hpp"
#include "services/bookmarks/Bookmark.hpp"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>

namespace norvale {

class BookmarkEditor : public Gtk::Window {
public:
    static constexpr int width = 440;
    static constexpr int inset = 24;
    static constexpr int spacing = 16;

    BookmarkEditor(Bookmark bookmark, std::function<void(const Bookmark&)> save, std::function<void()> closed);
    ~BookmarkEditor() override;

    // Shows the sheet over `parent`, counted as its sheet until it closes.
    void presentOver(Gtk::Window* parent);

    // The working copy as the form holds it now.
    Bookmark bookmark() const;
    bool canSave() const;
    void commit();
    void cancel();

    Gtk::Label& heading() { return heading_; }
    Gtk::Entry& titleField() { return title_; }
    Gtk::Entry& addressField() { return address_; }
    Gtk::Entry& folderField() { return folder_; }
    Gtk::CheckButton& favoriteToggle() { return favorite_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }

private:
    void finish();
    void refresh();

    Bookmark original_;
    std::function<void(const Bookmark&)> save_action_;
    std::function<void()> closed_;
    std::unique_ptr<SheetHost::Attachment> attachment_;
    Gtk::Label heading_;
    Gtk::Entry title_, address_, folder_;
    Gtk::CheckButton favorite_;
    Gtk::Button cancel_, save_;
    bool finished_ = false;
};

}  // namespace norvale
