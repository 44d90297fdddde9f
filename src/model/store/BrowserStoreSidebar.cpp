// The window model's overlay and sidebar state: closing panels, the unpinned
// sidebar sliding in and out at the window's edge, and its width.

#include "model/store/BrowserStore.hpp"

#include <algorithm>
#include <cmath>

namespace norvale {

void BrowserStore::dismissOverlay() {
    // With a docked sidebar this also closes the previews (setting any
    // overlay does); without one they stay.
    setOverlay(sidebarPinned.get() ? std::optional<BrowserOverlay>(BrowserOverlay::Kind::sidebar) : std::nullopt);
    addressError.set(std::nullopt);
    findMissed.set(false);
    webFocusRequest.set(Uuid::random());
}

void BrowserStore::revealSidebar() {
    if (overlay() || sidebarPinned.get() || !previews.get().empty()) return;
    setOverlay(BrowserOverlay::Kind::sidebar);
    // The rows show current playing and paused marks.
    for (const auto& tab : tabs.get()) tab->refreshMediaState();
}

void BrowserStore::concealSidebar() {
    if (sidebarPinned.get() || sidebarInteractionActive.get()) return;
    if (overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar)) setOverlay(std::nullopt);
}

void BrowserStore::resizeSidebar(double width) {
    if (!std::isfinite(width)) return;
    sidebarWidth.set(std::clamp(width, BrowserSession::minimumSidebarWidth, BrowserSession::maximumSidebarWidth));
    scheduleSave();
}

}  // namespace norvale
