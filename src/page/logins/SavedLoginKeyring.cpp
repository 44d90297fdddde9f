#include "page/logins/SavedLoginKeyring.hpp"

#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"

#include <memory>

namespace norvale {

const SecretSchema* savedLoginSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "tr.tovel.Norvale.website-login";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {savedLoginOriginAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

std::string keyringErrorDescription(const GError* error) {
    if (error && error->message && *error->message) return error->message;
    return "Keyring error";
}

namespace {

// The secret text libsecret hands out, wiped and freed by libsecret itself.
struct SecretText {
    gchar* text = nullptr;
    ~SecretText() { secret_password_free(text); }
};

}  // namespace

void readSavedLogin(const std::string& origin, GCancellable* cancellable, SavedLoginReadCompletion completion) {
    auto [callback, data] = asyncReply([completion = std::move(completion)](GObject*, GAsyncResult* result) {
        GErrorHolder error;
        SecretText secret{secret_password_lookup_finish(result, error.out())};
        if (error) return completion(std::nullopt, keyringErrorDescription(error.get()));
        if (!secret.text) return completion(std::nullopt, std::nullopt);
        json::Json stored;
        try {
            stored = json::parse(secret.text);
        } catch (const json::DecodingError&) {
            // The parser's message quotes the text it read, which is secret.
            return completion(std::nullopt, std::string("The saved login is not valid JSON."));
        }
        std::optional<BrowserLogin> login;
        try {
            login = json::decode<BrowserLogin>(stored);
        } catch (const json::DecodingError& e) {
            // Names keys and kinds of values, never a value.
            return completion(std::nullopt, std::string(e.what()));
        }
        completion(std::move(login), std::nullopt);
    });
    secret_password_lookup(savedLoginSchema(), cancellable, callback, data, savedLoginOriginAttribute, origin.c_str(),
                           nullptr);
}

void writeSavedLogin(const std::string& username, const std::string& password, const std::string& origin,
                     GCancellable* cancellable, SavedLoginCompletion completion) {
    std::string secret;
    try {
        secret = json::encode(BrowserLogin{username, password}.toJSON());
    } catch (const std::exception& e) {
        // Runs later all the same, so callers see one kind of completion.
        runLaterOnMainThread([completion = std::move(completion), text = std::string(e.what())] { completion(text); });
        return;
    }
    auto [callback, data] = asyncReply([completion = std::move(completion)](GObject*, GAsyncResult* result) {
        GErrorHolder error;
        if (!secret_password_store_finish(result, error.out())) return completion(keyringErrorDescription(error.get()));
        completion(std::nullopt);
    });
    // The label is shown unencrypted in the keyring's own application, so it
    // names only the origin. Storing under the same attributes replaces the
    // item saved before.
    secret_password_store(savedLoginSchema(), SECRET_COLLECTION_DEFAULT, origin.c_str(), secret.c_str(), cancellable,
                          callback, data, savedLoginOriginAttribute, origin.c_str(), nullptr);
}

void removeSavedLogin(const std::string& origin, GCancellable* cancellable, SavedLoginCompletion completion) {
    auto [callback, data] = asyncReply([completion = std::move(completion)](GObject*, GAsyncResult* result) {
        GErrorHolder error;
        // False without an error: there was nothing to remove.
        if (!secret_password_clear_finish(result, error.out()) && error)
            return completion(keyringErrorDescription(error.get()));
        completion(std::nullopt);
    });
    secret_password_clear(savedLoginSchema(), cancellable, callback, data, savedLoginOriginAttribute, origin.c_str(),
                          nullptr);
}

}  // namespace norvale
