#pragma once

// Owns a GUri (a boxed type, not a GObject), so feature code never calls
// g_uri_unref by hand.

#include <glib.h>

#include <utility>

namespace norvale {

class GUriHolder {
public:
    GUriHolder() = default;
    // Takes over a reference the caller owns (what g_uri_parse returns).
    static GUriHolder adopt(GUri* uri) { return GUriHolder(uri); }
    GUriHolder(const GUriHolder& other) : uri_(other.uri_ ? g_uri_ref(other.uri_) : nullptr) {}
    GUriHolder(GUriHolder&& other) noexcept : uri_(std::exchange(other.uri_, nullptr)) {}
    GUriHolder& operator=(GUriHolder other) noexcept {
        std::swap(uri_, other.uri_);
        return *this;
    }
    ~GUriHolder() {
        if (uri_) g_uri_unref(uri_);
    }
    GUri* get() const { return uri_; }
    explicit operator bool() const { return uri_ != nullptr; }

private:
    explicit GUriHolder(GUri* uri) : uri_(uri) {}
    GUri* uri_ = nullptr;
};

}  // namespace norvale
