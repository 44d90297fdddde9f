#pragma once

// A clear area that takes the clicks where nothing else lies, read as a
// button: behind a panel a click on it closes the panel, around a link
// preview's card it closes the preview. It draws nothing; its owner paints
// any dimming. Made hidden.

#include <glibmm/extraclassinit.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

namespace norvale {

class Scrim : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    explicit Scrim(std::function<void()> clicked)
        : Glib::ObjectBase("NorvaleScrim"), Glib::ExtraClassInit(&Scrim::classInit) {
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([clicked = std::move(clicked)](int, double, double) {
            if (clicked) clicked();
        });
        add_controller(click);
        set_visible(false);
    }
    void setLabel(const std::string& label) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

private:
    static void classInit(void* klass, void*) {
        gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_BUTTON);
    }
};

}  // namespace norvale
