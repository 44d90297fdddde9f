#pragma once

#include <sigc++/sigc++.h>

#include <type_traits>
#include <utility>

namespace norvale {

// Change policies for Observable.
// ValueChange: assignments notify only when the new value differs (a NaN never
// equals itself, so it always notifies). EveryAssignment: for fields that hold
// an object, where any assignment counts as a change.
struct ValueChange {
    template <class T>
    static bool differs(const T& a, const T& b) { return !(a == b); }
};
struct EveryAssignment {
    template <class T>
    static bool differs(const T&, const T&) { return true; }
};

// One observed field of a model object. Observers connect to changed() and read
// the new value from the field; an in-place edit always notifies.
template <class T, class Policy = ValueChange>
class Observable {
public:
    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    // Returns true when observers were told.
    bool set(T value) {
        if (!Policy::differs(value_, value)) return false;
        value_ = std::move(value);
        changed_.emit();
        return true;
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Changes the value in place; always notifies.
    template <class F>
    void edit(F&& f) {
        std::forward<F>(f)(value_);
        changed_.emit();
    }

    sigc::signal<void()>& changed() { return changed_; }
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

private:
    T value_{};
    sigc::signal<void()> changed_;
};

}  // namespace norvale
