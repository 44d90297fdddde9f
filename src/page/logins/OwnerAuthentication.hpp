#pragma once

// The owner's authentication before a saved login is used (filled, saved or
// removed): the person at the computer proves they are its user, with their
// own password as the desktop asks for it. Behind one small interface so that
// tests can answer it. Main thread only.

#include "foundation/Errors.hpp"

#include <functional>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;

namespace norvale {

// Why the owner's authentication did not succeed.
class OwnerAuthenticationError : public LocalizedError {
public:
    enum class Reason {
        // The person cancelled the prompt, or did not prove who they are.
        refused,
        // Nothing on this computer can ask: no policy service, no agent to
        // show its prompt, or the program's action is not installed.
        notAvailable,
    };
    explicit OwnerAuthenticationError(Reason reason) : reason_(reason) {}
    Reason reason() const { return reason_; }
    std::string description() const override;

private:
    Reason reason_;
};

class OwnerAuthentication {
public:
    virtual ~OwnerAuthentication() = default;
    // Asks the owner before the saved login of `origin` is used. `completion`
    // runs once, on the main thread, with no error only when the owner
    // authenticated; a cancelled request completes as refused.
    using Completion = std::function<void(std::optional<OwnerAuthenticationError> failure)>;
    virtual void authenticate(const std::string& origin, GCancellable* cancellable, Completion completion) = 0;
};

// The polkit action every use of a saved login is authorized for; its policy
// file is installed with the program.
inline constexpr const char* readLoginAction = "tr.tovel.Norvale.read-login";

// Authentication through polkit: CheckAuthorization of readLoginAction for
// this process, with user interaction allowed, so the desktop's agent asks for
// the owner's password (the policy's defaults are auth_self, never retained).
class PolkitOwnerAuthentication : public OwnerAuthentication {
public:
    // The authority on the system bus, where polkit runs.
    PolkitOwnerAuthentication();
    // The authority on the bus at a D-Bus address (tests run their own).
    static PolkitOwnerAuthentication onBusAt(std::string address);

    void authenticate(const std::string& origin, GCancellable* cancellable, Completion completion) override;

private:
    explicit PolkitOwnerAuthentication(std::optional<std::string> busAddress) : busAddress_(std::move(busAddress)) {}
    std::optional<std::string> busAddress_;
};

}  // namespace norvale
