/*
 * Provides the compiled block list and compiles it only when the store has none under the current
 * identifier. prepare() looks the list up; on a miss it removes old lists, and then compile() gets
 * the rule text, saves it into the store and sets ruleList or warning. These steps are chained
 * through asynchronous replies. The lookup, the end of the removal and the save each lock self_
 * first, and when the blocker is gone the chain ends there without running done.
 */
#include "services/blocker/ContentBlocker.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Errors.hpp"
#include "foundation/Messages.hpp"
#include "services/AsyncReply.hpp"

#include <glib/gstdio.h>

#include <vector>

extern "C" GResource* norvale_services_get_resource(void);
extern "C" void norvale_services_register_resource(void);

namespace norvale {

namespace {

// The services' bundled files, registered on first use.
GResource* servicesResource() {
    static GResource* resource = [] {
        norvale_services_register_resource();
        return norvale_services_get_resource();
    }();
    return resource;
}

}  // namespace

// The version is part of the name, so raising ruleListVersion makes the next lookup miss and the
// rules compile again. New rule text under an unchanged version would go unnoticed, as the stored
// list is still found.
std::string ContentBlocker::currentIdentifier() { return ruleListPrefix + std::to_string(ruleListVersion); }

ContentBlocker::ContentBlocker(RuleSource source, GObjectHolder<WebKitUserContentFilterStore> store)
    : source_(std::move(source)), store_(std::move(store)) {}

ContentBlocker::~ContentBlocker() = default;

std::string ContentBlocker::bundledRules() {
    GErrorHolder error;
    GBytes* bytes =
        g_resource_lookup_data(servicesResource(), bundledRulesPath, G_RESOURCE_LOOKUP_FLAGS_NONE, error.out());
    if (!bytes) throw SystemError::fromGError(error.get());
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // g_bytes_get_data may return null for empty data, and a std::string must not be built from a
    // null pointer. The text is copied here, before the bytes are released.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        throw SystemError("The rule file is not UTF-8 text.");
    return text;
}

GObjectHolder<WebKitUserContentFilterStore> ContentBlocker::defaultStore() {
    GMallocHolder<char> folder(g_build_filename(AtomicJSONFile::stateFolder().c_str(), storeFolderName, nullptr));
    // WebKit would make the folder with its default mode; ours stay private.
    // When this fails, compiling into the store fails and says why.
    g_mkdir_with_parents(folder.get(), 0700);
    return GObjectHolder<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.get()));
}

void ContentBlocker::prepare(std::function<void()> done) {
    if (prepared_ || !store_) {
        if (done) done();
        return;
    }
    // Set when the work starts, not when it ends: a second call during the lookup runs its done at
    // once, while ruleList may still be empty.
    prepared_ = true;
    std::weak_ptr<ContentBlocker*> weak = self_;
    auto [callback, data] = asyncReply([weak, done = std::move(done)](GObject* source, GAsyncResult* result) mutable {
        // A failed lookup is taken as a missing list; it is not reported.
        auto found = ContentRuleList::adopt(
            webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
        // The reply is finished and its filter adopted before this check, so the reference is
        // released even when the blocker no longer exists.
        auto self = weak.lock();
        if (!self) return;
        ContentBlocker& blocker = **self;
        if (found) {
            blocker.ruleList = std::move(found);
            if (done) done();
            return;
        }
        // The removal ignores its failures, so compile() follows whether or not there were old
        // lists to remove.
        removeOldRuleLists(blocker.store_.get(), [weak, done = std::move(done)]() mutable {
            if (auto self = weak.lock()) (*self)->compile(std::move(done));
        });
    });
    webkit_user_content_filter_store_load(store_.get(), currentIdentifier().c_str(), nullptr, callback, data);
}

void ContentBlocker::compile(std::function<void()> done) {
    std::string text;
    try {
        text = source_();
    } catch (const std::exception& error) {
        // Without rule text the work ends here with ruleList still empty. prepared_ stays true, so
        // this instance does not try again.
        warning = blockerRulesFailedMessage(errorDescription(error));
        if (done) done();
        return;
    }
    // g_bytes_new copies the text, so the save does not depend on the local string, which is gone
    // before the reply arrives.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    std::weak_ptr<ContentBlocker*> weak = self_;
    auto [callback, data] = asyncReply([weak, done = std::move(done)](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        auto compiled = ContentRuleList::adopt(webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out()));
        auto self = weak.lock();
        if (!self) return;
        ContentBlocker& blocker = **self;
        if (compiled)
            blocker.ruleList = std::move(compiled);
        else
            blocker.warning = blockerRulesFailedMessage(error ? error.message() : "");
        if (done) done();
    });
    webkit_user_content_filter_store_save(store_.get(), currentIdentifier().c_str(), bytes, nullptr, callback, data);
    g_bytes_unref(bytes);
}

namespace {

// The removal of rule lists: strictly one at a time, each awaited before
// the next.
struct RuleListRemoval {
    GObjectHolder<WebKitUserContentFilterStore> store;
    std::vector<std::string> identifiers;
    std::size_t next = 0;
    std::function<void()> done;

    // Starts one removal, whose reply calls step again; the reply's shared pointer keeps this
    // state alive in between. With two identifiers next goes from 0 to 1 to 2, and the third call
    // runs done. With none, done runs at once, before removeRuleLists returns.
    static void step(const std::shared_ptr<RuleListRemoval>& removal) {
        if (removal->next >= removal->identifiers.size()) {
            if (auto done = std::move(removal->done)) done();
            return;
        }
        // The index moves on before the reply is known, so an identifier whose removal fails is
        // passed over and not tried again.
        const std::string& identifier = removal->identifiers[removal->next++];
        auto [callback, data] = asyncReply([removal](GObject* source, GAsyncResult* result) {
            webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            step(removal);
        });
        webkit_user_content_filter_store_remove(removal->store.get(), identifier.c_str(), nullptr, callback, data);
    }
};

}  // namespace

void ContentBlocker::removeOldRuleLists(WebKitUserContentFilterStore* store, std::function<void()> done) {
    std::vector<std::string> identifiers;
    // With ruleListVersion at 3 this names versions 1 and 2 and leaves out the current one. The
    // sibling's versions below are a fixed range, 1 to 3, that does not follow ours.
    for (int version = 1; version < ruleListVersion; ++version)
        identifiers.push_back(ruleListPrefix + std::to_string(version));
    for (int version = 1; version <= 3; ++version)
        identifiers.push_back(siblingRuleListPrefix + std::to_string(version));
    removeRuleLists(store, std::move(identifiers), std::move(done));
}

void ContentBlocker::removeRuleLists(WebKitUserContentFilterStore* store, std::vector<std::string> identifiers,
                                     std::function<void()> done) {
    auto removal = std::make_shared<RuleListRemoval>();
    // Holds its own reference, so the store outlives the whole chain even if the blocker is
    // destroyed midway.
    removal->store = GObjectHolder<WebKitUserContentFilterStore>::retain(store);
    removal->identifiers = std::move(identifiers);
    removal->done = std::move(done);
    RuleListRemoval::step(removal);
}

}  // namespace norvale
