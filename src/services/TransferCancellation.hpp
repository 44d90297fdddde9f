#pragma once

// The cancellation of one network transfer: a GCancellable of its own that is
// cancelled when the caller's is, when the transfer takes too long, or when
// the transfer stops. Main thread only.

#include "foundation/GObjectHolder.hpp"

#include <gio/gio.h>

namespace norvale {

class TransferCancellation {
public:
    // `caller` may be null. The caller's cancellation reaches the transfer on
    // the next turn of the main loop, never inside the caller's own cancel
    // call, where finishing the transfer would run the caller's completion
    // before its cancel returned.
    TransferCancellation(GCancellable* caller, unsigned timeoutMilliseconds);
    ~TransferCancellation() { stop(); }
    TransferCancellation(const TransferCancellation&) = delete;
    TransferCancellation& operator=(const TransferCancellation&) = delete;

    // What the transfer's asynchronous calls take.
    GCancellable* get() const { return ours_.get(); }
    // The deadline cancelled the transfer.
    bool timedOut() const { return timedOut_; }
    // The caller asked to cancel, whether or not the transfer saw it yet.
    bool callerCancelled() const { return caller_ && g_cancellable_is_cancelled(caller_.get()); }

    // Leaves the caller's cancellable, drops the deadline and cancels whatever
    // of the transfer is still pending. Stopping again does nothing.
    void stop();

private:
    GObjectHolder<GCancellable> caller_;
    GObjectHolder<GCancellable> ours_;
    gulong callerHandler_ = 0;
    guint deadline_ = 0;
    bool timedOut_ = false;
};

}  // namespace norvale
