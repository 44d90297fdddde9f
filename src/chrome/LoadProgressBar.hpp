#pragma once

// The thin line at the top of a page that shows how far it has loaded. While
// the page loads the line follows its progress and never shows less than a
// sliver; when loading ends it runs to the full width while it fades out.
// Another tab gets the line afresh (setTab), from nothing and invisible.

#include "chrome/ChromeAnimation.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/visual/EmptyStates.hpp"

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace norvale {

class BrowserTab;

// The line's state and what each event does to it, without drawing.
class LoadProgressPhase {
public:
    static constexpr double minimumFraction = 0.03;

    // One change of the line: its length and whether it shows, either set at
    // once or animated.
    struct Step {
        enum class Motion { atOnce, animated };
        double fraction;
        bool visible;
        Motion motion;
        friend bool operator==(const Step&, const Step&) = default;
    };

    // The line comes on screen for a tab in this state.
    std::vector<Step> shown(bool isLoading, double progress) { return phase(isLoading, progress); }
    std::vector<Step> loadingChanged(bool isLoading, double progress) { return phase(isLoading, progress); }
    // Ignored unless the tab is loading.
    std::vector<Step> progressChanged(double progress);

    double fraction() const { return fraction_; }
    bool visible() const { return visible_; }
    bool loading() const { return loading_; }

private:
    std::vector<Step> phase(bool isLoading, double progress);
    Step apply(double fraction, bool visible, Step::Motion motion);

    double fraction_ = 0;
    bool visible_ = false;
    bool loading_ = false;
};

class LoadProgressBar : public Gtk::Widget {
public:
    static constexpr double lineHeight = 2;
    static constexpr int horizontalPadding = 10;

    LoadProgressBar();
    ~LoadProgressBar() override;

    // Follows `tab` from now on, starting over from an empty, invisible line;
    // none shows nothing.
    void setTab(const std::shared_ptr<BrowserTab>& tab);

    const LoadProgressPhase& phase() const { return phase_; }
    // What is drawn now, on the way to the phase's values.
    double drawnFraction() const { return line_->fraction(); }
    double drawnOpacity() const { return opacity_.value(); }
    ProgressLine& line() { return *line_; }

private:
    void play(const std::vector<LoadProgressPhase::Step>& steps);

    LoadProgressPhase phase_;
    ProgressLine* line_;
    AnimatedValue fraction_;
    AnimatedValue opacity_;
    std::weak_ptr<BrowserTab> tab_;
    ScopedConnections connections_;
};

}  // namespace norvale
