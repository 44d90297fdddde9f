#pragma once

// Shared by the tab's tests and benchmarks: a favicon loader that finds no
// icons, a network session that keeps nothing, and the file addresses of
// local test files.

#include "foundation/GObjectHolder.hpp"
#include "page/tab/SessionHistoryBytes.hpp"
#include "services/favicons/FaviconService.hpp"

#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// A one-entry history in the engine's layout: the page, with the form body it
// was asked for with and a form field's saved state when given. `padding`
// lengthens its title.
struct HistoryParts {
    std::optional<std::string> body = std::nullopt;
    std::optional<std::string> fieldState = std::nullopt;
    std::size_t padding = 0;
    unsigned version = sessionhistory::stateVersion;
};
inline Bytes historyBytes(HistoryParts parts = {}) {
    const auto& [body, fieldState, padding, version] = parts;
    const std::string url = "'https://example.com/a'";
    const std::string httpBody =
        body ? "('application/x-www-form-urlencoded', [(@u 0, b'" + *body + "', '', @x 0, @mx nothing, @md nothing, '')])"
             : "nothing";
    const std::string text = "(@q " + std::to_string(version) + ", [('" + std::string(padding, 't') + "', (" + url +
                             ", " + url + ", '', '', " + (fieldState ? "['" + *fieldState + "']" : std::string("@as []")) + ", @may nothing, @x 1, @x 2, (0, 0), 1.0, " + httpBody +
                             ", @av []), @u 1)], @mu 0)";
    GErrorHolder error;
    GVariant* value = g_variant_parse(G_VARIANT_TYPE(sessionhistory::stateType), text.c_str(), nullptr, nullptr,
                                      error.out());
    if (!value) return {};
    g_variant_ref_sink(value);
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_data(value));
    Bytes out(data, data + g_variant_get_size(value));
    g_variant_unref(value);
    return out;
}

// The engine's layout pads to 8 bytes, so not every size exists: the largest
// history of at most `size` bytes, or the smallest one larger.
enum class Side { atMost, above };
inline Bytes historyNear(std::size_t size, Side side) {
    Bytes found;
    for (std::size_t padding = size > 300 ? size - 300 : 0; padding <= size; ++padding) {
        Bytes bytes = historyBytes({.padding = padding});
        if (side == Side::above && bytes.size() > size) return bytes;
        if (side == Side::atMost && bytes.size() <= size) found = std::move(bytes);
    }
    return found;
}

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
