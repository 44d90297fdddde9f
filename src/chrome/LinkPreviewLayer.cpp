/*
 * Shows one link preview as a card over the window and carries it through arrival, closing and
 * expansion into a tab. Two animated values drive what is seen: `arrived_` runs the fade, growth
 * and rise of the card, and `expanded_` takes it from its resting size to the full layer. The
 * store decides what happens: clicks only ask it, update() reads its closing and expanding IDs and
 * starts the matching animation, and finish() reports back once that has ended. The flags
 * `closing_`, `expanding_` and `finished_` keep repeated update() calls from starting or reporting
 * the same step twice.
 */
#include "chrome/LinkPreviewLayer.hpp"

#include "chrome/LoadProgressBar.hpp"
#include "chrome/PageStage.hpp"
#include "chrome/Scrim.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

void setLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

// Depths below 1 count as 1, and each further level multiplies by `depthScale` again. With a
// factor of 0.9, for example, depth 2 would give 0.81.
double LinkPreviewLayer::restingScale(int depth) { return std::pow(depthScale, std::max(depth, 1)); }

LinkPreviewLayer::LinkPreviewLayer(std::shared_ptr<BrowserStore> store, std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("NorvaleLinkPreviewLayer"),
      store_(std::move(store)),
      tab_(std::move(tab)),
      progress_(Gtk::make_managed<LoadProgressBar>()),
      expand_(Gtk::make_managed<Gtk::Button>()),
      arrived_(*this, 0, [this](double) { queue_allocate(); }),
      expanded_(*this, 0, [this](double value) {
          // The expand button fades out as the card grows: at a value of 0.25 it is at 0.75
          // opacity. The new allocation is needed because cardScale() depends on this value.
          expand_->set_opacity(1 - std::clamp(value, 0.0, 1.0));
          queue_allocate();
      }) {
    // The dimmed area around the card; the layer paints the dimming.
    auto* backdrop = Gtk::make_managed<Scrim>([this] { backdropClicked(); });
    backdrop->setLabel(localizedText("Close the preview", "Önizlemeyi kapat"));
    backdrop->set_visible(true);
    backdrop_ = backdrop;
    backdrop_->set_parent(*this);

    // The card: the page, then the failure notice, the progress line and the
    // expand button over it.
    auto* card = Gtk::make_managed<Gtk::Overlay>();
    card->add_css_class("link-preview-card");
    card->set_overflow(Gtk::Overflow::HIDDEN);
    page_ = Gtk::make_managed<PageContent>(tab_);
    card->set_child(*page_);
    progress_->set_valign(Gtk::Align::START);
    // Clicks on the line pass through to the page beneath it.
    progress_->set_can_target(false);
    card->add_overlay(*progress_);
    expand_->set_icon_name("view-fullscreen-symbolic");
    expand_->set_halign(Gtk::Align::END);
    expand_->set_valign(Gtk::Align::START);
    expand_->set_margin(12);
    expand_->set_size_request(36, 36);
    expand_->add_css_class("circular");
    expand_->set_name("link-preview-expand");
    expand_->signal_clicked().connect([this] {
        // Asked again at the moment of the click, because the preview may have stopped being the
        // front one, or have begun to leave, since the button was drawn.
        if (takesClicks()) store_->expandPreview(tab_->id());
    });
    card->add_overlay(*expand_);
    card_ = card;
    card_->set_parent(*this);
    progress_->setTab(tab_);

    expand_->set_tooltip_text(localizedText("Expand to a normal tab", "Normal sekmeye büyüt"));
    setLabel(*expand_, localizedText("Expand the preview to a normal tab", "Önizlemeyi normal sekmeye büyüt"));

    connections_ += tab_->failure.observe([this] { updateFailure(); });
    // The observer goes first, so that a change of failure cannot rebuild the notice while the
    // children are being released.
    releaseChildrenOnDestroy(*this, [this] { connections_.clear(); });
    // The tab may have failed before this layer existed, so the present state is read once here.
    updateFailure();
    // The arrival waits until the layer is on screen, where it has frames.
    signal_map().connect([this] { arrive(); });
}

LinkPreviewLayer::~LinkPreviewLayer() {
    connections_.clear();
    releaseChildren(*this);
}

// Called each time the layer is mapped. The target serves as the memory of having arrived: it is 1
// from the first call on, so mapping the layer again does not replay the entrance.
void LinkPreviewLayer::arrive() {
    // Once, and not for a preview that is already leaving.
    if (closing_ || arrived_.target() == 1) return;
    // The card fades in, grows from 0.96 and rises 12 points.
    arrived_.animateTo(1, substituted(previewSpringAnimation, AccessibilityPreferences::shared().motion()));
}

void LinkPreviewLayer::setDepth(int depth) {
    if (depth == depth_) return;
    depth_ = depth;
    card_->set_name("link-preview-" + std::to_string(depth));
    // The depth enters through restingScale(), so the card needs a new size.
    queue_allocate();
}

// The last preview in the store's list is the front one; an empty list has none.
bool LinkPreviewLayer::isFront() const {
    const auto& previews = store_->previews.get();
    return !previews.empty() && previews.back()->id() == tab_->id();
}

// A closing or expanding preview blocks clicks whichever preview it is, so a second request cannot
// start during the change.
bool LinkPreviewLayer::takesClicks() const {
    return isFront() && !store_->previewClosingID.get() && !store_->previewExpandingID.get();
}

double LinkPreviewLayer::cardScale() const {
    // From a resting scale of 0.9, half expanded gives 0.95. The clamp keeps an animation value
    // beyond 1 from making the card larger than the layer.
    return interpolate(restingScale(depth_), 1, std::clamp(expanded_.value(), 0.0, 1.0));
}

double LinkPreviewLayer::backdropShade() const {
    // The shade grows with arrival and shrinks with expansion: fully arrived and a quarter
    // expanded leaves 75% of `backdropOpacity`.
    return backdropOpacity * std::clamp(arrived_.value(), 0.0, 1.0) * (1 - std::clamp(expanded_.value(), 0.0, 1.0));
}

void LinkPreviewLayer::backdropClicked() {
    if (takesClicks()) store_->closeFrontPreview();
}

// The notice is built afresh for each change: the old one is removed first, so there is at most
// one, and no failure leaves none. The casts rely on the constructor having made `card_` a
// Gtk::Overlay.
void LinkPreviewLayer::updateFailure() {
    const auto& failure = tab_->failure.get();
    if (failure_) {
        static_cast<Gtk::Overlay*>(card_)->remove_overlay(*failure_);
        failure_ = nullptr;
    }
    if (!failure) return;
    // The notice's background fills the card; its texts stand in the middle.
    auto* notice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    notice->add_css_class("link-preview-failure");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_vexpand(true);
    texts->set_margin(32);
    notice->append(*texts);
    auto* title = Gtk::make_managed<Gtk::Label>(localizedText("The page could not be opened", "Sayfa açılamadı"));
    AppTypography::apply(*title, AppTypography::headline);
    texts->append(*title);
    auto* text = Gtk::make_managed<Gtk::Label>(*failure);
    AppTypography::apply(*text, AppTypography::secondary);
    text->set_wrap(true);
    text->set_justify(Gtk::Justification::CENTER);
    texts->append(*text);
    auto* retry = Gtk::make_managed<Gtk::Button>(localizedText("Try Again", "Yeniden Dene"));
    retry->set_halign(Gtk::Align::CENTER);
    // A weak pointer, so that the button does not keep the tab alive; once the tab is gone a press
    // does nothing.
    std::weak_ptr<BrowserTab> weak = tab_;
    retry->signal_clicked().connect([weak] {
        if (auto tab = weak.lock()) tab->reload();
    });
    texts->append(*retry);
    static_cast<Gtk::Overlay*>(card_)->add_overlay(*notice);
    // Under the progress line and the expand button.
    gtk_widget_insert_after(GTK_WIDGET(notice->gobj()), GTK_WIDGET(card_->gobj()), GTK_WIDGET(page_->gobj()));
    failure_ = notice;
}

// Hands the end of an animation to the store as a member function, called with the tab's ID. The
// flag lets one report through, even if both a close and an expansion come to an end.
void LinkPreviewLayer::finish(void (BrowserStore::*operation)(const Uuid&)) {
    if (finished_) return;
    finished_ = true;
    // Outside the animation's frame, and only while the window model lives:
    // its answer removes this layer.
    std::weak_ptr<BrowserStore> weak = store_;
    // The ID is copied because the layer may be gone by the time the idle callback runs; the
    // callback does not touch the layer.
    const Uuid id = tab_->id();
    Glib::signal_idle().connect_once([weak, id, operation] {
        if (auto store = weak.lock()) ((*store).*operation)(id);
    });
}

// Brings the layer in line with the store and may be called any number of times: the flags and the
// remembered focus request make a repeat without a change harmless.
void LinkPreviewLayer::update() {
    page_->refresh();
    const bool front = isFront();
    set_can_target(takesClicks());
    // Previews behind the front one stay visible but are hidden from assistive technology.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !front, -1);
    const MotionSetting motion = AccessibilityPreferences::shared().motion();
    const Uuid id = tab_->id();
    if (!closing_ && store_->previewClosingID.get() == id) {
        // Set before the animation starts; it also stops arrive() from bringing a leaving card
        // back.
        closing_ = true;
        arrived_.animateTo(0, substituted(previewCloseAnimation, motion),
                           [this] { finish(&BrowserStore::finishPreviewClose); });
    }
    if (!expanding_ && store_->previewExpandingID.get() == id) {
        expanding_ = true;
        // Under reduced motion the preview becomes a tab at once, without growing.
        if (motion == MotionSetting::reduced)
            finish(&BrowserStore::finishPreviewExpand);
        else
            expanded_.animateTo(1, previewSpringAnimation, [this] { finish(&BrowserStore::finishPreviewExpand); });
    } else if (expanding_ && finished_ && !store_->previewExpandingID.get() && front) {
        // The model kept the preview (the window filled up meanwhile): it
        // goes back to its card and may be expanded again.
        expanding_ = false;
        // Cleared together with `expanding_`, as finish() would otherwise ignore the next
        // expansion. Under reduced motion the value never left 0, so the animation below starts
        // nothing.
        finished_ = false;
        expanded_.animateTo(0, substituted(previewSpringAnimation, motion));
    }
    // Keyboard focus follows the front preview.
    const Uuid& request = store_->webFocusRequest.get();
    if (front && lastFocusRequest_ != request) {
        // Remembered only while in front, so a request made while this preview lay behind another
        // is still answered when it comes to the front.
        lastFocusRequest_ = request;
        page_->focusPage();
    }
}

void LinkPreviewLayer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
    // The layer asks for no space and takes what its parent gives it.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void LinkPreviewLayer::size_allocate_vfunc(int width, int height, int baseline) {
    backdrop_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    const double scale = cardScale();
    // In a layer of 1000 by 700 at scale 0.9 the card is 900 by 630 and stands at 50, 35. The card
    // really gets this size, so the page is laid out for it and not merely drawn smaller.
    const int w = static_cast<int>(std::lround(width * scale)), h = static_cast<int>(std::lround(height * scale));
    int a, b, c, d;
    // The results are not used; GTK expects a widget to be measured before it is given a size. The
    // height is asked for the width just chosen.
    card_->measure(Gtk::Orientation::HORIZONTAL, -1, a, b, c, d);
    card_->measure(Gtk::Orientation::VERTICAL, w, a, b, c, d);
    card_->size_allocate(Gtk::Allocation((width - w) / 2, (height - h) / 2, w, h), baseline);
}

Gdk::RGBA LinkPreviewLayer::cardBaseColor() {
    // The window's own background, so that the card follows the appearance.
    return namedColor(*this, "theme_bg_color").value_or(Gdk::RGBA(1, 1, 1, 1));
}

// Paints from back to front: shade, shadow, base colour, card, outline. The backdrop widget is not
// drawn here; it is there to take clicks, and the shade is painted in its place.
void LinkPreviewLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const double arrival = std::clamp(arrived_.value(), 0.0, 1.0);
    const double expansion = std::clamp(expanded_.value(), 0.0, 1.0);
    const bool moves = AccessibilityPreferences::shared().motion() == MotionSetting::full;
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    const double backdrop = backdropShade();
    if (backdrop > 0) {
        const GdkRGBA black{0, 0, 0, static_cast<float>(backdrop)};
        const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, width, height);
        gtk_snapshot_append_color(s, &black, &all);
    }
    if (arrival <= 0) return;
    const auto a = card_->get_allocation();
    // The corners straighten as the card fills the layer; the shadow and the outline fade by the
    // same factor, so that nothing of the card's frame is left at full size.
    const float radius = static_cast<float>(cornerRadius * (1 - expansion));
    const graphene_rect_t cardRect =
        GRAPHENE_RECT_INIT(static_cast<float>(a.get_x()), static_cast<float>(a.get_y()),
                           static_cast<float>(a.get_width()), static_cast<float>(a.get_height()));
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &cardRect, radius);
    gtk_snapshot_push_opacity(s, arrival);
    gtk_snapshot_save(s);
    // Scale 0.96 and 12 points lower before it arrives, unless motion is reduced.
    const float scale = static_cast<float>(moves ? interpolate(0.96, 1, arrival) : 1);
    // Halfway through the arrival the scale is 0.98 and the card stands 6 points low.
    const float drop = static_cast<float>(moves ? 12 * (1 - arrival) : 0);
    // The scale works about the layer's centre, which is also the card's, so the card grows evenly
    // on all sides.
    const graphene_point_t centre = GRAPHENE_POINT_INIT(width / 2, height / 2 + drop);
    const graphene_point_t back = GRAPHENE_POINT_INIT(-width / 2, -height / 2);
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, scale, scale);
    gtk_snapshot_translate(s, &back);
    const GdkRGBA shadow{0, 0, 0, static_cast<float>(0.28 * (1 - expansion))};
    // Offset 14 downwards, no spread, blur 28. It is drawn before the clip is pushed, since it
    // lies outside the card's outline and would be cut away.
    gtk_snapshot_append_outset_shadow(s, &rounded, &shadow, 0, 14, 0, 28);
    gtk_snapshot_push_rounded_clip(s, &rounded);
    const Gdk::RGBA base = cardBaseColor();
    // Lies under the page, so that the card is not see-through where its content paints nothing.
    gtk_snapshot_append_color(s, base.gobj(), &cardRect);
    snapshot_child(*card_, snapshot);
    gtk_snapshot_pop(s);
    const GdkRGBA stroke{1, 1, 1, static_cast<float>(0.16 * (1 - expansion))};
    const float line[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const GdkRGBA strokes[4] = {stroke, stroke, stroke, stroke};
    // Drawn after the clip has ended and over the page, so that the content cannot cover the thin
    // outline.
    gtk_snapshot_append_border(s, &rounded, line, strokes);
    // Undoes the save and then the opacity push, in the reverse of the order in which they were
    // made.
    gtk_snapshot_restore(s);
    gtk_snapshot_pop(s);
}

}  // namespace norvale
