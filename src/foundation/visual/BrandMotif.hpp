#pragma once

// The brand motifs: seven small template images, one for each kind of panel
// or notice, drawn in the current text colour, with a symbolic icon in
// their place when an image is missing.

#include "foundation/Json.hpp"
#include "foundation/visual/Raster.hpp"
#include "foundation/visual/Resources.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

enum class BrandMotif { downloads, history, bookmarks, palette, failure, siteData, about };

template <>
struct EnumNames<BrandMotif> {
    static constexpr std::array<std::pair<BrandMotif, std::string_view>, 7> values{{
        {BrandMotif::downloads, "downloads"},
        {BrandMotif::history, "history"},
        {BrandMotif::bookmarks, "bookmarks"},
        {BrandMotif::palette, "palette"},
        {BrandMotif::failure, "failure"},
        {BrandMotif::siteData, "siteData"},
        {BrandMotif::about, "about"},
    }};
};

// "motif_" and the raw value.
std::string motifResourceName(BrandMotif motif);

// Looks for the motif's image in the bundle: "Motifs/<name>.svg", then
// "<name>.svg" at the top, then the same two for ".png"; the first file that
// loads as an image wins. None when no file loads.
std::optional<LoadedImage> loadMotifImage(BrandMotif motif, const ResourceLookup& resources);

// Every motif's image from the compiled-in bundle, loaded once per process.
using BrandMotifImages = std::map<BrandMotif, std::optional<LoadedImage>>;
const BrandMotifImages& brandMotifImages();

// A motif drawn in a `size` × `size` square in the widget's text colour, or,
// when the motif is absent or has no image, the symbolic icon
// `fallbackSymbol` at the symbol font's size.
class BrandMotifView : public Gtk::Widget {
public:
    BrandMotifView(std::optional<BrandMotif> motif, std::string fallbackSymbol, double size,
                   AppTypography::SymbolFont symbolFont, const BrandMotifImages& images = brandMotifImages());
    ~BrandMotifView() override;

    // Whether the motif's image is drawn (rather than the fallback symbol).
    bool showsImage() const { return image_.has_value(); }
    // The fallback symbol's widget, or null while the image is drawn.
    Gtk::Image* fallbackImage() { return fallback_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::optional<LoadedImage> image_;
    double size_;
    Gtk::Image* fallback_ = nullptr;
    TintedMaskCache tinted_;
};

}  // namespace norvale
