#pragma once

// The centred notice of a local document that has no other view: an icon,
// the file's name and a line about it, and optionally one chip button. The
// unavailable notice ("Choose File…") and the summary of a file without a
// preview share it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

typedef struct _GIcon GIcon;

namespace norvale {

class DocumentNotice : public Gtk::Box {
public:
    struct Action {
        std::string title;
        std::function<void()> run;
    };
    // The icon is a named one, or the given GIcon when it is not null.
    DocumentNotice(const std::string& iconName, GIcon* icon, int iconSize, const std::string& name,
                   const std::string& message, std::optional<Action> action);

    Gtk::Image& icon() { return *icon_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& messageLabel() { return *message_; }
    // Null without an action.
    Gtk::Button* actionButton() { return button_; }

    static constexpr int spacing = 16;
    static constexpr int padding = 32;

private:
    Gtk::Image* icon_;
    Gtk::Label* name_;
    Gtk::Label* message_;
    Gtk::Button* button_ = nullptr;
};

}  // namespace norvale
