#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace norvale {

// Delayed work on the main thread. The production form runs on the GLib main
// loop; tests use ManualScheduler and move time by hand.
class Scheduler {
public:
    using Token = std::uint64_t;  // 0 is never a valid token
    virtual ~Scheduler() = default;
    // Runs `work` once, `seconds` from now (0 = on the next main-loop turn).
    virtual Token schedule(double seconds, std::function<void()> work) = 0;
    // Cancelling a token that already ran or was cancelled does nothing.
    virtual void cancel(Token token) = 0;
    // Seconds on this scheduler's monotonic clock.
    virtual double now() const = 0;

    // The scheduler the program uses unless a test hands in another one.
    static Scheduler& main();
};

class MainLoopScheduler final : public Scheduler {
public:
    ~MainLoopScheduler() override;
    Token schedule(double seconds, std::function<void()> work) override;
    void cancel(Token token) override;
    double now() const override;

private:
    struct Pending;
    std::map<Token, unsigned> sources_;  // token -> GLib source id
    Token next_ = 1;
    friend struct Pending;
};

class ManualScheduler final : public Scheduler {
public:
    Token schedule(double seconds, std::function<void()> work) override;
    void cancel(Token token) override;
    double now() const override { return now_; }

    // Moves the clock forward, running every task that falls due, in order of
    // due time (then of scheduling). Tasks scheduled while advancing run too
    // when they fall inside the window.
    void advance(double seconds);
    // Runs everything due now without moving the clock.
    void runDue() { advance(0); }
    std::size_t pendingCount() const { return tasks_.size(); }

private:
    struct Key {
        double due;
        Token token;
        bool operator<(const Key& o) const { return due < o.due || (due == o.due && token < o.token); }
    };
    std::map<Key, std::function<void()>> tasks_;
    double now_ = 0;
    Token next_ = 1;
};

// One replaceable piece of delayed work: scheduling again replaces what was
// pending (a debounce), and destruction cancels it.
class DelayedTask {
public:
    explicit DelayedTask(Scheduler& scheduler = Scheduler::main()) : scheduler_(&scheduler) {}
    ~DelayedTask() { cancel(); }
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    void replace(double seconds, std::function<void()> work);
    void cancel();
    bool pending() const { return token_ != 0; }
    Scheduler& scheduler() const { return *scheduler_; }

private:
    Scheduler* scheduler_;
    Scheduler::Token token_ = 0;
};

}  // namespace norvale
