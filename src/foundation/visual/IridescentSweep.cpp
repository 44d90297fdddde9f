#include "foundation/visual/IridescentSweep.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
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

// The blur's reach beyond the band, in logical pixels: three standard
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
                      glide_.start(IridescentSweepModel::glideAnimation, [this](double progress) {
                          progress_ = progress;
                          queue_draw();
                      });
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

const std::vector<GskColorStop>& IridescentSweep::sheenStops(int width) {
    if (width == stopsWidth_ && !stops_.empty()) return stops_;
    stopsWidth_ = width;
    // The band's colours across it, blurred: the blur softens the edges that
    // move. Along its height the band is as tall as the surface and clipped
    // to it, where a blur would only dim the top and bottom rows; that is
    // left out, so a frame of the sweep is one gradient, cheap even for the
    // software renderer.
    const double margin = sheenMargin();
    const double band = sheenWidthFraction * width;
    const auto samples = static_cast<std::size_t>(std::ceil(band + 2 * margin));
    std::vector<double> across(samples * 4, 0);
    for (std::size_t x = 0; x < samples; ++x) {
        const double position = (static_cast<double>(x) + 0.5 - margin) / band;
        if (position < 0 || position > 1) continue;
        const auto color = sheenColorAt(position);
        std::copy(color.begin(), color.end(), across.begin() + static_cast<std::ptrdiff_t>(x * 4));
    }
    blurLine(across, samples, 4, sheenBlurRadius / 2);
    // One stop every few pixels follows the smooth profile closely.
    constexpr std::size_t stopCount = 33;
    stops_.assign(stopCount, GskColorStop{});
    for (std::size_t i = 0; i < stopCount; ++i) {
        const double offset = static_cast<double>(i) / (stopCount - 1);
        const auto x = std::min(samples - 1, static_cast<std::size_t>(offset * static_cast<double>(samples - 1)));
        const double* p = &across[x * 4];
        const double alpha = std::clamp(p[3], 0.0, 1.0);
        // Stops are straight colour; a clear stop keeps its neighbours' hue so
        // nothing darkens towards the ends.
        const double r = alpha > 0 ? p[0] / alpha : 1, g = alpha > 0 ? p[1] / alpha : 1,
                     b = alpha > 0 ? p[2] / alpha : 1;
        stops_[i].offset = static_cast<float>(offset);
        stops_[i].color = {static_cast<float>(std::clamp(r, 0.0, 1.0)), static_cast<float>(std::clamp(g, 0.0, 1.0)),
                           static_cast<float>(std::clamp(b, 0.0, 1.0)), static_cast<float>(alpha)};
    }
    return stops_;
}

void IridescentSweep::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Widget::snapshot_vfunc(snapshot);
    const int width = get_width(), height = get_height();
    if (!sheenVisible() || width <= 0 || height <= 0) return;
    const auto& stops = sheenStops(width);
    const double extent = sheenWidthFraction * width + 2 * sheenMargin();
    double left = sheenOffset(width, progress_) - sheenMargin();
    // The band travels from the leading edge: from the right in right-to-left text.
    const bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    if (rightToLeft) left = width - left - extent;
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &area,
                                    static_cast<float>(std::min({cornerRadius_, width / 2.0, height / 2.0})));
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_push_rounded_clip(s, &clip);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(left), 0, static_cast<float>(extent), static_cast<float>(height));
    const graphene_point_t leading = GRAPHENE_POINT_INIT(static_cast<float>(rightToLeft ? left + extent : left), 0);
    const graphene_point_t trailing = GRAPHENE_POINT_INIT(static_cast<float>(rightToLeft ? left : left + extent), 0);
    gtk_snapshot_append_linear_gradient(s, &bounds, &leading, &trailing, stops.data(), stops.size());
    gtk_snapshot_pop(s);
}

IridescentSweep* glassPanel(Gtk::Widget& content, double cornerRadius, GlassMorph morphs) {
    auto* sweep = Gtk::make_managed<IridescentSweep>(content, cornerRadius);
    applyBrowserGlass(*sweep, cornerRadius, morphs);
    return sweep;
}

}  // namespace norvale
