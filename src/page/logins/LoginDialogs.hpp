#pragma once

// The dialogs of the saved-login commands: modal dialogs of the application
// (not sheets), behind a small interface so that tests can answer them. An
// existing login is never shown in them. Main thread only.

#include "page/logins/BrowserLogin.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GtkWindow GtkWindow;

namespace norvale {

class LoginDialogs {
public:
    virtual ~LoginDialogs() = default;

    // "Remove Saved Login…" for the origin; `completion` runs once with true
    // when the person chose Remove. A cancelled request closes the dialog
    // and completes with false.
    virtual void confirmRemoval(GtkWindow* window, const std::string& origin, GCancellable* cancellable,
                                std::function<void(bool remove)> completion) = 0;

    // "Save Login for This Site…" with an empty user name and password field;
    // `completion` runs once with what was typed when the person chose Save,
    // none on Cancel or when cancelled.
    virtual void askForLogin(GtkWindow* window, const std::string& origin, GCancellable* cancellable,
                             std::function<void(std::optional<BrowserLogin> login)> completion) = 0;
};

// The GTK dialogs, modal over the window.
std::shared_ptr<LoginDialogs> modalLoginDialogs();

}  // namespace norvale
