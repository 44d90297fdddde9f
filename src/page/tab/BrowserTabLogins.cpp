// The saved-login commands of the tab's page.

#include "page/tab/BrowserTab.hpp"

namespace norvale {

// The helper is made on the first action and then kept. Its callbacks look the tab up on each
// call, so they read the page and security state of that moment, not those of its creation.
void BrowserTab::performLoginAction(LoginAction action) {
    if (disposed_) return;
    if (!logins_) {
        const WeakTab weak = self_;
        logins_ = std::make_unique<SavedLoginActions>(
            [weak] {
                auto tab = weak.lock();
                if (!tab || !(*tab)->webView()) return LoginPage{};
                BrowserTab& shown = **tab;
                return LoginPage::of(shown.webView(), shown.security.get() == PageSecurity::secure);
            },
            [weak](const std::string& text) {
                if (auto tab = weak.lock()) (*tab)->loadIssue.set(text);
            });
    }
    logins_->performLoginAction(action);
}

// False before the first action, when there is no helper yet.
bool BrowserTab::loginOperationInProgress() const { return logins_ && logins_->loginOperationInProgress(); }

}  // namespace norvale
