#pragma once

// The sheets of a page's requests and how their answers read. Each builder
// takes the completion the page waits on; the queue calls it exactly once,
// with the neutral answer when the sheet was never shown or its window went.

#include "page/dialogs/PageDialogQueue.hpp"
#include "page/permissions/SitePermissions.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace norvale {

// Script dialogs show at most this much of the page's message.
inline constexpr std::size_t maximumScriptMessageCharacters = 4096;
// A sign-in sheet shows at most this much of the realm.
inline constexpr std::size_t maximumRealmCharacters = 200;

// `host` is the host of the page that asked (empty for a page without one).
PageDialog scriptAlertDialog(const std::string& host, const std::string& message, std::function<void()> done);
PageDialog scriptConfirmDialog(const std::string& host, const std::string& message,
                               std::function<void(bool confirmed)> done);
// `done` gets the field's text after "Done", none after "Cancel".
PageDialog scriptPromptDialog(const std::string& host, const std::string& message,
                              const std::optional<std::string>& defaultText,
                              std::function<void(std::optional<std::string> text)> done);

// Asks before a form's answer is asked for again (a reload, or a move back
// or forward onto it). "Cancel" comes first and is the default; `done` gets
// true only after "Send".
PageDialog resendFormDialog(std::function<void(bool send)> done);

struct SignInCredential {
    std::string user;
    std::string password;
    friend bool operator==(const SignInCredential&, const SignInCredential&) = default;
};

// "Alan: " and the realm's start, or the request for a user name and
// password when the realm is absent or empty.
std::string signInInformativeText(const std::optional<std::string>& realm);
// `done` gets the typed user name and password after "Sign In", none after
// "Cancel" (the engine then handles the request itself).
PageDialog signInDialog(const std::string& host, const std::optional<std::string>& realm,
                        std::function<void(std::optional<SignInCredential> credential)> done);

// Whether a permission sheet offers to remember the answer.
enum class RememberOffer { offered, notOffered };

// Camera and microphone: `host` is the bare host of the asking site.
// Location: `site` is the whole permission origin text. `done` gets grant
// after "Allow", deny otherwise, and whether the person asked to remember.
PageDialog capturePermissionDialog(const std::string& host, CaptureType type, RememberOffer offer,
                                   std::function<void(MediaDecision, RememberChoice)> done);
PageDialog locationPermissionDialog(const std::string& site, RememberOffer offer,
                                    std::function<void(MediaDecision, RememberChoice)> done);

// The sign-in sheet is offered for the first three attempts of one request;
// from the fourth on the engine's own handling decides. The engine says only
// whether a request is a retry of the one before, so attempts are counted per
// protection space (host, port, realm) and start again with a new request.
class SignInAttempts {
public:
    static constexpr int maximumAttempts = 3;
    static constexpr std::size_t maximumSpaces = 64;

    enum class Attempt { first, retry };

    // Whether the sheet may be shown for this attempt; counts it when so.
    bool mayAsk(const std::string& protectionSpace, Attempt attempt);

private:
    std::map<std::string, int> asked_;
};

}  // namespace norvale
