#include "foundation/RefreshCoalescer.hpp"

namespace norvale {

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, Scheduler& scheduler)
    : refresh_(std::move(refresh)), scheduler_(scheduler) {}

RefreshCoalescer::~RefreshCoalescer() { cancel(); }

void RefreshCoalescer::request() {
    if (token_) return;
    token_ = scheduler_.schedule(0, [this] {
        token_ = 0;
        if (refresh_) refresh_();
    });
}

void RefreshCoalescer::flush() {
    if (!token_) return;
    cancel();
    if (refresh_) refresh_();
}

void RefreshCoalescer::cancel() {
    if (!token_) return;
    scheduler_.cancel(token_);
    token_ = 0;
}

}  // namespace norvale
