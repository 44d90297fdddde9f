/*
 * Turns WebKit's asynchronous fetch of rule-list identifiers into a plain call by running the main
 * loop until the callback has filled the result.
 */
#include "support/ContentRules.hpp"

#include "support/Display.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace norvale::test {

std::set<std::string> storedRuleListIdentifiers(WebKitUserContentFilterStore* store) {
    std::optional<std::set<std::string>> out;
    webkit_user_content_filter_store_fetch_identifiers(
        store, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
            auto& found = *static_cast<std::optional<std::set<std::string>>*>(data);
            // Set before the loop, so a store with no lists still counts as having answered and
            // the wait ends.
            found.emplace();
            for (gchar** id = ids; id && *id; ++id) found->insert(*id);
            g_strfreev(ids);
        },
        &out);
    EXPECT_TRUE(runMainLoopUntil([&] { return out.has_value(); }));
    return out.value_or(std::set<std::string>{});
}

}  // namespace norvale::test
