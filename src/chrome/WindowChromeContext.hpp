#pragma once

// What a window's root view hands down to every view inside it: the
// desktop's motion and transparency settings, the identity space of the
// chrome's morphing glass, whether the sidebar stands docked beside the page,
// and the greatest list height of the panels. The root view makes one and
// attaches it to itself; a view placed anywhere under it finds it with of().
//
// Main thread only.

#include "foundation/Observable.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/Glass.hpp"

namespace Gtk {
class Widget;
}

namespace norvale {

class WindowChromeContext {
public:
    WindowChromeContext();

    // A fresh identity space per window.
    const MorphNamespace chromeGeometry;
    // The pinned sidebar overlay has room beside the page.
    Observable<bool> docked{false};
    // The panels' list height for the window's current height.
    Observable<double> listHeight{defaultBrowserListHeight};

    MotionSetting motion() const { return AccessibilityPreferences::shared().motion(); }
    Transparency transparency() const { return AccessibilityPreferences::shared().transparency(); }
    bool reduceMotion() const { return motion() == MotionSetting::reduced; }

    // Makes the context the one of every widget under `root` (root included).
    void attach(Gtk::Widget& root);
    // The context of the nearest ancestor that has one; none outside a root view.
    static WindowChromeContext* of(const Gtk::Widget& widget);
};

}  // namespace norvale
