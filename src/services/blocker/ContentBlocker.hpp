#pragma once

// The content blocker's compiled rule list, shared by every tab.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Observable.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvale {

// A compiled rule list (WebKit's reference-counted content filter).
class ContentRuleList {
public:
    ContentRuleList() = default;
    // Takes over a reference the caller owns.
    static ContentRuleList adopt(WebKitUserContentFilter* filter) { return ContentRuleList(filter); }
    ContentRuleList(const ContentRuleList& other) : filter_(other.filter_) {
        if (filter_) webkit_user_content_filter_ref(filter_);
    }
    ContentRuleList(ContentRuleList&& other) noexcept : filter_(std::exchange(other.filter_, nullptr)) {}
    ContentRuleList& operator=(ContentRuleList other) noexcept {
        std::swap(filter_, other.filter_);
        return *this;
    }
    ~ContentRuleList() {
        if (filter_) webkit_user_content_filter_unref(filter_);
    }
    WebKitUserContentFilter* get() const { return filter_; }
    explicit operator bool() const { return filter_ != nullptr; }
    // The same compiled list, not an equal one.
    friend bool operator==(const ContentRuleList& a, const ContentRuleList& b) { return a.filter_ == b.filter_; }

private:
    explicit ContentRuleList(WebKitUserContentFilter* filter) : filter_(filter) {}
    WebKitUserContentFilter* filter_ = nullptr;
};

// Turns the bundled block list into one compiled rule list. The list is kept
// compiled in a store under a versioned identifier, so later starts only look
// it up; whether a page is blocked is each tab's decision. Main thread only;
// one instance for the whole application.
class ContentBlocker {
public:
    // Where the rule text comes from; throws when it cannot be had.
    using RuleSource = std::function<std::string()>;

    static constexpr int ruleListVersion = 3;
    static constexpr const char* ruleListPrefix = "tr.tovel.Norvale.blocklist-v";
    // Rule lists that another application of the same maker may have left in
    // the store.
    static constexpr const char* siblingRuleListPrefix = "tr.tovel.SearchTovel.blocklist-v";
    static constexpr const char* storeFolderName = "content-rules";
    static constexpr const char* bundledRulesPath = "/tr/tovel/Norvale/services/blocklist.json";

    // The current rule list's identifier.
    static std::string currentIdentifier();

    ContentBlocker(RuleSource source, GObjectHolder<WebKitUserContentFilterStore> store);
    ~ContentBlocker();
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // The application's rule text, bundled with the program as a resource;
    // throws SystemError when it is missing or not UTF-8 text.
    static std::string bundledRules();
    // The store the application uses: a folder of the state folder.
    static GObjectHolder<WebKitUserContentFilterStore> defaultStore();

    // The compiled list; none until prepare() succeeds, and for good when it
    // failed.
    Observable<ContentRuleList> ruleList;
    // The text to show once after start-up when the rules could not be
    // loaded or compiled.
    Observable<std::optional<std::string>> warning;

    // Makes ruleList ready or sets warning, once per instance: looks the
    // current list up, and only when it is missing removes old versions and
    // compiles the rule text. `done` runs when the work is over; a call after
    // the first (or with no store) does nothing and runs `done` at once.
    void prepare(std::function<void()> done = {});
    bool prepared() const { return prepared_; }

    // Removes the rule lists of earlier versions, one at a time; failures
    // (such as no list under an identifier) are ignored.
    static void removeOldRuleLists(WebKitUserContentFilterStore* store, std::function<void()> done);
    // Removes the rule lists under the identifiers from the store, strictly one
    // after the other; failures are ignored.
    static void removeRuleLists(WebKitUserContentFilterStore* store, std::vector<std::string> identifiers,
                                std::function<void()> done);

private:
    void compile(std::function<void()> done);

    RuleSource source_;
    GObjectHolder<WebKitUserContentFilterStore> store_;
    bool prepared_ = false;
    // Completions hold this weakly: a blocker that is gone gets no answer.
    std::shared_ptr<ContentBlocker*> self_ = std::make_shared<ContentBlocker*>(this);
};

}  // namespace norvale
