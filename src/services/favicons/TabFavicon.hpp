#pragma once

// The icon state of one tab.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Uuid.hpp"
#include "services/favicons/FaviconService.hpp"

#include <gdk/gdk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

// Binds every icon result to the navigation that asked for it, so an icon
// that arrives late can never be painted onto a later page. Main thread only.
class TabFavicon {
public:
    // The icon is drawn at 16 × 16 (logical pixels); the texture itself keeps
    // the thumbnail's pixels (up to 64 a side) for sharp drawing when scaled.
    static constexpr int displaySize = 16;

    explicit TabFavicon(FaviconLoading& loader) : loader_(&loader) {}
    ~TabFavicon();
    TabFavicon(const TabFavicon&) = delete;
    TabFavicon& operator=(const TabFavicon&) = delete;

    // The icon of the tab's current page; none while there is none.
    Observable<GObjectHolder<GdkTexture>> image;
    // The token of the current navigation.
    Observable<Uuid> navigationID{Uuid::random()};

    // A new load started or the page went away: a fresh token, the running
    // lookup cancelled and the icon cleared.
    void reset();
    // Starts a lookup of `candidates` when `token` is the current navigation;
    // otherwise does nothing (and leaves a running lookup alone).
    void load(std::vector<std::string> candidates, const Uuid& token);

    bool isLoading() const { return pending_.has_value(); }

private:
    struct Pending {
        GObjectHolder<GCancellable> cancellable;
    };
    void cancelPending();

    FaviconLoading* loader_;
    std::optional<Pending> pending_;
    // Completions hold this weakly and drop their result once the tab's
    // favicon state is gone.
    std::shared_ptr<TabFavicon*> self_ = std::make_shared<TabFavicon*>(this);
};

}  // namespace norvale
