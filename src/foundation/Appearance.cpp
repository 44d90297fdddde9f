#include "foundation/Appearance.hpp"

#include <gtk/gtk.h>

namespace norvale {

namespace {
AppAppearance current = AppAppearance::light;
}

void applyAppearance(AppAppearance appearance) {
    current = appearance;
    // Always one of the two, never "follow the system": the desktop's own
    // preference is overridden in both directions.
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", appearance == AppAppearance::dark, nullptr);
}

AppAppearance appliedAppearance() { return current; }

}  // namespace norvale
