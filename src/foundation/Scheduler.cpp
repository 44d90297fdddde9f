/*
 * Runs work at a later time in two ways. The main-loop form hands each task to GLib as an idle or
 * timeout source and keeps the source id under a token, while the manual form keeps tasks in a map
 * sorted by due time and runs them as its clock is moved. Both take a task out of their map before
 * running it, so the work may itself schedule or cancel. DelayedTask sits on either form and holds
 * at most one token.
 */
#include "foundation/Scheduler.hpp"

#include <glib.h>

#include <cmath>
#include <vector>

namespace norvale {

Scheduler& Scheduler::main() {
    static MainLoopScheduler scheduler;
    return scheduler;
}

struct MainLoopScheduler::Pending {
    MainLoopScheduler* owner;
    Token token;
    std::function<void()> work;
};

MainLoopScheduler::~MainLoopScheduler() {
    for (auto& [token, id] : sources_) g_source_remove(id);
}

Scheduler::Token MainLoopScheduler::schedule(double seconds, std::function<void()> work) {
    const Token token = next_++;
    auto* pending = new Pending{this, token, std::move(work)};
    auto fire = [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        // Forgotten before the work runs, so a cancel of this token from inside the work finds
        // nothing and leaves the running source to end through G_SOURCE_REMOVE.
        p->owner->sources_.erase(p->token);
        // Move the work out first: it may schedule or cancel other tasks.
        auto work = std::move(p->work);
        if (work) work();
        return G_SOURCE_REMOVE;
    };
    auto destroy = [](gpointer data) { delete static_cast<Pending*>(data); };
    // Negative, zero and non-finite delays become 0 and take the idle source. Rounding up keeps a
    // task from running early: 0.0004 s becomes 1 ms, not 0.
    const double ms = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds * 1000.0) : 0;
    const unsigned id = ms <= 0 ? g_idle_add_full(G_PRIORITY_DEFAULT, fire, pending, destroy)
                                : g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), fire, pending, destroy);
    sources_[token] = id;
    return token;
}

void MainLoopScheduler::cancel(Token token) {
    auto it = sources_.find(token);
    if (it == sources_.end()) return;
    const unsigned id = it->second;
    sources_.erase(it);
    // Removing the source also calls its destroy function, which frees the Pending.
    g_source_remove(id);
}

double MainLoopScheduler::now() const { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

Scheduler::Token ManualScheduler::schedule(double seconds, std::function<void()> work) {
    const Token token = next_++;
    const double delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    tasks_.emplace(Key{now_ + delay, token}, std::move(work));
    return token;
}

void ManualScheduler::cancel(Token token) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->first.token == token) {
            tasks_.erase(it);
            return;
        }
    }
}

void ManualScheduler::advance(double seconds) {
    const double end = now_ + (seconds > 0 ? seconds : 0);
    // The first task is looked up afresh each round because the work may change the map. With
    // advance(5) from 0, a task due at 2 that schedules another 1 s later sees that one run at 3
    // in the same call.
    while (!tasks_.empty() && tasks_.begin()->first.due <= end) {
        auto it = tasks_.begin();
        if (it->first.due > now_) now_ = it->first.due;
        auto work = std::move(it->second);
        tasks_.erase(it);
        if (work) work();
    }
    now_ = end;
}

void DelayedTask::replace(double seconds, std::function<void()> work) {
    cancel();
    token_ = scheduler_->schedule(seconds, [this, work = std::move(work)] {
        // Cleared first, so pending() is false while the work runs and the work may call replace()
        // again.
        token_ = 0;
        work();
    });
}

void DelayedTask::cancel() {
    if (token_ == 0) return;
    scheduler_->cancel(token_);
    token_ = 0;
}

}  // namespace norvale
