/*
 * Describes what is to be named, asks for the name in a small modal window and passes the answer
 * to the store. A SidebarEdit carries the kind, the optional target, the heading and the starting
 * text; the editor shows it and hands the typed text to its save callback, and applyEdit() picks
 * the store call from the kind. Every way out of the editor goes through finish(), whose flag lets
 * the closing callback run at most once.
 */
#include "sidebar/SidebarEdit.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/SidebarStyle.hpp"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>

namespace norvale {

namespace {

// Builds an edit from its parts; the id is left to the member's own initializer, so two requests
// for the same target still differ.
SidebarEdit request(SidebarEdit::Kind::Case what, std::optional<Uuid> target, std::string title, std::string text) {
    SidebarEdit edit;
    edit.kind = {what, target};
    edit.title = std::move(title);
    edit.text = std::move(text);
    return edit;
}

}  // namespace

std::string activeWorkspaceName(const BrowserStore& store) { return store.activeWorkspaceName(); }

SidebarEdit SidebarEdit::renameActiveWorkspace(const BrowserStore& store) {
    return request(Kind::Case::workspace, store.activeWorkspaceID.get(),
                   localizedText("The workspace's name", "Çalışma alanının adı"), activeWorkspaceName(store));
}

SidebarEdit SidebarEdit::renameGroup(const SidebarGroup& group) {
    return request(Kind::Case::group, group.id, localizedText("The group's name", "Grubun adı"), group.name);
}

// The field starts with the displayed title, so saving without typing sends that title to the
// store as the tab's name.
SidebarEdit SidebarEdit::renameTab(const BrowserTab& tab) {
    return request(Kind::Case::tab, tab.id(), localizedText("The tab's name", "Sekmenin adı"), tab.displayTitle());
}

// With no starting text, Save is insensitive until something other than white space is typed.
SidebarEdit SidebarEdit::newWorkspace() {
    return request(Kind::Case::newWorkspace, std::nullopt, localizedText("New workspace", "Yeni çalışma alanı"), "");
}

SidebarEdit SidebarEdit::newGroup() {
    return request(Kind::Case::newGroup, std::nullopt, localizedText("New tab group", "Yeni sekme grubu"), "");
}

// " Work " passes and is handed on with its spaces, while a lone space or line break does not.
// Trimming here only decides; it does not change the text.
bool isSavableName(std::string_view text) { return !trimmedWhitespaceAndNewlines(text).empty(); }

void applyEdit(BrowserStore& store, const SidebarEdit& edit, const std::string& text) {
    using Case = SidebarEdit::Kind::Case;
    // The three renames need a target and do nothing without one. The two creating kinds ignore
    // it.
    switch (edit.kind.what) {
    case Case::workspace:
        if (edit.kind.target) store.renameWorkspace(*edit.kind.target, text);
        break;
    case Case::group:
        if (edit.kind.target) store.renameGroup(*edit.kind.target, text);
        break;
    case Case::tab:
        if (edit.kind.target) store.renameTab(*edit.kind.target, text);
        break;
    case Case::newWorkspace:
        store.createWorkspace(text);
        break;
    case Case::newGroup:
        store.createGroup(text);
        break;
    }
}

SidebarNameEditor::SidebarNameEditor(SidebarEdit edit, std::function<void(const std::string&)> save,
                                     std::function<void()> closed)
    : edit_(std::move(edit)), saveAction_(std::move(save)), closed_(std::move(closed)) {
    set_modal(true);
    set_resizable(false);
    set_decorated(false);
    set_title(edit_.title);
    set_default_size(width, -1);
    add_css_class("sidebar-name-editor");

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    column->set_margin(24);
    column->set_size_request(width, -1);
    heading_.set_text(edit_.title);
    heading_.set_halign(Gtk::Align::START);
    AppTypography::apply(heading_, AppTypography::headline);
    column->append(heading_);

    field_.set_placeholder_text(localizedText("Name", "Ad"));
    field_.set_text(edit_.text);
    field_.set_hexpand(true);
    setAccessibleLabel(field_, edit_.title);
    column->append(field_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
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
    set_default_widget(save_);

    // Setting the starting text came before the signal was connected, so the first check has to be
    // made by hand.
    auto refresh = [this] { save_.set_sensitive(isSavableName(field_.get_text().raw())); };
    refresh();
    field_.signal_changed().connect(refresh);
    // Return in the field and a click on Save share commit(), so both follow the same checks.
    field_.signal_activate().connect([this] { commit(); });
    save_.signal_clicked().connect([this] { commit(); });
    cancel_.signal_clicked().connect([this] { cancel(); });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Esc before the focused field can use it. Other keys
    // return false and travel on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            cancel();
            return true;
        },
        false);
    add_controller(keys);
    // Closing the window from outside the buttons counts as leaving without saving. Returning
    // false lets GTK go on with the close.
    signal_close_request().connect(
        [this] {
            finish();
            return false;
        },
        false);
}

// Covers an editor destroyed while still open; after a commit or cancel the flag makes this a
// no-op.
SidebarNameEditor::~SidebarNameEditor() { finish(); }

void SidebarNameEditor::commit() {
    const std::string text = field_.get_text().raw();
    // The name is checked again because Return in the field gets here even while Save is
    // insensitive.
    if (finished_ || !isSavableName(text)) return;
    // The save callback runs before the closing one, so whoever handles the closing can count on
    // the name having been handed over.
    if (saveAction_) saveAction_(text);
    finish();
    hide();
}

void SidebarNameEditor::cancel() {
    if (finished_) return;
    finish();
    hide();
}

void SidebarNameEditor::finish() {
    if (finished_) return;
    // The flag is set before the callback runs, so a callback that leads back to finish() returns
    // at once instead of running twice.
    finished_ = true;
    if (auto closed = std::move(closed_)) closed();
}

}  // namespace norvale
