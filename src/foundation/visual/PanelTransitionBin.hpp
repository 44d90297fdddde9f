#pragma once

#include "foundation/visual/Motion.hpp"

#include <gtkmm/widget.h>

#include <functional>

namespace norvale {

// Holds one panel of the window's overlay area and plays panelTransition on
// it: the panel fades in or out while it scales about its centre, with the
// curves of the desktop's current motion setting.
class PanelTransitionBin : public Gtk::Widget {
public:
    explicit PanelTransitionBin(Gtk::Widget& panel);
    ~PanelTransitionBin() override;

    // Shows the panel and plays the insertion.
    void appear(PanelEmphasis emphasis);
    // Plays the removal, then hides the bin and calls `gone`. A later
    // appear() cancels it, and `gone` is not called.
    void disappear(PanelEmphasis emphasis, std::function<void()> gone = {});

    double scale() const { return scale_; }
    double opacity() const { return opacity_; }
    // The transition of the last appear() or disappear().
    const PanelTransition& transition() const { return transition_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void present(double scale, double opacity);

    FrameAnimation animation_;
    PanelTransition transition_;
    double scale_ = 1, opacity_ = 1;
};

}  // namespace norvale
