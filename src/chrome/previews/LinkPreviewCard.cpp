/*
 * Shows link previews as stacked layers, each with a dimming backdrop and a card holding the tab's
 * live page. The stack matches its layers to the model's previews, and each card then reads the
 * closing and expanding ids to start its own animation. Two progress values, arrival_ and growth_,
 * determine opacity, size and position, and every animation frame goes through applyLook(). When a
 * close or an expansion ends, the card first lets go of the page and then tells the model from an
 * idle callback, so the model can remove the layer without interrupting its animation.
 */
#include "chrome/previews/LinkPreviewCard.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"
#include "model/store/BrowserStore.hpp"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

// Installs the style once per process; the plain static flag is enough because this runs on the
// main thread only. The priority is one above the application level, so these rules win over
// equally specific ones installed there.
void ensurePreviewStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        ".preview-card-backdrop, .preview-card-backdrop:hover, .preview-card-backdrop:active { background: black; "
        "border-radius: 0; box-shadow: none; }"
        ".preview-card { border-radius: 22px; box-shadow: 0 14px 28px rgba(0,0,0,0.28);"
        "  outline: 0.5px solid rgba(255,255,255,0.16); outline-offset: -0.5px; }"
        ".preview-card.expanded { border-radius: 0; box-shadow: none; outline-color: transparent; }"
        ".preview-card-base { background: @window_bg_color; }"
        ".preview-card-failure { background: alpha(@window_bg_color, 0.96); padding: 32px; }"
        ".preview-card-expand { min-width: 36px; min-height: 36px; border-radius: 18px;"
        "  background: alpha(@window_bg_color, 0.92); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void setLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

// Depth 1 gives 0.7, depth 2 gives 0.49 and depth 3 gives 0.343. A depth below 1 counts as 1, so a
// card is never larger than the first one.
double LinkPreviewCard::cardScale(int depth) { return std::pow(depthScale, std::max(depth, 1)); }

// Builds the layer from back to front: the backdrop, then the card with its base, page, failure
// panel, progress bar and expand button. The order of the add_overlay calls decides what covers
// what, so the page has to be attached before the controls.
LinkPreviewCard::LinkPreviewCard(std::shared_ptr<BrowserStore> store, std::shared_ptr<BrowserTab> tab, int depth)
    : Glib::ObjectBase("NorvaleLinkPreviewCard"),
      store_(std::move(store)),
      tab_(std::move(tab)),
      depth_(depth),
      arrivalAnimation_(*this),
      growthAnimation_(*this) {
    ensurePreviewStyle();
    // A button, so the whole dimmed area reads as one that closes the preview.
    auto* backdrop = Gtk::make_managed<Gtk::Button>();
    backdrop->set_has_frame(false);
    // Clicks still work, but keyboard focus cannot land on the backdrop.
    backdrop->set_focusable(false);
    backdrop->add_css_class("preview-card-backdrop");
    setLabel(*backdrop, localizedText("Close the preview", "Önizlemeyi kapat"));
    // Closes whichever preview is in front. That is this card's own, as update() lets only the
    // front layer take clicks. The animation waits until the model names this tab in
    // previewClosingID.
    backdrop->signal_clicked().connect([this] { store_->closeFrontPreview(); });
    backdrop_ = backdrop;
    // This widget is not a container, so its children are parented by hand and need
    // releaseChildren() at the end. The backdrop comes before the card and is therefore drawn
    // beneath it.
    backdrop_->set_parent(*this);

    card_ = Gtk::make_managed<Gtk::Overlay>();
    card_->add_css_class("preview-card");
    // Clips the page to the card's rounded corners.
    card_->set_overflow(Gtk::Overflow::HIDDEN);
    card_->set_name("link-preview-" + std::to_string(depth_));
    base_ = Gtk::make_managed<Gtk::Box>();
    base_->add_css_class("preview-card-base");
    // The base is the overlay's main child and fills the card with the window colour while there
    // is no page, for example after releasePage().
    card_->set_child(*base_);
    attachPage();

    failure_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    failure_->add_css_class("preview-card-failure");
    failure_->set_valign(Gtk::Align::FILL);
    auto* title = Gtk::make_managed<Gtk::Label>(localizedText("The page could not be opened", "Sayfa açılamadı"));
    title->add_css_class("heading");
    title->set_vexpand(true);
    title->set_valign(Gtk::Align::END);
    failure_->append(*title);
    failureText_ = Gtk::make_managed<Gtk::Label>();
    failureText_->set_wrap(true);
    failureText_->set_justify(Gtk::Justification::CENTER);
    failure_->append(*failureText_);
    auto* retry = Gtk::make_managed<Gtk::Button>(localizedText("Try Again", "Yeniden Dene"));
    retry->set_halign(Gtk::Align::CENTER);
    retry->set_vexpand(true);
    retry->set_valign(Gtk::Align::START);
    retry->signal_clicked().connect([this] { tab_->reload(); });
    failure_->append(*retry);
    card_->add_overlay(*failure_);

    progress_ = Gtk::make_managed<LoadProgressBar>();
    progress_->set_valign(Gtk::Align::START);
    // Clicks on the bar's strip reach the page underneath.
    progress_->set_can_target(false);
    progress_->setTab(tab_);
    card_->add_overlay(*progress_);

    expand_ = Gtk::make_managed<Gtk::Button>();
    expand_->set_icon_name("view-fullscreen-symbolic");
    expand_->add_css_class("preview-card-expand");
    applyBrowserButtonStyle(*expand_);
    expand_->set_halign(Gtk::Align::END);
    expand_->set_valign(Gtk::Align::START);
    // Calls both setters through member pointers, for a margin of 12 at the end and at the top.
    for (auto side : {&Gtk::Widget::set_margin_end, &Gtk::Widget::set_margin_top}) (expand_->*side)(12);
    expand_->set_tooltip_text(localizedText("Expand to a normal tab", "Normal sekmeye büyüt"));
    setLabel(*expand_, localizedText("Expand the preview to a normal tab", "Önizlemeyi normal sekmeye büyüt"));
    expand_->set_name("link-preview-expand");
    expand_->signal_clicked().connect([this] { store_->expandPreview(tab_->id()); });
    card_->add_overlay(*expand_);
    card_->set_parent(*this);

    // The observers capture this, so they are kept for disconnecting. A focus request reaches
    // every card, and only the front one with a page acts on it.
    connections_ = {
        tab_->failure.observe([this] { updateFailure(); }),
        store_->webFocusRequest.observe([this] {
            if (isFront() && page_) gtk_widget_grab_focus(page_);
        }),
    };
    releaseChildrenOnDestroy(*this, [this] {
        for (auto& c : connections_) c.disconnect();
        releasePage();
    });
    // Picks up a failure that the tab had before it was observed.
    updateFailure();
    // arrival_ is still 0, so the card and its backdrop start fully transparent until the layer is
    // mapped.
    applyLook();
    // The arrival starts once the layer is on screen, so it has frames.
    signal_map().connect([this] { arrive(); }, false);
}

// Does the destroy handler's work again. A second pass changes nothing: the connections are
// already cut and page_ is null.
LinkPreviewCard::~LinkPreviewCard() {
    for (auto& c : connections_) c.disconnect();
    releasePage();
    releaseChildren(*this);
}

// Puts the tab's web view into the card. Without a view page_ stays null, and the focus and
// release code skips it. A widget can have only one parent, so a view that sits elsewhere is taken
// out first.
void LinkPreviewCard::attachPage() {
    WebKitWebView* view = tab_->webView();
    if (!view) return;
    page_ = GTK_WIDGET(view);
    if (GtkWidget* parent = gtk_widget_get_parent(page_)) {
        if (parent == GTK_WIDGET(card_->gobj())) return;
        gtk_widget_unparent(page_);
    }
    gtk_overlay_add_overlay(card_->gobj(), page_);
}

// Removes the page only while this card is still its parent, since it may have been moved
// elsewhere in the meantime. Clearing page_ makes later calls do nothing.
void LinkPreviewCard::releasePage() {
    // The page goes on without the card: as a tab, or to be disposed.
    if (page_ && gtk_widget_get_parent(page_) == GTK_WIDGET(card_->gobj()))
        gtk_overlay_remove_overlay(card_->gobj(), page_);
    page_ = nullptr;
}

// When the failure clears, the panel is only hidden; the old text stays in the label until the
// next failure replaces it.
void LinkPreviewCard::updateFailure() {
    const auto& failure = tab_->failure.get();
    failure_->set_visible(failure.has_value());
    if (failure) failureText_->set_text(*failure);
}

bool LinkPreviewCard::reduceMotion() const {
    return AccessibilityPreferences::shared().motion() == MotionSetting::reduced;
}

// The last preview in the model is the front one. The comparison is by id, and with no previews
// the answer is false.
bool LinkPreviewCard::isFront() const {
    const auto& previews = store_->previews.get();
    return !previews.empty() && previews.back()->id() == tab_->id();
}

// The depth changes the size only in size_allocate_vfunc(), hence the request for a new
// allocation. The step to the new size is not animated.
void LinkPreviewCard::setDepth(int depth) {
    if (depth == depth_) return;
    depth_ = depth;
    card_->set_name("link-preview-" + std::to_string(depth_));
    queue_allocate();
}

// Can be called on any model change. A close or expansion of any preview blocks clicks on every
// layer, but only the card whose id matches starts moving. Repeated calls during an animation are
// stopped by the flags in startClose() and startExpand().
void LinkPreviewCard::update() {
    const bool front = isFront();
    const bool transition = store_->previewClosingID.get() || store_->previewExpandingID.get();
    set_can_target(front && !transition);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !front, -1);
    if (store_->previewClosingID.get() == tab_->id()) startClose();
    if (store_->previewExpandingID.get() == tab_->id()) startExpand();
}

// Runs on each map, and the flags let only the first one start the arrival. A card that is closing
// or finished does not come in again.
void LinkPreviewCard::arrive() {
    if (arrivedTarget_ || closing_ || finished_) return;
    arrivedTarget_ = true;
    const double from = arrival_;
    arrivalAnimation_.start(reduceMotion() ? reducedMotionAnimation : previewSpringAnimation, [this, from](double p) {
        arrival_ = interpolate(from, 1, p);
        applyLook();
    });
}

// Fades from wherever the arrival has got to: a close at arrival_ 0.6 runs from 0.6 down to 0,
// without jumping to 1 first. Clearing arrivedTarget_ makes arrived() false from the start of the
// close.
void LinkPreviewCard::startClose() {
    if (closing_ || finished_) return;
    closing_ = true;
    arrivedTarget_ = false;
    const double from = arrival_;
    arrivalAnimation_.start(
        reduceMotion() ? reducedMotionAnimation : previewCloseAnimation,
        [this, from](double p) {
            arrival_ = interpolate(from, 0, p);
            applyLook();
        },
        [this] { finishClose(); });
}

// The square corners come with the first frame, not at the end of the growth. Under reduced motion
// growth_ stays 0 and the model is told without any growing.
void LinkPreviewCard::startExpand() {
    if (expanded_ || finished_) return;
    expanded_ = true;
    card_->add_css_class("expanded");
    if (reduceMotion()) {
        finishExpand();
        return;
    }
    growthAnimation_.start(
        previewSpringAnimation,
        [this](double p) {
            growth_ = p;
            applyLook();
        },
        [this] { finishExpand(); });
}

void LinkPreviewCard::finishClose() { finish(&BrowserStore::finishPreviewClose); }

void LinkPreviewCard::finishExpand() { finish(&BrowserStore::finishPreviewExpand); }

// The common end of a close and an expansion; finished_ lets only the first of them through. The
// page is released before the model is told, so the card no longer holds it when the model acts.
void LinkPreviewCard::finish(void (BrowserStore::*operation)(const Uuid&)) {
    if (finished_) return;
    finished_ = true;
    releasePage();
    // Once, after the animation, outside its frame: the model's answer
    // removes this layer. The model stays alive through the call.
    auto store = store_;
    // The id and the store are copied because the idle callback may run after this card is gone;
    // it must not capture this.
    const Uuid id = tab_->id();
    Glib::signal_idle().connect_once([store, id, operation] { ((*store).*operation)(id); });
}

// The backdrop follows both values: half arrived gives 0.32 * 0.5 = 0.16, and a full expansion
// brings it to 0. The allocation is queued because size_allocate_vfunc() reads the same two
// values.
void LinkPreviewCard::applyLook() {
    backdrop_->set_opacity(backdropOpacity * arrival_ * (1 - growth_));
    card_->set_opacity(arrival_);
    expand_->set_opacity(1 - growth_);
    queue_allocate();
}

Gtk::SizeRequestMode LinkPreviewCard::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

// Asks for no space at all, so a preview never makes the window larger; the layer takes what it is
// given. A baseline of -1 means there is none.
void LinkPreviewCard::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Places the card centred in the area. In 1000 by 800 at depth 1 it is 700 by 560 at (150, 120);
// with growth_ at 0.5 it is 850 by 680, and at 1 it fills the area.
void LinkPreviewCard::size_allocate_vfunc(int width, int height, int baseline) {
    backdrop_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    const double scale = cardScale(depth_);
    const double w = interpolate(width * scale, width, growth_);
    const double h = interpolate(height * scale, height, growth_);
    // At least one pixel each way, so a tiny area does not round the card down to nothing.
    const int cw = std::max(1, static_cast<int>(std::lround(w)));
    const int ch = std::max(1, static_cast<int>(std::lround(h)));
    const double x = (width - cw) / 2.0;
    const double y = (height - ch) / 2.0;
    // The frame as laid out, without the scale and drop of the arrival added below.
    cardFrame_ = Gdk::Rectangle(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), cw, ch);
    // On the way in: a little smaller and lower, about the card's centre.
    const bool still = reduceMotion();
    // Under reduced motion the card counts as settled, which leaves its opacity as the only thing
    // that changes on arrival.
    const double settle = still ? 1 : arrival_;
    // Half arrived means a scale of 0.98 and a drop of 6. A value beyond 1 may enlarge the card
    // slightly, up to 1.008 at the limit of 1.2.
    const double grow = interpolate(0.96, 1, std::clamp(settle, 0.0, 1.2));
    const double drop = interpolate(12, 0, settle);
    GskTransform* transform = nullptr;
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(static_cast<float>(x + cw / 2.0), static_cast<float>(y + ch / 2.0 + drop));
    // The last step applies to the card first: its centre moves to the origin, it is scaled there,
    // and then it moves to its place. Scaling without this would pull it towards its top left
    // corner.
    transform = gsk_transform_translate(transform, &centre);
    transform = gsk_transform_scale(transform, static_cast<float>(grow), static_cast<float>(grow));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-cw / 2.0), static_cast<float>(-ch / 2.0));
    transform = gsk_transform_translate(transform, &back);
    // The allocation takes over the transform, as each step above took over the one before, so
    // nothing is released here.
    gtk_widget_allocate(GTK_WIDGET(card_->gobj()), cw, ch, -1, transform);
}

// All three model values lead to the same update(), which works out the whole state anew. The call
// at the end builds layers for previews that already exist.
LinkPreviewCardStack::LinkPreviewCardStack(std::shared_ptr<BrowserStore> store)
    : Glib::ObjectBase("NorvaleLinkPreviewCardStack"), store_(std::move(store)) {
    set_name("link-previews");
    auto changed = [this] { update(); };
    connections_ = {store_->previews.observe(changed), store_->previewClosingID.observe(changed),
                    store_->previewExpandingID.observe(changed)};
    releaseChildrenOnDestroy(*this, [this] {
        for (auto& c : connections_) c.disconnect();
        // The map holds plain pointers to the child widgets, so it is emptied before they are
        // released.
        layers_.clear();
    });
    update();
}

LinkPreviewCardStack::~LinkPreviewCardStack() {
    for (auto& c : connections_) c.disconnect();
    layers_.clear();
    releaseChildren(*this);
}

// Follows the model's order, because the map is sorted by id and says nothing about depth. A
// preview without a layer is left out.
std::vector<LinkPreviewCard*> LinkPreviewCardStack::layers() const {
    std::vector<LinkPreviewCard*> ordered;
    for (const auto& tab : store_->previews.get()) {
        const auto found = layers_.find(tab->id());
        if (found != layers_.end()) ordered.push_back(found->second);
    }
    return ordered;
}

// Brings the layers in line with the model in three passes: remove those that left, create and
// number the rest, then let each card read the closing and expanding ids. A layer that stays keeps
// its widget and so its running animation.
void LinkPreviewCardStack::update() {
    const auto& previews = store_->previews.get();
    // Layers of previews that left go without a further animation.
    for (auto it = layers_.begin(); it != layers_.end();) {
        const bool kept =
            std::any_of(previews.begin(), previews.end(), [&](const auto& tab) { return tab->id() == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // The parent holds the managed card, so unparenting can destroy it; the entry is erased
        // right away and the pointer is not used again.
        it->second->unparent();
        it = layers_.erase(it);
    }
    int depth = 0;
    Gtk::Widget* previous = nullptr;
    for (const auto& tab : previews) {
        ++depth;
        // A reference into the map: a new id gets a null entry, which the branch below fills.
        LinkPreviewCard*& layer = layers_[tab->id()];
        if (!layer) {
            layer = Gtk::make_managed<LinkPreviewCard>(store_, tab, depth);
            // Sibling order is drawing order, so each new card goes right after the preview before
            // it and is drawn over it. With no previous card it becomes the first child.
            gtk_widget_insert_after(GTK_WIDGET(layer->gobj()), GTK_WIDGET(gobj()),
                                    previous ? previous->gobj() : nullptr);
        }
        // Renumbers the cards that stay: when the first of two leaves, the second goes from depth
        // 2 to 1 and grows from 49 % to 70 %.
        layer->setDepth(depth);
        previous = layer;
    }
    // A card that finishes at once still tells the model from an idle callback, so the layers do
    // not change during this loop.
    for (LinkPreviewCard* layer : layers()) layer->update();
    // With no previews the stack steps aside, and clicks reach the page beneath it.
    set_can_target(!previews.empty());
    set_visible(!previews.empty());
}

Gtk::SizeRequestMode LinkPreviewCardStack::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LinkPreviewCardStack::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                         int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Every layer gets the whole area, as the backdrop must cover it; each card works out its own
// smaller frame.
void LinkPreviewCardStack::size_allocate_vfunc(int width, int height, int baseline) {
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling())
        child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace norvale
