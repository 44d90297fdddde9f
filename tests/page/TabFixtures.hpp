#pragma once

// Shared by the tab's tests and benchmarks: a favicon loader that finds no
// icons, and a network session that keeps nothing.

#include "foundation/GObjectHolder.hpp"
#include "services/favicons/FaviconService.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

namespace norvale::test {

class NoFavicons : public FaviconLoading {
public:
    // Answers none on a later turn of the main loop, as the service does.
    void image(std::vector<std::string>, GCancellable*, std::function<void(FaviconImage)> done) override {
        using Done = std::function<void(FaviconImage)>;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Done*>(data))(FaviconImage());
                return G_SOURCE_REMOVE;
            },
            new Done(std::move(done)), [](gpointer data) { delete static_cast<Done*>(data); });
    }
    static NoFavicons& shared() {
        static NoFavicons loader;
        return loader;
    }
};

inline GObjectHolder<WebKitNetworkSession> ephemeralSession() {
    return GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
}

}  // namespace norvale::test
