#include "foundation/RefreshCoalescer.hpp"

#include <glib.h>

#include <utility>

namespace norvale {

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, Scheduler& scheduler)
    : refresh_(std::move(refresh)), scheduler_(scheduler) {}

RefreshCoalescer::~RefreshCoalescer() { cancel(); }

void RefreshCoalescer::request(RefreshTurn turn) {
    if (!pending()) {
        arm(turn);
        return;
    }
    if (turn == turn_) return;
    switch (turn) {
        case RefreshTurn::beforeFrame:
            // Every turn comes before the frame.
            return;
        case RefreshTurn::beforeInput: {
            const bool after = turn_ == RefreshTurn::afterInput;
            cancel();
            arm(turn);
            againAfterInput_ = after;
            return;
        }
        case RefreshTurn::afterInput:
            if (turn_ == RefreshTurn::beforeInput) {
                againAfterInput_ = true;
                return;
            }
            cancel();
            arm(turn);
            return;
    }
}

void RefreshCoalescer::arm(RefreshTurn turn) {
    turn_ = turn;
    if (turn != RefreshTurn::beforeFrame && &scheduler_ == &Scheduler::main()) {
        // The main loop's scheduler runs its work at the priority of input
        // events: a refresh ahead of input goes just above it, one after
        // input at the high idle priority, below every input event and still
        // above GTK's layout and drawing.
        idle_ = g_idle_add_full(
            turn == RefreshTurn::beforeInput ? G_PRIORITY_DEFAULT - 1 : G_PRIORITY_HIGH_IDLE,
            [](gpointer self) -> gboolean {
                auto* coalescer = static_cast<RefreshCoalescer*>(self);
                coalescer->idle_ = 0;
                coalescer->run();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return;
    }
    token_ = scheduler_.schedule(0, [this] {
        token_ = 0;
        run();
    });
}

void RefreshCoalescer::run() {
    // A refresh commonly cancels what is pending when it starts; the run
    // still owed after input is asked for once it is done.
    const bool again = std::exchange(againAfterInput_, false);
    if (refresh_) refresh_();
    if (again) request(RefreshTurn::afterInput);
}

void RefreshCoalescer::flush() {
    if (!pending()) return;
    cancel();
    if (refresh_) refresh_();
}

void RefreshCoalescer::cancel() {
    againAfterInput_ = false;
    if (idle_) g_source_remove(std::exchange(idle_, 0));
    if (!token_) return;
    scheduler_.cancel(token_);
    token_ = 0;
}

}  // namespace norvale
