#pragma once

// A square QR code image of a text (a link's address, carried to a phone from
// the screen): error correction level M, the text's UTF-8 bytes, black modules
// on white with a quiet zone around them. Any thread.

#include <cairomm/surface.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace norvale {

struct QRCodeImage {
    // Opaque ARGB32, square; drawn scaled to `side` when its pixel size
    // differs (a side smaller than the symbol still gets one pixel a module).
    Cairo::RefPtr<Cairo::ImageSurface> bitmap;
    double side = 0;
    // The symbol's width in modules, quiet zone aside (21 to 177).
    int modules = 0;
};

// Longer texts are refused: their codes grow too dense to scan from a screen.
inline constexpr std::size_t kMaximumQRCodeCharacters = 1200;
// White modules on each side of the symbol.
inline constexpr int kQRCodeQuietZoneModules = 2;

// The code of `text`, each module `side` / (modules + quiet zone) pixels
// (at least 1). None for an empty text, one of more than 1200 characters, a
// text that does not fit in a QR code, or a side that is not a positive
// number.
std::optional<QRCodeImage> qrCodeImage(std::string_view text, double side);

}  // namespace norvale
