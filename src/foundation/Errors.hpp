#pragma once

#include <stdexcept>
#include <string>

typedef struct _GError GError;

namespace norvale {

// An error whose user-facing text follows the interface language; the text is
// chosen when description() is called, not when the error is made.
class LocalizedError : public std::exception {
public:
    virtual std::string description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string whatBuffer_;
};

// A failure reported by the operating system or a platform library, with the
// platform's own wording.
class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static SystemError fromErrno(int error, const std::string& context = {});
    static SystemError fromGError(const GError* error);
};

// The text to show for any error: the localized description where there is
// one, else the error's own message.
std::string errorDescription(const std::exception& error);

}  // namespace norvale
