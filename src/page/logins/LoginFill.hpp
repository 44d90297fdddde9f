#pragma once

// Fills a saved login into the login form of a page. The script runs in a
// script world of its own, isolated from the page's scripts (the page's world
// could read what is written, or have replaced the value setter), and the
// login reaches it only as arguments, never as part of the script's text.

#include "page/logins/BrowserLogin.hpp"

#include <functional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;

namespace norvale {

// The script world the fill script runs in.
inline constexpr const char* loginFillWorld = "tr.tovel.Norvale.logins";

// The body of an asynchronous function of `origin`, `username` and
// `password`; returns true when it filled the one login form of the page.
extern const char* const loginFillScript;

struct LoginFillOutcome {
    enum class Result {
        filled,
        // The page is not the origin's, or has no single, plain login form.
        noUsableForm,
        // The script could not run; `failure` says why.
        failed,
    };
    Result result = Result::failed;
    std::string failure;
};

// Runs the fill script in the main frame of the web view. `completion` runs
// once, on the main thread.
void fillLogin(WebKitWebView* webView, const std::string& origin, const BrowserLogin& login, GCancellable* cancellable,
               std::function<void(LoginFillOutcome)> completion);

}  // namespace norvale
