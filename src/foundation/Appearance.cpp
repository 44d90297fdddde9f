#include "foundation/Appearance.hpp"

#include "foundation/visual/Stylesheet.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace norvale {

namespace {
AppAppearance current = AppAppearance::light;
}

void applyAppearance(AppAppearance appearance) {
    current = appearance;
    // Always one of the two, never "follow the system": the desktop's own
    // preference is overridden in both directions.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // A desktop theme that is dark by name ("Adwaita-dark") ignores the
    // preference, so the theme's light form is used and the preference picks.
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    if (theme && g_str_has_suffix(theme, "-dark")) {
        const std::string light(theme, strlen(theme) - strlen("-dark"));
        g_object_set(settings, "gtk-theme-name", light.c_str(), nullptr);
    }
    g_free(theme);
    g_object_set(settings, "gtk-application-prefer-dark-theme", appearance == AppAppearance::dark, nullptr);
    // The kit's own colours: the fills and the glass of this appearance.
    updateVisualKitAppearance(appearance);
}

AppAppearance appliedAppearance() { return current; }

}  // namespace norvale
