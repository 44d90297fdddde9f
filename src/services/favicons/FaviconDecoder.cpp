#include "services/favicons/FaviconDecoder.hpp"

#include "services/AsyncReply.hpp"
#include "services/favicons/FaviconCandidates.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace norvale {

namespace {

// The loader to use for bytes, by their signature; none for anything else.
const char* rasterFormat(const Bytes& b) {
    auto startsWith = [&](std::string_view magic, std::size_t at = 0) {
        return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (startsWith("\x89PNG\r\n\x1a\n"sv)) return "png";
    if (startsWith("\xff\xd8\xff"sv)) return "jpeg";
    if (startsWith("GIF87a"sv) || startsWith("GIF89a"sv)) return "gif";
    if (startsWith("\0\0\1\0"sv)) return "ico";
    if (startsWith("BM"sv)) return "bmp";
    if (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8)) return "webp";
    return nullptr;
}

bool loaderInstalled(const char* format) {
    static const std::set<std::string> installed = [] {
        std::set<std::string> names;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* f = formats; f; f = f->next)
            names.insert(gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data)));
        g_slist_free(formats);
        return names;
    }();
    return installed.count(format) > 0;
}

struct SizeCheck {
    bool refused = false;
};

// Runs inside the loader as soon as the header is read: refuses oversized
// sources (a size of 0 makes the loader stop before it allocates the bitmap)
// and asks for the thumbnail size, which JPEG decodes at directly.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    const bool fits = width > 0 && height > 0 && width <= faviconLargestSourceSide &&
                      height <= faviconLargestSourceSide &&
                      static_cast<std::int64_t>(width) * height <= faviconLargestSourcePixels;
    if (!fits) {
        check->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int longer = std::max(width, height);
    if (longer <= faviconThumbnailSide) return;
    const double scale = static_cast<double>(faviconThumbnailSide) / longer;
    const int w = std::max(1, static_cast<int>(width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(height * scale + 0.5));
    gdk_pixbuf_loader_set_size(loader, w, h);
}

}  // namespace

FaviconImage decodeFaviconImage(const Bytes& bytes) {
    if (bytes.empty() || bytes.size() > faviconLargestDecodeInput) return {};
    const char* format = rasterFormat(bytes);
    if (!format || !loaderInstalled(format)) return {};
    auto loader = GObjectHolder<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(format, nullptr));
    if (!loader) return {};
    SizeCheck check;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &check);

    // Small pieces, so a refused header stops the work after a few kilobytes.
    constexpr std::size_t piece = 4096;
    bool failed = false;
    for (std::size_t at = 0; at < bytes.size() && !check.refused; at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        if (!gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, n, nullptr)) {
            failed = true;
            break;
        }
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    g_signal_handlers_disconnect_by_data(loader.get(), &check);
    if (failed || !closed || check.refused) return {};

    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded) return {};
    auto upright = FaviconImage::adopt(gdk_pixbuf_apply_embedded_orientation(decoded));
    if (!upright) return {};
    const int width = gdk_pixbuf_get_width(upright.get());
    const int height = gdk_pixbuf_get_height(upright.get());
    if (width <= 0 || height <= 0 || width > faviconThumbnailSide || height > faviconThumbnailSide) return {};
    return upright;
}

namespace {

struct DecodeJob {
    Bytes bytes;
    GObjectHolder<GCancellable> cancellable;
    std::function<void(std::optional<FaviconImage>)> completion;
};

// Two workers: enough to keep up with a page full of tabs, few enough that
// the largest allowed sources (64 MiB of pixels each) stay bounded in memory.
constexpr int decodeWorkers = 2;

GThreadPool* decodePool() {
    static GThreadPool* pool = g_thread_pool_new(
        [](gpointer data, gpointer) {
            std::unique_ptr<DecodeJob> job(static_cast<DecodeJob*>(data));
            std::optional<FaviconImage> result;
            if (!job->cancellable || !g_cancellable_is_cancelled(job->cancellable.get()))
                result = decodeFaviconImage(job->bytes);
            job->bytes = {};
            runLaterOnMainThread([completion = std::move(job->completion),
                                  result = std::move(result)]() mutable { completion(std::move(result)); },
                                 faviconWorkPriority);
        },
        nullptr, decodeWorkers, FALSE, nullptr);
    return pool;
}

}  // namespace

void decodeFaviconImageInBackground(Bytes bytes, GCancellable* cancellable,
                                    std::function<void(std::optional<FaviconImage>)> completion) {
    auto* job =
        new DecodeJob{std::move(bytes), GObjectHolder<GCancellable>::retain(cancellable), std::move(completion)};
    g_thread_pool_push(decodePool(), job, nullptr);
}

}  // namespace norvale
