// The saved-login commands on real pages: https pages on 127.0.0.1 with the
// loopback test certificate allowed for that host in this test's own network
// session, the real keyring of the test session, and stand-ins for the
// owner's authentication and the dialogs.

#include "SavedLoginKeyringCalls.hpp"
#include "page/logins/LoginFill.hpp"
#include "page/logins/PageContentSecurity.hpp"
#include "page/logins/SavedLoginActions.hpp"
#include "page/logins/SavedLoginKeyring.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "services/AsyncReply.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

using namespace norvale;
using test::FixtureServer;
using test::readFromKeyring;
using test::removeFromKeyring;
using test::saveInKeyring;

namespace {

// The tests compare whole messages, so these two must match the English texts to the letter. They
// also rely on the language being English, which is why the test that switches to Turkish switches
// back.
const std::string refusal = "Open a fully loaded, secure HTTPS login page first.";
const std::string noUsableForm = "No unambiguous login form was found. Use the site's main login page.";

// A plain login form whose page records the events its fields see, and which
// replaced the value setter in its own world to catch what is written.
const std::string loginPage = R"(<!doctype html><title>Sign in</title>
<form action="/session" method="post">
  <input id="user" type="text" name="user">
  <input id="pass" type="password" name="pass">
  <button>Sign in</button>
</form>
<script>
  window.events = [];
  window.caught = [];
  const original = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
  Object.defineProperty(HTMLInputElement.prototype, "value", {
    get() { return original.get.call(this); },
    set(v) { window.caught.push(v); original.set.call(this, v); },
  });
  for (const id of ["user", "pass"]) {
    const field = document.getElementById(id);
    field.addEventListener("input", () => events.push(id + " input"));
    field.addEventListener("change", () => events.push(id + " change"));
  }
</script>)";

// A web view in a window of its own, on a network session that trusts the
// loopback test certificate for 127.0.0.1 and nothing else.
class PageInWindow {
public:
    // The order matters: the certificate is allowed before anything can be loaded, and the session
    // exists before the view that uses it. The session is ephemeral, so cookies and cache from one
    // test do not reach the next. A failed certificate load is reported with EXPECT because ASSERT
    // cannot return from a constructor.
    PageInWindow() {
        test::ensureDisplay();
        session_ = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        GErrorHolder error;
        auto certificate = GObjectHolder<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(
            test::fixturePath("support/fixtures/loopback-certificate.pem").c_str(), error.out()));
        EXPECT_TRUE(certificate) << error.message();
        webkit_network_session_allow_tls_certificate_for_host(session_.get(), certificate.get(), "127.0.0.1");
        window_ = GTK_WINDOW(gtk_window_new());
        // The network session can be given to a web view only while it is being constructed, hence
        // g_object_new with the property instead of a setter later.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_.get(), nullptr));
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        gtk_window_set_default_size(window_, 800, 600);
        gtk_window_present(window_);
        // Attached before the first load, so that it is there when the first page makes its
        // requests.
        security_ = std::make_unique<PageContentSecurity>(view_);
    }
    // The security watcher was given the view, and destroying the window takes the view with it.
    // The watcher therefore has to go first.
    ~PageInWindow() {
        security_.reset();
        gtk_window_destroy(window_);
    }

    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }
    const PageContentSecurity& security() const { return *security_; }
    // Built anew on each call from the view and the security state of that moment, so a command
    // that asks twice can notice that the page has changed in between.
    LoginPage page() const { return LoginPage::of(view_, security_->hasOnlySecureContent()); }

    // Loads the address and waits until the engine finished it (or, with
    // `untilCommitted`, until it shows the page while it still loads).
    void load(const std::string& url, bool untilCommitted = false) {
        // The load events are ordered numbers, from started through redirected and committed to
        // finished, so "reached at least the goal" is a plain comparison. Starting from the lowest
        // value means neither goal is met before an event arrives.
        WebKitLoadEvent reached = WEBKIT_LOAD_STARTED;
        // Connected before the load begins, so that no event is missed. The handler writes to a
        // local variable and is therefore disconnected before the function returns.
        const gulong handler = g_signal_connect(view_, "load-changed",
                                                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                                    *static_cast<WebKitLoadEvent*>(data) = event;
                                                }),
                                                &reached);
        webkit_web_view_load_uri(view_, url.c_str());
        const WebKitLoadEvent goal = untilCommitted ? WEBKIT_LOAD_COMMITTED : WEBKIT_LOAD_FINISHED;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return reached >= goal; }, 60)) << url;
        g_signal_handler_disconnect(view_, handler);
    }

    // A script's result in the page's own world, as text.
    std::string evaluate(const std::string& script) {
        // Empty until the reply arrives, which tells "no answer yet" apart from an empty answer. A
        // script that throws gives text starting with "error: ", so the comparison in the test
        // fails and shows the reason.
        std::optional<std::string> result;
        auto [callback, data] = asyncReply([&result](GObject* source, GAsyncResult* r) {
            GErrorHolder error;
            auto value = GObjectHolder<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), r, error.out()));
            GMallocHolder<char> text(value ? jsc_value_to_string(value.get()) : nullptr);
            result = text.get() ? text.get() : std::string("error: ") + error.message();
        });
        // String(...) turns numbers, null and undefined into text, so the caller compares plain
        // strings. The script has to be a single expression; statements would not parse inside the
        // call.
        webkit_web_view_evaluate_javascript(view_, ("String(" + script + ")").c_str(), -1, nullptr, nullptr, nullptr,
                                            callback, data);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        return result.value_or("");
    }
    // If the page has no such element the script throws and the result is an error text, not an
    // empty string. A check for "" therefore also proves that the field exists.
    std::string fieldValue(const char* id) {
        return evaluate("document.getElementById('" + std::string(id) + "').value");
    }

private:
    GObjectHolder<WebKitNetworkSession> session_;
    // The window holds the view as its child, so both are plain pointers and destroying the window
    // in the destructor is enough.
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<PageContentSecurity> security_;
};

// Answers the owner's authentication at once, or holds the answer until the
// test releases it.
class StandInAuthentication : public OwnerAuthentication {
public:
    // Empty means the owner agrees; a reason makes the next answer a refusal.
    std::optional<OwnerAuthenticationError::Reason> refuseWith;
    bool hold = false;
    int asked = 0;
    Completion held;

    // The answer comes in a later turn of the main loop, so the caller does not see its completion
    // run inside this call. The reason is copied at once, so changing refuseWith afterwards does
    // not alter an answer under way. The cancellable is not looked at: a command that has ended
    // must cope with a late answer by itself.
    void authenticate(const std::string&, GCancellable*, Completion completion) override {
        ++asked;
        if (hold) {
            held = std::move(completion);
            return;
        }
        runLaterOnMainThread([completion = std::move(completion), refuse = refuseWith] {
            completion(refuse ? std::optional<OwnerAuthenticationError>(*refuse) : std::nullopt);
        });
    }
    void release() {
        // The completion is taken out before it is called, so it runs once, and a second release
        // does nothing. A held request is always approved, whatever refuseWith says.
        if (auto done = std::exchange(held, nullptr)) done(std::nullopt);
    }
};

// Answers the dialogs as a person would, and records which were shown.
class StandInDialogs : public LoginDialogs {
public:
    std::vector<std::string> shown;
    bool confirm = true;
    std::optional<BrowserLogin> typed;

    void confirmRemoval(GtkWindow*, const std::string& origin, GCancellable*,
                        std::function<void(bool)> completion) override {
        // The kind of dialog and the origin go into one string, so comparing the whole list checks
        // which dialogs came, for which site and in what order.
        shown.push_back("remove " + origin);
        runLaterOnMainThread([completion = std::move(completion), c = confirm] { completion(c); });
    }
    void askForLogin(GtkWindow*, const std::string& origin, GCancellable*,
                     std::function<void(std::optional<BrowserLogin>)> completion) override {
        shown.push_back("save " + origin);
        runLaterOnMainThread([completion = std::move(completion), t = typed] { completion(t); });
    }
};

// The commands of one tab whose page is `page`.
struct LoginCommands {
    // The callbacks capture this object and the page by reference, so the object must stay where
    // it was built and the page must outlive it. The member order matters as well: actions is
    // declared last, so everything its callbacks use is built before it and destroyed after it.
    explicit LoginCommands(PageInWindow& page)
        : authentication(std::make_shared<StandInAuthentication>()),
          dialogs(std::make_shared<StandInDialogs>()),
          actions([&page, this] { return sleeping ? LoginPage{} : page.page(); },
                  [this](const std::string& text) { issues.push_back(text); }, authentication, dialogs) {}

    // Runs the command to its end.
    void perform(LoginAction action) {
        // A command refused at once is already over here, and the wait then ends straight away.
        // With a held authentication the command would not end, so such tests call
        // performLoginAction themselves.
        actions.performLoginAction(action);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !actions.loginOperationInProgress(); }));
    }

    // Read whenever the command asks for its page, so a test can set it after construction. The
    // command then sees an empty LoginPage, as from a tab without a web view.
    bool sleeping = false;
    std::vector<std::string> issues;
    std::shared_ptr<StandInAuthentication> authentication;
    std::shared_ptr<StandInDialogs> dialogs;
    SavedLoginActions actions;
};

TEST(SavedLoginEngineTest, FillingPutsTheSavedLoginIntoTheFormExactlyAndOutOfThePagesReach) {
    FixtureServer server(FixtureServer::Scheme::https);
    server.serve("/login", loginPage);
    PageInWindow page;
    page.load(server.url("/login"));
    // The certificate was allowed for the host, and the page is encrypted.
    ASSERT_TRUE(page.security().hasOnlySecureContent());
    const std::string origin = *loginOrigin(server.url("/"));

    // The second password mixes quotes, a closing script tag, a backslash and a template
    // placeholder with a letter outside ASCII. Pasted into script source without quoting it would
    // break the script or set window.leak; here it has to arrive unchanged.
    for (const std::string& password :
         {std::string("plain"), std::string("q\"uo'te`s </script><script>window.leak=1</script> \\n ${x} ü")}) {
        ASSERT_EQ(saveInKeyring({"ada@example.com", password}, origin), std::nullopt);
        // Loaded again for each password, so the page's records of events and caught values start
        // empty. The second save replaces the first login of the same origin, and the second round
        // then has to fill the new password.
        page.load(server.url("/login"));
        LoginCommands commands(page);
        commands.perform(LoginAction::fill);
        EXPECT_EQ(commands.authentication->asked, 1);
        // The message reads the first issue only when the check fails, and then there is one to
        // read.
        EXPECT_TRUE(commands.issues.empty()) << commands.issues.front();
        EXPECT_TRUE(commands.dialogs->shown.empty());
        EXPECT_EQ(page.fieldValue("pass"), password);
        EXPECT_EQ(page.fieldValue("user"), "ada@example.com");
        // Page frameworks saw both fields change, the password first; the
        // page's own value setter never saw a value, and nothing ran.
        EXPECT_EQ(page.evaluate("events.join(',')"), "pass input,pass change,user input,user change");
        EXPECT_EQ(page.evaluate("String(caught.length)"), "0");
        EXPECT_EQ(page.evaluate("String(window.leak)"), "undefined");
    }
    // The keyring outlives the test, so the login is taken out again; otherwise a later test on
    // the same origin could find it.
    removeFromKeyring(origin);
}

TEST(SavedLoginEngineTest, APageThatCannotTakeALoginIsRefusedBeforeAnyoneIsAsked) {
    FixtureServer server(FixtureServer::Scheme::https);
    FixtureServer plain;
    plain.serve("/login", loginPage);
    plain.serve("/pixel.png", "not really an image", "image/png");
    // The page itself comes over https and the image over plain http, so the image is the one
    // thing that can spoil it.
    server.serve("/mixed", loginPage + "<img src=\"" + plain.url("/pixel.png") + "\">");
    server.serve("/stalled.png", "");
    // The whole form is sent but the response does not end. The engine shows the page and goes on
    // loading, which is the state the case below needs.
    server.route("/loading", [&](const FixtureServer::Request&) {
        FixtureServer::Response response;
        response.body = loginPage + "<p>still coming";
        response.delivery = FixtureServer::Response::Delivery::stalled;
        return response;
    });
    PageInWindow page;
    const std::string origin = *loginOrigin(server.url("/"));
    // A login is stored for the origin, so a refusal below cannot come from having nothing to
    // fill. It also lets the end of the test show that the refused commands left it alone.
    ASSERT_EQ(saveInKeyring({"ada", "secret"}, origin), std::nullopt);

    struct Case {
        const char* what;
        std::function<void(LoginCommands&)> arrange;
    };
    // The cases share one page and run in order. The one without a window has to stay last,
    // because the view remains outside the window until it is put back after the loop.
    const Case cases[] = {
        {"an http page", [&](LoginCommands&) { page.load(plain.url("/login")); }},
        {"a page with content fetched in the clear",
         [&](LoginCommands&) {
             page.load(server.url("/mixed"));
             EXPECT_TRUE(test::runMainLoopUntil([&] { return !page.security().hasOnlySecureContent(); }));
         }},
        {"a page still loading", [&](LoginCommands&) { page.load(server.url("/loading"), true); }},
        {"a sleeping tab",
         [&](LoginCommands& c) {
             page.load(server.url("/login"));
             c.sleeping = true;
         }},
        {"a web view in no window",
         [&](LoginCommands&) {
             page.load(server.url("/login"));
             // Taking the view out of the window drops the window's reference. This extra one
             // keeps the view alive until it has a parent again.
             g_object_ref(page.view());
             gtk_window_set_child(page.window(), nullptr);
         }},
    };
    for (const auto& c : cases) {
        LoginCommands commands(page);
        c.arrange(commands);
        for (const LoginAction action : {LoginAction::fill, LoginAction::save, LoginAction::remove}) {
            // Cleared before each command, so the comparison shows that every one of the three
            // reports the refusal once.
            commands.issues.clear();
            commands.perform(action);
            EXPECT_EQ(commands.issues, std::vector<std::string>{refusal}) << c.what;
        }
        EXPECT_EQ(commands.authentication->asked, 0) << c.what;
        EXPECT_TRUE(commands.dialogs->shown.empty()) << c.what;
    }
    // The window takes its own reference to the view first, and the extra one is given up after
    // that. The other way round the view could be destroyed in between.
    gtk_window_set_child(page.window(), GTK_WIDGET(page.view()));
    g_object_unref(page.view());
    // What made the mixed page insecure was its plain image alone.
    page.load(server.url("/mixed"));
    // Shows that the image really was requested over plain http, so the security check has
    // something to notice.
    EXPECT_GE(plain.requestCount("/pixel.png"), 1);
    // The engine reports the image's request on its own schedule, which under
    // load can come after the server has answered it.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !page.security().hasOnlySecureContent(); }));
    page.load(server.url("/login"));
    // A late report about the previous page's image can still arrive; it errs
    // on the safe side, and the new page must come out clean.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.security().hasOnlySecureContent(); }))
        << "a new page starts clean";
    // The removal was among the refused commands, and the login is still there.
    EXPECT_EQ(readFromKeyring(origin).login, (BrowserLogin{"ada", "secret"}));

    // The language is shared by the whole process. It is set back to English below because other
    // tests compare English messages.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    page.load(plain.url("/login"));
    LoginCommands turkish(page);
    turkish.perform(LoginAction::fill);
    EXPECT_EQ(turkish.issues,
              std::vector<std::string>{"Önce güvenli bir HTTPS giriş sayfasının yüklenmesini bekleyin."});
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    removeFromKeyring(origin);
}

TEST(SavedLoginEngineTest, ALoginGoesOnlyToItsOwnOrigin) {
    FixtureServer saved(FixtureServer::Scheme::https);
    FixtureServer other(FixtureServer::Scheme::https);
    other.serve("/login", loginPage);
    const std::string savedOrigin = *loginOrigin(saved.url("/"));
    const std::string otherOrigin = *loginOrigin(other.url("/"));
    ASSERT_NE(savedOrigin, otherOrigin);
    ASSERT_EQ(saveInKeyring({"ada", "secret"}, savedOrigin), std::nullopt);
    PageInWindow page;
    page.load(other.url("/login"));

    // The other origin has no login of its own: filling offers to save one.
    LoginCommands commands(page);
    commands.perform(LoginAction::fill);
    EXPECT_EQ(commands.dialogs->shown, std::vector<std::string>{"save " + otherOrigin});
    EXPECT_TRUE(commands.issues.empty());
    EXPECT_EQ(page.fieldValue("pass"), "");

    // Handed the saved origin's login directly, the page itself refuses it.
    std::optional<LoginFillOutcome> outcome;
    // Goes past the commands and their keyring lookup, so the origin check made during the filling
    // is tested on its own. A mismatch is reported like a page without a login form.
    fillLogin(page.view(), savedOrigin, {"ada", "secret"}, nullptr, [&](LoginFillOutcome o) { outcome = o; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->result, LoginFillOutcome::Result::noUsableForm);
    EXPECT_EQ(page.fieldValue("pass"), "");
    EXPECT_EQ(page.fieldValue("user"), "");
    removeFromKeyring(savedOrigin);
}

TEST(SavedLoginEngineTest, OnlyASinglePlainLoginFormIsFilled) {
    FixtureServer server(FixtureServer::Scheme::https);
    server.serve("/frame", loginPage);
    // A null username means that no field may receive the name. In the shadowing case an input
    // named "action" makes form.action return that input instead of the address, so the real
    // target has to be read another way for the form to be refused. The frame case has a hidden
    // field called "pass" in the outer page, so that reading it gives an empty string and not an
    // error.
    const struct {
        const char* what;
        std::string body;
        bool fills;
        const char* username;  // the id of the field that gets the user name
    } cases[] = {
        {"text field just before the password",
         R"(<input id="search" type="text"><form><input id="a" type="text"><input id="b" type="text">
            <input id="pass" type="password"><input id="after" type="text"></form>)",
         true, "b"},
        {"autocomplete username wins",
         R"(<form><input id="a" type="email"><input id="b" type="text" autocomplete="username">
            <input id="pass" type="password"></form>)",
         true, "b"},
        {"email field without autocomplete",
         R"(<form><input id="a" type="text"><input id="b" type="email"><input id="pass" type="password"></form>)", true,
         "b"},
        {"a hidden second password does not count",
         R"(<form><input id="a" type="text"><input id="pass" type="password">
            <input type="password" style="display:none"><input type="password" disabled></form>)",
         true, "a"},
        {"no form, no user name field", R"(<input id="pass" type="password">)", true, nullptr},
        {"sign-up with a confirmation field",
         R"(<form><input id="a" type="text"><input id="pass" type="password"><input type="password"></form>)", false,
         nullptr},
        {"new-password", R"(<form><input id="a"><input id="pass" type="password" autocomplete="new-password"></form>)",
         false, nullptr},
        {"a form posting to another origin",
         R"(<form action="https://elsewhere.example/login"><input id="a"><input id="pass" type="password"></form>)",
         false, nullptr},
        {"a form whose fields shadow its own properties",
         R"(<form action="https://elsewhere.example/login"><input name="getAttribute"><input name="action">
            <input id="a"><input id="pass" type="password"></form>)",
         false, nullptr},
        {"a login form inside a frame", "<input id=\"pass\" type=\"hidden\"><iframe src=\"/frame\"></iframe>", false,
         nullptr},
    };
    PageInWindow page;
    const std::string origin = *loginOrigin(server.url("/"));
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own path, /case1, /case2 and so on, so what is loaded cannot be the
        // body of an earlier case.
        const std::string path = "/case" + std::to_string(++n);
        server.serve(path, "<!doctype html>" + c.body);
        page.load(server.url(path));
        std::optional<LoginFillOutcome> outcome;
        fillLogin(page.view(), origin, {"ada", "secret"}, nullptr, [&](LoginFillOutcome o) { outcome = o; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); })) << c.what;
        EXPECT_EQ(outcome->result, c.fills ? LoginFillOutcome::Result::filled : LoginFillOutcome::Result::noUsableForm)
            << c.what << " " << outcome->failure;
        EXPECT_EQ(page.fieldValue("pass"), c.fills ? "secret" : "") << c.what;
        // Everything else stays empty but the chosen user name field.
        EXPECT_EQ(page.evaluate("Array.from(document.querySelectorAll('input:not([type=password])'))"
                                ".filter(f => f.value).map(f => f.id + '=' + f.value).join(',')"),
                  c.username ? std::string(c.username) + "=ada" : "")
            << c.what;
    }
}

TEST(SavedLoginEngineTest, SavingAndRemovingAskTheOwnerFirstAndChangeOnlyTheKeyring) {
    FixtureServer server(FixtureServer::Scheme::https);
    server.serve("/login", loginPage);
    server.serve("/empty", "<p>No form here");
    PageInWindow page;
    page.load(server.url("/login"));
    const std::string origin = *loginOrigin(server.url("/"));

    // Refused by the owner: no dialog, nothing stored.
    LoginCommands refused(page);
    refused.authentication->refuseWith = OwnerAuthenticationError::Reason::refused;
    refused.dialogs->typed = BrowserLogin{"ada", "secret"};
    refused.perform(LoginAction::save);
    EXPECT_EQ(refused.issues,
              std::vector<std::string>{"Login filling could not finish: Authentication was cancelled or refused."});
    EXPECT_TRUE(refused.dialogs->shown.empty());
    EXPECT_EQ(readFromKeyring(origin).login, std::nullopt);

    // An empty field saves nothing and says nothing.
    for (const BrowserLogin& incomplete : {BrowserLogin{"", "secret"}, BrowserLogin{"ada", ""}}) {
        LoginCommands commands(page);
        commands.dialogs->typed = incomplete;
        commands.perform(LoginAction::save);
        // The dialog did come up, so the owner was asked and agreed; it is the incomplete login
        // that ends the command.
        EXPECT_EQ(commands.dialogs->shown, std::vector<std::string>{"save " + origin});
        EXPECT_TRUE(commands.issues.empty());
        EXPECT_EQ(readFromKeyring(origin).login, std::nullopt);
    }

    LoginCommands commands(page);
    // The spaces around the user name are deliberate: the login has to be stored as typed, without
    // trimming.
    commands.dialogs->typed = BrowserLogin{" ada ", "secret one"};
    commands.perform(LoginAction::save);
    EXPECT_EQ(readFromKeyring(origin).login, (BrowserLogin{" ada ", "secret one"}));
    // Saving never fills.
    EXPECT_EQ(page.fieldValue("pass"), "");

    // Filling a page without a login form says so.
    page.load(server.url("/empty"));
    // The same commands object is used from the save above to the end, so its count of questions
    // and its list of dialogs keep growing. The login saved above exists, so this fill gets as far
    // as looking for a form and does not offer to save one.
    commands.perform(LoginAction::fill);
    EXPECT_EQ(commands.issues, std::vector<std::string>{noUsableForm});
    commands.issues.clear();

    // Cancel keeps the login; Remove removes it; removing again says nothing.
    commands.dialogs->confirm = false;
    commands.perform(LoginAction::remove);
    EXPECT_EQ(readFromKeyring(origin).login, (BrowserLogin{" ada ", "secret one"}));
    commands.dialogs->confirm = true;
    commands.perform(LoginAction::remove);
    EXPECT_EQ(readFromKeyring(origin).login, std::nullopt);
    commands.perform(LoginAction::remove);
    EXPECT_TRUE(commands.issues.empty());
    // One save, one fill and three removals make 5. The last removal asks the owner and shows its
    // dialog although nothing is stored any more, and the fill is the one command without a
    // dialog.
    EXPECT_EQ(commands.authentication->asked, 5);
    EXPECT_EQ(commands.dialogs->shown,
              (std::vector<std::string>{"save " + origin, "remove " + origin, "remove " + origin, "remove " + origin}));
}

TEST(SavedLoginEngineTest, OneCommandAtATimeAndAPageThatChangedMeanwhileEndsItSilently) {
    FixtureServer server(FixtureServer::Scheme::https);
    server.serve("/login", loginPage);
    server.serve("/elsewhere", loginPage);
    PageInWindow page;
    page.load(server.url("/login"));
    const std::string origin = *loginOrigin(server.url("/"));
    ASSERT_EQ(saveInKeyring({"ada", "secret"}, origin), std::nullopt);

    LoginCommands commands(page);
    commands.authentication->hold = true;
    // Started directly, because perform() waits for the end of the command and this one stays open
    // until release().
    commands.actions.performLoginAction(LoginAction::fill);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return commands.authentication->asked == 1; }));
    EXPECT_TRUE(commands.actions.loginOperationInProgress());
    // A second request (a double click) is ignored without a word.
    commands.actions.performLoginAction(LoginAction::fill);
    // Gives a second question time to turn up, in case the repeated request was not ignored.
    test::spinMainLoop(0.1);
    EXPECT_EQ(commands.authentication->asked, 1);

    // The tab went to another page of the same site while the owner was asked.
    page.load(server.url("/elsewhere"));
    commands.authentication->release();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !commands.actions.loginOperationInProgress(); }));
    EXPECT_TRUE(commands.issues.empty());
    EXPECT_TRUE(commands.dialogs->shown.empty());
    EXPECT_EQ(page.fieldValue("pass"), "");

    // A tab closed while the owner is asked takes its command with it.
    auto closing = std::make_unique<LoginCommands>(page);
    closing->authentication->hold = true;
    closing->actions.performLoginAction(LoginAction::fill);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return closing->authentication->asked == 1; }));
    auto authentication = closing->authentication;
    closing.reset();
    authentication->release();
    test::spinMainLoop(0.2);
    // The page still shows a login form that could be filled and the login is still stored, so an
    // empty field means that the late approval had no effect.
    EXPECT_EQ(page.fieldValue("pass"), "");
    removeFromKeyring(origin);
}

}  // namespace
