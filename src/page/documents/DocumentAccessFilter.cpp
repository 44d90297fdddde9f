#include "page/documents/DocumentAccessFilter.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Json.hpp"
#include "page/PageAddress.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/documents/LocalPaths.hpp"
#include "services/AsyncReply.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <string_view>

namespace norvale {

using localpaths::components;
using localpaths::joined;
using localpaths::resolvedPath;
using localpaths::standardizedPath;

namespace {

std::string folderAddress(const std::string& path) {
    std::string url = localpaths::fileURLOf(path);
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

// The rules' url-filter is a regular expression; an address is matched as
// written, so every character that means something there is escaped.
std::string literalPattern(std::string_view text) {
    constexpr std::string_view special = ".*+?^$()[]{}|\\";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

json::Json rule(json::Json trigger, const char* action) {
    json::Json out;
    out["trigger"] = std::move(trigger);
    out["action"]["type"] = action;
    return out;
}

}  // namespace

std::vector<std::string> documentAccessRoots(const LocalDocument& document) {
    const auto pageAddress = pageaddress::filePathOf(document.url());
    if (!pageAddress) return {};
    const std::string page = standardizedPath(*pageAddress);
    std::string root;
    if (const auto& folder = document.folderURL()) {
        const auto path = pageaddress::filePathOf(*folder);
        if (!path) return {};
        root = standardizedPath(*path);
    } else {
        auto parts = components(page);
        if (!parts.empty()) parts.pop_back();
        root = joined(parts);
    }
    std::vector<std::string> roots{folderAddress(root)};

    // The page reaches the folder through another path when a symbolic link
    // lies above it: the page's address with as many components taken off as
    // the page lies below the folder, kept only when it leads to the folder.
    const auto pageParts = components(page);
    const auto resolvedRoot = resolvedPath(root);
    const auto below = static_cast<std::ptrdiff_t>(components(resolvedPath(page)).size()) -
                       static_cast<std::ptrdiff_t>(components(resolvedRoot).size());
    if (below >= 0 && below <= static_cast<std::ptrdiff_t>(pageParts.size())) {
        const std::string spelled = joined({pageParts.begin(), pageParts.end() - below});
        if (spelled != root && resolvedPath(spelled) == resolvedRoot) roots.push_back(folderAddress(spelled));
    }
    roots.erase(std::remove(roots.begin(), roots.end(), std::string()), roots.end());
    return roots;
}

std::string documentAccessRules(const std::vector<std::string>& roots) {
    json::Json rules = json::Json::array();
    rules.push_back(rule({{"url-filter", "^file:"}}, "block"));
    for (const auto& root : roots)
        rules.push_back(rule({{"url-filter", "^" + literalPattern(root)}, {"url-filter-is-case-sensitive", true}},
                             "ignore-previous-rules"));
    rules.push_back(rule({{"url-filter", "^file:.*%2f"}}, "block"));
    rules.push_back(rule({{"url-filter", ".*"},
                          {"resource-type", json::Json::array({"document"})},
                          {"load-context", json::Json::array({"top-frame"})}},
                         "ignore-previous-rules"));
    return rules.dump();
}

// DocumentAccessFilters

DocumentAccessFilters::DocumentAccessFilters(GObjectHolder<WebKitUserContentFilterStore> store)
    : store_(std::move(store)) {}

DocumentAccessFilters::~DocumentAccessFilters() = default;

DocumentAccessFilters& DocumentAccessFilters::shared() {
    static DocumentAccessFilters* filters = [] {
        GMallocHolder<char> folder(g_build_filename(
            g_get_user_cache_dir(), AtomicJSONFile::applicationIdentifier().c_str(), storeFolderName, nullptr));
        // Private like the state folder; when this fails, compiling fails.
        g_mkdir_with_parents(folder.get(), 0700);
        auto store =
            GObjectHolder<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.get()));
        return new DocumentAccessFilters(std::move(store));  // lives as long as the process
    }();
    return *filters;
}

std::string DocumentAccessFilters::identifierFor(const std::string& rules) {
    GMallocHolder<char> digest(
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(), static_cast<gssize>(rules.size())));
    return identifierPrefix + std::string(digest.get());
}

ContentRuleList DocumentAccessFilters::filterFor(const LocalDocument& document) {
    const auto found = lists_.find(documentAccessRules(documentAccessRoots(document)));
    if (found == lists_.end() || !found->second.list) return {};
    found->second.lastUse = ++uses_;
    return found->second.list;
}

void DocumentAccessFilters::prepare(const LocalDocument& document, std::function<void(const ContentRuleList&)> ready) {
    const std::string rules = documentAccessRules(documentAccessRoots(document));
    Entry& entry = lists_[rules];
    entry.lastUse = ++uses_;
    if (entry.list) {
        const ContentRuleList list = entry.list;
        if (ready) ready(list);
        return;
    }
    entry.waiting.push_back(std::move(ready));
    // A compilation for these rules is under way already.
    if (entry.waiting.size() > 1) return;
    if (!store_) return finish(rules, {});
    switch (sweep_) {
        case Sweep::notStarted:
            return sweepThenCompile();
        case Sweep::running:
            return;  // compiled when the sweep ends
        case Sweep::done:
            return compile(rules);
    }
}

void DocumentAccessFilters::sweepThenCompile() {
    sweep_ = Sweep::running;
    std::weak_ptr<DocumentAccessFilters*> weak = self_;
    auto [callback, data] = asyncReply([weak](GObject* source, GAsyncResult* result) {
        gchar** found =
            webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
        std::vector<std::string> left;
        for (gchar** id = found; id && *id; ++id)
            if (g_str_has_prefix(*id, identifierPrefix)) left.emplace_back(*id);
        g_strfreev(found);
        auto self = weak.lock();
        if (!self) return;
        ContentBlocker::removeRuleLists((*self)->store_.get(), std::move(left), [weak] {
            auto self = weak.lock();
            if (!self) return;
            DocumentAccessFilters& filters = **self;
            filters.sweep_ = Sweep::done;
            std::vector<std::string> waiting;
            for (const auto& [rules, entry] : filters.lists_)
                if (!entry.list && !entry.waiting.empty()) waiting.push_back(rules);
            for (const auto& rules : waiting) filters.compile(rules);
        });
    });
    webkit_user_content_filter_store_fetch_identifiers(store_.get(), nullptr, callback, data);
}

void DocumentAccessFilters::compile(const std::string& rules) {
    std::weak_ptr<DocumentAccessFilters*> weak = self_;
    auto [callback, data] = asyncReply([weak, rules](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        auto list = ContentRuleList::adopt(webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out()));
        if (!list) g_warning("The rules of a local page could not be compiled: %s", error.message());
        if (auto self = weak.lock()) (*self)->finish(rules, std::move(list));
    });
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store_.get(), identifierFor(rules).c_str(), bytes, nullptr, callback, data);
    g_bytes_unref(bytes);
}

void DocumentAccessFilters::finish(const std::string& rules, ContentRuleList list) {
    const auto found = lists_.find(rules);
    if (found == lists_.end()) return;
    auto waiting = std::move(found->second.waiting);
    found->second.waiting.clear();
    if (list) {
        found->second.list = list;
        dropLeastRecentlyUsed();
    } else {
        // The next request tries again.
        lists_.erase(found);
    }
    for (auto& ready : waiting)
        if (ready) ready(list);
}

void DocumentAccessFilters::dropLeastRecentlyUsed() {
    std::size_t ready = 0;
    for (const auto& [rules, entry] : lists_) ready += entry.list ? 1 : 0;
    while (ready > maximumCachedLists) {
        auto oldest = lists_.end();
        for (auto it = lists_.begin(); it != lists_.end(); ++it)
            if (it->second.list && it->second.waiting.empty() &&
                (oldest == lists_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == lists_.end()) return;
        // Web views that show it keep their own reference.
        lists_.erase(oldest);
        --ready;
    }
}

}  // namespace norvale
