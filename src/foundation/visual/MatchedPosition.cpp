#include "foundation/visual/MatchedPosition.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"

#include <gtkmm/snapshot.h>

#include <map>
#include <utility>

namespace norvale {

namespace {

using SourceKey = std::pair<unsigned, std::string>;

// The latest source of each identifier in each namespace.
std::map<SourceKey, MatchedPositionBin*>& sources() {
    static std::map<SourceKey, MatchedPositionBin*> all;
    return all;
}

void forget(MatchedPositionBin* bin) {
    auto& all = sources();
    for (auto it = all.begin(); it != all.end();) {
        if (it->second == bin)
            it = all.erase(it);
        else
            ++it;
    }
}

// The point where a bin's symbol is drawn now, in its root's coordinates.
std::optional<graphene_point_t> drawnCentre(MatchedPositionBin& bin, GtkWidget* root) {
    const graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(bin.get_width() / 2.0 + bin.offsetX()),
                                                        static_cast<float>(bin.get_height() / 2.0 + bin.offsetY()));
    graphene_point_t out;
    if (!gtk_widget_compute_point(GTK_WIDGET(bin.gobj()), root, &centre, &out)) return std::nullopt;
    return out;
}

}  // namespace

MatchedPositionBin::MatchedPositionBin(std::string_view identifier, Gtk::Widget& child)
    : Glib::ObjectBase("NorvaleMatchedPositionBin"), identifier_(identifier), travel_(*this) {
    // The child is looked up each time rather than kept: an owner-kept child
    // may leave before this bin does.
    child.set_parent(*this);
    // A source made before it was on screen takes over once it is.
    signal_map().connect([this] {
        if (pending_) queue_allocate();
    });
    releaseChildrenOnDestroy(*this, [this] {
        travel_.stop();
        forget(this);
    });
}

MatchedPositionBin::~MatchedPositionBin() {
    forget(this);
    releaseChildren(*this);
}

void MatchedPositionBin::setSource(bool source) {
    if (source == source_) return;
    source_ = source;
    pending_ = source;
    if (source) queue_allocate();
}

void MatchedPositionBin::takeOver() {
    pending_ = false;
    const auto space = chromeMorphNamespace(*this);
    if (!space) return;
    MatchedPositionBin*& current = sources()[{space->id, identifier_}];
    MatchedPositionBin* previous = current;
    current = this;
    if (!previous || previous == this || !previous->get_mapped()) return;
    if (AccessibilityPreferences::shared().motion() == MotionSetting::reduced) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    if (!root || gtk_widget_get_root(GTK_WIDGET(previous->gobj())) != root) return;
    const auto from = drawnCentre(*previous, GTK_WIDGET(root));
    // This one's own place, without any offset it is drawn at.
    const graphene_point_t own =
        GRAPHENE_POINT_INIT(static_cast<float>(get_width() / 2.0), static_cast<float>(get_height() / 2.0));
    graphene_point_t to;
    if (!from || !gtk_widget_compute_point(GTK_WIDGET(gobj()), GTK_WIDGET(root), &own, &to)) return;
    const double startX = from->x - to.x;
    const double startY = from->y - to.y;
    lastStart_ = {startX, startY};
    offsetX_ = startX;
    offsetY_ = startY;
    travel_.start(
        chromeMorphAnimation,
        [this, startX, startY](double progress) {
            offsetX_ = interpolate(startX, 0, progress);
            offsetY_ = interpolate(startY, 0, progress);
            queue_draw();
        },
        [this] {
            offsetX_ = offsetY_ = 0;
            queue_draw();
        });
}

Gtk::SizeRequestMode MatchedPositionBin::get_request_mode_vfunc() const {
    const Gtk::Widget* child = get_first_child();
    return child ? child->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void MatchedPositionBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (const Gtk::Widget* child = get_first_child())
        child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void MatchedPositionBin::size_allocate_vfunc(int width, int height, int baseline) {
    if (Gtk::Widget* child = get_first_child()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    // The ancestors are placed by now, so both centres can be compared.
    if (pending_ && get_mapped()) takeOver();
}

void MatchedPositionBin::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Widget* child = get_first_child();
    if (!child) return;
    if (offsetX_ == 0 && offsetY_ == 0) {
        snapshot_child(*child, snapshot);
        return;
    }
    const graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(offsetX_), static_cast<float>(offsetY_));
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &shift);
    snapshot_child(*child, snapshot);
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace norvale
