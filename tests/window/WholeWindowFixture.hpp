#pragma once

// The application as a person starts it: the real delegate on an application
// of the test's own registers, its start-up restores the browser window with
// its real chrome, sidebar and floating tab bar, and the test drives that
// window with real pointer and key input (xdotool) on an X server of its own.
// Without a window manager the window sits at the screen's origin and the
// keyboard follows the pointer. What the screen shows is read back from the
// X server itself, popovers and menus included.

#include "app/BrowserAppDelegate.hpp"
#include "app/BrowserWindow.hpp"
#include "app/BrowserWindowController.hpp"
#include "app/BrowserWindows.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/WebAddress.hpp"
#include "foundation/visual/Resources.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/FloatingTabBar.hpp"
#include "sidebar/SidebarView.hpp"

#include "support/Display.hpp"
#include "support/Screenshot.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Last, for the macros of Xlib (None, Status, Bool) reach nothing above;
// include this header after every other.
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace norvale::test {

// The first widget of type T at or below `widget`, depth first.
template <typename T>
T* findWidget(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// Rec. 709 luminance of an sRGB pixel, 0...1.
inline double luminance(unsigned red, unsigned green, unsigned blue) {
    return (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255.0;
}

// A picture of the whole X screen, taken from the server.
class ScreenImage {
public:
    ScreenImage() {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        XSync(display, False);
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
        XImage* image = XGetImage(display, root, 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
        if (!image) return;
        pixels_.resize(std::size_t(width_) * std::size_t(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) pixels_[std::size_t(y) * width_ + x] = XGetPixel(image, x, y) & 0xffffff;
        XDestroyImage(image);
    }

    bool valid() const { return !pixels_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xRRGGBB at a screen point; black outside the screen.
    unsigned long pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return pixels_[std::size_t(y) * width_ + x];
    }
    double luminanceAt(int x, int y) const {
        const unsigned long p = pixel(x, y);
        return luminance((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }

    // What the ink of a rectangle (text or a symbol on a plain ground)
    // looks like: the ground is the rectangle's median luminance, the ink
    // the pixel that stands farthest from it.
    struct Ink {
        double ground = 0;
        double ink = 0;
        double contrast() const { return std::abs(ink - ground); }
    };
    Ink inkIn(int x, int y, int width, int height) const {
        std::vector<double> values;
        for (int row = std::max(0, y); row < std::min(height_, y + height); ++row)
            for (int column = std::max(0, x); column < std::min(width_, x + width); ++column)
                values.push_back(luminanceAt(column, row));
        if (values.empty()) return {};
        std::vector<double> sorted = values;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        Ink ink{sorted[sorted.size() / 2], sorted[sorted.size() / 2]};
        for (double value : values)
            if (std::abs(value - ink.ground) > ink.contrast()) ink.ink = value;
        return ink;
    }

    // Writes the part of the screen at `x`, `y` of `width` × `height` as PNG.
    bool save(const std::string& path, int x, int y, int width, int height) const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int row = 0; row < height; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(data + row * stride);
            for (int column = 0; column < width; ++column) line[column] = std::uint32_t(pixel(x + column, y + row));
        }
        cairo_surface_mark_dirty(surface);
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return saved;
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<unsigned long> pixels_;
};

// A widget's bounds on the screen.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// Where the widget's point `x`, `y` lies on the screen, through its native
// (window or popover) surface; none while it is not shown.
inline std::optional<std::pair<int, int>> screenPoint(Gtk::Widget& widget, double x, double y) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native || !gtk_widget_get_mapped(widget.gobj())) return std::nullopt;
    graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out)) return std::nullopt;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rootX,
                          &rootY, &child);
    return std::make_pair(int(std::lround(rootX + out.x + dx)), int(std::lround(rootY + out.y + dy)));
}

// The widget's box on the screen, its border included.
inline std::optional<ScreenRect> screenRect(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    graphene_rect_t bounds;
    if (!native || !gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(native), &bounds)) return std::nullopt;
    const auto origin = screenPoint(*Glib::wrap(GTK_WIDGET(native)), bounds.origin.x, bounds.origin.y);
    if (!origin) return std::nullopt;
    return ScreenRect{origin->first, origin->second, int(std::lround(bounds.size.width)),
                      int(std::lround(bounds.size.height))};
}

// Runs xdotool with the arguments while this process's main loop keeps
// going, so that the window takes each event as it comes (a whole pointer
// path in one run: "mousemove X Y sleep 0.02 mousemove …").
inline bool runXdotoolLive(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"xdotool"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv.data()), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, nullptr))
        return false;
    struct Exit {
        bool done = false;
        int status = 0;
    } exit;
    g_child_watch_add(
        pid,
        [](GPid child, int status, gpointer data) {
            auto* e = static_cast<Exit*>(data);
            e->done = true;
            e->status = status;
            g_spawn_close_pid(child);
        },
        &exit);
    return runMainLoopUntil([&] { return exit.done; }, 60) && g_spawn_check_wait_status(exit.status, nullptr);
}

// The xdotool words of a pointer path through the screen points.
inline std::vector<std::string> pointerPath(const std::vector<std::pair<int, int>>& points, double pause = 0.02) {
    std::vector<std::string> words;
    for (const auto& [x, y] : points)
        for (const std::string& word : {std::string("mousemove"), std::to_string(x), std::to_string(y),
                                        std::string("sleep"), std::to_string(pause)})
            words.push_back(word);
    return words;
}

// One test per process, as CTest runs them: the application registers once.
class WholeWindowTest : public ::testing::Test {
protected:
    // The appearance and language the window starts in.
    virtual AppAppearance startAppearance() const { return AppAppearance::light; }
    virtual AppLanguage startLanguage() const { return AppLanguage::en; }

    void SetUp() override {
        usePrivateDisplay();
        ensureDisplay();
        Gtk::init_gtkmm_internals();
        registerBundledResources();
        application = Gtk::Application::create("tr.tovel.Norvale.WholeWindow", Gio::Application::Flags::NON_UNIQUE);
        // Made once and kept, as the program's own entry point does.
        delegate = new BrowserAppDelegate(application);
        // Registering runs the application's start-up: the window comes.
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->gobj()), nullptr, nullptr));
        auto& windows = delegate->browsers();
        windows.preferences()->setAppearance(startAppearance());
        windows.preferences()->setLanguage(startLanguage());
        controller = windows.activeController();
        ASSERT_TRUE(controller);
        controller->bringForward();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().get_width() > 0; }));
        root = findWidget<BrowserRootView>(controller->window());
        ASSERT_TRUE(root);
        sidebar = dynamic_cast<SidebarView*>(root->parts().sidebar);
        tabBar = dynamic_cast<FloatingTabBar*>(root->parts().floatingTabBar);
        ASSERT_TRUE(sidebar && tabBar);
        // Without a window manager the keyboard follows the pointer.
        pointAt(controller->window(), 640, 400);
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
    }

    BrowserStore& store() { return *controller->store(); }

    // Opens the address in a new tab and waits until the page has loaded
    // and drawn.
    std::shared_ptr<BrowserTab> openPage(const std::string& address) {
        const auto parsed = WebAddress::parse(address);
        EXPECT_TRUE(parsed && store().openTab(*parsed));
        auto tab = store().selectedTab();
        EXPECT_TRUE(tab);
        if (!tab) return nullptr;
        // The tab takes the view's state on a later turn: its title too, which
        // a bookmark of the page is given.
        EXPECT_TRUE(runMainLoopUntil([&] {
            WebKitWebView* view = tab->webView();
            const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
            const char* title = view ? webkit_web_view_get_title(view) : nullptr;
            return shown && address == shown && !webkit_web_view_is_loading(view) && !tab->isLoading.get() &&
                   (!title || !*title || tab->title.get() == title);
        }));
        spinMainLoop(0.3);
        return tab;
    }

    // The sidebar docked beside the page, or floating over it; both with the
    // pointer: the leading edge brings the floating sidebar in, and its pin
    // button pins it (docks) or unpins and closes it.
    void dockSidebar() {
        if (!store().sidebarPinned.get()) {
            bringInFloatingSidebar();
            auto& pin = sidebar->navigationToolbar().pinButton();
            clickAt(pin, pin.get_width() / 2.0, pin.get_height() / 2.0);
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_mapped() && sidebar->docked() && settled(); }));
    }
    void floatSidebar() {
        if (store().sidebarPinned.get()) {
            auto& pin = sidebar->navigationToolbar().pinButton();
            clickAt(pin, pin.get_width() / 2.0, pin.get_height() / 2.0);
            ASSERT_TRUE(runMainLoopUntil([&] { return !store().sidebarPinned.get(); }));
            pointAt(controller->window(), 900, 400);
            ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar->get_mapped(); }));
        }
        bringInFloatingSidebar();
    }
    void bringInFloatingSidebar() {
        pointAt(controller->window(), 2, 400);
        ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_mapped() && !sidebar->docked() && settled(); }));
    }
    bool settled() const { return !root->sidebarBin().animating(); }

    // The pointer to the widget's point (real motion on the X server).
    void pointAt(Gtk::Widget& widget, double x, double y) {
        const auto at = screenPoint(widget, x, y);
        ASSERT_TRUE(at);
        ASSERT_TRUE(runXdotool({"mousemove", std::to_string(at->first), std::to_string(at->second)}));
        ASSERT_TRUE(runMainLoopUntil([&] { return pointer() == *at; }));
        spinMainLoop(0.1);
    }
    // Where the pointer is on the screen.
    static std::pair<int, int> pointer() {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        Window rootWindow, child;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &rootWindow, &child, &rootX, &rootY, &x, &y, &mask);
        return {rootX, rootY};
    }
    void clickAt(Gtk::Widget& widget, double x, double y, int button = 1) {
        pointAt(widget, x, y);
        ASSERT_TRUE(runXdotool({"click", std::to_string(button)}));
        spinMainLoop(0.2);
    }
    void press(const std::string& keys) {
        ASSERT_TRUE(runXdotool({"key", "--clearmodifiers", keys}));
        spinMainLoop(0.1);
    }

    // Saves the window (and whatever pops up over it) as a PNG where the
    // test's screenshots go.
    void screenshot(const std::string& name) {
        spinMainLoop(0.3);
        const auto frame = screenRect(controller->window());
        ASSERT_TRUE(frame);
        ScreenImage image;
        ASSERT_TRUE(image.save(screenshotPath(name + ".png"), frame->x, frame->y, frame->width, frame->height));
    }

    TempStateHome home;
    Glib::RefPtr<Gtk::Application> application;
    BrowserAppDelegate* delegate = nullptr;
    std::shared_ptr<BrowserWindowController> controller;
    BrowserRootView* root = nullptr;
    SidebarView* sidebar = nullptr;
    FloatingTabBar* tabBar = nullptr;
};

}  // namespace norvale::test
