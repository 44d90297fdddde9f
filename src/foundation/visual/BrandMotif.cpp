/*
 * Finds a motif's artwork once and paints it as a mask in the text colour, or puts up a symbolic
 * icon instead. Bundle lookups fill a table shared by the whole process, and a view copies its own
 * entry from it when constructed. That step settles which of two modes the view is in: with an
 * icon child, measuring, allocation and drawing all go to the child; without one, the view sizes
 * and paints itself from the image.
 */
#include "foundation/visual/BrandMotif.hpp"

#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/snapshot.h>

#include <cmath>

namespace norvale {

// The raw value comes from the EnumNames table, so downloads gives "motif_downloads"; renaming an
// entry there also changes the file looked for.
std::string motifResourceName(BrandMotif motif) { return "motif_" + std::string(rawValue(motif)); }

std::optional<LoadedImage> loadMotifImage(BrandMotif motif, const ResourceLookup& resources) {
    const std::string name = motifResourceName(motif);
    // The design's vector form comes first, as SVG; a bitmap is the fallback.
    for (const char* extension : {".svg", ".png"})
        for (const std::string& path : {"Motifs/" + name + extension, name + extension})
            if (auto bytes = resources(path))
                if (auto image = loadImage(bytes)) return image;
    return std::nullopt;
}

// A motif whose files all fail still gets an entry, holding an empty optional, so callers must
// check the value as well as the key.
const BrandMotifImages& brandMotifImages() {
    static const BrandMotifImages images = [] {
        BrandMotifImages table;
        const ResourceLookup resources = bundledResources();
        for (BrandMotif motif : allCases<BrandMotif>()) table[motif] = loadMotifImage(motif, resources);
        return table;
    }();
    return images;
}

BrandMotifView::BrandMotifView(std::optional<BrandMotif> motif, std::string fallbackSymbol, double size,
                               AppTypography::SymbolFont symbolFont, const BrandMotifImages& images)
    : Glib::ObjectBase("NorvaleBrandMotifView"), size_(size) {
    ensureVisualKit();
    add_css_class("brand-motif");
    if (motif)
        if (auto found = images.find(*motif); found != images.end()) image_ = found->second;
    // From here on exactly one of image_ and fallback_ is set; snapshot_vfunc relies on this when
    // it dereferences image_ without a check.
    if (!image_) {
        fallback_ = Gtk::make_managed<Gtk::Image>();
        fallback_->set_from_icon_name(fallbackSymbol);
        fallback_->set_pixel_size(AppTypography::iconPixelSize(symbolFont));
        fallback_->set_parent(*this);
    }
    releaseChildrenOnDestroy(*this);
}

BrandMotifView::~BrandMotifView() { releaseChildren(*this); }

void BrandMotifView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (fallback_) {
        fallback_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // The icon's own baseline is discarded, so both modes report none (-1) and align alike in
        // a row.
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    minimum = natural = static_cast<int>(std::ceil(size_));
}

void BrandMotifView::size_allocate_vfunc(int width, int height, int baseline) {
    if (fallback_) fallback_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void BrandMotifView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (fallback_) {
        snapshot_child(*fallback_, snapshot);
        return;
    }
    // Centred in the allocation, at the device's pixel density.
    const int scale = get_scale_factor();
    // Rasterised in device pixels: a size of 17.5 at scale 2 gives a 35 pixel mask, while the
    // bounds below stay in logical units.
    const int pixels = static_cast<int>(std::lround(size_ * scale));
    auto texture = tinted_.texture(pixels, pixels, textColor(*this),
                                   [this](int w, int h) { return rasteriseMask(*image_, w, h, templateCoverage); });
    if (!texture) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>((get_width() - size_) / 2),
                                                      static_cast<float>((get_height() - size_) / 2),
                                                      static_cast<float>(size_), static_cast<float>(size_));
    gtk_snapshot_append_texture(snapshot->gobj(), texture->gobj(), &bounds);
}

}  // namespace norvale
