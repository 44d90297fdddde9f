/*
 * Checks that an applied appearance overrides what GTK's settings held before, be it the
 * prefer-dark flag or a theme that is dark by name. Each test writes the default GtkSettings
 * object, applies an appearance and reads the same object back. Those settings are shared by the
 * whole process, so each test first sets the value it depends on.
 */
#include "foundation/Appearance.hpp"

#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace norvale;

namespace {

bool prefersDark() {
    // GTK writes a gboolean, which is as wide as an int, through the pointer, so a bool here would
    // be overrun.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

TEST(AppearanceViewTest, TheChosenAppearanceWinsOverTheDesktop) {
    norvale::test::ensureDisplay();
    // As if the desktop asked for dark.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    applyAppearance(AppAppearance::light);
    EXPECT_FALSE(prefersDark());
    applyAppearance(AppAppearance::dark);
    EXPECT_TRUE(prefersDark());
    applyAppearance(AppAppearance::light);
    EXPECT_FALSE(prefersDark());
    EXPECT_EQ(appliedAppearance(), AppAppearance::light);
}

TEST(AppearanceViewTest, ADarkThemeByNameDoesNotMakeTheLightAppearanceDark) {
    norvale::test::ensureDisplay();
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
    applyAppearance(AppAppearance::light);
    // g_object_get returns a newly allocated copy of the string, which the caller must free.
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    EXPECT_STREQ(theme, "Adwaita");
    g_free(theme);
    EXPECT_FALSE(prefersDark());
    applyAppearance(AppAppearance::dark);
    EXPECT_TRUE(prefersDark());
}

}  // namespace
