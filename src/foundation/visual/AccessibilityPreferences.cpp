/*
 * Caches two desktop settings as flags and keeps them current through GLib signals. The first read
 * that finds GTK's default settings connects the handlers and loads the values; later reads return
 * the cached flags. Handlers store new values in the observables, whose notifications are passed
 * on through one shared signal.
 */
#include "foundation/visual/AccessibilityPreferences.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace norvale {

namespace {
constexpr const char* interfaceSchema = "org.gnome.desktop.a11y.interface";
constexpr const char* highContrastKey = "high-contrast";

// g_settings_new aborts the program when a schema is not installed, and so does reading an absent
// key, so both are looked up first. The caller owns the returned object.
GSettings* highContrastSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, interfaceSchema, TRUE);
    if (!schema) return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, highContrastKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(interfaceSchema) : nullptr;
}
}  // namespace

AccessibilityPreferences& AccessibilityPreferences::shared() {
    static AccessibilityPreferences* preferences = new AccessibilityPreferences();  // never destroyed
    return *preferences;
}

bool AccessibilityPreferences::reduceMotion() {
    attach();
    return reduceMotion_.get();
}

bool AccessibilityPreferences::reduceTransparency() {
    attach();
    return reduceTransparency_.get();
}

void AccessibilityPreferences::attach() {
    if (attached_) return;
    GtkSettings* settings = gtk_settings_get_default();
    // Returning before attached_ is set lets a later read try again; until then both flags stay
    // false.
    if (!settings) return;
    attached_ = true;
    reduceMotion_.observe([this] { changed_.emit(); });
    reduceTransparency_.observe([this] { changed_.emit(); });
    g_signal_connect_swapped(settings, "notify::gtk-enable-animations",
                             G_CALLBACK(+[](AccessibilityPreferences* self) { self->readMotion(); }), this);
    readMotion();
    if (GSettings* highContrast = highContrastSettings()) {
        highContrast_ = highContrast;
        g_signal_connect_swapped(highContrast, "changed::high-contrast",
                                 G_CALLBACK(+[](AccessibilityPreferences* self) { self->readTransparency(); }), this);
        // GSettings reports changes of a key only once it has been read with a handler connected,
        // so this read must follow the connection.
        readTransparency();
    }
}

void AccessibilityPreferences::readMotion() {
    gboolean animations = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
    // The setting says that animations are on, so it is inverted.
    reduceMotion_.set(!animations);
}

// Needs highContrast_ to be set, which attach does before connecting this handler.
void AccessibilityPreferences::readTransparency() {
    reduceTransparency_.set(g_settings_get_boolean(static_cast<GSettings*>(highContrast_), highContrastKey));
}

}  // namespace norvale
