#pragma once

// The sidebar's edge: the task that hides a revealed sidebar one second after
// the pointer left it, and the strip on the sidebar's trailing edge that
// makes it wider or narrower.

#include "foundation/Scheduler.hpp"

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>

namespace norvale {

class BrowserStore;

// Waits one second, then asks the model to conceal the sidebar: only while
// the pointer is away, the sidebar is unpinned, nobody works in it and it is
// shown. Any change of those four cancels the wait and decides again, so a
// pointer that comes back within the second keeps the sidebar.
class SidebarConcealTask {
public:
    static constexpr double delay = 1.0;

    struct State {
        bool hovering = false;
        bool pinned = false;
        bool sidebarShown = false;
        bool interactionActive = false;
    };

    SidebarConcealTask(Scheduler& scheduler, std::function<void()> conceal);

    // Called on every change that may matter; the same state again changes nothing.
    void update(const State& state);
    // The four words the task is keyed by, "false-false-true-false".
    static std::string key(const State& state);
    bool waiting() const { return wait_.pending(); }

private:
    std::optional<std::string> key_;
    std::function<void()> conceal_;
    DelayedTask wait_;
};

// The strip over the sidebar's trailing edge: dragging it resizes the
// sidebar from the width the drag began at plus the whole way the pointer
// went, never by adding steps; the arrow keys and the accessibility value
// change it by 20. The model keeps the width within its limits.
class SidebarResizeHandle : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    static constexpr double keyboardStep = 20;

    explicit SidebarResizeHandle(BrowserStore& store);
    ~SidebarResizeHandle() override;

    // The width the running drag started from; none between drags.
    const std::optional<double>& resizeOrigin() const { return origin_; }
    // One drag update, `translation` points from where the drag began.
    void dragChanged(double translation);
    void dragEnded();
    void adjust(double step);
    void updateTexts();

private:
    void updateValue();
    static void classInit(void* klass, void*);

    BrowserStore& store_;
    std::optional<double> origin_;
    double startX_ = 0;  // where the drag began, in the window's coordinates
    sigc::connection width_;
    sigc::connection language_;
};

}  // namespace norvale
