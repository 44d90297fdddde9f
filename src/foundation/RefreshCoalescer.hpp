#pragma once

// Folds the change notifications of one main-loop turn into one refresh.
//
// A view that observes several model fields connects every one of them to
// request(); however many of them change in one operation, the view's
// refresh runs once, on the next turn of the loop (before the next frame is
// laid out). flush() runs a pending refresh at once, for a caller that needs
// the view current now (a key press reading the rows). Destroying the
// coalescer drops a pending refresh, so a view that owns one never refreshes
// after it has gone.
//
// Main thread only.

#include "foundation/Scheduler.hpp"

#include <functional>

namespace norvale {

// When the coming refresh must run: before the next frame is laid out, or
// also ahead of the input events already waiting (a change that moves the
// keyboard, so that the next key goes where it now belongs).
enum class RefreshTurn { beforeFrame, beforeInput };

class RefreshCoalescer {
public:
    explicit RefreshCoalescer(std::function<void()> refresh, Scheduler& scheduler = Scheduler::main());
    ~RefreshCoalescer();
    RefreshCoalescer(const RefreshCoalescer&) = delete;
    RefreshCoalescer& operator=(const RefreshCoalescer&) = delete;

    // Asks for one refresh on the next turn; a refresh already asked for
    // covers this request too, unless this one must come ahead of input and
    // that one need not.
    void request(RefreshTurn turn = RefreshTurn::beforeFrame);
    // Runs the pending refresh now; nothing when none is pending.
    void flush();
    // Drops the pending refresh.
    void cancel();
    bool pending() const { return token_ != 0 || idle_ != 0; }

private:
    std::function<void()> refresh_;
    Scheduler& scheduler_;
    Scheduler::Token token_ = 0;
    unsigned idle_ = 0;  // the GLib source of a refresh ahead of input
    RefreshTurn turn_ = RefreshTurn::beforeFrame;
};

}  // namespace norvale
