#pragma once

// A pending name request of the sidebar (a new workspace or group, or a new
// name for a workspace, a group or a tab), the sheet that asks for the name,
// and the window-model call that the entered name goes to.

#include "foundation/Uuid.hpp"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

class BrowserStore;
class BrowserTab;
struct SidebarGroup;

struct SidebarEdit {
    struct Kind {
        enum class Case { workspace, group, tab, newWorkspace, newGroup };
        Case what;
        // The workspace, group or tab to rename; none for the two new kinds.
        std::optional<Uuid> target;
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    // Fresh for every request, so each request opens an editor of its own.
    Uuid id = Uuid::random();
    Kind kind;
    std::string title;
    std::string text;  // what the field starts with

    // The sidebar's requests, with their titles in the interface language.
    static SidebarEdit renameActiveWorkspace(const BrowserStore& store);
    static SidebarEdit renameGroup(const SidebarGroup& group);
    static SidebarEdit renameTab(const BrowserTab& tab);
    static SidebarEdit newWorkspace();
    static SidebarEdit newGroup();
};

// The name of the active workspace; "Personal" when no workspace is active.
std::string activeWorkspaceName(const BrowserStore& store);

// Whether a typed name may be saved: something is left after trimming white
// space and line breaks.
bool isSavableName(std::string_view text);

// Hands the text, as typed, to the window model's operation for the edit's
// kind; the model trims it, cuts it and refuses what it must.
void applyEdit(BrowserStore& store, const SidebarEdit& edit, const std::string& text);

// The sheet: a heading, a name field and Cancel and Save. Save, and Return
// in the field, hand the typed text to `save` and close the sheet, unless
// only white space was typed; Cancel and Esc close it with no change.
// `closed` runs once, however the sheet goes.
class SidebarNameEditor : public Gtk::Window {
public:
    SidebarNameEditor(SidebarEdit edit, std::function<void(const std::string&)> save, std::function<void()> closed);
    ~SidebarNameEditor() override;

    const SidebarEdit& edit() const { return edit_; }
    Gtk::Entry& field() { return field_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Label& heading() { return heading_; }

    void commit();
    void cancel();

    static constexpr int width = 360;

private:
    void finish();

    SidebarEdit edit_;
    std::function<void(const std::string&)> saveAction_;
    std::function<void()> closed_;
    Gtk::Label heading_;
    Gtk::Entry field_;
    Gtk::Button cancel_, save_;
    bool finished_ = false;
};

}  // namespace norvale
