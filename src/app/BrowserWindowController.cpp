#include "app/BrowserWindowController.hpp"

#include "app/GtkWindowDesktop.hpp"
#include "app/WindowFrames.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Language.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gdk/x11/gdkx.h>
#include <gtkmm/application.h>

#include <algorithm>

namespace norvale {

namespace {

// The part of the monitor windows may use (without panels and docks), or
// none without a monitor.
std::optional<GdkRectangle> workAreaFor(Gtk::Window& window) {
    GdkDisplay* display = window.get_display()->gobj();
    GObjectHolder<GdkMonitor> monitor;
    if (auto surface = window.get_surface())
        monitor = GObjectHolder<GdkMonitor>::retain(gdk_display_get_monitor_at_surface(display, surface->gobj()));
    if (!monitor) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
        monitor = GObjectHolder<GdkMonitor>::adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
    }
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    if (GDK_IS_X11_MONITOR(monitor.get()))
        gdk_x11_monitor_get_workarea(monitor.get(), &area);
    else
        gdk_monitor_get_geometry(monitor.get(), &area);
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return area;
}

}  // namespace

std::shared_ptr<BrowserWindowController> BrowserWindowController::create(std::shared_ptr<BrowserStore> store,
                                                                         std::string frameName,
                                                                         Gtk::Application* application,
                                                                         WindowFrames* frames) {
    auto controller = std::make_shared<BrowserWindowController>(Key{}, std::move(store), std::move(frameName),
                                                                frames ? *frames : WindowFrames::shared());
    controller->configure(application);
    return controller;
}

BrowserWindowController::BrowserWindowController(Key, std::shared_ptr<BrowserStore> store, std::string frameName,
                                                 WindowFrames& frames)
    : store_(std::move(store)), frameName_(std::move(frameName)), frames_(frames) {}

BrowserWindowController::~BrowserWindowController() {
    if (!window_) return;
    window_->commandHandler = nullptr;
    window_->menuKeyHandler = nullptr;
    window_->dismissHandler = nullptr;
    // Going without a close (the registry let the window go at quit): the
    // window must not run the closing steps on a half-destroyed controller.
    closed_ = true;
    window_->set_visible(false);
}

void BrowserWindowController::configure(Gtk::Application* application) {
    g_return_if_fail(isMainThread());
    window_ = std::make_unique<BrowserWindow>();
    if (application) application->add_window(*window_);
    store_->hostWindow = sheetHostFor(GTK_WINDOW(window_->gobj()));
    store_->desktop = std::make_shared<GtkWindowDesktop>(store_->hostWindow);
    store_->assignOwnerWindow();

    if (const auto saved = frames_.frame(frameName_)) {
        window_->set_default_size(saved->width, saved->height);
        if (saved->maximized) window_->maximize();
    }
    fitToScreen();

    std::weak_ptr<BrowserWindowController> weak = weak_from_this();
    root_ = &makeWindowContent(store_, [weak](const BrowserCommand& command) {
        if (auto self = weak.lock()) self->perform(command);
    });
    window_->setContent(*root_);
    window_->commandHandler = [weak](const BrowserCommand& command) {
        if (auto self = weak.lock()) self->perform(command);
    };
    window_->menuKeyHandler = [weak](MenuKey key) {
        auto self = weak.lock();
        if (!self) return;
        switch (key) {
            case MenuKey::closeWindow:
                self->close();
                return;
            case MenuKey::minimize:
                self->minimize();
                return;
            case MenuKey::fullScreen:
                self->toggleFullScreen();
                return;
            case MenuKey::showMenuBar:
                // The owner brings the menus up to date (the Window menu
                // names each window by its selected tab) before they show.
                if (self->window().menuBarRevealed()) return self->window().setMenuBarRevealed(false);
                if (self->menuKeyHandler) self->menuKeyHandler(key);
                self->window().openMenuBar();
                return;
            case MenuKey::quit:
            case MenuKey::fillLogin:
                if (self->menuKeyHandler) self->menuKeyHandler(key);
                return;
        }
    };
    window_->dismissHandler = [weak] {
        auto self = weak.lock();
        return self && self->dismiss();
    };

    window_->signal_hide().connect([weak] {
        if (auto self = weak.lock()) self->windowHidden();
    });
    window_->property_is_active().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->activeChanged();
    });
    auto remember = [weak] {
        if (auto self = weak.lock()) self->rememberFrame();
    };
    window_->property_default_width().signal_changed().connect(remember);
    window_->property_default_height().signal_changed().connect(remember);
    window_->property_maximized().signal_changed().connect(remember);
    window_->signal_realize().connect([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->window().get_surface()->signal_enter_monitor().connect([weak](const Glib::RefPtr<Gdk::Monitor>&) {
            if (auto self = weak.lock()) self->fitToScreen();
        });
    });
}

bool BrowserWindowController::isKey() const { return window_ && !closed_ && window_->is_active(); }

bool BrowserWindowController::dismiss() {
    const auto& store = store_;
    if (store->tabMapVisible()) {
        store->toggleTabMap();
        return true;
    }
    if (store->closeFrontPreview()) return true;
    const auto& overlay = store->overlay();
    if (!overlay || overlay->kind == BrowserOverlay::Kind::sidebar) return false;
    store->dismissOverlay();
    return true;
}

void BrowserWindowController::fitToScreen() {
    if (!window_ || window_->is_fullscreen() || window_->is_maximized()) return;
    const auto area = workAreaFor(*window_);
    if (!area) return;
    int width = 0;
    int height = 0;
    window_->get_default_size(width, height);
    // A window the person resized keeps its default size: what it is now is
    // its allocation. Maximized, the default size is the one to come back to.
    if (!window_->is_maximized() && window_->get_width() > 0 && window_->get_height() > 0) {
        width = window_->get_width();
        height = window_->get_height();
    }
    if (window_->get_mapped() && window_->get_width() > 0) {
        width = window_->get_width();
        height = window_->get_height();
    }
    if (width <= 0 || height <= 0) return;
    const int fittedWidth = std::min(area->width, width);
    const int fittedHeight = std::min(area->height, height);
    if (fittedWidth != width || fittedHeight != height) window_->set_default_size(fittedWidth, fittedHeight);
}

void BrowserWindowController::bringForward() {
    if (!window_ || closed_) return;
    // Before a window's first showing its content catches up with the model
    // now rather than on the next turn: the page's view is then in the window
    // while it is realized, and the page starts loading before that work.
    if (!window_->get_realized()) {
        root_->refresh();
        BrowserTab::startFirstLoadsInWindows();
    }
    window_->present();
    store_->webFocusRequest.set(Uuid::random());
}

void BrowserWindowController::showInBackground() {
    if (!window_ || closed_ || window_->get_visible()) return;
    gtk_widget_realize(GTK_WIDGET(window_->gobj()));
    // A window mapped with a user time of 0 is not given the focus.
    if (auto surface = window_->get_surface(); surface && GDK_IS_X11_SURFACE(surface->gobj()))
        gdk_x11_surface_set_user_time(surface->gobj(), 0);
    window_->set_visible(true);
}

void BrowserWindowController::close() {
    if (!window_ || closed_) return;
    // A window never shown has no close button to press, and hiding it again
    // would not tell anyone: it closes at once.
    if (!window_->get_visible())
        windowHidden();
    else
        window_->close();
}

void BrowserWindowController::toggleFullScreen() {
    if (!window_ || closed_) return;
    if (window_->is_fullscreen())
        window_->unfullscreen();
    else
        window_->fullscreen();
}

void BrowserWindowController::minimize() {
    if (window_ && !closed_) window_->minimize();
}

void BrowserWindowController::rememberFrame() {
    if (!window_ || window_->is_fullscreen()) return;
    int width = 0;
    int height = 0;
    window_->get_default_size(width, height);
    frames_.remember(WindowFrame{frameName_, width, height, window_->is_maximized()});
}

void BrowserWindowController::activeChanged() {
    if (isKey() && didBecomeKey) didBecomeKey();
}

void BrowserWindowController::windowHidden() {
    if (closed_) return;
    closed_ = true;
    rememberFrame();
    frames_.save();
    store_->tearDown();
    window_->commandHandler = nullptr;
    window_->menuKeyHandler = nullptr;
    window_->dismissHandler = nullptr;
    newWindowHandler = nullptr;
    didBecomeKey = nullptr;
    // The registry drops its entry here; it lets the controller go on a
    // later turn, outside the window's own signal.
    if (didClose) didClose();
}

}  // namespace norvale
