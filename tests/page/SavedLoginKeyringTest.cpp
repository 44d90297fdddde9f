// Saved logins against the real Secret Service of the test session (an
// unlocked GNOME Keyring on the session's private bus).

#include "SavedLoginKeyringCalls.hpp"
#include "page/logins/SavedLoginKeyring.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace norvale;
using test::readFromKeyring;
using test::removeFromKeyring;
using test::saveInKeyring;

namespace {

// An origin no other test uses, so tests can share the keyring.
std::string uniqueOrigin() { return "https://keyring-" + Uuid::random().text() + ".example:8443"; }

// What the keyring stores for the origin, item by item, as its own
// interface shows it.
struct StoredItem {
    std::string label;
    std::map<std::string, std::string> attributes;
    std::string secret;
};

std::vector<StoredItem> storedItems(const std::string& origin) {
    GErrorHolder error;
    GList* found = secret_password_search_sync(
        savedLoginSchema(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, error.out(), savedLoginOriginAttribute, origin.c_str(), nullptr);
    EXPECT_FALSE(error) << error.message();
    std::vector<StoredItem> items;
    for (GList* l = found; l; l = l->next) {
        auto* item = SECRET_RETRIEVABLE(l->data);
        StoredItem stored;
        GMallocHolder<gchar> label(secret_retrievable_get_label(item));
        stored.label = label.get() ? label.get() : "";
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, attributes);
        while (g_hash_table_iter_next(&it, &key, &value))
            stored.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
        g_hash_table_unref(attributes);
        if (SecretValue* secret = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr)) {
            stored.secret = secret_value_get_text(secret);
            secret_value_unref(secret);
        }
        items.push_back(std::move(stored));
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

// Every file below the folder whose bytes hold the text.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file(ignored)) continue;
        if (test::readFile(entry.path().string()).find(text) != std::string::npos) out.push_back(entry.path());
    }
    return out;
}

TEST(SavedLoginKeyringTest, SaveReadReplaceAndRemoveOneItemPerOrigin) {
    const std::string origin = uniqueOrigin();
    const std::string other = uniqueOrigin();
    EXPECT_FALSE(readFromKeyring(origin).login);
    EXPECT_FALSE(readFromKeyring(origin).failure);

    EXPECT_EQ(saveInKeyring({"ada", "first secret"}, origin), std::nullopt);
    EXPECT_EQ(saveInKeyring({"grace", "other secret"}, other), std::nullopt);
    EXPECT_EQ(readFromKeyring(origin).login, (BrowserLogin{"ada", "first secret"}));

    // Saving again replaces the item rather than adding a second.
    EXPECT_EQ(saveInKeyring({"ada.lovelace", "second \"secret\" </script>"}, origin), std::nullopt);
    EXPECT_EQ(readFromKeyring(origin).login, (BrowserLogin{"ada.lovelace", "second \"secret\" </script>"}));
    ASSERT_EQ(storedItems(origin).size(), 1u);
    EXPECT_EQ(storedItems(origin)[0].secret, R"({"username":"ada.lovelace","password":"second \"secret\" </script>"})");

    EXPECT_EQ(removeFromKeyring(origin), std::nullopt);
    EXPECT_FALSE(readFromKeyring(origin).login);
    EXPECT_TRUE(storedItems(origin).empty());
    // Removing what is not there is no failure; the other origin keeps its login.
    EXPECT_EQ(removeFromKeyring(origin), std::nullopt);
    EXPECT_EQ(readFromKeyring(other).login, (BrowserLogin{"grace", "other secret"}));
    EXPECT_EQ(removeFromKeyring(other), std::nullopt);
}

TEST(SavedLoginKeyringTest, TheSecretHoldsTheLoginAndNothingReadableHoldsThePassword) {
    // The folders this process and the keyring write to: the session's data
    // (the keyring's own files among them), config and cache homes.
    const std::string sessionData = g_get_user_data_dir();
    const std::string written[] = {sessionData, g_get_user_config_dir(), g_get_user_cache_dir()};
    const std::string origin = uniqueOrigin();
    const std::string password = "pw-" + Uuid::random().text();
    const std::string username = "user-" + Uuid::random().text();
    ASSERT_EQ(saveInKeyring({username, password}, origin), std::nullopt);

    const auto items = storedItems(origin);
    ASSERT_EQ(items.size(), 1u);
    // Only the origin (and the schema's name, which libsecret adds) is
    // stored in the clear.
    EXPECT_EQ(items[0].attributes, (std::map<std::string, std::string>{
                                       {"origin", origin}, {"xdg:schema", "tr.tovel.Norvale.website-login"}}));
    EXPECT_EQ(items[0].label, origin);
    EXPECT_EQ(json::decode<BrowserLogin>(json::parse(items[0].secret)), (BrowserLogin{username, password}));

    ASSERT_TRUE(test::fileExists(sessionData + "/keyrings/login.keyring"));
    for (const auto& folder : written) {
        EXPECT_EQ(filesHolding(folder, password), std::vector<std::string>{}) << folder;
        EXPECT_EQ(filesHolding(folder, username), std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(removeFromKeyring(origin), std::nullopt);
}

TEST(SavedLoginKeyringTest, AnItemThatIsNotALoginFailsWithoutQuotingItsSecret) {
    const std::string origin = uniqueOrigin();
    const std::pair<const char*, const char*> cases[] = {
        {"hunter2 is not json", "The saved login is not valid JSON."},
        {R"({"username":"hunter2"})", "missing key password"},
        {R"({"username":"ada","password":["hunter2"]})", "password: expected a string"},
    };
    for (const auto& [stored, description] : cases) {
        GErrorHolder error;
        ASSERT_TRUE(secret_password_store_sync(savedLoginSchema(), SECRET_COLLECTION_DEFAULT, origin.c_str(), stored,
                                               nullptr, error.out(), savedLoginOriginAttribute, origin.c_str(),
                                               nullptr))
            << error.message();
        const auto result = readFromKeyring(origin);
        EXPECT_FALSE(result.login) << stored;
        EXPECT_EQ(result.failure, std::optional<std::string>(description)) << stored;
    }
    EXPECT_EQ(removeFromKeyring(origin), std::nullopt);
    EXPECT_EQ(keyringErrorDescription(nullptr), "Keyring error");
}

}  // namespace
