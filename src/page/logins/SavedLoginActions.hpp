#pragma once

// The saved-login commands of one tab: fill the page's login form with the
// login saved for its origin (offering to save one when there is none), save
// a login, or remove it. Each asks for the owner's authentication first,
// before any dialog and before the keyring is touched, and hands a login only
// to the main frame of an https page of exactly that origin that loaded
// nothing in the clear. Failures go to the tab's page issue text; success, a
// cancelled dialog and a page that changed meanwhile say nothing. Nothing
// about a login is logged or kept once the command is over. Main thread only.

#include "page/logins/BrowserLogin.hpp"
#include "page/logins/LoginDialogs.hpp"
#include "page/logins/OwnerAuthentication.hpp"

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace norvale {

enum class LoginAction { fill, save, remove };

// The menu's two switches: remove wins over save; neither means fill.
LoginAction loginActionFor(bool save, bool remove);

// The page a login command acts on, as its tab describes it when asked.
struct LoginPage {
    // None while the tab sleeps.
    WebKitWebView* webView = nullptr;
    // The main frame's address; empty when the web view has none.
    std::string address;
    // Every resource of the page came over a secure connection
    // (PageContentSecurity).
    bool hasOnlySecureContent = false;
    bool isLoading = false;
    // The window the web view is in, where the dialogs go; none when it is
    // in no window.
    GtkWindow* window = nullptr;

    // The web view's own address, loading state and window.
    static LoginPage of(WebKitWebView* webView, bool hasOnlySecureContent);
};

class SavedLoginActions {
public:
    // The tab's page as it is now; asked again before each step that touches it.
    using CurrentPage = std::function<LoginPage()>;
    // Sets the tab's page issue text.
    using ShowIssue = std::function<void(const std::string& text)>;

    SavedLoginActions(
        CurrentPage currentPage, ShowIssue showIssue,
        std::shared_ptr<OwnerAuthentication> authentication = std::make_shared<PolkitOwnerAuthentication>(),
        std::shared_ptr<LoginDialogs> dialogs = modalLoginDialogs());
    // A command still running ends without a word; its dialog closes.
    ~SavedLoginActions();
    SavedLoginActions(const SavedLoginActions&) = delete;
    SavedLoginActions& operator=(const SavedLoginActions&) = delete;

    // Starts the command; ignored while one runs. A page that cannot take a
    // login (sleeping, not https, insecure content, loading, in no window)
    // gets the refusal text at once.
    void performLoginAction(LoginAction action);

    // From the moment a command starts until it ends, whichever way.
    bool loginOperationInProgress() const { return flow_ != nullptr; }

    struct Flow;

private:
    void begin(const std::weak_ptr<Flow>& flow);
    void authenticated(const std::shared_ptr<Flow>& flow);
    void readThenFill(const std::shared_ptr<Flow>& flow);
    void fill(const std::shared_ptr<Flow>& flow, const BrowserLogin& login);
    void askToSave(const std::shared_ptr<Flow>& flow);
    void askToRemove(const std::shared_ptr<Flow>& flow);
    // Whether the tab still shows the page the command began on, unchanged.
    enum class Security { any, onlySecureContent };
    bool stillOnPage(const Flow& flow, Security security) const;
    void fail(const std::string& description);
    void end();

    CurrentPage currentPage_;
    ShowIssue showIssue_;
    std::shared_ptr<OwnerAuthentication> authentication_;
    std::shared_ptr<LoginDialogs> dialogs_;
    std::shared_ptr<Flow> flow_;
};

// "Login filling could not finish: " and the description, in the interface
// language; the same text serves saving and removing.
std::string loginFailureMessage(const std::string& description);

}  // namespace norvale
