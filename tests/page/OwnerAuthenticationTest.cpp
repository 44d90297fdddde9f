// The polkit form of the owner's authentication against a mock authority
// (python3-dbusmock's polkitd template) on a private bus of the test's own.

#include "page/logins/OwnerAuthentication.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace norvale;

namespace {

// The mock takes polkit's own bus name and object path, so the code under test reaches it as it
// would the real authority. The tests steer it through a second interface on the same object.
constexpr const char* authorityName = "org.freedesktop.PolicyKit1";
constexpr const char* authorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

// A D-Bus daemon that only this test uses, so parallel tests never meet one
// another's authority.
class PrivateBus {
public:
    // Starts the daemon, learns its address from its output and connects to it, in that order.
    // Each step that fails throws, so a constructed bus has a daemon and an open control
    // connection.
    PrivateBus() {
        const std::string config = folder_.file("bus.conf");
        // The socket is made inside the temporary folder, so its address belongs to this object
        // alone. The policy has to let a client own names, or the mock could not take polkit's.
        test::writeFile(config, "<busconfig><type>session</type><listen>unix:dir=" + folder_.path() +
                                    "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>");
        GErrorHolder error;
        // Without forking, the process held in daemon_ is the daemon itself, so the kill and the
        // wait in the destructor reach it. The address goes to descriptor 1, which is the pipe
        // read below.
        daemon_ = GObjectHolder<GSubprocess>::adopt(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out(),
                                                                     "dbus-daemon", "--nofork", "--print-address=1",
                                                                     ("--config-file=" + config).c_str(), nullptr));
        if (!daemon_) throw std::runtime_error(std::string("dbus-daemon: ") + error.message());
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get()));
        // Blocks until the daemon has written a line, so no polling is needed. Null means that it
        // closed its output without one.
        GMallocHolder<char> line(g_data_input_stream_read_line(lines, nullptr, nullptr, error.out()));
        g_object_unref(lines);
        if (!line.get()) throw std::runtime_error("dbus-daemon printed no address");
        address_ = line.get();
        // The client flag makes this side begin the authentication, and the message bus flag makes
        // it say hello, which a bus requires before other calls. The connection is this object's
        // own, not the shared one of g_bus_get_sync.
        control_ = GObjectHolder<GDBusConnection>::adopt(
            g_dbus_connection_new_for_address_sync(address_.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, error.out()));
        if (!control_) throw std::runtime_error(std::string("private bus: ") + error.message());
    }
    // Ends the mock before the daemon it talks to. A test that never started the mock leaves
    // mockProcess_ null, which the loop skips.
    ~PrivateBus() {
        if (control_) g_dbus_connection_close_sync(control_.get(), nullptr, nullptr);
        // The kill is sent from GLib's worker thread: waiting makes sure it
        // went before this process ends, or the processes would outlive it.
        for (GSubprocess* process : {mockProcess_.get(), daemon_.get()}) {
            if (!process) continue;
            g_subprocess_force_exit(process);
            g_subprocess_wait(process, nullptr, nullptr);
        }
    }

    const std::string& address() const { return address_; }

    // Starts the mock authority on the bus and waits until it has its name.
    void startMockAuthority() {
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
        // With --session the mock looks for its bus in this variable. It is set on the launcher,
        // so the environment of the test process stays as it was.
        g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
        GErrorHolder error;
        // Debian's interpreter, where the package installs the module.
        mockProcess_ = GObjectHolder<GSubprocess>::adopt(
            g_subprocess_launcher_spawn(launcher, error.out(), "/usr/bin/python3", "-m", "dbusmock", "--session",
                                        "--template", "polkitd", nullptr));
        g_object_unref(launcher);
        // An ASSERT returns from the function it stands in, which therefore has to be void. A
        // failure here ends this method, not the test that called it.
        ASSERT_TRUE(mockProcess_) << error.message();
        // A running process is not enough: the interpreter still has to load the template and take
        // the name, and a request made before that would find no authority.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return hasAuthority(); })) << "the mock authority did not start";
    }

    // Waits up to 10 seconds for the reply, which the caller owns and must release. A floating
    // parameters value is consumed by the call. A failure is recorded against the test and gives
    // null, so callers check before they use the reply.
    GVariant* callMock(const char* method, GVariant* parameters) {
        GErrorHolder error;
        GVariant* reply =
            g_dbus_connection_call_sync(control_.get(), authorityName, authorityPath, mockInterface, method, parameters,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out());
        EXPECT_TRUE(reply) << method << ": " << error.message();
        return reply;
    }
    // Taken by value because the "^as" format reads a null-terminated array of C strings, and the
    // terminator is pushed onto this copy: a list of one action becomes that action and a null.
    void setAllowed(std::vector<const char*> actions) {
        actions.push_back(nullptr);
        if (GVariant* r = callMock("SetAllowed", g_variant_new("(^as)", actions.data()))) g_variant_unref(r);
    }

    // Replaces a method of the authority with one that runs `code` (Python).
    void replaceAuthorityMethod(const char* name, const char* in, const char* out, const char* code) {
        // The in and out strings are D-Bus signatures. The Python code gives its reply by
        // assigning to ret, and an empty out means that there is none.
        if (GVariant* r = callMock(
                "AddMethod", g_variant_new("(sssss)", "org.freedesktop.PolicyKit1.Authority", name, in, out, code)))
            g_variant_unref(r);
    }

    // The arguments of every call of the method that the mock answered.
    using Arguments = std::vector<std::shared_ptr<GVariant>>;
    // The reply holds an array of records, each a time and an array of boxed arguments. One row is
    // made per record, in the same order, so callsOf(m)[0][4] is the fifth argument of the first
    // call. A failed query gives an empty list, the same as no calls.
    std::vector<Arguments> callsOf(const char* method) {
        std::vector<Arguments> out;
        GVariant* reply = callMock("GetMethodCalls", g_variant_new("(s)", method));
        if (!reply) return out;
        GVariant* calls = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
            GVariant* call = g_variant_get_child_value(calls, i);
            // Child 0 of the record is the time of the call; the arguments are child 1.
            GVariant* arguments = g_variant_get_child_value(call, 1);
            Arguments row;
            for (gsize j = 0; j < g_variant_n_children(arguments); ++j) {
                GVariant* boxed = g_variant_get_child_value(arguments, j);
                // Unboxing gives a new reference, so the value outlives the box and the reply
                // released below. The shared pointer drops it when the last copy of the row goes.
                row.emplace_back(g_variant_get_variant(boxed), g_variant_unref);
                g_variant_unref(boxed);
            }
            out.push_back(std::move(row));
            g_variant_unref(arguments);
            g_variant_unref(call);
        }
        g_variant_unref(calls);
        g_variant_unref(reply);
        return out;
    }

private:
    // Asks the bus about the name instead of calling the authority, so a mock that is still
    // loading causes no failed call. An error or a timeout counts as not yet, and the caller's
    // loop asks again.
    bool hasAuthority() {
        GVariant* reply = g_dbus_connection_call_sync(
            control_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", authorityName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (!reply) return false;
        // The "b" format writes a gboolean, which has the size of an int, so a C++ bool must not
        // be passed here.
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    // Declared first and so destroyed last: the folder holds the configuration and the socket, and
    // stays until the process and connection holders are gone.
    test::TempFolder folder_;
    GObjectHolder<GSubprocess> daemon_;
    GObjectHolder<GSubprocess> mockProcess_;
    GObjectHolder<GDBusConnection> control_;
    std::string address_;
};

// What a request's callback left behind. An empty failure means success only once completed is
// true, as it is empty before the answer too. The count would show a callback that ran twice.
struct Answer {
    bool completed = false;
    int completions = 0;
    std::optional<OwnerAuthenticationError> failure;
};

// Turns the callback into a return value by running the main loop until it has fired. An answer
// that does not come in time is recorded as a test failure.
Answer authenticate(OwnerAuthentication& authentication, GCancellable* cancellable = nullptr) {
    Answer answer;
    authentication.authenticate("https://example.com", cancellable, [&](std::optional<OwnerAuthenticationError> f) {
        answer.completed = true;
        ++answer.completions;
        answer.failure = f;
    });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.completed; }));
    return answer;
}

}  // namespace

namespace {

// The value must hold a string. The result is a copy, independent of the variant.
std::string text(const std::shared_ptr<GVariant>& value) { return g_variant_get_string(value.get(), nullptr); }

TEST(OwnerAuthenticationTest, PolkitAuthorizesOnlyWhenTheAuthorityAllowsTheLoginActionForThisProcess) {
    PrivateBus bus;
    bus.startMockAuthority();
    auto authentication = PolkitOwnerAuthentication::onBusAt(bus.address());

    bus.setAllowed({readLoginAction});
    const Answer allowed = authenticate(authentication);
    EXPECT_EQ(allowed.completions, 1);
    EXPECT_FALSE(allowed.failure);

    // Another action allowed is not ours.
    bus.setAllowed({"tr.tovel.Norvale.something-else"});
    const Answer refused = authenticate(authentication);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->reason(), OwnerAuthenticationError::Reason::refused);
    EXPECT_EQ(refused.failure->description(), "Authentication was cancelled or refused.");
    // The same error object now answers in Turkish, so its text is chosen when it is read and not
    // when the error is made. The language is shared by the whole process and has to go back to
    // English for the checks that follow.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(refused.failure->description(), "Kimlik doğrulama iptal edildi veya reddedildi.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    // Asked for this process by its bus name, for our action, with the prompt
    // allowed and no details (which the authority takes only from root).
    const auto calls = bus.callsOf("CheckAuthorization");
    // Both requests asked the authority, the refused one as well as the allowed one.
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        // In order: the subject, the action, the details, the flags and the cancellation id.
        ASSERT_EQ(call.size(), 5u);
        const char* kind = nullptr;
        GVariant* subjectDetails = nullptr;
        // "&s" borrows the string from the variant, while "@a{sv}" gives a new reference that is
        // released below.
        g_variant_get(call[0].get(), "(&s@a{sv})", &kind, &subjectDetails);
        EXPECT_STREQ(kind, "system-bus-name");
        const char* name = nullptr;
        EXPECT_TRUE(g_variant_lookup(subjectDetails, "name", "&s", &name));
        // The names a bus hands out itself begin with a colon, as in :1.5; a name that a program
        // asks for cannot.
        EXPECT_TRUE(name && name[0] == ':') << (name ? name : "");
        g_variant_unref(subjectDetails);
        // Written out, because a check against readLoginAction would follow a change of the
        // constant and still pass.
        EXPECT_EQ(text(call[1]), "tr.tovel.Norvale.read-login");
        EXPECT_EQ(g_variant_n_children(call[2].get()), 0u);
        EXPECT_EQ(g_variant_get_uint32(call[3].get()), 1u);
        EXPECT_FALSE(text(call[4]).empty());
    }
    EXPECT_NE(text(calls[0][4]), text(calls[1][4])) << "each request has its own cancellation id";
}

TEST(OwnerAuthenticationTest, NoAuthorityOrNoAgentToAskIsNotAvailable) {
    PrivateBus bus;
    // The three cases share these checks, so each failure message carries the name of its case.
    const auto expectNotAvailable = [](OwnerAuthentication& authentication, const char* what) {
        const Answer answer = authenticate(authentication);
        EXPECT_EQ(answer.completions, 1) << what;
        ASSERT_TRUE(answer.failure) << what;
        EXPECT_EQ(answer.failure->reason(), OwnerAuthenticationError::Reason::notAvailable) << what;
        EXPECT_EQ(answer.failure->description(), "Authentication is not available on this computer.") << what;
    };
    // Used again once the mock runs, so it also shows that a request which found no authority does
    // not keep the object from asking later.
    auto onEmptyBus = PolkitOwnerAuthentication::onBusAt(bus.address());
    expectNotAvailable(onEmptyBus, "no authority on the bus");
    test::TempFolder nowhere;
    // Nothing listens at this path in an empty folder, so the connection itself fails, before
    // there is any bus to ask.
    auto onNoBus = PolkitOwnerAuthentication::onBusAt("unix:path=" + nowhere.file("no-bus"));
    expectNotAvailable(onNoBus, "no bus");

    // The authority wanted the owner's password but had no agent to ask.
    bus.startMockAuthority();
    // The reply reads as not authorized, a challenge needed, and no details. A plain refusal would
    // have False in the second place too, and that case counts as refused instead.
    bus.replaceAuthorityMethod("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", "ret = (False, True, {})");
    expectNotAvailable(onEmptyBus, "a challenge with nobody to answer it");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(OwnerAuthenticationError(OwnerAuthenticationError::Reason::notAvailable).description(),
              "Bu bilgisayarda kimlik doğrulama kullanılamıyor.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(OwnerAuthenticationTest, CancellingAWaitingRequestRefusesItAndTellsTheAuthority) {
    PrivateBus bus;
    bus.startMockAuthority();
    // Gives the mock this method, so that the cancellation is answered and appears among the
    // recorded calls.
    bus.replaceAuthorityMethod("CancelCheckAuthorization", "s", "", "");
    // Leaves the check without a reply, so the request is still waiting when it is cancelled.
    if (GVariant* r = bus.callMock("SimulateHang", g_variant_new("(b)", TRUE))) g_variant_unref(r);
    auto authentication = PolkitOwnerAuthentication::onBusAt(bus.address());

    auto cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    Answer answer;
    // Called directly, as the helper above would run the loop until an answer came, and the
    // cancellation has to happen before that.
    authentication.authenticate("https://example.com", cancellable.get(),
                                [&](std::optional<OwnerAuthenticationError> f) {
                                    answer.completed = true;
                                    ++answer.completions;
                                    answer.failure = f;
                                });
    // The authority must have received the check first. Cancelled earlier, the request could end
    // with nothing for the authority to stop.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bus.callsOf("CheckAuthorization").size() == 1; }));
    EXPECT_FALSE(answer.completed);
    g_cancellable_cancel(cancellable.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answer.completed; }));
    ASSERT_TRUE(answer.failure);
    EXPECT_EQ(answer.failure->reason(), OwnerAuthenticationError::Reason::refused);

    // Telling the authority is a call of its own, which may arrive after the caller has its
    // answer, so it gets a separate wait.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bus.callsOf("CancelCheckAuthorization").size() == 1; }));
    const auto check = bus.callsOf("CheckAuthorization").at(0);
    const auto cancel = bus.callsOf("CancelCheckAuthorization").at(0);
    // The id is all that ties a cancellation to its check: the one argument here has to equal the
    // fifth argument there.
    EXPECT_EQ(text(cancel.at(0)), text(check.at(4)));
    // Time for a second completion to show, should both the cancellation and the end of the
    // pending call run the callback.
    test::spinMainLoop(0.2);
    EXPECT_EQ(answer.completions, 1);
}

}  // namespace

namespace {

// The policy file installed with the program, as polkit reads it: which
// actions it declares and the defaults of each.
std::map<std::string, std::map<std::string, std::string>> declaredActions(const std::string& policy) {
    // State carried between the parser's callbacks. The action stays set until the next one
    // starts, while the element is cleared at each end tag, so the white space between elements is
    // not added to a value.
    struct Reader {
        std::map<std::string, std::map<std::string, std::string>> actions;
        std::string action;
        std::string element;
    } reader;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const char* name, const char** keys, const char** values,
                              gpointer data, GError**) {
        auto* r = static_cast<Reader*>(data);
        r->element = name;
        if (std::string(name) != "action") return;
        // The keys and values are parallel arrays that end at a null key.
        for (int i = 0; keys[i]; ++i)
            if (std::string(keys[i]) == "id") r->action = values[i];
        // Makes the entry even if no defaults follow, so an action that declares none still shows
        // in the comparison.
        r->actions[r->action];
    };
    parser.text = [](GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
        auto* r = static_cast<Reader*>(data);
        const std::string value(text, length);
        // rfind at position 0 is a test for the prefix. The text is appended because the parser
        // may hand over the text of one element in several pieces.
        if (r->element.rfind("allow_", 0) == 0 && !r->action.empty()) r->actions[r->action][r->element] += value;
    };
    parser.end_element = [](GMarkupParseContext*, const char*, gpointer data, GError**) {
        static_cast<Reader*>(data)->element.clear();
    };
    // Names with a prefix, such as xml:lang, are passed over, so they reach none of the callbacks.
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_IGNORE_QUALIFIED, &reader, nullptr);
    GErrorHolder error;
    EXPECT_TRUE(g_markup_parse_context_parse(context, policy.data(), policy.size(), error.out())) << error.message();
    g_markup_parse_context_free(context);
    return reader.actions;
}

TEST(OwnerAuthenticationTest, ThePolicyAsksTheOwnersOwnPasswordEveryTime) {
    const std::string policy = test::readFile(test::fixturePath("../resources/tr.tovel.Norvale.policy"));
    // auth_self asks for the user's own password and, unlike auth_self_keep, does not keep the
    // authorization for later requests. The whole map is compared, so an extra action or a missing
    // default fails as well.
    const std::map<std::string, std::string> everyTime{
        {"allow_any", "auth_self"}, {"allow_inactive", "auth_self"}, {"allow_active", "auth_self"}};
    EXPECT_EQ(declaredActions(policy),
              (std::map<std::string, std::map<std::string, std::string>>{{readLoginAction, everyTime}}));
}

}  // namespace
