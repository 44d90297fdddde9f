/*
 * Gives existing widgets their glass and button looks through CSS classes, and keeps per-widget
 * settings as GObject data under string keys. Settings placed on a root are found by walking up
 * the parents at each call, so the answer depends on where the widget sits at that moment. The
 * morph decision combines a flag on the surface itself with a namespace found that way.
 */
#include "foundation/visual/Glass.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtkmm/button.h>

namespace norvale {

namespace {
// Reading casts the stored pointer without a check, so a key must be written and read with the
// same type. The morphs key holds a plain flag, not a heap cell.
constexpr const char* listHeightKey = "norvale-browser-list-height";
constexpr const char* morphNamespaceKey = "norvale-chrome-morph-namespace";
constexpr const char* morphsKey = "norvale-glass-morphs";

// Stored values are heap cells owned by the widget's object data.
template <class T>
void setInherited(Gtk::Widget& root, const char* key, std::optional<T> value) {
    if (!value) {
        // Clearing the entry also frees the old cell through its destroy function, and lookups
        // then go on to the parent.
        g_object_set_data(G_OBJECT(root.gobj()), key, nullptr);
        return;
    }
    g_object_set_data_full(G_OBJECT(root.gobj()), key, new T(*value),
                           [](gpointer cell) { delete static_cast<T*>(cell); });
}

template <class T>
const T* inherited(const Gtk::Widget& widget, const char* key) {
    // The walk starts at the widget itself, so the nearest value wins: 400 on a panel hides 500 on
    // its window.
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w))
        if (auto* value = static_cast<const T*>(g_object_get_data(G_OBJECT(w), key))) return value;
    return nullptr;
}
}  // namespace

void setBrowserListHeight(Gtk::Widget& root, double height) { setInherited<double>(root, listHeightKey, height); }

double browserListHeight(const Gtk::Widget& widget) {
    const double* height = inherited<double>(widget, listHeightKey);
    // The pointer is tested, not the number, so a stored height of 0 is returned as 0.
    return height ? *height : defaultBrowserListHeight;
}

void setChromeMorphNamespace(Gtk::Widget& root, std::optional<MorphNamespace> space) {
    setInherited<MorphNamespace>(root, morphNamespaceKey, space);
}

std::optional<MorphNamespace> chromeMorphNamespace(const Gtk::Widget& widget) {
    const MorphNamespace* space = inherited<MorphNamespace>(widget, morphNamespaceKey);
    return space ? std::optional(*space) : std::nullopt;
}

void applyBrowserGlass(Gtk::Widget& surface, double cornerRadius, GlassMorph morphs) {
    ensureVisualKit();
    surface.add_css_class("browser-glass");
    surface.add_css_class(cornerRadiusClass(cornerRadius));
    // GlassMorph::none stores a null pointer, which removes the flag, so applying again can switch
    // morphing off.
    g_object_set_data(G_OBJECT(surface.gobj()), morphsKey, GINT_TO_POINTER(morphs == GlassMorph::chrome));
}

GlassTransition glassMorphTransition(const Gtk::Widget& surface, MotionSetting motion) {
    const bool morphs = g_object_get_data(G_OBJECT(surface.gobj()), morphsKey) != nullptr;
    if (!morphs || !chromeMorphNamespace(surface)) return GlassTransition::none;
    return motion == MotionSetting::reduced ? GlassTransition::identity : GlassTransition::matchedGeometry;
}

void useBrowserButtonStyle(Gtk::Widget& root) {
    ensureVisualKit();
    root.add_css_class("browser-buttons");
}

void applyBrowserButtonStyle(Gtk::Button& button) {
    ensureVisualKit();
    button.add_css_class("browser-button");
}

void applyBrowserChipButtonStyle(Gtk::Button& button) {
    ensureVisualKit();
    button.add_css_class("browser-chip");
    AppTypography::apply(button, AppTypography::chipLabel);
}

WindowDragHandle::WindowDragHandle() {
    ensureVisualKit();
    add_css_class("window-drag-handle");
    set_hexpand(true);
    updateAccessibleLabel();
    // The callback captures this, so the connection has to be cut before the widget goes away;
    // both the destroy signal and the destructor do it, and a second disconnect does nothing.
    languageChange_ = LanguageCenter::shared().observe([this] { updateAccessibleLabel(); });
    signal_destroy().connect([this] { languageChange_.disconnect(); });
}

WindowDragHandle::~WindowDragHandle() { languageChange_.disconnect(); }

void WindowDragHandle::updateAccessibleLabel() {
    const std::string label = localizedText("Drag the window", "Pencereyi sürükle");
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace norvale
