/*
 * Draws a rounded rectangle carrying a page's picture between the whole page area and the page's
 * card on the tab map. update() reads the store's request and creates a Task, which waits for the
 * card's frame, obtains a picture and then starts the motion in pictureReady(). model_ holds the
 * end state, and presentation() works out the look in between for each drawing pass while a tick
 * callback keeps asking for redraws. Steps that resume later check that their Task was not
 * cancelled, and requestID_ names the request being served or last served.
 */
#include "tabmap/TabMapMorph.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/Motion.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

#include <cairo.h>
#include <gtkmm/root.h>
#include <gtkmm/snapshot.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace norvale {

// Draws the texture's pixels through cairo at the new size and wraps the result in a new texture.
// The proportions are the caller's business, as width and height are scaled separately. A missing
// picture or an empty size gives an empty holder.
GObjectHolder<GdkTexture> scaledPicture(GdkTexture* picture, int width, int height) {
    if (!picture || width <= 0 || height <= 0) return {};
    const int sourceWidth = gdk_texture_get_width(picture);
    const int sourceHeight = gdk_texture_get_height(picture);
    if (sourceWidth <= 0 || sourceHeight <= 0) return {};
    cairo_surface_t* from = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight);
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(from);
    gdk_texture_download(picture, cairo_image_surface_get_data(from),
                         static_cast<gsize>(cairo_image_surface_get_stride(from)));
    cairo_surface_mark_dirty(from);
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Without padding, samples beyond the border would be transparent and the scaled picture's
    // edges would fade.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(from);
    cairo_surface_flush(to);
    const int stride = cairo_image_surface_get_stride(to);
    // g_bytes_new() copies the pixels, so the surface can be destroyed straight away.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(to), static_cast<gsize>(stride) * height);
    cairo_surface_destroy(to);
    auto texture = GObjectHolder<GdkTexture>::adopt(
        gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
    // The texture holds its own reference to the bytes, so this one is given up.
    g_bytes_unref(bytes);
    return texture;
}

GdkRGBA morphBackground(Gtk::Widget& widget) {
    auto background = namedColor(widget, "window_bg_color");
    if (!background) background = namedColor(widget, "theme_bg_color");
    // White is the last resort when the theme defines neither colour name.
    return background ? *background->gobj() : GdkRGBA{1, 1, 1, 1};
}

void PictureLevels::Release::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

void PictureLevels::reset(GObjectHolder<GdkTexture> picture) {
    // The smaller copies belong to the old picture and must go with it. An empty holder frees
    // everything.
    levels_.clear();
    full_ = std::move(picture);
}

// Returns a copy suited to the drawn width, making halved copies on first use and keeping them for
// later frames. A 1600-wide picture drawn 300 wide goes through 800 to 400 and stops, as 200 would
// be too narrow, provided the height allows the halving. The surface stays owned by levels_ and is
// valid until reset(); without a usable picture the result is null.
cairo_surface_t* PictureLevels::forWidth(double width) {
    if (!full_) return nullptr;
    if (levels_.empty()) {
        const int w = gdk_texture_get_width(full_.get());
        const int h = gdk_texture_get_height(full_.get());
        if (w <= 0 || h <= 0) return nullptr;
        cairo_surface_t* first = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(first);
        gdk_texture_download(full_.get(), cairo_image_surface_get_data(first),
                             static_cast<gsize>(cairo_image_surface_get_stride(first)));
        cairo_surface_mark_dirty(first);
        levels_.emplace_back(first);
    }
    std::size_t level = 0;
    while (true) {
        cairo_surface_t* current = levels_[level].get();
        const int w = cairo_image_surface_get_width(current);
        const int h = cairo_image_surface_get_height(current);
        // Rounding up keeps odd sizes from losing their last column or row: 5 becomes 3.
        const int halfWidth = (w + 1) / 2;
        const int halfHeight = (h + 1) / 2;
        // Stop at the smallest copy still at least as wide as drawn.
        if (halfWidth < width || halfWidth < 16 || halfHeight < 16) return current;
        // Each copy is made from the one before it, so a missing level costs one halving rather
        // than a pass over the full picture. Growing levels_ does not move the surface behind
        // `current`, as the vector holds only pointers to surfaces.
        if (level + 1 == levels_.size()) {
            cairo_surface_t* half = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, halfWidth, halfHeight);
            cairo_t* cr = cairo_create(half);
            cairo_scale(cr, static_cast<double>(halfWidth) / w, static_cast<double>(halfHeight) / h);
            cairo_set_source_surface(cr, current, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(half);
            levels_.emplace_back(half);
        }
        ++level;
    }
}

// One morph request being served. It ends by reporting to the model,
// silently, or by being cancelled; once cancelled no step of it runs again
// and a snapshot that returns afterwards is thrown away.
struct TabMapMorphSurface::Task {
    TabMapMorphRequest request;
    bool reduceMotion = false;
    TabMapMorphSurface* host = nullptr;  // none once cancelled
    Scheduler::Token token = 0;          // the sleep now pending
    int sleeps = 0;
    // Set when the same tab's rectangle is already on screen, so the new motion starts from there.
    bool continuing = false;
    int snapshotWidth = 0;  // the width the page snapshot is kept at
    bool cancelled() const { return host == nullptr; }
};

// The rectangle's way from where it started to its end state.
struct TabMapMorphSurface::Motion {
    double start = 0;
    Animation animation = reducedMotionAnimation;
    bool fade = false;  // only the opacity moves
    // Where the motion began; the end state is the surface's model_.
    Look from;
};

namespace {

TabMapCardFrame pageFrame(int width, int height) {
    return {0, 0, static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace

TabMapMorphSurface::TabMapMorphSurface(std::shared_ptr<BrowserStore> store)
    : Glib::ObjectBase("NorvaleTabMapMorphSurface"),
      store_(store),
      clock_(store->scheduler()),
      updates_([this] { update(); }, Scheduler::main()) {
    // Pointer input passes through to the widgets beneath, so the overlay does not block the map
    // or the page.
    set_can_target(false);
    hideFromAccessibility(*this);
    connections_ += store->tabMapMorph.observe([this] { updates_.request(); });
    connections_ += store->observeTabMapVisible([this] { updates_.request(); });
    // Picks up a request that was already set before the observers were connected.
    update();
}

// Observers and pending updates go first so that nothing starts new work during teardown. A page
// snapshot may still hold the Task; clearing its host tells the callback that this surface is
// gone.
TabMapMorphSurface::~TabMapMorphSurface() {
    connections_.clear();
    updates_.cancel();
    if (task_) {
        task_->host = nullptr;
        clock_.cancel(task_->token);
        task_.reset();
    }
    stopTicks();
}

void TabMapMorphSurface::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                       int& naturalBaseline) const {
    // Asks for no space of its own, so the overlay never influences the size of the window. A
    // baseline of -1 means there is none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Brings the surface in line with the store: starts a new request, leaves a known one alone, or
// ends the morph when the request is gone or the map is hidden.
void TabMapMorphSurface::update() {
    auto store = store_.lock();
    if (!store) return;
    const auto& request = store->tabMapMorph.get();
    if (store->tabMapVisible() && request) {
        // Served already, or being served.
        if (requestID_ == request->id) return;
        if (task_) {
            // Clearing the host covers steps that cannot be withdrawn, such as a snapshot under
            // way; cancelling the token withdraws a pending sleep.
            task_->host = nullptr;
            clock_.cancel(task_->token);
        }
        requestID_ = request->id;
        // The rectangle stays as it is: a request that replaces a running
        // one goes on from what is on screen.
        task_ = std::make_shared<Task>();
        task_->request = *request;
        task_->reduceMotion = AccessibilityPreferences::shared().reduceMotion();
        task_->host = this;
        auto task = task_;
        task->token = clock_.schedule(0, [this, task] { start(task); });
        return;
    }
    cancelMorph();
    if (!store->tabMapVisible()) {
        // The picture is kept while the map stays visible, so a later request for the same tab can
        // reuse it. Once the map is hidden it is released.
        levels_.reset({});
        imageTabID_.reset();
    }
}

// Stops without reporting to the store. Forgetting requestID_ lets update() accept any request
// afresh.
void TabMapMorphSurface::cancelMorph() {
    if (task_) {
        task_->host = nullptr;
        clock_.cancel(task_->token);
        task_.reset();
    }
    requestID_.reset();
    motion_.reset();
    model_.shown = false;
    stopTicks();
    queue_draw();
}

void TabMapMorphSurface::start(const std::shared_ptr<Task>& task) {
    task->token = 0;
    if (task->cancelled() || !store_.lock()) return;
    waitForCard(task);
}

// The widget must be in a window and have a width, and the canvas must have published a frame for
// this tab.
bool TabMapMorphSurface::cardReady(const Task& task) const {
    auto store = store_.lock();
    return store && get_root() && get_width() > 0 && store->tabMapGeometry().frames.contains(task.request.tabID);
}

// Runs `then` after the delay unless the Task was cancelled. The token is zeroed as soon as the
// sleep fires, so a later cancel does not name a spent one. The check is also what lets `then` use
// the surface, since the destructor cancels the running Task.
void TabMapMorphSurface::sleep(const std::shared_ptr<Task>& task, double seconds, std::function<void()> then) {
    task->token = clock_.schedule(seconds, [task, then = std::move(then)] {
        task->token = 0;
        if (!task->cancelled()) then();
    });
}

void TabMapMorphSurface::waitForCard(const std::shared_ptr<Task>& task) {
    if (cardReady(*task)) {
        proceed(task);
        return;
    }
    // After the last sleep the morph goes on without looking again.
    ++task->sleeps;
    sleep(task, morphCardCheckInterval, [this, task] {
        if (task->sleeps >= morphCardChecks) proceed(task);
        else waitForCard(task);
    });
}

// Chooses where the picture comes from: the one already held for this tab, a fresh snapshot of its
// web view, or nothing, which leaves pictureReady() to find a substitute.
void TabMapMorphSurface::proceed(const std::shared_ptr<Task>& task) {
    auto store = store_.lock();
    if (task->cancelled() || !store) return;
    const TabMapMorphRequest& request = task->request;
    const auto& frames = store->tabMapGeometry().frames;
    if (requestID_ != request.id || !frames.contains(request.tabID) || get_width() <= 0 || get_height() <= 0) {
        // Nothing to animate: the morph ends at once.
        if (task_ == task) task_.reset();
        store->finishTabMapMorph(request);
        return;
    }
    task->continuing = model_.shown && imageTabID_ == request.tabID;
    // When the direction reverses midway, the picture on screen is used again and no second
    // snapshot is taken.
    if (imageTabID_ == request.tabID && levels_.full()) {
        pictureReady(task, GObjectHolder<GdkTexture>::retain(levels_.full()));
        return;
    }
    const auto tab = store->tabWithID(request.tabID);
    WebKitWebView* view = tab ? tab->webView() : nullptr;
    const int width = view ? gtk_widget_get_width(GTK_WIDGET(view)) : 0;
    const int height = view ? gtk_widget_get_height(GTK_WIDGET(view)) : 0;
    // A page that is loading is not shown half drawn as it grows back.
    if (!view || (!request.opening && tab->isLoading.get()) || width <= 0 || height <= 0) {
        pictureReady(task, {});
        return;
    }
    // Limits the pixels that every later frame has to scale.
    task->snapshotWidth = std::min(width, morphPictureMaxWidth);
    ++snapshots_;
    // The snapshot finishes asynchronously, so the callback gets its own heap-allocated share of
    // the Task. No cancellable is passed; an unwanted result is discarded in snapshotTaken().
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &TabMapMorphSurface::snapshotTaken, new std::shared_ptr<Task>(task));
}

void TabMapMorphSurface::snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the share allocated in proceed(), so it is freed on every way out.
    std::unique_ptr<std::shared_ptr<Task>> held(static_cast<std::shared_ptr<Task>*>(data));
    const std::shared_ptr<Task> task = *held;
    GError* error = nullptr;
    auto picture =
        GObjectHolder<GdkTexture>::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
    if (error) g_error_free(error);
    // A task cancelled meanwhile (its surface perhaps gone) throws the picture away.
    if (task->cancelled()) return;
    // A snapshot can have more pixels than the view has points, as on a high-density display. Kept
    // at 1200 wide, 2400×1500 becomes 1200×750.
    if (picture && gdk_texture_get_width(picture.get()) > task->snapshotWidth) {
        const int w = gdk_texture_get_width(picture.get());
        const int h = gdk_texture_get_height(picture.get());
        const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * task->snapshotWidth / w)));
        picture = scaledPicture(picture.get(), task->snapshotWidth, height);
    }
    task->host->pictureReady(task, std::move(picture));
}

// Settles the picture, then sets up the motion and the sleep that ends it. It is reached directly
// from proceed() or later from the snapshot callback, so the request, the frame and the size are
// all checked again.
void TabMapMorphSurface::pictureReady(const std::shared_ptr<Task>& task, GObjectHolder<GdkTexture> picture) {
    auto store = store_.lock();
    if (task->cancelled() || !store) return;
    const TabMapMorphRequest request = task->request;
    if (requestID_ != request.id) return;
    // No picture of the page: the card's thumbnail, else the tab's icon, else
    // an empty rectangle.
    if (!picture) {
        const auto& images = store->tabMapGeometry().images;
        if (auto found = images.find(request.tabID); found != images.end() && found->second)
            picture = GObjectHolder<GdkTexture>::retain(found->second.get());
    }
    if (!picture) {
        if (const auto tab = store->tabWithID(request.tabID); tab && tab->favicon().image.get())
            picture = GObjectHolder<GdkTexture>::retain(tab->favicon().image.get().get());
    }
    // A reused picture keeps its halved copies. With no picture at all this clears the previous
    // tab's, so that it cannot appear in this tab's rectangle.
    if (picture.get() != levels_.full()) levels_.reset(std::move(picture));
    imageTabID_ = request.tabID;

    const int width = get_width();
    const int height = get_height();
    const auto framesFound = store->tabMapGeometry().frames.find(request.tabID);
    // The card may have left the map while the snapshot was being taken; the request is then
    // finished without a motion.
    if (framesFound == store->tabMapGeometry().frames.end() || width <= 0 || height <= 0) {
        if (task_ == task) task_.reset();
        store->finishTabMapMorph(request);
        return;
    }
    // The card's frame, from window coordinates into this widget's.
    const TabMapCardFrame& f = framesFound->second;
    TabMapCardFrame card = f;
    // Two opposite corners are converted and the size is taken from their difference. If either
    // conversion fails, the window coordinates are used as they are.
    if (auto* root = get_root()) {
        const graphene_point_t topLeft = GRAPHENE_POINT_INIT(static_cast<float>(f.x), static_cast<float>(f.y));
        const graphene_point_t bottomRight =
            GRAPHENE_POINT_INIT(static_cast<float>(f.x + f.width), static_cast<float>(f.y + f.height));
        graphene_point_t a, b;
        GtkWidget* window = GTK_WIDGET(root->gobj());
        if (gtk_widget_compute_point(window, gobj(), &topLeft, &a) &&
            gtk_widget_compute_point(window, gobj(), &bottomRight, &b))
            card = {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    const TabMapCardFrame page = pageFrame(width, height);
    // The thumbnail area is 218 wide at scale 1 (230 less 6 on each side), so the radius is 7
    // there and follows the map's zoom: a 109-wide card gets 3.5.
    const double cardRadius = card.width * 7 / 218;
    const bool reduce = task->reduceMotion;
    // With reduced motion the rectangle covers the page in both directions and only its opacity
    // changes.
    const TabMapCardFrame target = reduce ? page : (request.opening ? card : page);
    // Must be read before model_ and motion_ are overwritten below, or a continued morph would
    // jump instead of going on from what is on screen.
    const Look current = presentation();
    Look from;
    if (task->continuing) {
        from = current;
    } else {
        from.frame = request.opening ? page : card;
        from.cornerRadius = request.opening ? 0 : cardRadius;
        // The page's picture is scaled by width: 1 for the full page, 0.2 for a 218-wide card in a
        // 1090-wide widget.
        from.scale = from.frame.width / page.width;
    }
    from.shown = true;

    model_.shown = true;
    model_.frame = target;
    model_.cornerRadius = request.opening && !reduce ? cardRadius : 0;
    model_.scale = target.width / page.width;
    // With reduced motion, opening the map fades the page out and leaving it fades the page in.
    model_.opacity = reduce && request.opening ? 0 : 1;
    pageWidth_ = width;
    pageHeight_ = height;
    motion_ = std::make_unique<Motion>();
    motion_->start = clock_.now();
    motion_->fade = reduce;
    if (reduce) {
        motion_->animation = Animation::linear(morphReducedDuration);
        // The start equals the end state apart from the opacity, so nothing moves during the fade.
        from = model_;
        from.opacity = request.opening ? 1 : 0;
    } else {
        motion_->animation = pageStageAnimation;
    }
    motion_->from = from;
    startTicks();
    queue_draw();

    // Announced only once the picture, the end state and the motion are in place, so whoever
    // reacts finds the rectangle ready to draw.
    store->tabMapMorphReady.set(true);
    // The end is timed by the clock rather than by drawn frames, so the request finishes even if
    // no frame is drawn. The rectangle keeps its end state until update() hides it or starts
    // another morph.
    sleep(task, motion_->animation.duration(), [this, task] {
        if (requestID_ != task->request.id) return;
        if (task_ == task) task_.reset();
        if (auto store = store_.lock()) store->finishTabMapMorph(task->request);
    });
}

// Works out the look from the clock at the moment of asking, so skipped frames do not slow the
// motion. Without a motion, or once its time is up, the answer is the end state.
TabMapMorphSurface::Look TabMapMorphSurface::presentation() const {
    if (!motion_ || !model_.shown) return model_;
    const double elapsed = clock_.now() - motion_->start;
    const double duration = motion_->animation.duration();
    if (elapsed >= duration) return model_;
    // Elapsed time is held at zero or more, so a clock reading before the start gives the starting
    // look.
    const double p = motion_->animation.value(std::max(0.0, elapsed));
    Look look = model_;
    if (motion_->fade) {
        look.opacity = interpolate(motion_->from.opacity, model_.opacity, p);
        return look;
    }
    const Look& from = motion_->from;
    look.frame = {interpolate(from.frame.x, model_.frame.x, p), interpolate(from.frame.y, model_.frame.y, p),
                  interpolate(from.frame.width, model_.frame.width, p),
                  interpolate(from.frame.height, model_.frame.height, p)};
    look.cornerRadius = interpolate(from.cornerRadius, model_.cornerRadius, p);
    look.scale = interpolate(from.scale, model_.scale, p);
    return look;
}

bool TabMapMorphSurface::animating() const {
    return motion_ && model_.shown && clock_.now() - motion_->start < motion_->animation.duration();
}

void TabMapMorphSurface::startTicks() {
    // One callback is enough; a motion that replaces a running one shares it.
    if (tick_) return;
    tick_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()),
        [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<TabMapMorphSurface*>(data);
            // The redraw is requested before the end is tested, so the last tick still draws the
            // final state.
            gtk_widget_queue_draw(widget);
            if (self->animating()) return G_SOURCE_CONTINUE;
            // Returning G_SOURCE_REMOVE drops the callback, so the id must be forgotten or
            // stopTicks() would try to remove it again.
            self->tick_ = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void TabMapMorphSurface::stopTicks() {
    if (!tick_) return;
    // A widget being destroyed has dropped its tick callbacks already.
    if (GtkWidget* widget = GTK_WIDGET(gobj()); widget && GTK_IS_WIDGET(widget))
        gtk_widget_remove_tick_callback(widget, tick_);
    tick_ = 0;
}

void TabMapMorphSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const Look look = presentation();
    if (!look.shown || look.opacity <= 0 || look.frame.width <= 0 || look.frame.height <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    const bool translucent = look.opacity < 1;
    // Applies to the background and the picture as one group, and needs the matching pop at the
    // end.
    if (translucent) gtk_snapshot_push_opacity(s, look.opacity);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(look.frame.x), static_cast<float>(look.frame.y),
                           static_cast<float>(look.frame.width), static_cast<float>(look.frame.height));
    const GdkRGBA fill = morphBackground(*this);
    // The picture fills the page's size, scaled about its top-left corner;
    // the rounded rectangle cuts out what lies outside it. Drawn in one pass
    // from the nearest copy of the picture with a bilinear filter, which is
    // what keeps a frame cheap in software.
    const double drawnWidth = pageWidth_ * look.scale;
    const double drawnHeight = pageHeight_ * look.scale;
    cairo_surface_t* picture = drawnWidth > 0 && drawnHeight > 0 ? levels_.forWidth(drawnWidth) : nullptr;
    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
    const double x = look.frame.x, y = look.frame.y, w = look.frame.width, h = look.frame.height;
    // A radius above half the shorter side would make the corner arcs overlap; a 100×20 rectangle
    // allows at most 10.
    const double r = std::clamp(look.cornerRadius, 0.0, std::min(w, h) / 2);
    cairo_new_path(cr);
    if (r > 0) {
        // The arcs run clockwise from the top right, and cairo joins each to the next with a
        // straight edge. Closing the path adds the top edge.
        cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
        cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
    } else {
        cairo_rectangle(cr, x, y, w, h);
    }
    // Half a pixel of slack absorbs rounding. A 1000×800 page in a 218×119 card is drawn 218×174.4
    // and covers it, so no background is needed; a 1000×400 page reaches only 87.2 down, and the
    // background fills the rest.
    const bool covers = picture && drawnWidth + 0.5 >= w && drawnHeight + 0.5 >= h;
    if (!covers) {
        gdk_cairo_set_source_rgba(cr, &fill);
        // Preserving the path lets the picture be filled into the same rounded shape.
        if (picture) cairo_fill_preserve(cr);
        else cairo_fill(cr);
    }
    if (picture) {
        const double levelWidth = cairo_image_surface_get_width(picture);
        const double levelHeight = cairo_image_surface_get_height(picture);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // The two axes are scaled separately because halving rounds each side on its own. The
        // source keeps the transformation in force when it is set, so restoring the context
        // afterwards leaves the picture placed and the path unscaled.
        cairo_scale(cr, drawnWidth / levelWidth, drawnHeight / levelHeight);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_restore(cr);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Padding keeps the edges sharp, but must not spread the picture's
        // last rows over the background where it falls short.
        cairo_pattern_set_extend(cairo_get_source(cr), covers ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    if (translucent) gtk_snapshot_pop(s);
}

}  // namespace norvale
