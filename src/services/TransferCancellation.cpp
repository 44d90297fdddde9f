/*
 * Ties a transfer's own cancellable to two triggers, the caller's cancellable and a main-loop
 * timeout. Both end in cancelling ours_, and stop() detaches both before it cancels ours_ itself.
 */
#include "services/TransferCancellation.hpp"

#include "services/AsyncReply.hpp"

#include <utility>

namespace norvale {

TransferCancellation::TransferCancellation(GCancellable* caller, unsigned timeoutMilliseconds)
    : caller_(GObjectHolder<GCancellable>::retain(caller)),
      ours_(GObjectHolder<GCancellable>::adopt(g_cancellable_new())) {
    if (caller_) {
        // The handler holds our cancellable, not this object: cancelling it
        // after the transfer ended does nothing.
        callerHandler_ = g_cancellable_connect(
            caller_.get(), G_CALLBACK(+[](GCancellable*, gpointer ours) {
                runLaterOnMainThread([ours = GObjectHolder<GCancellable>::retain(G_CANCELLABLE(ours))] {
                    g_cancellable_cancel(ours.get());
                });
            }),
            g_object_ref(ours_.get()), g_object_unref);
    }
    deadline_ = g_timeout_add(
        timeoutMilliseconds,
        [](gpointer self) -> gboolean {
            auto* cancellation = static_cast<TransferCancellation*>(self);
            // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared for stop(),
            // which would otherwise remove a source that no longer exists. The flag is set before
            // cancelling because g_cancellable_cancel runs connected handlers at once, and they
            // may ask timedOut().
            cancellation->deadline_ = 0;
            cancellation->timedOut_ = true;
            g_cancellable_cancel(cancellation->ours_.get());
            return G_SOURCE_REMOVE;
        },
        this);
}

void TransferCancellation::stop() {
    if (deadline_) g_source_remove(std::exchange(deadline_, 0));
    if (callerHandler_) g_cancellable_disconnect(caller_.get(), std::exchange(callerHandler_, 0));
    g_cancellable_cancel(ours_.get());
}

}  // namespace norvale
