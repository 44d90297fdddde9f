#pragma once

// Shared by the tab's tests and benchmarks: a favicon loader that finds no
// icons, a network session that keeps nothing, and the file addresses of
// local test files.

#include "foundation/GObjectHolder.hpp"
#include "services/favicons/FaviconService.hpp"

#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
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

// The file address of an absolute path.
inline std::string fileURLOf(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

// Writes the file, making the folders it lies in.
inline void writeFileMakingFolders(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace norvale::test
