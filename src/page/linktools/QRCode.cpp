#include "page/linktools/QRCode.hpp"

#include "foundation/UnicodeText.hpp"

#include <cairomm/context.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace norvale {

std::optional<QRCodeImage> qrCodeImage(std::string_view text, double side) {
    if (text.empty() || isLongerThan(text, kMaximumQRCodeCharacters)) return std::nullopt;
    if (!std::isfinite(side) || side <= 0) return std::nullopt;

    // Byte mode over the UTF-8 text; none when it does not fit the largest
    // symbol at this correction level.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return std::nullopt;

    const int modules = code->width;
    const int units = modules + 2 * kQRCodeQuietZoneModules;
    const double scale = std::max(1.0, side / units);
    const int pixels = static_cast<int>(std::lround(units * scale));

    Cairo::RefPtr<Cairo::ImageSurface> bitmap;
    try {
        bitmap = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, pixels, pixels);
    } catch (const std::exception&) {
        return std::nullopt;  // too large for an image surface, or no memory
    }
    const auto cr = Cairo::Context::create(bitmap);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    // Module edges on whole pixels, so that every module is solid black or
    // white at any scale (some a pixel wider than others).
    const auto edge = [scale](int unit) { return static_cast<double>(std::lround(unit * scale)); };
    cr->set_source_rgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!(code->data[y * modules + x] & 1)) continue;
            const int left = kQRCodeQuietZoneModules + x, top = kQRCodeQuietZoneModules + y;
            cr->rectangle(edge(left), edge(top), edge(left + 1) - edge(left), edge(top + 1) - edge(top));
        }
    }
    cr->fill();
    bitmap->flush();
    return QRCodeImage{bitmap, side, modules};
}

}  // namespace norvale
