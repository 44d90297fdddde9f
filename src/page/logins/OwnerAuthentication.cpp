#include "page/logins/OwnerAuthentication.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Language.hpp"
#include "services/AsyncReply.hpp"

#include <gio/gio.h>

#include <atomic>
#include <memory>

namespace norvale {

std::string OwnerAuthenticationError::description() const {
    switch (reason_) {
        case Reason::refused:
            return localizedText("Authentication was cancelled or refused.",
                                 "Kimlik doğrulama iptal edildi veya reddedildi.");
        case Reason::notAvailable:
            break;
    }
    return localizedText("Authentication is not available on this computer.",
                         "Bu bilgisayarda kimlik doğrulama kullanılamıyor.");
}

namespace {

constexpr const char* authorityName = "org.freedesktop.PolicyKit1";
constexpr const char* authorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* authorityInterface = "org.freedesktop.PolicyKit1.Authority";
// CheckAuthorization flag: the authority may ask the owner through an agent.
constexpr guint32 allowUserInteraction = 1;

using Reason = OwnerAuthenticationError::Reason;

// One request: its completion runs once, and a cancelled request tells the
// authority, so that the agent's prompt goes away with it.
struct AuthorizationCheck {
    OwnerAuthentication::Completion completion;
    GObjectHolder<GCancellable> cancellable;
    GObjectHolder<GDBusConnection> connection;
    std::string cancellationId;
    gulong cancelledHandler = 0;

    ~AuthorizationCheck() {
        if (cancelledHandler) g_cancellable_disconnect(cancellable.get(), cancelledHandler);
    }

    void finish(std::optional<OwnerAuthenticationError> failure) {
        // An answered request has nothing left to cancel.
        if (cancelledHandler) g_cancellable_disconnect(cancellable.get(), std::exchange(cancelledHandler, 0));
        if (auto done = std::exchange(completion, nullptr)) done(std::move(failure));
    }
};

std::string nextCancellationId() {
    static std::atomic<unsigned long long> counter{0};
    return "tr.tovel.Norvale.login-" + std::to_string(++counter);
}

Reason reasonFor(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return Reason::refused;
    if (g_dbus_error_is_remote_error(error)) {
        GMallocHolder<gchar> name(g_dbus_error_get_remote_error(error));
        const std::string remote = name.get() ? name.get() : "";
        // The authority's own answers for a dismissed or refused request.
        if (remote == "org.freedesktop.PolicyKit1.Error.Cancelled" ||
            remote == "org.freedesktop.PolicyKit1.Error.NotAuthorized")
            return Reason::refused;
    }
    // No bus, no authority on it, or an action it does not know.
    return Reason::notAvailable;
}

void tellAuthorityCancelled(GCancellable*, gpointer data) {
    auto* check = static_cast<AuthorizationCheck*>(data);
    // The reply holds the connection, so the message goes out even when the
    // request itself is over by then.
    auto [callback, replyData] = asyncReply([connection = check->connection](GObject* source, GAsyncResult* result) {
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
            g_variant_unref(reply);
    });
    g_dbus_connection_call(check->connection.get(), authorityName, authorityPath, authorityInterface,
                           "CancelCheckAuthorization", g_variant_new("(s)", check->cancellationId.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, callback, replyData);
}

void checkAuthorization(const std::shared_ptr<AuthorizationCheck>& check) {
    GDBusConnection* connection = check->connection.get();
    const char* uniqueName = g_dbus_connection_get_unique_name(connection);
    if (!uniqueName) return check->finish(OwnerAuthenticationError(Reason::notAvailable));

    // The subject is this process as the bus knows it. No details go with
    // the request: the authority accepts details only from privileged callers.
    GVariantBuilder subjectDetails;
    g_variant_builder_init(&subjectDetails, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subjectDetails, "{sv}", "name", g_variant_new_string(uniqueName));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    GVariant* parameters = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subjectDetails, readLoginAction,
                                         &details, allowUserInteraction, check->cancellationId.c_str());

    if (check->cancellable)
        check->cancelledHandler =
            g_cancellable_connect(check->cancellable.get(), G_CALLBACK(tellAuthorityCancelled), check.get(), nullptr);

    auto [callback, data] = asyncReply([check](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
        if (!reply) return check->finish(OwnerAuthenticationError(reasonFor(error.get())));
        gboolean authorized = FALSE;
        gboolean challenge = FALSE;
        g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, nullptr);
        g_variant_unref(reply);
        if (authorized) return check->finish(std::nullopt);
        // With user interaction allowed, a challenge that comes back means no
        // agent was there to ask the owner.
        check->finish(OwnerAuthenticationError(challenge ? Reason::notAvailable : Reason::refused));
    });
    // No timeout: the owner may take their time at the prompt.
    g_dbus_connection_call(connection, authorityName, authorityPath, authorityInterface, "CheckAuthorization",
                           parameters, G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT,
                           check->cancellable.get(), callback, data);
}

}  // namespace

PolkitOwnerAuthentication::PolkitOwnerAuthentication() : busAddress_(std::nullopt) {}

PolkitOwnerAuthentication PolkitOwnerAuthentication::onBusAt(std::string address) {
    return PolkitOwnerAuthentication(std::optional<std::string>(std::move(address)));
}

void PolkitOwnerAuthentication::authenticate(const std::string&, GCancellable* cancellable, Completion completion) {
    auto check = std::make_shared<AuthorizationCheck>();
    check->completion = std::move(completion);
    check->cancellable = GObjectHolder<GCancellable>::retain(cancellable);
    check->cancellationId = nextCancellationId();

    // A connection of its own rather than the shared system bus connection,
    // which would end the program if the bus went away.
    std::string address = busAddress_.value_or("");
    if (!busAddress_) {
        GErrorHolder error;
        GMallocHolder<gchar> system(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        if (!system.get()) {
            runLaterOnMainThread([check] { check->finish(OwnerAuthenticationError(Reason::notAvailable)); });
            return;
        }
        address = system.get();
    }
    auto [callback, data] = asyncReply([check](GObject*, GAsyncResult* result) {
        GErrorHolder error;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, error.out());
        if (!connection) return check->finish(OwnerAuthenticationError(reasonFor(error.get())));
        check->connection = GObjectHolder<GDBusConnection>::adopt(connection);
        checkAuthorization(check);
    });
    g_dbus_connection_new_for_address(address.c_str(),
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, cancellable, callback, data);
}

}  // namespace norvale
