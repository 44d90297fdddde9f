#include "foundation/visual/PanelTransitionBin.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"

#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace norvale {

PanelTransitionBin::PanelTransitionBin(Gtk::Widget& panel)
    : Glib::ObjectBase("NorvalePanelTransitionBin"),
      animation_(*this),
      transition_(panelTransition(MotionSetting::full, PanelEmphasis::regular)) {
    set_layout_manager(Gtk::BinLayout::create());
    panel.set_parent(*this);
    releaseChildrenOnDestroy(*this, [this] { animation_.stop(); });
}

PanelTransitionBin::~PanelTransitionBin() {
    animation_.stop();
    releaseChildren(*this);
}

void PanelTransitionBin::present(double scale, double opacity) {
    scale_ = scale;
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    queue_draw();
}

void PanelTransitionBin::appear(PanelEmphasis emphasis) {
    transition_ = panelTransition(AccessibilityPreferences::shared().motion(), emphasis);
    const double from = transition_.insertion.scale;
    set_visible(true);
    present(from, 0);
    // A spring may pass its target: the panel then grows a little beyond
    // full size before it settles.
    animation_.start(transition_.insertion.animation,
                     [this, from](double progress) { present(interpolate(from, 1, progress), progress); });
}

void PanelTransitionBin::disappear(PanelEmphasis emphasis, std::function<void()> gone) {
    transition_ = panelTransition(AccessibilityPreferences::shared().motion(), emphasis);
    const double to = transition_.removal.scale;
    const double startScale = scale_, startOpacity = opacity_;
    animation_.start(
        transition_.removal.animation,
        [this, to, startScale, startOpacity](double progress) {
            present(interpolate(startScale, to, progress), interpolate(startOpacity, 0, progress));
        },
        [this, gone = std::move(gone)] {
            set_visible(false);
            if (gone) gone();
        });
}

void PanelTransitionBin::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (opacity_ <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    const float x = static_cast<float>(get_width()) / 2, y = static_cast<float>(get_height()) / 2;
    gtk_snapshot_push_opacity(s, opacity_);
    gtk_snapshot_save(s);
    const graphene_point_t centre = GRAPHENE_POINT_INIT(x, y), back = GRAPHENE_POINT_INIT(-x, -y);
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale_), static_cast<float>(scale_));
    gtk_snapshot_translate(s, &back);
    Gtk::Widget::snapshot_vfunc(snapshot);
    gtk_snapshot_restore(s);
    gtk_snapshot_pop(s);
}

}  // namespace norvale
