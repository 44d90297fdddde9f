#pragma once

#include "foundation/Observable.hpp"
#include "foundation/visual/Motion.hpp"

namespace norvale {

// Whether surfaces may let what lies behind them show through.
enum class Transparency { full, reduced };

// The desktop's two settings that change how the interface draws: reduce
// motion is GTK's gtk-enable-animations turned off; reduce transparency is
// GNOME's high-contrast setting (org.gnome.desktop.a11y.interface), read only
// where that schema is installed. Main thread; both follow the desktop while
// the program runs.
class AccessibilityPreferences {
public:
    static AccessibilityPreferences& shared();

    bool reduceMotion();
    bool reduceTransparency();
    MotionSetting motion() { return reduceMotion() ? MotionSetting::reduced : MotionSetting::full; }
    Transparency transparency() { return reduceTransparency() ? Transparency::reduced : Transparency::full; }

    // Notifies after either setting changed.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

private:
    AccessibilityPreferences() = default;
    // Connects to the settings once the toolkit has a display.
    void attach();
    void readMotion();
    void readTransparency();

    bool attached_ = false;
    Observable<bool> reduceMotion_{false};
    Observable<bool> reduceTransparency_{false};
    sigc::signal<void()> changed_;
    void* highContrast_ = nullptr;  // GSettings*, kept for the life of the process
};

}  // namespace norvale
