#pragma once

// RAII holders for GLib and GObject references, so feature code never calls
// g_object_unref by hand.

#include <glib-object.h>

#include <utility>

namespace norvale {

template <class T>
class GObjectHolder {
public:
    GObjectHolder() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    static GObjectHolder adopt(T* object) { return GObjectHolder(object); }
    // Adds a reference of its own ("transfer none").
    static GObjectHolder retain(T* object) {
        if (object) g_object_ref(object);
        return GObjectHolder(object);
    }

    GObjectHolder(const GObjectHolder& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectHolder(GObjectHolder&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectHolder& operator=(GObjectHolder other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectHolder() { reset(); }

    void reset() {
        if (auto* o = std::exchange(object_, nullptr)) g_object_unref(o);
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives up ownership to a "transfer full" parameter.
    T* release() { return std::exchange(object_, nullptr); }

    friend bool operator==(const GObjectHolder& a, const GObjectHolder& b) { return a.object_ == b.object_; }

private:
    explicit GObjectHolder(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns a GError; pass out() to a GLib call that reports errors.
class GErrorHolder {
public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() { g_clear_error(&error_); }
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ ? error_->message : ""; }

private:
    GError* error_ = nullptr;
};

// Owns memory from g_malloc (strings and buffers returned by GLib).
template <class T>
class GMallocHolder {
public:
    explicit GMallocHolder(T* p = nullptr) : p_(p) {}
    GMallocHolder(const GMallocHolder&) = delete;
    GMallocHolder& operator=(const GMallocHolder&) = delete;
    ~GMallocHolder() { g_free(p_); }
    T* get() const { return p_; }
    T** out() {
        g_free(std::exchange(p_, nullptr));
        return &p_;
    }

private:
    T* p_;
};

}  // namespace norvale
