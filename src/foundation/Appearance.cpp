#include "foundation/Appearance.hpp"

#include "foundation/visual/Stylesheet.hpp"

#include <gtk/gtk.h>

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
    g_object_set(settings, "gtk-application-prefer-dark-theme", appearance == AppAppearance::dark, nullptr);
    // The kit's own colours: the fills and the glass of this appearance.
    updateVisualKitAppearance(appearance);
}

AppAppearance appliedAppearance() { return current; }

}  // namespace norvale
