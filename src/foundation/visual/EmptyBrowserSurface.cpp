/*
 * Builds the layered surface shown where there is no page: a translucent backdrop, a logo cut out
 * of glass, and a rounded stage with a light edge around them. The surface owns one child tree and
 * builds it anew whenever its transparency or logo setting changes. Reduced transparency leaves
 * just a plain backdrop, with no stage, logo or edge. The logo is loaded once, shared by pointer,
 * and turned into a tinted mask at the size it is drawn.
 */
#include "foundation/visual/EmptyBrowserSurface.hpp"

#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/ColorTokens.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {
constexpr const char* logoPath = "Motifs/tovel.svg";

// A bin layout gives each child the widget's whole area, subject to its alignment, so these
// widgets need no measuring or allocating code of their own.
void useBinLayout(Gtk::Widget& widget) { widget.set_layout_manager(Gtk::BinLayout::create()); }

// A rounded rectangle path inside (x, y, width, height).
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    // The radius is capped at half the shorter side so opposite corners cannot overlap: 12 in a
    // box 40 wide and 16 high becomes 8.
    const double r = std::min({radius, width / 2, height / 2});
    // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
    // straight sides come from cairo joining each arc to the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}
}  // namespace

// Dark ink becomes mask and light areas drop out. The weights add up to 1, so opaque black gives
// 1, opaque white 0, and mid grey at 0.5 with alpha 0.8 gives 0.4.
double logoCoverage(double red, double green, double blue, double alpha) {
    const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    return alpha * (1 - luma);
}

std::shared_ptr<const LogoImage> buildLogoImage(const ResourceLookup& resources) {
    auto bytes = resources(logoPath);
    if (!bytes) return nullptr;
    auto drawing = loadImage(bytes);
    if (!drawing) return nullptr;
    // Scales the width with the height to keep the proportions: a 300 by 100 drawing ends up three
    // times as wide as logoHeight.
    const double width = drawing->width * logoHeight / drawing->height;
    return std::make_shared<const LogoImage>(LogoImage{*drawing, width, logoHeight});
}

std::shared_ptr<const LogoImage> logoImage() {
    // The result of the first call stays for the life of the process, including a null one when
    // the file is missing or does not load.
    static const std::shared_ptr<const LogoImage> logo = buildLogoImage(bundledResources());
    return logo;
}

// NativeGlass

NativeGlass::NativeGlass(Material material, double alpha)
    : Glib::ObjectBase("NorvaleNativeGlass"), material_(material), alpha_(alpha) {
    ensureVisualKit();
    add_css_class("native-glass");
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(false);
    update();
    preferences_ = AccessibilityPreferences::shared().observe([this] { update(); });
    // GTK may destroy the widget before its C++ destructor runs, so both places end the
    // observation; otherwise a preference change could call update on a dead widget.
    signal_destroy().connect([this] { preferences_.disconnect(); });
}

NativeGlass::~NativeGlass() { preferences_.disconnect(); }

// The accessibility setting overrides the requested material and alpha without changing them, so
// both return when the setting is turned off.
NativeGlass::Material NativeGlass::shownMaterial() const {
    return AccessibilityPreferences::shared().reduceTransparency() ? Material::windowBackground : material_;
}

double NativeGlass::shownAlpha() const { return AccessibilityPreferences::shared().reduceTransparency() ? 1 : alpha_; }

void NativeGlass::update() {
    const bool titleBar = shownMaterial() == Material::titleBar;
    // The two classes exclude each other, so the old one is removed before the new one is added.
    if (titleBar) {
        remove_css_class("material-window-background");
        add_css_class("material-title-bar");
    } else {
        remove_css_class("material-title-bar");
        add_css_class("material-window-background");
    }
    set_opacity(shownAlpha());
}

// MaskedGlass

MaskedGlass::MaskedGlass(std::shared_ptr<const LogoImage> mask)
    : Glib::ObjectBase("NorvaleMaskedGlass"), mask_(std::move(mask)) {
    ensureVisualKit();
    add_css_class("masked-glass");
    set_can_target(false);
}

void MaskedGlass::setMask(std::shared_ptr<const LogoImage> mask) {
    // Compares pointers, not contents. A new mask must also clear the cache, because texture is
    // passed only a pixel size, a colour and a callback, none of which identifies the logo.
    if (mask == mask_) return;
    mask_ = std::move(mask);
    tinted_.clear();
    queue_resize();
}

Gtk::SizeRequestMode MaskedGlass::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void MaskedGlass::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    // A minimum of zero lets the logo shrink with its space instead of forcing the window wider;
    // snapshot_vfunc then scales it to fit.
    minimum = 0;
    natural = !mask_                                        ? 0
              : orientation == Gtk::Orientation::HORIZONTAL ? static_cast<int>(std::ceil(mask_->width))
                                                            : static_cast<int>(std::ceil(mask_->height));
}

void MaskedGlass::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!mask_ || get_width() <= 0 || get_height() <= 0) return;
    // Fitted: as large as the space allows, never larger than the logo.
    const double fit = std::min({1.0, get_width() / mask_->width, get_height() / mask_->height});
    // For example, a 200 by 100 logo in a 100 by 100 space has a fit of 0.5 and is drawn 100 by
    // 50, 25 below the top.
    const double width = mask_->width * fit, height = mask_->height * fit;
    const int scale = get_scale_factor();
    // The stylesheet's colour comes first; the built-in one for the current appearance fills in
    // when the name is not defined.
    const Gdk::RGBA material =
        namedColor(*this, "hud_material_color").value_or(glassMaterial(appliedAppearance()).hudMaterial);
    auto texture =
        tinted_.texture(static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale)),
                        material, [this](int w, int h) { return rasteriseMask(mask_->drawing, w, h, logoCoverage); });
    if (!texture) return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>((get_width() - width) / 2),
                                                      static_cast<float>((get_height() - height) / 2),
                                                      static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_append_texture(snapshot->gobj(), texture->gobj(), &bounds);
}

// EmptyBrowserBackdrop

EmptyBrowserBackdrop::EmptyBrowserBackdrop(Transparency transparency)
    : Glib::ObjectBase("NorvaleEmptyBrowserBackdrop") {
    ensureVisualKit();
    useBinLayout(*this);
    add_css_class("empty-browser-backdrop");
    set_hexpand(true);
    set_vexpand(true);
    if (transparency == Transparency::reduced) {
        add_css_class("window-background");
        child_ = Gtk::make_managed<Gtk::Box>();
    } else {
        child_ = Gtk::make_managed<NativeGlass>(NativeGlass::Material::titleBar, 0.18);
    }
    child_->set_parent(*this);
    releaseChildrenOnDestroy(*this);
}

EmptyBrowserBackdrop::~EmptyBrowserBackdrop() { releaseChildren(*this); }

// EmptyBrowserIdentity

EmptyBrowserIdentity::EmptyBrowserIdentity(Transparency transparency, std::shared_ptr<const LogoImage> logo)
    : Glib::ObjectBase("NorvaleEmptyBrowserIdentity"), transparency_(transparency), logo_(std::move(logo)) {
    ensureVisualKit();
    useBinLayout(*this);
    set_can_target(false);
    // The glass is a managed child that can be freed once unparented, so the pointer is cleared
    // along with it.
    releaseChildrenOnDestroy(*this, [this] { glass_ = nullptr; });
    updateGlass();
    if (!glass_) set_visible(false);
}

void EmptyBrowserIdentity::setTransparency(Transparency transparency) {
    if (transparency == transparency_) return;
    transparency_ = transparency;
    updateGlass();
}

void EmptyBrowserIdentity::updateGlass() {
    const bool wanted = transparency_ == Transparency::full && logo_;
    if (!wanted) {
        if (glass_) glass_->unparent();
        glass_ = nullptr;
        return;
    }
    // The logo is fixed at construction, so an existing glass is still the right one and can stay.
    if (glass_) return;
    glass_ = Gtk::make_managed<MaskedGlass>(logo_);
    // The glass draws only pixels, so the image role and the label are what assistive technology
    // has to go by.
    g_object_set(glass_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    // The maker's name, the same in both languages.
    gtk_accessible_update_property(GTK_ACCESSIBLE(glass_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Tövel", -1);
    glass_->set_parent(*this);
}

EmptyBrowserIdentity::~EmptyBrowserIdentity() { releaseChildren(*this); }

// EmptyBrowserSurface

EmptyBrowserSurface::EmptyBrowserSurface(Transparency transparency, Logo logo, std::shared_ptr<const LogoImage> image)
    : Glib::ObjectBase("NorvaleEmptyBrowserSurface"),
      transparency_(transparency),
      logo_(logo),
      image_(std::move(image)) {
    ensureVisualKit();
    useBinLayout(*this);
    add_css_class("empty-browser-surface");
    set_hexpand(true);
    set_vexpand(true);
    rebuild();
    releaseChildrenOnDestroy(*this);
}

EmptyBrowserSurface::~EmptyBrowserSurface() { releaseChildren(*this); }

void EmptyBrowserSurface::setTransparency(Transparency transparency) {
    // An unchanged value returns early, sparing a rebuild of the whole child tree.
    if (transparency == transparency_) return;
    transparency_ = transparency;
    rebuild();
}

void EmptyBrowserSurface::setLogo(Logo logo) {
    if (logo == logo_) return;
    logo_ = logo;
    rebuild();
}

void EmptyBrowserSurface::rebuild() {
    // The backdrop and identity sit inside the stage, so unparenting the top widget detaches the
    // whole old tree. The member pointers are then reset or replaced, since they may refer to
    // freed widgets.
    if (top_) top_->unparent();
    stage_ = nullptr;
    identity_ = nullptr;
    backdrop_ = Gtk::make_managed<EmptyBrowserBackdrop>(transparency_);
    if (transparency_ == Transparency::reduced) {
        // With no stage the backdrop is the direct child, and the null stage_ also tells
        // snapshot_vfunc to leave out the edge.
        top_ = backdrop_;
    } else {
        stage_ = Gtk::make_managed<Gtk::Overlay>();
        stage_->set_child(*backdrop_);
        if (logo_ == Logo::living) {
            identity_ = Gtk::make_managed<EmptyBrowserIdentity>(Transparency::full, image_);
            identity_->set_halign(Gtk::Align::CENTER);
            identity_->set_valign(Gtk::Align::CENTER);
            stage_->add_overlay(*identity_);
        }
        applyBrowserGlass(*stage_, cornerRadius, GlassMorph::none);
        stage_->add_css_class("empty-browser-stage");
        // Clips the square backdrop to the stage's rounded corners.
        stage_->set_overflow(Gtk::Overflow::HIDDEN);
        top_ = stage_;
    }
    top_->set_parent(*this);
}

void EmptyBrowserSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The children are drawn first so that the edge lies on top of them.
    Gtk::Widget::snapshot_vfunc(snapshot);
    if (!stage_) return;
    const double width = get_width(), height = get_height();
    if (width <= 1 || height <= 1) return;
    // The edge: a 1 px line inside the stage's rounded rectangle, light at
    // the top-leading corner, nearly clear across the middle, and light
    // again towards the bottom-trailing corner.
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    const bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    // The gradient runs from corner to corner and is mirrored for right-to-left text, keeping the
    // brightest end at the leading side.
    cairo_pattern_t* edge = cairo_pattern_create_linear(rightToLeft ? width : 0, 0, rightToLeft ? 0 : width, height);
    cairo_pattern_add_color_stop_rgba(edge, 0, 1, 1, 1, 0.62);
    cairo_pattern_add_color_stop_rgba(edge, 0.5, 1, 1, 1, 0.08);
    cairo_pattern_add_color_stop_rgba(edge, 1, 1, 1, 1, 0.28);
    // A 1 px stroke reaches half a pixel to either side of its path, so an inset of 0.5 keeps it
    // within the bounds, covering 0 to 1. The radius shrinks by the same 0.5 so that the line's
    // outer rim has exactly cornerRadius.
    roundedRectangle(cr, 0.5, 0.5, width - 1, height - 1, cornerRadius - 0.5);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
    cairo_destroy(cr);
}

}  // namespace norvale
