/*
 * Keeps one tab's icon tied to its navigation. reset() draws a new token and cancels the pending
 * lookup; load() accepts only the current token and checks it again when the result arrives.
 */
#include "services/favicons/TabFavicon.hpp"

namespace norvale {

TabFavicon::~TabFavicon() = default;  // a running lookup is left to finish and find the state gone

void TabFavicon::cancelPending() {
    if (pending_) g_cancellable_cancel(pending_->cancellable.get());
    pending_.reset();
}

void TabFavicon::reset() {
    navigationID = Uuid::random();
    cancelPending();
    if (image.get()) image = GObjectHolder<GdkTexture>();
}

void TabFavicon::load(std::vector<std::string> candidates, const Uuid& token) {
    if (token != navigationID.get()) return;
    if (pending_) g_cancellable_cancel(pending_->cancellable.get());
    auto cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    pending_ = Pending{cancellable};
    std::weak_ptr<TabFavicon*> weak = self_;
    loader_->image(std::move(candidates), cancellable.get(), [weak, token, cancellable](FaviconImage result) {
        // Two loads for one navigation share a token, so the token test alone would let the
        // replaced lookup set its icon and clear the newer pending_.
        if (g_cancellable_is_cancelled(cancellable.get())) return;
        auto self = weak.lock();
        if (!self) return;
        TabFavicon& favicon = **self;
        if (favicon.navigationID.get() != token) return;
        favicon.image = result ? GObjectHolder<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(result.get()))
                               : GObjectHolder<GdkTexture>();
        favicon.pending_.reset();
    });
}

}  // namespace norvale
