/*
 * Turns a tab's loading state and progress into changes of the line's length and visibility, and
 * draws them. LoadProgressPhase keeps the state aimed for and answers each event with a list of
 * steps; LoadProgressBar passes it the events of the tab it observes and plays the steps on two
 * animated values, which write to the line. The steps must run in the order given, since a jump
 * may prepare the fade after it.
 */
#include "chrome/LoadProgressBar.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gtkmm/binlayout.h>

#include <algorithm>

namespace norvale {

std::vector<LoadProgressPhase::Step> LoadProgressPhase::phase(bool isLoading, double progress) {
    loading_ = isLoading;
    if (isLoading) {
        // The line jumps to the current progress without sliding there, then
        // fades in.
        const double start = std::max(progress, minimumFraction);
        // The entries of a braced list are evaluated left to right, so the first still sees the
        // old visible_. A hidden line at progress 0 gives 0.03 hidden at once, then 0.03 visible
        // animated.
        return {apply(start, visible_, Step::Motion::atOnce), apply(start, true, Step::Motion::animated)};
    }
    return {apply(1, false, Step::Motion::animated)};
}

std::vector<LoadProgressPhase::Step> LoadProgressPhase::progressChanged(double progress) {
    // Progress that arrives after loading has ended would pull the line back from its run to full
    // width.
    if (!loading_) return {};
    return {apply(std::max(progress, minimumFraction), visible_, Step::Motion::animated)};
}

// NaN gets this far because std::max returns its first argument when the comparison is false.
LoadProgressPhase::Step LoadProgressPhase::apply(double fraction, bool visible, Step::Motion motion) {
    // NaN progress would poison every later step; it counts as none.
    if (fraction != fraction) fraction = minimumFraction;
    fraction_ = fraction;
    visible_ = visible;
    return {fraction, visible, motion};
}

LoadProgressBar::LoadProgressBar()
    : Glib::ObjectBase("NorvaleLoadProgressBar"),
      line_(Gtk::make_managed<ProgressLine>(0, lineHeight, ProgressLine::Track::hidden)),
      fraction_(*this, 0, [this](double value) { line_->setFraction(value); }),
      opacity_(*this, 0, [this](double value) { line_->set_opacity(std::clamp(value, 0.0, 1.0)); }) {
    set_layout_manager(Gtk::BinLayout::create());
    set_can_target(false);
    hideFromAccessibility(*this);
    line_->set_parent(*this);
    line_->set_margin_start(horizontalPadding);
    line_->set_margin_end(horizontalPadding);
    line_->set_valign(Gtk::Align::START);
    line_->set_opacity(0);
    releaseChildrenOnDestroy(*this);
}

LoadProgressBar::~LoadProgressBar() {
    // Disconnected first, so that no observer plays steps on a line already released.
    connections_.clear();
    releaseChildren(*this);
}

void LoadProgressBar::setTab(const std::shared_ptr<BrowserTab>& tab) {
    connections_.clear();
    phase_ = LoadProgressPhase();
    fraction_.jumpTo(0);
    opacity_.jumpTo(0);
    tab_ = tab;
    if (!tab) return;
    // The callbacks hold no share in the tab, so observing does not keep it alive.
    auto* raw = tab.get();
    connections_ +=
        tab->isLoading.observe([this, raw] { play(phase_.loadingChanged(raw->isLoading.get(), raw->progress.get())); });
    connections_ += tab->progress.observe([this, raw] { play(phase_.progressChanged(raw->progress.get())); });
    play(phase_.shown(tab->isLoading.get(), tab->progress.get()));
}

void LoadProgressBar::play(const std::vector<LoadProgressPhase::Step>& steps) {
    const Animation animation = substituted(quickSpringAnimation, AccessibilityPreferences::shared().motion());
    // A page's first load shows without motion: on a slow renderer every
    // frame of the line redraws the window, and the engine holds the page's
    // first frame back until those frames stop.
    const auto tab = tab_.lock();
    const bool still = tab && tab->firstPageLoading();
    for (const auto& step : steps) {
        if (still) {
            fraction_.jumpTo(step.fraction);
            opacity_.jumpTo(step.visible ? 1 : 0);
        } else if (step.motion == LoadProgressPhase::Step::Motion::atOnce) {
            // Only the length jumps; the opacity stays with the step that follows.
            fraction_.jumpTo(step.fraction);
        } else {
            fraction_.animateTo(step.fraction, animation);
            opacity_.animateTo(step.visible ? 1 : 0, animation);
        }
    }
}

}  // namespace norvale
