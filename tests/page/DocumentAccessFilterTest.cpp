/*
 * Checks the parts of local page access that need no web view: which folder URLs a document may
 * read from, what a walk through a folder finds it can allow, and the JSON rules built from both.
 * The functions under test form a chain: documentAccessRoots gives the roots, folderReach narrows
 * what is allowed below one, and documentAccessRules writes the list. Files and links are real
 * ones in a temporary folder, while the rules are compared as parsed JSON and not compiled.
 */
#include "page/documents/DocumentAccessFilter.hpp"

#include "foundation/Json.hpp"
#include "page/documents/LocalDocument.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace norvale;

namespace {

// The path must be absolute, as GLib makes no file URL from a relative one. The result is a copy,
// so the holder can free GLib's buffer on return.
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
        // The URL is what the page was opened with; the allowed folder is a plain path that the
        // loop turns into a URL. Roots end in "/" so that a prefix match on "site/" does not let
        // in a neighbour such as "site2/", and their order is compared too.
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
        // A folder the document had turned down would leave it with the file's own folder, and the
        // comparison below would then test a different case from the one named.
        ASSERT_EQ(document.folderURL().has_value(), c.allowed.has_value()) << c.url;
        EXPECT_EQ(documentAccessRoots(document), c.roots) << c.url << " in " << c.allowed.value_or("-");
    }
    LocalDocument web("https://example.com/", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(documentAccessRoots(web).empty());
}

TEST(DocumentAccessFilterTest, RulesRefuseEveryFileOutsideTheRootsAndEscapedSlashes) {
    // The root holds the characters a pattern treats specially, ending in one backslash and "/".
    // The expected text escapes twice, once for the pattern and once for JSON, so that backslash
    // appears as four.
    const auto rules = json::Json::parse(documentAccessRules({"file:///home/ay/Belgeler%20(1)+$.*?[x]{y}|^\\/"}));
    // Order decides, since a later rule can undo the earlier ones. A URL under the root that
    // contains "%2f" is blocked by the first rule, let through by the second and blocked again by
    // the third. The third has no case flag, so "%2F" matches as well. The last rule frees only
    // the document of the top frame.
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
    // Searching backwards from position 0 can match only there, so a result of 0 means "starts
    // with".
    EXPECT_EQ(DocumentAccessFilters::identifierFor("x").rfind("tr.tovel.Norvale.document-access-", 0), 0u);
}

TEST(DocumentAccessFilterTest, AWalkVouchesOnlyForWhatNoLinkOutLiesIn) {
    test::TempFolder folder;
    const std::string root = folder.file("site");
    for (const char* file : {"page.html", "a b.png", "clean/x.png", "clean/deeper/y.png", "mixed/ok.png"})
        test::writeFile(root + "/" + file, "x");
    std::filesystem::create_directories(folder.file("outside"));
    // Without a link out the whole folder is read; links that stay inside change nothing.
    std::filesystem::create_symlink(root + "/page.html", root + "/clean/again.html");
    EXPECT_EQ(folderReach(root), FolderReach{});

    // Both links lead out, the second to a target that does not exist. The root and "mixed" now
    // each hold one, so their files have to be named singly, while "clean/" still covers
    // everything below it, "clean/deeper/y.png" included.
    std::filesystem::create_directory_symlink(folder.file("outside"), root + "/mixed/out");
    std::filesystem::create_symlink(folder.file("outside/none"), root + "/dangling");
    FolderReach reach = folderReach(root);
    // A directory is read in no fixed order, so both lists are sorted before comparing.
    std::sort(reach.folders.begin(), reach.folders.end());
    std::sort(reach.entries.begin(), reach.entries.end());
    EXPECT_EQ(reach, (FolderReach{false, {"clean/"}, {"a%20b.png", "mixed/ok.png", "page.html"}}));
    const auto rules = json::Json::parse(documentAccessRules({"file:///s/"}, reach));
    std::vector<std::string> allowed;
    for (const auto& r : rules)
        if (r["action"]["type"] == "ignore-previous-rules" && !r["trigger"].contains("load-context"))
            allowed.push_back(r["trigger"]["url-filter"]);
    // A folder needs one open-ended pattern, a file needs two: one that ends with the name and one
    // that goes on with "?" or "#". So "page.html?x=1" passes and "page.html.bak" does not.
    EXPECT_EQ(allowed, (std::vector<std::string>{"^file:///s/clean/", "^file:///s/a%20b\\.png$",
                                                 "^file:///s/a%20b\\.png[?#]", "^file:///s/mixed/ok\\.png$",
                                                 "^file:///s/mixed/ok\\.png[?#]", "^file:///s/page\\.html$",
                                                 "^file:///s/page\\.html[?#]"}));

    // What a walk cut short did not see is not vouched for.
    const FolderReach cut = folderReach(root, 2);
    EXPECT_FALSE(cut.whole);
    // The limit covers both lists together. It is an upper bound because what the walk meets first
    // depends on the directory order.
    EXPECT_LE(cut.folders.size() + cut.entries.size(), 2u);
}

}  // namespace
