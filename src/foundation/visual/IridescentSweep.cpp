#include "foundation/visual/IridescentSweep.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Raster.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/binlayout.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace norvale {

// IridescentSweepModel

IridescentSweepModel::IridescentSweepModel(Scheduler& scheduler, std::function<bool()> reduceMotion, Effects effects)
    : scheduler_(scheduler), reduceMotion_(std::move(reduceMotion)), effects_(std::move(effects)), pause_(scheduler) {}

void IridescentSweepModel::cameOnScreen() {
    lastSweep_.reset();
    requestSweep();
}

void IridescentSweepModel::pointerEntered() { requestSweep(); }

bool IridescentSweepModel::requestSweep() {
    if (reduceMotion_()) return false;
    const double now = scheduler_.now();
    if (lastSweep_ && now - *lastSweep_ < minimumSpacing) return false;
    lastSweep_ = now;
    ++sweepCount_;
    runSweepTask();
    return true;
}

// Each new sweep replaces the one before: its pause is cancelled and the band
// starts again from the leading side.
void IridescentSweepModel::runSweepTask() {
    pause_.cancel();
    if (sweepCount_ == 0 || reduceMotion_()) return;
    travelled_ = false;
    if (effects_.jumpToLeadingSide) effects_.jumpToLeadingSide();
    pause_.replace(pauseBeforeGlide, [this] {
        if (reduceMotion_()) return;
        travelled_ = true;
        if (effects_.glideAcross) effects_.glideAcross();
    });
}

double sheenOffset(double width, double progress) { return interpolate(-0.7 * width, 1.15 * width, progress); }

namespace {

// The band's colours across its width: clear at both ends, three pastels
// between, interpolated premultiplied so the ends fade to nothing.
struct SheenStop {
    double position;
    double red, green, blue, alpha;
};
constexpr std::array<SheenStop, 5> sheenStops{{
    {0.0, 0, 0, 0, 0},
    {0.32, 0.7, 0.8, 1.0, 0.20},
    {0.5, 1.0, 0.86, 0.94, 0.24},
    {0.68, 0.8, 1.0, 0.93, 0.20},
    {1.0, 0, 0, 0, 0},
}};

std::array<double, 4> sheenColorAt(double position) {
    for (std::size_t i = 1; i < sheenStops.size(); ++i) {
        const SheenStop& a = sheenStops[i - 1];
        const SheenStop& b = sheenStops[i];
        if (position > b.position) continue;
        const double t = b.position > a.position ? (position - a.position) / (b.position - a.position) : 0;
        auto premultiplied = [t](double ca, double aa, double cb, double ab) {
            return interpolate(ca * aa, cb * ab, t);
        };
        return {premultiplied(a.red, a.alpha, b.red, b.alpha), premultiplied(a.green, a.alpha, b.green, b.alpha),
                premultiplied(a.blue, a.alpha, b.blue, b.alpha), interpolate(a.alpha, b.alpha, t)};
    }
    return {0, 0, 0, 0};
}

// A Gaussian blur of one line of samples (each sample `stride` values apart).
void blurLine(std::vector<double>& values, std::size_t count, std::size_t stride, double sigma) {
    if (sigma <= 0) return;
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int k = -reach; k <= reach; ++k)
        sum += kernel[static_cast<std::size_t>(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
    for (double& k : kernel) k /= sum;
    for (std::size_t channel = 0; channel < stride; ++channel) {
        std::vector<double> out(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            double acc = 0;
            for (int k = -reach; k <= reach; ++k) {
                const long j = static_cast<long>(i) + k;
                if (j >= 0 && j < static_cast<long>(count))
                    acc += kernel[static_cast<std::size_t>(k + reach)] *
                           values[static_cast<std::size_t>(j) * stride + channel];
            }
            out[i] = acc;
        }
        for (std::size_t i = 0; i < count; ++i) values[i * stride + channel] = out[i];
    }
}

// The blur's margin around the band, in logical pixels: three standard
// deviations, with GSK's reading of a blur radius as twice the deviation.
double sheenMargin() { return 1.5 * IridescentSweep::sheenBlurRadius; }

}  // namespace

// IridescentSweep

IridescentSweep::IridescentSweep(Gtk::Widget& content, double cornerRadius, Scheduler& scheduler)
    : Glib::ObjectBase("NorvaleIridescentSweep"),
      content_(&content),
      cornerRadius_(cornerRadius),
      model_(scheduler, [] { return AccessibilityPreferences::shared().reduceMotion(); },
             {.jumpToLeadingSide =
                  [this] {
                      glide_.stop();
                      progress_ = 0;
                      queue_draw();
                  },
              .glideAcross =
                  [this] {
                      glide_.start(
                          IridescentSweepModel::glideAnimation,
                          [this](double progress) {
                              progress_ = progress;
                              queue_draw();
                          },
                          [this] { sheen_.reset(); });
                  }}),
      glide_(*this) {
    ensureVisualKit();
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("iridescent-sweep");
    content_->set_parent(*this);
    releaseChildrenOnDestroy(*this, [this] {
        preferences_.disconnect();
        glide_.stop();
    });

    signal_map().connect([this] { model_.cameOnScreen(); });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { model_.pointerEntered(); });
    add_controller(motion);
    // Turning reduce motion on hides the band at once.
    preferences_ = AccessibilityPreferences::shared().observe([this] { queue_draw(); });
}

IridescentSweep::~IridescentSweep() {
    preferences_.disconnect();
    glide_.stop();
    releaseChildren(*this);
}

bool IridescentSweep::sheenVisible() const {
    return progress_ > 0 && progress_ < 1 && !AccessibilityPreferences::shared().reduceMotion();
}

Glib::RefPtr<Gdk::Texture> IridescentSweep::sheenTexture(int width, int height, int scale) {
    if (sheen_ && width == sheenWidth_ && height == sheenHeight_ && scale == sheenScale_) return sheen_;
    sheenWidth_ = width;
    sheenHeight_ = height;
    sheenScale_ = scale;
    // The blurred band is the product of a blurred colour profile across it
    // and a blurred coverage profile down it (a Gaussian blur separates), so
    // two lines of samples are blurred instead of the whole area.
    const double margin = sheenMargin() * scale;
    const double band = sheenWidthFraction * width * scale;
    const auto columns = static_cast<std::size_t>(std::ceil(band + 2 * margin));
    const auto rows = static_cast<std::size_t>(std::ceil(height * scale + 2 * margin));
    const double sigma = sheenBlurRadius / 2 * scale;

    std::vector<double> across(columns * 4, 0);
    for (std::size_t x = 0; x < columns; ++x) {
        const double position = (static_cast<double>(x) + 0.5 - margin) / band;
        if (position < 0 || position > 1) continue;
        const auto color = sheenColorAt(position);
        std::copy(color.begin(), color.end(), across.begin() + static_cast<std::ptrdiff_t>(x * 4));
    }
    blurLine(across, columns, 4, sigma);
    std::vector<double> down(rows, 0);
    for (std::size_t y = 0; y < rows; ++y) {
        const double at = static_cast<double>(y) + 0.5;
        down[y] = at >= margin && at <= rows - margin ? 1 : 0;
    }
    blurLine(down, rows, 1, sigma);

    std::vector<std::uint8_t> pixels(columns * rows * 4);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < columns; ++x)
            for (std::size_t c = 0; c < 4; ++c)
                pixels[(y * columns + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(across[x * 4 + c] * down[y], 0.0, 1.0) * 255));
    sheen_ = premultipliedTexture(static_cast<int>(columns), static_cast<int>(rows), std::move(pixels));
    return sheen_;
}

void IridescentSweep::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Widget::snapshot_vfunc(snapshot);
    const int width = get_width(), height = get_height();
    if (!sheenVisible() || width <= 0 || height <= 0) return;
    auto texture = sheenTexture(width, height, get_scale_factor());
    const double margin = sheenMargin();
    const double band = sheenWidthFraction * width;
    double left = sheenOffset(width, progress_);
    // The band travels from the leading edge: from the right in right-to-left text.
    if (get_direction() == Gtk::TextDirection::RTL) left = width - left - band;
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &area,
                                    static_cast<float>(std::min({cornerRadius_, width / 2.0, height / 2.0})));
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_push_rounded_clip(s, &clip);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(left - margin), static_cast<float>(-margin),
                           static_cast<float>(band + 2 * margin), static_cast<float>(height + 2 * margin));
    gtk_snapshot_append_texture(s, texture->gobj(), &bounds);
    gtk_snapshot_pop(s);
}

IridescentSweep* glassPanel(Gtk::Widget& content, double cornerRadius, GlassMorph morphs) {
    auto* sweep = Gtk::make_managed<IridescentSweep>(content, cornerRadius);
    applyBrowserGlass(*sweep, cornerRadius, morphs);
    return sweep;
}

}  // namespace norvale
