/*
 * Runs the fill, save and remove commands for saved logins, one at a time. performLoginAction
 * checks the page and creates a Flow; begin has the owner authenticate, and authenticated then
 * branches to a dialog or to the keyring. The steps are asynchronous and tied together by the Flow
 * in flow_: each reply locks its weak pointer, stops if the Flow is gone, and otherwise goes on or
 * ends the command. Before filling or saving, stillOnPage is asked again, because the page may
 * have changed during the wait. A fill that finds nothing saved turns into a save.
 */
#include "page/logins/SavedLoginActions.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "page/logins/LoginFill.hpp"
#include "page/logins/SavedLoginKeyring.hpp"
#include "services/AsyncReply.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace norvale {

// Remove wins when both flags are set: (true, true) gives remove, (true, false) save and (false,
// false) fill.
LoginAction loginActionFor(bool save, bool remove) {
    if (remove) return LoginAction::remove;
    return save ? LoginAction::save : LoginAction::fill;
}

// A null view gives a default LoginPage, which performLoginAction turns away. The window stays
// unset while the view is not inside a GtkWindow.
LoginPage LoginPage::of(WebKitWebView* webView, bool hasOnlySecureContent) {
    LoginPage page;
    if (!webView) return page;
    page.webView = webView;
    if (const char* uri = webkit_web_view_get_uri(webView)) page.address = uri;
    page.hasOnlySecureContent = hasOnlySecureContent;
    page.isLoading = webkit_web_view_is_loading(webView);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(webView));
    if (root && GTK_IS_WINDOW(root)) page.window = GTK_WINDOW(root);
    return page;
}

std::string loginFailureMessage(const std::string& description) {
    return localizedText("Login filling could not finish: ", "Giriş doldurulamadı: ") + description;
}

// One running command: what it began on, held weakly, and the cancellable
// that ends its waiting calls and its dialog when the command goes.
struct SavedLoginActions::Flow {
    LoginAction action = LoginAction::fill;
    std::string origin;
    // The full address at the start, kept beside the origin so that stillOnPage also notices a
    // move within the same site.
    std::string address;
    GWeakRef webView;
    GObjectHolder<GCancellable> cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());

    Flow(LoginAction a, std::string o, std::string addr, WebKitWebView* view)
        : action(a), origin(std::move(o)), address(std::move(addr)) {
        g_weak_ref_init(&webView, view);
    }
    // By the time this runs the weak pointers have expired, so a completion that the cancel sets
    // off fails its lock and does nothing. After a command that ran to its end, nothing is left
    // waiting and the cancel has no effect.
    ~Flow() {
        g_cancellable_cancel(cancellable.get());
        g_weak_ref_clear(&webView);
    }
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    // The web view the command began on, while it exists.
    GObjectHolder<WebKitWebView> view() {
        // g_weak_ref_get returns a strong reference or null, and adopt takes it over, so the view
        // cannot go away while the caller keeps the holder.
        return GObjectHolder<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&webView)));
    }
};

SavedLoginActions::SavedLoginActions(CurrentPage currentPage, ShowIssue showIssue,
                                     std::shared_ptr<OwnerAuthentication> authentication,
                                     std::shared_ptr<LoginDialogs> dialogs)
    : currentPage_(std::move(currentPage)),
      showIssue_(std::move(showIssue)),
      authentication_(std::move(authentication)),
      dialogs_(std::move(dialogs)) {}

SavedLoginActions::~SavedLoginActions() = default;

void SavedLoginActions::performLoginAction(LoginAction action) {
    // A second command is dropped without a message while one is running, including while its
    // prompt or dialog is open.
    if (flow_) return;
    const LoginPage page = currentPage_();
    const auto origin = loginOrigin(page.address);
    // Checked before a Flow exists, so a refusal leaves nothing to clean up and the next command
    // can start at once.
    if (!page.webView || page.address.empty() || !origin || !page.hasOnlySecureContent || !page.window ||
        page.isLoading) {
        showIssue_(localizedText("Open a fully loaded, secure HTTPS login page first.",
                                 "Önce güvenli bir HTTPS giriş sayfasının yüklenmesini bekleyin."));
        return;
    }
    // Set before begin is queued, so another call arriving in between already finds a command
    // running.
    flow_ = std::make_shared<Flow>(action, *origin, page.address, page.webView);
    // Every completion holds the command weakly: when it is gone (the tab
    // went), the completion does nothing.
    runLaterOnMainThread([this, weak = std::weak_ptr<Flow>(flow_)] { begin(weak); });
}

void SavedLoginActions::begin(const std::weak_ptr<Flow>& weak) {
    const auto flow = weak.lock();
    if (!flow) return;
    if (!flow->view()) return end();
    authentication_->authenticate(flow->origin, flow->cancellable.get(),
                                  [this, weak](std::optional<OwnerAuthenticationError> failure) {
                                      // `this` is used only after the lock succeeds: flow_ belongs
                                      // to this object, so a command that is gone may mean the
                                      // object is gone too.
                                      const auto flow = weak.lock();
                                      if (!flow) return;
                                      if (failure) return fail(failure->description());
                                      authenticated(flow);
                                  });
}

void SavedLoginActions::authenticated(const std::shared_ptr<Flow>& flow) {
    // The tab slept, navigated or started loading while the owner was asked.
    if (!stillOnPage(*flow, Security::any)) return end();
    switch (flow->action) {
        case LoginAction::remove:
            return askToRemove(flow);
        case LoginAction::save:
            return askToSave(flow);
        case LoginAction::fill:
            return readThenFill(flow);
    }
}

void SavedLoginActions::askToRemove(const std::shared_ptr<Flow>& flow) {
    dialogs_->confirmRemoval(currentPage_().window, flow->origin, flow->cancellable.get(),
                             [this, weak = std::weak_ptr<Flow>(flow)](bool remove) {
                                 const auto flow = weak.lock();
                                 if (!flow) return;
                                 if (!remove) return end();
                                 // Removal works from the origin stored in the Flow, so it does
                                 // not depend on where the page is once the person has answered.
                                 removeSavedLogin(flow->origin, flow->cancellable.get(),
                                                  [this, weak](std::optional<std::string> failure) {
                                                      if (!weak.lock()) return;
                                                      if (failure) return fail(*failure);
                                                      end();
                                                  });
                             });
}

// The reply has three cases, tested in this order: a failure, nothing saved, and a login to fill.
// An error must come first, or a missing login would be taken for an empty keyring and open the
// save dialog.
void SavedLoginActions::readThenFill(const std::shared_ptr<Flow>& flow) {
    readSavedLogin(flow->origin, flow->cancellable.get(),
                   [this, weak = std::weak_ptr<Flow>(flow)](std::optional<BrowserLogin> login,
                                                            std::optional<std::string> failure) {
                       const auto flow = weak.lock();
                       if (!flow) return;
                       if (failure) return fail(*failure);
                       // Filling where nothing is saved offers to save a login.
                       if (!login) return askToSave(flow);
                       fill(flow, *login);
                   });
}

void SavedLoginActions::fill(const std::shared_ptr<Flow>& flow, const BrowserLogin& login) {
    // The keyring read took time, so the page is compared again just before the password is handed
    // to it, this time with the secure-content condition.
    if (!stillOnPage(*flow, Security::onlySecureContent)) return end();
    // Holds the view for the length of the call; stillOnPage has just found it alive.
    const auto view = flow->view();
    fillLogin(view.get(), flow->origin, login, flow->cancellable.get(),
              [this, weak = std::weak_ptr<Flow>(flow)](LoginFillOutcome outcome) {
                  if (!weak.lock()) return;
                  switch (outcome.result) {
                      case LoginFillOutcome::Result::filled:
                          return end();
                      case LoginFillOutcome::Result::noUsableForm:
                          // Shown directly rather than through fail, because this text is complete
                          // and needs no "could not finish" in front.
                          showIssue_(localizedText(
                              "No unambiguous login form was found. Use the site's main login page.",
                              "Uygun tek bir giriş formu bulunamadı. Sitenin ana giriş sayfasını kullanın."));
                          return end();
                      case LoginFillOutcome::Result::failed:
                          return fail(outcome.failure);
                  }
              });
}

// Reached from the save command and from a fill that found nothing saved; in both cases the owner
// has already authenticated.
void SavedLoginActions::askToSave(const std::shared_ptr<Flow>& flow) {
    dialogs_->askForLogin(currentPage_().window, flow->origin, flow->cancellable.get(),
                          [this, weak = std::weak_ptr<Flow>(flow)](std::optional<BrowserLogin> login) {
                              const auto flow = weak.lock();
                              if (!flow) return;
                              // Both fields are needed; an empty one saves nothing, silently.
                              if (!login || login->username.empty() || login->password.empty()) return end();
                              // The dialog may have been open for long. If the command began on
                              // "/login" and the tab now shows "/home", the addresses differ and
                              // nothing is written.
                              if (!stillOnPage(*flow, Security::any)) return end();
                              writeSavedLogin(login->username, login->password, flow->origin, flow->cancellable.get(),
                                              [this, weak](std::optional<std::string> failure) {
                                                  if (!weak.lock()) return;
                                                  if (failure) return fail(*failure);
                                                  end();
                                              });
                          });
}

// True while the same view is current, shows the same address and is not loading. Addresses are
// compared as whole strings, so going from "/login" to "/login#help" also ends the command. The
// strong reference in `view` keeps the pointer comparison valid, as no new view can take over the
// old one's memory meanwhile.
bool SavedLoginActions::stillOnPage(const Flow& flow, Security security) const {
    const auto view = const_cast<Flow&>(flow).view();
    if (!view) return false;
    const LoginPage page = currentPage_();
    return page.webView == view.get() && page.address == flow.address && !page.isLoading &&
           (security == Security::any || page.hasOnlySecureContent);
}

void SavedLoginActions::fail(const std::string& description) {
    // flow_ is still set while the message is shown, so a command started from within showIssue_
    // is ignored.
    showIssue_(loginFailureMessage(description));
    end();
}

// Frees the slot for the next command at once. A reply that still holds its lock keeps the old
// Flow until it returns, and the cancel in ~Flow runs then.
void SavedLoginActions::end() { flow_.reset(); }

}  // namespace norvale
