#pragma once

// The shared icon fetcher and its in-memory cache.

#include "foundation/Scheduler.hpp"
#include "services/favicons/FaviconDecoder.hpp"
#include "services/favicons/FaviconHTTPClient.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvale {

// Gives an icon for an ordered list of candidate addresses.
class FaviconLoading {
public:
    virtual ~FaviconLoading() = default;
    // Calls `completion` exactly once, on the main thread and on a later turn
    // of the main loop, with the icon or with none. Cancelling `cancellable`
    // ends the lookup with none.
    virtual void image(std::vector<std::string> candidates, GCancellable* cancellable,
                       std::function<void(FaviconImage)> completion) = 0;
};

constexpr double faviconLookupDeadline = 20;  // seconds before no further candidate starts
constexpr double faviconImageLifetime = 1800;
constexpr double faviconFailureLifetime = 60;
constexpr std::size_t faviconCacheCapacity = 64;

// Tries the candidates in order and remembers each address's outcome: an icon
// for half an hour, a failure for a minute, so a site without icons is not
// asked again at once. A cancelled lookup remembers nothing. Lives on the main
// thread; transfers wait without blocking it and decoding runs on a worker, so
// one slow site never holds up the other tabs' lookups. Nothing is written to
// disk.
class FaviconService final : public FaviconLoading {
public:
    struct Entry {
        FaviconImage image;  // none records a failure
        double expires = 0;  // on the clock's time line
        std::uint64_t access = 0;
    };

    // `clock` gives the time for deadlines and lifetimes.
    explicit FaviconService(std::unique_ptr<FaviconDownloading> downloader, Scheduler& clock = Scheduler::main());
    ~FaviconService() override;
    FaviconService(const FaviconService&) = delete;
    FaviconService& operator=(const FaviconService&) = delete;

    // The one service of the process, with the HTTP client, made on first use.
    static FaviconService& shared();

    void image(std::vector<std::string> candidates, GCancellable* cancellable,
               std::function<void(FaviconImage)> completion) override;

    // Records the outcome for one address and evicts the least recently used
    // entry when the cache grows past its capacity.
    void store(FaviconImage image, const std::string& address);

    std::size_t cachedCount() const { return state_->cache.size(); }
    bool isCached(const std::string& address) const { return state_->cache.count(address) > 0; }

private:
    struct State {
        std::unique_ptr<FaviconDownloading> downloader;
        Scheduler* clock;
        std::unordered_map<std::string, Entry> cache;
        std::uint64_t access = 0;
    };
    struct Lookup;
    static void step(const std::shared_ptr<Lookup>& lookup);
    static void store(State& state, FaviconImage image, const std::string& address);

    std::shared_ptr<State> state_;
};

}  // namespace norvale
