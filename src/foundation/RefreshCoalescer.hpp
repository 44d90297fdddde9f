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

// When the coming refresh must run. Every turn still comes before the next
// frame is laid out.
enum class RefreshTurn {
    // On the next turn of the loop.
    beforeFrame,
    // Also ahead of the input events already waiting: a change that moves the
    // keyboard, so that the next key goes where it now belongs.
    beforeInput,
    // Only after the input events already waiting and the work they set off:
    // a change reported from inside a widget's own handler (a text entry
    // reports an edit before it moves its caret), whose refresh must see the
    // widget as the handler leaves it.
    afterInput,
};

class RefreshCoalescer {
public:
    explicit RefreshCoalescer(std::function<void()> refresh, Scheduler& scheduler = Scheduler::main());
    ~RefreshCoalescer();
    RefreshCoalescer(const RefreshCoalescer&) = delete;
    RefreshCoalescer& operator=(const RefreshCoalescer&) = delete;

    // Asks for one refresh on the next turn; a refresh already asked for
    // covers this request too when its turn suits both. A pending refresh
    // moves ahead of input or back behind it as a request needs; one asked
    // for both ahead of and after input runs twice.
    void request(RefreshTurn turn = RefreshTurn::beforeFrame);
    // Runs the pending refresh now, whatever turn it waited for; nothing when
    // none is pending.
    void flush();
    // Drops the pending refresh.
    void cancel();
    bool pending() const { return token_ != 0 || idle_ != 0; }

private:
    void arm(RefreshTurn turn);
    void run();

    std::function<void()> refresh_;
    Scheduler& scheduler_;
    Scheduler::Token token_ = 0;
    unsigned idle_ = 0;  // the GLib source of a refresh ahead of or after input
    RefreshTurn turn_ = RefreshTurn::beforeFrame;
    bool againAfterInput_ = false;  // a pending refresh ahead of input runs once more after it
};

}  // namespace norvale
