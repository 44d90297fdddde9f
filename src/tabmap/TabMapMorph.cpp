#include "tabmap/TabMapMorph.hpp"

#include "model/store/BrowserStore.hpp"

namespace norvale {

TabMapMorphSurface::TabMapMorphSurface(std::shared_ptr<BrowserStore> store)
    : Glib::ObjectBase("NorvaleTabMapMorphSurface"), store_(store) {
    set_can_target(false);
    requestConnection_ = store->tabMapMorph.observe([this] { requestChanged(); });
    requestChanged();
}

TabMapMorphSurface::~TabMapMorphSurface() {
    requestConnection_.disconnect();
    finishIdle_.disconnect();
}

void TabMapMorphSurface::requestChanged() {
    auto store = store_.lock();
    if (!store) return;
    const auto& request = store->tabMapMorph.get();
    // The same request again leaves the pending finish alone.
    if (request == running_) return;
    running_ = request;
    finishIdle_.disconnect();
    if (!request) return;
    // The model is changed from the main loop, not from inside its own
    // notification.
    finishIdle_ = Glib::signal_idle().connect([this] {
        auto store = store_.lock();
        if (!store || !running_) return false;
        const TabMapMorphRequest request = *running_;
        if (store->tabMapMorph.get() != request) return false;
        store->tabMapMorphReady.set(true);
        store->finishTabMapMorph(request);
        return false;
    });
}

}  // namespace norvale
