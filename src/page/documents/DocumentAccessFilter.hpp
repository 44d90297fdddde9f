#pragma once

// What a local web page may load from the disk. WebKit lets a page shown from
// a file load images, style sheets, scripts and frames from any folder; a page
// of a local document may read only the folder the person allowed, else the
// folder that holds it. One compiled rule list per such folder refuses every
// other file load. It sits beside the content blocker's list in the web view,
// so whoever removes the rule lists to put them back adds it again too.

#include "foundation/GObjectHolder.hpp"
#include "services/blocker/ContentBlocker.hpp"

#include <webkit/webkit.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norvale {

class LocalDocument;

// The folders the document's page may read, as file URLs ending in "/": the
// allowed folder, else the folder that holds the file. Rules match addresses,
// not files, so the folder is also given as the page's own address spells it
// when that differs (a symbolic link above it) and still leads to the same
// folder. Empty for a document that is not a local file.
std::vector<std::string> documentAccessRoots(const LocalDocument& document);

// What below a folder a page may read once symbolic links are looked at. A
// link inside the folder may lead out of it; rules match addresses only and
// cannot follow it, so the folder is walked (breadth first, at most
// maximumWalkedEntries entries) when a document is opened or a folder
// allowed. Where no link leads out, the whole folder may be read. Otherwise
// only what the walk vouches for: every folder without such a link anywhere
// below it as a whole, and, in the folders above a link that leads out, each
// other entry by its exact address. What the walk did not reach is not read.
// A link made after the walk is not seen until the next one.
struct FolderReach {
    static constexpr std::size_t maximumWalkedEntries = 4096;

    bool whole = true;
    // Otherwise: paths below the folder, as they follow the folder's address:
    // folders end in "/".
    std::vector<std::string> folders;
    std::vector<std::string> entries;
    friend bool operator==(const FolderReach&, const FolderReach&) = default;
};
FolderReach folderReach(const std::string& folderPath, std::size_t budget = FolderReach::maximumWalkedEntries);

// The rule text for the roots: every file load is refused except those below
// one of the roots (only what `reach` allows when it is not whole), compared
// case-sensitively; an escaped "/" is refused everywhere, because the file
// loader decodes it into a step of the path ("..%2F" would climb out); the
// main frame's own navigations are left to the tab's navigation policy,
// which knows which document they reach.
std::string documentAccessRules(const std::vector<std::string>& roots, const FolderReach& reach = {});

// The compiled rule lists of local pages, one per set of roots, kept for the
// life of the process. The store holds only the lists of this run: those an
// earlier run left behind are removed before the first list is compiled.
// Main thread only.
class DocumentAccessFilters {
public:
    static constexpr std::size_t maximumCachedLists = 256;
    static constexpr const char* identifierPrefix = "tr.tovel.Norvale.document-access-";
    static constexpr const char* storeFolderName = "document-rules";

    explicit DocumentAccessFilters(GObjectHolder<WebKitUserContentFilterStore> store);
    ~DocumentAccessFilters();
    DocumentAccessFilters(const DocumentAccessFilters&) = delete;
    DocumentAccessFilters& operator=(const DocumentAccessFilters&) = delete;

    // The application's lists, with their store in the user's cache folder.
    static DocumentAccessFilters& shared();

    // The compiled list for the document's roots, none until prepare() made it.
    ContentRuleList filterFor(const LocalDocument& document);

    // Makes the document's list ready. `ready` runs once on the main thread
    // with it (at once when it is ready already), or with none when it could
    // not be compiled: the page must not be shown then.
    void prepare(const LocalDocument& document, std::function<void(const ContentRuleList&)> ready);

    // The identifier a rule text is stored under.
    static std::string identifierFor(const std::string& rules);

private:
    struct Entry {
        ContentRuleList list;
        std::vector<std::function<void(const ContentRuleList&)>> waiting;
        std::uint64_t lastUse = 0;
    };
    void compile(const std::string& rules);
    void finish(const std::string& rules, ContentRuleList list);
    void sweepThenCompile();
    void dropLeastRecentlyUsed();

    GObjectHolder<WebKitUserContentFilterStore> store_;
    std::map<std::string, Entry> lists_;  // by rule text
    // The rules last prepared for each set of roots, with their walk.
    std::map<std::vector<std::string>, std::string> rulesByRoots_;
    std::uint64_t uses_ = 0;
    enum class Sweep { notStarted, running, done } sweep_ = Sweep::notStarted;
    // Completions hold this weakly: lists that are gone get no answer.
    std::shared_ptr<DocumentAccessFilters*> self_ = std::make_shared<DocumentAccessFilters*>(this);
};

}  // namespace norvale
