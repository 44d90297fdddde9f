/*
 * Limits which file: addresses a local page can load, by means of WebKit content filters. prepare
 * works out the addresses of the page's folder, walks the folder for symbolic links that lead out,
 * writes the rules as JSON and has the store compile them. The JSON text is the key throughout:
 * equal rules share one compilation and one list. filterFor then looks up the finished list
 * without walking or compiling. The first compilation waits until lists already in the store have
 * been removed.
 */
#include "page/documents/DocumentAccessFilter.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Json.hpp"
#include "page/PageAddress.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/documents/LocalPaths.hpp"
#include "services/AsyncReply.hpp"

#include <glib/gstdio.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace norvale {

using localpaths::components;
using localpaths::joined;
using localpaths::resolvedPath;
using localpaths::standardizedPath;

namespace {

// The closing slash keeps a prefix match inside the folder: "/docs/" does not match
// "/docs-old/a.html", as "/docs" would.
std::string folderAddress(const std::string& path) {
    std::string url = localpaths::fileURLOf(path);
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}

// The rules' url-filter is a regular expression; an address is matched as
// written, so every character that means something there is escaped.
std::string literalPattern(std::string_view text) {
    // "a.html" becomes "a\.html", so the dot no longer matches other characters.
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

// Gives the folder's address and, where one exists, a second spelling of it. Without a chosen
// folder the page's parent directory counts. A page or folder address that yields no file path
// gives no roots, and the rules then allow no folder.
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
    // Say /tmp/link leads to /data/site, the folder is /data/site and the page is
    // /tmp/link/a/p.html. The resolved page has 4 components and the folder 2, so 2 come off the
    // page's own path and /tmp/link remains, which resolves to the folder and is added. The
    // difference is signed because the page may lie outside the folder.
    const auto below = static_cast<std::ptrdiff_t>(components(resolvedPath(page)).size()) -
                       static_cast<std::ptrdiff_t>(components(resolvedRoot).size());
    if (below >= 0 && below <= static_cast<std::ptrdiff_t>(pageParts.size())) {
        const std::string spelled = joined({pageParts.begin(), pageParts.end() - below});
        if (spelled != root && resolvedPath(spelled) == resolvedRoot) roots.push_back(folderAddress(spelled));
    }
    roots.erase(std::remove(roots.begin(), roots.end(), std::string()), roots.end());
    return roots;
}

namespace {

// Where the link at `path` leads, followed as far as that exists; a link to
// nothing still leads somewhere once that is made.
bool linkResolvesWithin(const std::string& path, const std::vector<std::string>& folderParts) {
    GMallocHolder<char> target(g_file_read_link(path.c_str(), nullptr));
    if (!target.get()) return false;
    std::string leads = target.get();
    // A relative link target counts from the directory the link lies in.
    if (!g_path_is_absolute(leads.c_str())) {
        GMallocHolder<char> dir(g_path_get_dirname(path.c_str()));
        leads = std::string(dir.get()) + "/" + leads;
    }
    const auto parts = components(resolvedPath(leads));
    // Compared by component, so /docs-old is not within /docs. A link to the folder itself is.
    return parts.size() >= folderParts.size() && std::equal(folderParts.begin(), folderParts.end(), parts.begin());
}

}  // namespace

// Walks the folder breadth first and finds what may be allowed. If no link leads out and the whole
// tree could be listed, the result is the default reach. Otherwise it names the clean subfolders
// and the single entries of the tainted ones. `budget` limits the entries looked at in the whole
// walk, not per folder.
FolderReach folderReach(const std::string& folderPath, std::size_t budget) {
    const std::string folder = resolvedPath(folderPath);
    const auto folderParts = components(folder);
    const std::string folderURL = folderAddress(folder);

    // Each folder walked, in the order met: its path, its parent's index,
    // and whether a link out lies in it or below it.
    struct Walked {
        std::string path;
        // An index, since pointers would dangle when the vector grows. It is always lower than the
        // folder's own index; the root has -1.
        std::ptrdiff_t parent;
        bool tainted = false;
        bool complete = false;
        std::vector<std::pair<std::string, bool>> entries;  // path, is a folder walked later
    };
    std::vector<Walked> folders{{folder, -1, false, false, {}}};
    std::size_t seen = 0;
    for (std::size_t next = 0; next < folders.size(); ++next) {
        GDir* dir = g_dir_open(folders[next].path.c_str(), 0, nullptr);
        if (!dir) {
            folders[next].tainted = true;
            continue;
        }
        bool complete = true;
        while (const char* name = g_dir_read_name(dir)) {
            if (++seen > budget) {
                complete = false;
                break;
            }
            const std::string path = folders[next].path + "/" + name;
            GStatBuf st;
            // lstat describes the link itself; stat would follow it and show a linked folder as a
            // plain one.
            if (g_lstat(path.c_str(), &st) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                if (!linkResolvesWithin(path, folderParts)) {
                    // The link is left out of `entries`, so no rule will allow it by name.
                    folders[next].tainted = true;
                    continue;
                }
                // A link that stays inside leads to what the walk sees
                // elsewhere; it is not followed again.
                folders[next].entries.emplace_back(path, false);
            } else if (S_ISDIR(st.st_mode)) {
                folders[next].entries.emplace_back(path, true);
                folders.push_back({path, static_cast<std::ptrdiff_t>(next), false, false, {}});
            } else {
                folders[next].entries.emplace_back(path, false);
            }
        }
        g_dir_close(dir);
        folders[next].complete = complete;
        if (!complete) {
            folders[next].tainted = true;
            // Ends the whole walk, not just this folder. What was recorded so far can still be
            // allowed.
            break;
        }
    }
    // Folders never listed are not vouched for.
    for (auto& walked : folders)
        if (!walked.complete) walked.tainted = true;
    // Parents come before their children in the vector, so going backwards carries a taint all the
    // way up: from 2 to its parent 1, then to 0. The loop stops before 0, which has no parent.
    for (std::size_t i = folders.size(); i-- > 1;)
        if (folders[i].tainted) folders[static_cast<std::size_t>(folders[i].parent)].tainted = true;

    FolderReach reach;
    if (!folders[0].tainted) return reach;
    reach.whole = false;
    std::map<std::string, const Walked*> byPath;
    for (const auto& walked : folders) byPath[walked.path] = &walked;
    // Gives the address relative to the folder, so that it can be put after either spelling of the
    // root. An empty result means the address does not start with the folder's.
    auto below = [&](const std::string& path, bool isFolder) {
        std::string url = localpaths::fileURLOf(path);
        if (url.rfind(folderURL, 0) != 0) return std::string();
        url = url.substr(folderURL.size());
        if (isFolder && !url.empty() && url.back() != '/') url += '/';
        return url;
    };
    // Take a folder with a.html, a clean img and a subfolder sub that holds b.png and a link out.
    // The root and sub are tainted, so the entries are "a.html" and "sub/b.png", and the one
    // folder is "img/".
    for (const auto& walked : folders) {
        if (!walked.tainted) continue;
        for (const auto& [path, isFolder] : walked.entries) {
            const auto found = isFolder ? byPath.find(path) : byPath.end();
            if (found != byPath.end() && found->second->tainted) continue;  // its own entries are listed
            const std::string relative = below(path, isFolder);
            if (relative.empty()) continue;
            (isFolder ? reach.folders : reach.entries).push_back(relative);
        }
    }
    return reach;
}

// The order of the rules carries the meaning, since ignore-previous-rules cancels the rules before
// it. All file: addresses are blocked first, then the reachable ones are let through.
std::string documentAccessRules(const std::vector<std::string>& roots, const FolderReach& reach) {
    json::Json rules = json::Json::array();
    rules.push_back(rule({{"url-filter", "^file:"}}, "block"));
    auto allow = [&](const std::string& pattern) {
        rules.push_back(
            rule({{"url-filter", pattern}, {"url-filter-is-case-sensitive", true}}, "ignore-previous-rules"));
    };
    for (const auto& root : roots) {
        if (reach.whole) {
            allow("^" + literalPattern(root));
            continue;
        }
        for (const auto& folder : reach.folders) allow("^" + literalPattern(root + folder));
        for (const auto& entry : reach.entries) {
            // Anchored at the end, so "a.html" does not let "a.html.bak" through; the second
            // pattern admits the same entry with a query or fragment.
            allow("^" + literalPattern(root + entry) + "$");
            allow("^" + literalPattern(root + entry) + "[?#]");
        }
    }
    // Placed after the allowing rules so that an address with an escaped slash stays blocked even
    // under an allowed root. This filter ignores case, so %2F matches too.
    rules.push_back(rule({{"url-filter", "^file:.*%2f"}}, "block"));
    // Comes last to exempt the document of the top frame from every rule above.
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

// Equal rules give an equal identifier. The prefix is how the sweep recognises the entries to
// remove.
std::string DocumentAccessFilters::identifierFor(const std::string& rules) {
    GMallocHolder<char> digest(
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.c_str(), static_cast<gssize>(rules.size())));
    return identifierPrefix + std::string(digest.get());
}

// Gives an empty list until prepare has finished for the same roots, and again once the list was
// dropped. The rules are those of the last prepare; later changes in the folder are not noticed
// here.
ContentRuleList DocumentAccessFilters::filterFor(const LocalDocument& document) {
    const auto prepared = rulesByRoots_.find(documentAccessRoots(document));
    if (prepared == rulesByRoots_.end()) return {};
    const auto found = lists_.find(prepared->second);
    if (found == lists_.end() || !found->second.list) return {};
    found->second.lastUse = ++uses_;
    return found->second.list;
}

// Calls `ready` before returning when the list is cached, otherwise once compilation ends, with an
// empty list if it failed.
void DocumentAccessFilters::prepare(const LocalDocument& document, std::function<void(const ContentRuleList&)> ready) {
    const auto roots = documentAccessRoots(document);
    // Walked again each time, so links changed since the last time count.
    FolderReach reach;
    if (!roots.empty())
        if (const auto folder = pageaddress::filePathOf(roots.front())) reach = folderReach(*folder);
    const std::string rules = documentAccessRules(roots, reach);
    // Clearing forgets which rules belong to which roots but keeps the compiled lists, so a new
    // prepare with the same rules finds its list again.
    if (rulesByRoots_.size() >= maximumCachedLists && !rulesByRoots_.count(roots)) rulesByRoots_.clear();
    rulesByRoots_[roots] = rules;
    Entry& entry = lists_[rules];
    entry.lastUse = ++uses_;
    if (entry.list) {
        // A copy, because `ready` may call back into this object and remove the entry.
        const ContentRuleList list = entry.list;
        if (ready) ready(list);
        return;
    }
    // An empty `ready` is queued as well: the length of `waiting` shows whether work has begun.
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

// Removes the stored lists that carry the prefix, then compiles what was requested meanwhile. No
// compilation starts before this ends, or the sweep could remove a list just saved.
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
            // Collected first, so that compiling does not start while lists_ is being walked.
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
    // Taken out before anything is called, since a callback may call prepare and change lists_. It
    // also leaves the new entry without waiters, as dropLeastRecentlyUsed requires of an entry it
    // may drop.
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

// Counts compiled lists only and drops those with the lowest lastUse until the limit holds.
// rulesByRoots_ keeps its rules, so filterFor gives an empty list for them until the next prepare.
void DocumentAccessFilters::dropLeastRecentlyUsed() {
    std::size_t ready = 0;
    for (const auto& [rules, entry] : lists_) ready += entry.list ? 1 : 0;
    while (ready > maximumCachedLists) {
        auto oldest = lists_.end();
        for (auto it = lists_.begin(); it != lists_.end(); ++it)
            if (it->second.list && it->second.waiting.empty() &&
                (oldest == lists_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        // Without this return the loop would not end when no entry can be dropped.
        if (oldest == lists_.end()) return;
        // Web views that show it keep their own reference.
        lists_.erase(oldest);
        --ready;
    }
}

}  // namespace norvale
