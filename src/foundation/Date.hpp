#pragma once

#include <chrono>
#include <compare>

namespace norvale {

// A point in time as saved in state files: seconds since 1 January 2001
// 00:00:00 UTC, with fraction.
struct Date {
    double secondsSinceReference = 0;

    // Seconds between the Unix epoch and 1 January 2001 UTC.
    static constexpr double referenceOffset = 978307200.0;

    static Date now();
    static Date fromUnixSeconds(double seconds) { return Date{seconds - referenceOffset}; }
    double unixSeconds() const { return secondsSinceReference + referenceOffset; }
    Date adding(double seconds) const { return Date{secondsSinceReference + seconds}; }
    double secondsSince(Date other) const { return secondsSinceReference - other.secondsSinceReference; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

inline Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

}  // namespace norvale
