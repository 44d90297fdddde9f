/*
 * Builds the bookmark form in code, seeds it from the bookmark it was given and reads the fields
 * back when a copy is asked for. Edits reach refresh(), which enables or disables Save. Saving,
 * cancelling, closing the window and destruction meet in finish(), whose flag makes the later ones
 * do nothing. The owner has to keep the editor alive until the handler that closed it has
 * returned.
 */
#include "panels/bookmarks/BookmarkEditor.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/Typography.hpp"
#include "panels/bookmarks/BookmarkListing.hpp"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/grid.h>

namespace norvale {

namespace {

// Ties the label to its field for screen readers as well as by position. The nullptr ends the list
// of labelling widgets and the -1 ends the list of relations; GTK reads both as variable
// arguments.
Gtk::Label* fieldLabel(const std::string& text, Gtk::Widget& field) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(Gtk::Align::END);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(field.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label->gobj(),
                                   nullptr, -1);
    return label;
}

}  // namespace

BookmarkEditor::BookmarkEditor(Bookmark bookmark, std::function<void(const Bookmark&)> save,
                               std::function<void()> closed)
    : original_(std::move(bookmark)), save_action_(std::move(save)), closed_(std::move(closed)) {
    set_modal(true);
    set_resizable(false);
    set_decorated(false);
    set_default_size(width, -1);
    add_css_class("bookmark-editor");
    const std::string headingText = localizedText("Edit Bookmark", "Yer İmini Düzenle");
    set_title(headingText);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    column->set_margin(inset);
    // 440 wide less 24 on both sides leaves 392 for the content.
    column->set_size_request(width - 2 * inset, -1);
    heading_.set_text(headingText);
    heading_.set_halign(Gtk::Align::START);
    AppTypography::apply(heading_, AppTypography::headline);
    column->append(heading_);

    // The form: a label column and a field column.
    auto* form = Gtk::make_managed<Gtk::Grid>();
    form->set_row_spacing(8);
    form->set_column_spacing(12);
    int row = 0;
    // The third text is a pointer into original_, so the fields are filled from the stored
    // bookmark without copying it into the tuple.
    for (auto [field, english, turkish, text] :
         {std::tuple{&title_, "Title", "Başlık", &original_.title}, std::tuple{&address_, "Address", "Adres", &original_.address},
          std::tuple{&folder_, "Folder", "Klasör", &original_.folder}}) {
        field->set_text(*text);
        field->set_hexpand(true);
        field->set_activates_default(false);
        form->attach(*fieldLabel(localizedText(english, turkish), *field), 0, row);
        form->attach(*field, 1, row);
        ++row;
    }
    favorite_.set_label(localizedText("Favorite", "Favori"));
    favorite_.set_active(original_.favorite);
    form->attach(favorite_, 1, row);
    column->append(*form);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    buttons->set_valign(Gtk::Align::CENTER);
    cancel_.set_label(localizedText("Cancel", "İptal"));
    save_.set_label(localizedText("Save", "Kaydet"));
    save_.add_css_class("suggested-action");
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    buttons->append(cancel_);
    buttons->append(*space);
    buttons->append(save_);
    column->append(*buttons);
    set_child(*column);

    // Connected after the fields are filled, so the initial set_text() calls do not reach
    // refresh(). The one call at the end of the constructor sets Save's first state.
    for (Gtk::Entry* field : {&title_, &address_, &folder_}) {
        field->signal_changed().connect([this] { refresh(); });
        field->signal_activate().connect([this] { commit(); });
    }
    save_.signal_clicked().connect([this] { commit(); });
    cancel_.signal_clicked().connect([this] { cancel(); });
    // Return saves only while Save is enabled; Esc closes without writing.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Return and Esc before the focused child does, so the
    // entry cannot use the key up first.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key == GDK_KEY_Escape) {
                cancel();
                return true;
            }
            if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
                commit();
                return true;
            }
            return false;
        },
        false);
    add_controller(keys);
    // Covers a close that comes from outside the buttons. Returning false lets GTK's own closing
    // go on.
    signal_close_request().connect(
        [this] {
            finish();
            return false;
        },
        false);
    refresh();
}

// An editor destroyed while still open reports its end here; after an ordinary close this does
// nothing.
BookmarkEditor::~BookmarkEditor() { finish(); }

void BookmarkEditor::presentOver(Gtk::Window* parent) {
    if (parent) {
        set_transient_for(*parent);
        if (auto host = sheetHostFor(parent->gobj())) attachment_ = host->attachSheet();
    }
    present();
    title_.grab_focus();
}

// Starts from original_, so what the form does not show, such as the id, passes through unchanged.
Bookmark BookmarkEditor::bookmark() const {
    Bookmark copy = original_;
    copy.title = title_.get_text().raw();
    copy.address = address_.get_text().raw();
    copy.folder = folder_.get_text().raw();
    copy.favorite = favorite_.get_active();
    return copy;
}

bool BookmarkEditor::canSave() const { return canSaveBookmark(bookmark()); }

void BookmarkEditor::refresh() { save_.set_sensitive(canSave()); }

void BookmarkEditor::commit() {
    if (finished_ || !canSave()) return;
    // Saving comes before finish(), because the closed callback may make the owner let go of the
    // editor.
    if (save_action_) save_action_(bookmark());
    finish();
    hide();
}

void BookmarkEditor::cancel() {
    if (finished_) return;
    finish();
    hide();
}

void BookmarkEditor::finish() {
    if (finished_) return;
    // Set before the callback runs, so a callback that leads back into cancel() or finish() stops
    // at the flag. The callback is moved into a local first and its captures stay alive while it
    // runs.
    finished_ = true;
    attachment_.reset();
    if (auto closed = std::move(closed_)) closed();
}

}  // namespace norvale
