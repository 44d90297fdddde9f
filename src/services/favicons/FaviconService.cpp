/*
 * Finds an icon by walking a list of addresses one at a time. Each step skips an address, answers
 * from the cache, or starts one download whose callbacks decode the body, store the outcome and
 * then either answer or resume the walk. The position, deadline and completion travel in a shared
 * Lookup, while the cache and downloader sit in a State that callbacks lock afresh each time. The
 * State has no lock of its own, so the callbacks have to arrive on the main thread.
 */
#include "services/favicons/FaviconService.hpp"

#include "foundation/AddressRules.hpp"
#include "services/AsyncReply.hpp"
#include "services/favicons/FaviconCandidates.hpp"

#include <algorithm>

namespace norvale {

// One call of image(), walking its candidates. It holds the service weakly:
// when the service is gone, a resuming lookup stops without answering.
struct FaviconService::Lookup {
    std::weak_ptr<State> service;
    std::vector<std::string> candidates;
    // Advanced before a candidate is examined, so a resumed step never tries the same one twice.
    std::size_t next = 0;
    double deadline = 0;
    GObjectHolder<GCancellable> cancellable;
    std::function<void(FaviconImage)> completion;

    bool cancelled() const { return cancellable && g_cancellable_is_cancelled(cancellable.get()); }
    void answer(FaviconImage image) {
        // The member is cleared before the call, so a second answer() finds nothing to run.
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(std::move(image));
    }
};

FaviconService::FaviconService(std::unique_ptr<FaviconDownloading> downloader, Scheduler& clock)
    : state_(std::make_shared<State>()) {
    state_->downloader = std::move(downloader);
    // The clock is only borrowed: the scheduler has to outlive the state.
    state_->clock = &clock;
}

FaviconService::~FaviconService() = default;

FaviconService& FaviconService::shared() {
    static auto* service = new FaviconService(std::make_unique<FaviconHTTPClient>());
    return *service;
}

void FaviconService::image(std::vector<std::string> candidates, GCancellable* cancellable,
                           std::function<void(FaviconImage)> completion) {
    auto lookup = std::make_shared<Lookup>();
    lookup->service = state_;
    if (candidates.size() > faviconLookupCandidates) candidates.resize(faviconLookupCandidates);
    lookup->candidates = std::move(candidates);
    // Time counts from the call, not from the later turn on which the walk starts.
    lookup->deadline = state_->clock->now() + faviconLookupDeadline;
    lookup->cancellable = GObjectHolder<GCancellable>::retain(cancellable);
    lookup->completion = std::move(completion);
    // The walk starts on the next turn, so the answer never arrives inside
    // this call, even for a cache hit.
    runLaterOnMainThread([lookup] { step(lookup); }, faviconWorkPriority);
}

void FaviconService::step(const std::shared_ptr<Lookup>& lookup) {
    auto state = lookup->service.lock();
    if (!state) return;
    while (lookup->next < lookup->candidates.size()) {
        if (lookup->cancelled()) return lookup->answer({});
        // Tested only before a candidate: a fetch that started runs to the
        // client's own limits.
        if (!(state->clock->now() < lookup->deadline)) return lookup->answer({});
        const std::string& address = lookup->candidates[lookup->next++];
        if (!parseWebURL(address)) continue;
        // A rising counter orders entries by use without depending on the clock.
        ++state->access;
        auto hit = state->cache.find(address);
        // An expired entry stays in the map until a new outcome overwrites it or eviction takes
        // it. An icon stored at 100 is used while the time is below 1900; at 1900 it is fetched
        // again.
        if (hit != state->cache.end() && hit->second.expires > state->clock->now()) {
            hit->second.access = state->access;
            if (hit->second.image) return lookup->answer(hit->second.image);
            continue;  // a remembered failure: skipped without a request
        }
        state->downloader->download(address, lookup->cancellable.get(), [lookup, address](FaviconDownload download) {
            auto state = lookup->service.lock();
            if (!state) return;
            // A cancellation can come as its own outcome or as a GIO error. Both must be caught
            // here, or the address would be stored as a failure and skipped for a minute.
            const bool cancellation =
                download.outcome == FaviconDownload::Outcome::cancelled ||
                (download.outcome == FaviconDownload::Outcome::failed && download.errorDomain == G_IO_ERROR &&
                 download.errorCode == G_IO_ERROR_CANCELLED);
            if (cancellation || lookup->cancelled()) return lookup->answer({});
            if (download.outcome != FaviconDownload::Outcome::body) {
                store(*state, {}, address);
                return step(lookup);
            }
            decodeFaviconImageInBackground(std::move(download.body), lookup->cancellable.get(),
                                           [lookup, address](std::optional<FaviconImage> decoded) {
                                               auto state = lookup->service.lock();
                                               if (!state) return;
                                               // Skipped because the lookup was cancelled: nothing is known
                                               // about the address, so nothing is remembered.
                                               if (!decoded) return lookup->answer({});
                                               // Here the optional holds a value, but the image in
                                               // it may still be none; that is stored as a failure
                                               // and the walk goes on.
                                               store(*state, *decoded, address);
                                               if (*decoded) return lookup->answer(*decoded);
                                               step(lookup);
                                           });
        });
        // The callback resumes the walk. Looping on instead would start the next candidate while
        // this one is still loading.
        return;
    }
    lookup->answer({});
}

void FaviconService::store(FaviconImage image, const std::string& address) {
    store(*state_, std::move(image), address);
}

void FaviconService::store(State& state, FaviconImage image, const std::string& address) {
    ++state.access;
    Entry entry;
    // The image is tested here, before the next line moves it away. At time 100 an icon gets 1900
    // and a failure 160.
    entry.expires = state.clock->now() + (image ? faviconImageLifetime : faviconFailureLifetime);
    entry.image = std::move(image);
    entry.access = state.access;
    state.cache[address] = std::move(entry);
    if (state.cache.size() <= faviconCacheCapacity) return;
    // One call adds at most one entry, so dropping one brings 65 back to 64. The new entry carries
    // the highest access number and is therefore not the one dropped.
    auto oldest = state.cache.begin();
    for (auto it = state.cache.begin(); it != state.cache.end(); ++it)
        if (it->second.access < oldest->second.access) oldest = it;
    state.cache.erase(oldest);
}

}  // namespace norvale
