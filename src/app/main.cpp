// Norvale's entry point: one application object and its delegate, kept
// until the process ends.

#include "app/BrowserAppDelegate.hpp"
#include "foundation/visual/Resources.hpp"

#include <gtkmm.h>

int main(int argc, char* argv[]) {
    norvale::registerBundledResources();
    gtk_window_set_default_icon_name(norvale::BrowserAppDelegate::applicationID);
    auto application = Gtk::Application::create(norvale::BrowserAppDelegate::applicationID,
                                                Gio::Application::Flags::HANDLES_OPEN);
    // Never released: windows and services stay until the process ends.
    auto* delegate = new norvale::BrowserAppDelegate(application);
    return delegate->run(argc, argv);
}
