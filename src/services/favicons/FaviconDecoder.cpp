#include "services/favicons/FaviconDecoder.hpp"

#include "services/AsyncReply.hpp"
#include "services/favicons/FaviconCandidates.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

std::uint32_t littleEndian32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// The BMP loader sizes its header buffer from the header's own length field
// and its colour table from the header's colour count before it reads any
// dimension, so a few bytes can ask for gigabytes: the file header, the info
// header (the largest has 124 bytes) and the colour table must fit the bytes
// at hand, and so must the offset of the pixels.
bool bmpHeadersFit(const Bytes& b) {
    constexpr std::size_t fileHeader = 14;
    constexpr std::uint32_t largestInfoHeader = 124;
    if (b.size() < fileHeader + 4) return false;
    const std::uint32_t pixels = littleEndian32(b, 10);
    const std::uint32_t infoHeader = littleEndian32(b, 14);
    if (infoHeader > largestInfoHeader || fileHeader + infoHeader > b.size() || pixels > b.size()) return false;
    // The colour table, three or four bytes a colour, follows an info header
    // that has a colour count (the 12-byte kind has none).
    constexpr std::size_t colourCountAt = fileHeader + 32;
    if (infoHeader < 36 || b.size() < colourCountAt + 4) return true;
    const std::uint32_t colours = littleEndian32(b, colourCountAt);
    return colours <= (b.size() - fileHeader - infoHeader) / 3;
}

// The ICO loader sizes its buffers from a directory entry's image offset and
// from the bitmap header there before it reports any size, so the directory
// and every image offset (with the 40-byte bitmap header there) must lie
// within the bytes at hand, as must every bitmap's colour table, and every
// bitmap's size must be within the source limits.
bool icoDirectoryFits(const Bytes& b) {
    constexpr std::size_t header = 6, entry = 16, bitmapHeader = 40;
    if (b.size() < header) return false;
    const std::size_t count = std::size_t{b[4]} | std::size_t{b[5]} << 8;
    if (count == 0 || header + count * entry > b.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t offset = littleEndian32(b, header + i * entry + 12);
        if (offset > b.size() || b.size() - offset < bitmapHeader) return false;
        // The bitmap's height counts its mask rows too.
        const auto width = std::abs(std::int64_t{static_cast<std::int32_t>(littleEndian32(b, offset + 4))});
        const auto height = std::abs(std::int64_t{static_cast<std::int32_t>(littleEndian32(b, offset + 8))}) / 2;
        if (width > faviconLargestSourceSide || height > faviconLargestSourceSide ||
            width * height > faviconLargestSourcePixels)
            return false;
        // So is its colour table, four bytes a colour.
        const std::uint32_t colours = littleEndian32(b, offset + 32);
        if (colours > (b.size() - offset - bitmapHeader) / 4) return false;
    }
    return true;
}

bool loaderInstalled(const char* format) {
    static const std::set<std::string> installed = [] {
        std::set<std::string> names;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* f = formats; f; f = f->next) {
            // The name is a copy of our own.
            gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
            names.insert(name);
            g_free(name);
        }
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
    if (std::strcmp(format, "bmp") == 0 && !bmpHeadersFit(bytes)) return {};
    if (std::strcmp(format, "ico") == 0 && !icoDirectoryFits(bytes)) return {};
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
