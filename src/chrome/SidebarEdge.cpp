/*
 * Decides when a revealed sidebar is concealed, and turns drags and arrow keys into sidebar
 * widths. The conceal task reduces its inputs to one key and restarts its wait only when that key
 * changes. The resize handle keeps no width of its own apart from a drag's origin: its input goes
 * to the store through resizeSidebar, and the store's observed width comes back as the accessible
 * slider value.
 */
#include "chrome/SidebarEdge.hpp"

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>

#include <cmath>

namespace norvale {

SidebarConcealTask::SidebarConcealTask(Scheduler& scheduler, std::function<void()> conceal)
    : conceal_(std::move(conceal)), wait_(scheduler) {}

// update compares states by this text alone, so a field added to State has to be added here too,
// or a change of it would go unnoticed.
std::string SidebarConcealTask::key(const State& state) {
    auto word = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return word(state.hovering) + "-" + word(state.pinned) + "-" + word(state.sidebarShown) + "-" +
           word(state.interactionActive);
}

void SidebarConcealTask::update(const State& state) {
    const std::string next = key(state);
    // Repeating a state must not restart the second, or frequent updates could put the concealing
    // off forever. The key also stays after the wait has fired, so the same state does not conceal
    // twice. It starts empty, so the first call is always evaluated.
    if (key_ == next) return;
    key_ = next;
    // Cancelled before the conditions are checked, because a state that keeps the sidebar must
    // also drop a wait begun earlier.
    wait_.cancel();
    if (state.hovering || state.pinned || state.interactionActive || !state.sidebarShown) return;
    wait_.replace(delay, [this] {
        if (conceal_) conceal_();
    });
}

SidebarResizeHandle::SidebarResizeHandle(BrowserStore& store)
    : Glib::ObjectBase("NorvaleSidebarResizeHandle"),
      Glib::ExtraClassInit(&SidebarResizeHandle::classInit),
      store_(store) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "ew-resize");
    set_focusable(true);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    // The strip moves with the width it changes, so the pointer is followed
    // in the window's coordinates, where it does not move.
    auto windowX = [this](double x, double y) {
        // Without a root, or when the point cannot be converted, the strip's own x is used.
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
        GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(gobj()));
        if (root && gtk_widget_compute_point(gobj(), root, &in, &out)) return static_cast<double>(out.x);
        return x;
    };
    drag->signal_drag_begin().connect([this, windowX](double x, double y) { startX_ = windowX(x, y); });
    // The signal's own offsets are ignored, since they are relative to the moving strip. The
    // gesture is captured as a raw pointer because a counted reference inside its own handler
    // would keep it alive.
    drag->signal_drag_update().connect([this, windowX, gesture = drag.get()](double, double) {
        double x = 0, y = 0;
        if (!gesture->get_point(gesture->get_current_sequence(), x, y)) return;
        const double translation = windowX(x, y) - startX_;
        // A minimum distance of one point before the drag counts.
        if (!origin_ && std::abs(translation) < 1) return;
        // Once the origin is set, translations under one point count as well, so the pointer can
        // bring the width back to where it began.
        dragChanged(translation);
    });
    drag->signal_drag_end().connect([this](double, double) { dragEnded(); });
    add_controller(drag);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key == GDK_KEY_Right || key == GDK_KEY_Up || key == GDK_KEY_KP_Right || key == GDK_KEY_KP_Up) {
                adjust(keyboardStep);
                return true;
            }
            if (key == GDK_KEY_Left || key == GDK_KEY_Down || key == GDK_KEY_KP_Left || key == GDK_KEY_KP_Down) {
                adjust(-keyboardStep);
                return true;
            }
            // Other keys, such as Tab, travel on to the rest of the window.
            return false;
        },
        false);
    add_controller(keys);

    width_ = store_.sidebarWidth.observe([this] { updateValue(); });
    language_ = LanguageCenter::shared().observe([this] { updateTexts(); });
    updateTexts();
    updateValue();
}

void SidebarResizeHandle::classInit(void* klass, void*) {
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_SLIDER);
}

// Both observers capture this, and the store and the language centre can outlive the handle.
SidebarResizeHandle::~SidebarResizeHandle() {
    width_.disconnect();
    language_.disconnect();
}

// The first call of a drag fixes the origin: from 300, translations of 10 and then 30 give 310 and
// 330, not 340. When the pointer overshoots a limit and returns, the width still matches its
// position.
void SidebarResizeHandle::dragChanged(double translation) {
    if (!origin_) origin_ = store_.sidebarWidth.get();
    store_.resizeSidebar(*origin_ + translation);
}

// A leftover origin would make the next drag start from the old width and skip the one-point
// threshold.
void SidebarResizeHandle::dragEnded() { origin_.reset(); }

// Steps from the current width, not from a drag's origin, so a drag still running overrides the
// step at its next update.
void SidebarResizeHandle::adjust(double step) { store_.resizeSidebar(store_.sidebarWidth.get() + step); }

void SidebarResizeHandle::updateTexts() {
    const std::string label = localizedText("Sidebar width", "Kenar çubuğu genişliği");
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// The values travel as variable arguments that GTK reads as doubles, so each must be a double, and
// -1 ends the list.
void SidebarResizeHandle::updateValue() {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN,
                                   BrowserSession::minimumSidebarWidth, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX,
                                   BrowserSession::maximumSidebarWidth, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                   store_.sidebarWidth.get(), -1);
}

}  // namespace norvale
