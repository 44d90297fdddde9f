#include "foundation/RefreshCoalescer.hpp"

#include <glib.h>

#include <utility>

namespace norvale {

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, Scheduler& scheduler)
    : refresh_(std::move(refresh)), scheduler_(scheduler) {}

RefreshCoalescer::~RefreshCoalescer() { cancel(); }

void RefreshCoalescer::request(RefreshTurn turn) {
    if (pending()) {
        if (turn == RefreshTurn::beforeFrame || turn_ == RefreshTurn::beforeInput) return;
        cancel();
    }
    turn_ = turn;
    auto run = [this] {
        token_ = 0;
        if (refresh_) refresh_();
    };
    if (turn == RefreshTurn::beforeInput && &scheduler_ == &Scheduler::main()) {
        // The main loop's scheduler runs its work at the priority of input
        // events; this refresh goes ahead of those already waiting.
        idle_ = g_idle_add_full(
            G_PRIORITY_DEFAULT - 1,
            [](gpointer self) -> gboolean {
                auto* coalescer = static_cast<RefreshCoalescer*>(self);
                coalescer->idle_ = 0;
                if (coalescer->refresh_) coalescer->refresh_();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return;
    }
    token_ = scheduler_.schedule(0, std::move(run));
}

void RefreshCoalescer::flush() {
    if (!pending()) return;
    cancel();
    if (refresh_) refresh_();
}

void RefreshCoalescer::cancel() {
    if (idle_) g_source_remove(std::exchange(idle_, 0));
    if (!token_) return;
    scheduler_.cancel(token_);
    token_ = 0;
}

}  // namespace norvale
