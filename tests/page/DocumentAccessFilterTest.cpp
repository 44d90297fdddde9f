#include "page/documents/DocumentAccessFilter.hpp"

#include "foundation/Json.hpp"
#include "page/documents/LocalDocument.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace norvale;

namespace {

std::string urlOf(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

TEST(DocumentAccessFilterTest, RootsAreTheAllowedFolderElseTheFileOwnAsThePageSpellsThem) {
    test::TempFolder folder;
    const std::string real = folder.file("real");
    std::filesystem::create_directories(real + "/site");
    test::writeFile(real + "/site/page.html", "<p/>");
    std::filesystem::create_directory_symlink(real, folder.file("link"));
    const std::string viaLink = folder.file("link/site/page.html");

    struct Case {
        std::string url;
        std::optional<std::string> allowed;
        std::vector<std::string> roots;
    };
    const Case cases[] = {
        {urlOf(real + "/site/page.html"), std::nullopt, {urlOf(real + "/site") + "/"}},
        {urlOf(real + "/site/./page.html") + "#top", std::nullopt, {urlOf(real + "/site") + "/"}},
        {urlOf(real + "/site/page.html"), real, {urlOf(real) + "/"}},
        {urlOf(real + "/site/page.html"), "/", {"file:///"}},
        // Opened through a link above the folder: the page's own spelling
        // is allowed as well, since that is how its requests are written.
        {urlOf(viaLink), std::nullopt, {urlOf(folder.file("link/site")) + "/"}},
        {urlOf(viaLink), real, {urlOf(real) + "/", urlOf(folder.file("link")) + "/"}},
        {urlOf(viaLink), folder.file("link"), {urlOf(folder.file("link")) + "/"}},
    };
    for (const auto& c : cases) {
        LocalDocument document(c.url, std::nullopt, std::nullopt,
                               c.allowed ? std::optional(urlOf(*c.allowed)) : std::nullopt);
        ASSERT_EQ(document.folderURL().has_value(), c.allowed.has_value()) << c.url;
        EXPECT_EQ(documentAccessRoots(document), c.roots) << c.url << " in " << c.allowed.value_or("-");
    }
    LocalDocument web("https://example.com/", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(documentAccessRoots(web).empty());
}

TEST(DocumentAccessFilterTest, RulesRefuseEveryFileOutsideTheRootsAndEscapedSlashes) {
    const auto rules = json::Json::parse(documentAccessRules({"file:///home/ay/Belgeler%20(1)+$.*?[x]{y}|^\\/"}));
    const json::Json expected = json::Json::parse(R"([
        {"trigger": {"url-filter": "^file:"}, "action": {"type": "block"}},
        {"trigger": {"url-filter": "^file:///home/ay/Belgeler%20\\(1\\)\\+\\$\\.\\*\\?\\[x\\]\\{y\\}\\|\\^\\\\/",
                     "url-filter-is-case-sensitive": true},
         "action": {"type": "ignore-previous-rules"}},
        {"trigger": {"url-filter": "^file:.*%2f"}, "action": {"type": "block"}},
        {"trigger": {"url-filter": ".*", "resource-type": ["document"], "load-context": ["top-frame"]},
         "action": {"type": "ignore-previous-rules"}}
    ])");
    EXPECT_EQ(rules, expected);
    // Without roots nothing local loads; the identifier follows the text.
    EXPECT_EQ(json::Json::parse(documentAccessRules({})).size(), 3u);
    EXPECT_NE(DocumentAccessFilters::identifierFor(documentAccessRules({})),
              DocumentAccessFilters::identifierFor(documentAccessRules({"file:///"})));
    EXPECT_EQ(DocumentAccessFilters::identifierFor("x").rfind("tr.tovel.Norvale.document-access-", 0), 0u);
}

}  // namespace
