#pragma once

// The layer over the page stage that carries the page into its card and
// back. For now it finishes every morph request on the next main-loop turn
// without drawing: an opening morph shows the map, a closing one hides it
// and gives the page focus. It marks the morph ready first, so the page
// stage lets the map show.
//
// Main thread only.

#include "model/tabmap/TabMapOperations.hpp"

#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace norvale {

class BrowserStore;

class TabMapMorphSurface : public Gtk::Widget {
public:
    explicit TabMapMorphSurface(std::shared_ptr<BrowserStore> store);
    ~TabMapMorphSurface() override;

private:
    void requestChanged();

    std::weak_ptr<BrowserStore> store_;
    sigc::connection requestConnection_;
    sigc::connection finishIdle_;
    std::optional<TabMapMorphRequest> running_;
};

}  // namespace norvale
