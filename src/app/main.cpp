// Norvale's entry point. Until the application shell exists this opens one
// window that shows an empty web view.

#include "foundation/Appearance.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

int main(int argc, char* argv[]) {
    auto app = Gtk::Application::create("tr.tovel.Norvale", Gio::Application::Flags::NON_UNIQUE);
    app->signal_activate().connect([&app] {
        norvale::applyAppearance(norvale::AppAppearance::light);
        auto* window = new Gtk::ApplicationWindow(app);
        window->set_title("Norvale");
        window->set_default_size(1200, 800);
        GtkWidget* webView = webkit_web_view_new();
        gtk_window_set_child(GTK_WINDOW(window->gobj()), webView);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), "about:blank");
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    return app->run(argc, argv);
}
