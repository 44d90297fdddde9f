/*
 * Turns platform failures and exceptions into text that can be shown, with a fixed fallback where
 * none can be had.
 */
#include "foundation/Errors.hpp"

#include <glib.h>

#include <cstring>

namespace norvale {

const char* LocalizedError::what() const noexcept {
    try {
        // The text is kept in a member so that the returned pointer outlives this call; the next
        // what() on the same object overwrites it.
        whatBuffer_ = description();
    } catch (...) {
        return "error";
    }
    return whatBuffer_.c_str();
}

SystemError SystemError::fromErrno(int error, const std::string& context) {
    std::string text = g_strerror(error);
    if (!context.empty()) text = context + ": " + text;
    return SystemError(text);
}

SystemError SystemError::fromGError(const GError* error) {
    return SystemError(error && error->message ? error->message : "Unknown error");
}

std::string errorDescription(const std::exception& error) {
    if (auto* localized = dynamic_cast<const LocalizedError*>(&error)) return localized->description();
    return error.what();
}

}  // namespace norvale
