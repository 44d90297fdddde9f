#pragma once

// The empty window: a glass stage with the logo cut out of glass in its
// middle, shown where no page is.

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/Raster.hpp"
#include "foundation/visual/Resources.hpp"

#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <memory>

namespace norvale {

// The logo: the drawing "Motifs/tovel.svg" turned into a mask that is opaque
// where the drawing is dark and opaque, 162 pixels tall at the drawing's
// proportions.
struct LogoImage {
    LoadedImage drawing;
    double width;
    double height;
};
inline constexpr double logoHeight = 162;

// A pixel's coverage in the logo mask: the drawing inverted, then its
// luminance taken as alpha, i.e. alpha × (1 − luma).
double logoCoverage(double red, double green, double blue, double alpha);

// None when the bundle has no logo drawing or it does not load.
std::shared_ptr<const LogoImage> buildLogoImage(const ResourceLookup& resources);
// The compiled-in logo, built once per process.
std::shared_ptr<const LogoImage> logoImage();

// A window-wide material laid over the window background at an alpha; while
// the desktop reduces transparency, the plain window background at full
// strength.
class NativeGlass : public Gtk::Widget {
public:
    enum class Material { titleBar, windowBackground };
    NativeGlass(Material material, double alpha);
    ~NativeGlass() override;

    // The material and alpha drawn now, after the reduced-transparency rule.
    Material shownMaterial() const;
    double shownAlpha() const;

private:
    void update();
    Material material_;
    double alpha_;
    sigc::connection preferences_;
};

// Glass that shows only where the mask is opaque. The mask is kept by
// identity: setting the very same image again draws nothing anew.
class MaskedGlass : public Gtk::Widget {
public:
    explicit MaskedGlass(std::shared_ptr<const LogoImage> mask);
    void setMask(std::shared_ptr<const LogoImage> mask);
    const std::shared_ptr<const LogoImage>& mask() const { return mask_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::shared_ptr<const LogoImage> mask_;
    TintedMaskCache tinted_;
};

// The stage behind the logo: the window background when transparency is
// reduced, else the title-bar material at 18 % over all the space it gets.
class EmptyBrowserBackdrop : public Gtk::Widget {
public:
    explicit EmptyBrowserBackdrop(Transparency transparency);
    ~EmptyBrowserBackdrop() override;

private:
    Gtk::Widget* child_;
};

// The logo cut out of glass, at most its own size and kept at its
// proportions; nothing when transparency is reduced or there is no logo.
class EmptyBrowserIdentity : public Gtk::Widget {
public:
    EmptyBrowserIdentity(Transparency transparency, std::shared_ptr<const LogoImage> logo = logoImage());
    ~EmptyBrowserIdentity() override;
    // Takes the logo away while transparency is reduced and brings it back
    // after; whether the widget itself shows stays with its owner.
    void setTransparency(Transparency transparency);
    // Null when it shows nothing.
    MaskedGlass* logoGlass() { return glass_; }

private:
    void updateGlass();

    Transparency transparency_;
    std::shared_ptr<const LogoImage> logo_;
    MaskedGlass* glass_ = nullptr;
};

// The empty window's glass stage with, while `living`, the logo in its
// middle, under a 1 px gradient edge. With reduced transparency only the
// plain window background is shown.
class EmptyBrowserSurface : public Gtk::Widget {
public:
    enum class Logo { hidden, living };
    EmptyBrowserSurface(Transparency transparency, Logo logo, std::shared_ptr<const LogoImage> image = logoImage());
    ~EmptyBrowserSurface() override;

    void setTransparency(Transparency transparency);
    void setLogo(Logo logo);

    // What is shown now, for the views that lay things over it.
    EmptyBrowserBackdrop& backdrop() { return *backdrop_; }
    EmptyBrowserIdentity* identity() { return identity_; }
    bool showsStage() const { return stage_ != nullptr; }

    static constexpr double cornerRadius = 12;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void rebuild();

    Transparency transparency_;
    Logo logo_;
    std::shared_ptr<const LogoImage> image_;
    Gtk::Widget* top_ = nullptr;  // the stage, or the backdrop alone
    Gtk::Overlay* stage_ = nullptr;
    EmptyBrowserBackdrop* backdrop_ = nullptr;
    EmptyBrowserIdentity* identity_ = nullptr;
};

}  // namespace norvale
