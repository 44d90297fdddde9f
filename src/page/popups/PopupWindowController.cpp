/*
 * Runs a popup window around a web view related to its opener. create builds the object and then
 * connects the signals, the window appears once the engine reports it ready, and closing leads
 * through the close-request handler to dispose, which cuts the signals and tells didClose.
 * Navigation is decided here, while responses, permissions, sign-ins, dialogs and file choosers go
 * to the owning tab. The owner is held weakly and looked up at each use, so each of those requests
 * also has an answer for when the tab is gone.
 */
#include "page/popups/PopupWindowController.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/BrowserTab.hpp"
#include "page/tab/TabViewAddress.hpp"

#include <algorithm>

namespace norvale {

namespace {

using WeakPopup = std::weak_ptr<PopupWindowController>;

PopupWindowController* lockPopup(gpointer data) {
    auto strong = CallbackData<WeakPopup>::of(data).lock();
    return strong.get();
}

// Measures the display's first monitor, which need not be the one the window ends up on. Without a
// display, a monitor or a usable geometry the assumed size stands in, so the caller gets a size to
// clamp against.
PopupSize screenSize(GtkWindow* window) {
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
    GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (!monitors || g_list_model_get_n_items(monitors) == 0) return PopupWindowController::assumedScreen;
    // The list model hands out a new reference, which the holder takes over and releases.
    auto monitor = GObjectHolder<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor.get(), &area);
    if (area.width <= 0 || area.height <= 0) return PopupWindowController::assumedScreen;
    return {area.width, area.height};
}

std::string processStoppedText() {
    return localizedText("The web content process stopped.", "Web içeriği işlemi durdu.");
}

}  // namespace

PopupSize PopupWindowController::contentSize(std::optional<int> width, std::optional<int> height, PopupSize screen) {
    PopupSize size{width.value_or(defaultSize.width), height.value_or(defaultSize.height)};
    // The screen limit is applied last and so wins over the minimum on a very small screen. A
    // requested width of 5000 on a screen 1920 wide becomes 1920.
    size.width = std::min(std::max(size.width, minimumSize.width), screen.width);
    size.height = std::min(std::max(size.height, minimumSize.height), screen.height);
    return size;
}

std::optional<std::string> PopupWindowController::windowTitle(const std::string& pageTitle,
                                                              const std::optional<std::string>& host) {
    // Without a host there is no title to give, and updateTitle then leaves the window's present
    // one in place.
    if (!host || host->empty()) return std::nullopt;
    const std::string base = pageTitle.empty() ? *host : pageTitle;
    // Only the page's part is cut to length. The host is added afterwards and in full, so a long
    // page title cannot push it out. An untitled page on example.org reads "example.org —
    // example.org".
    return firstCharacters(base, maximumTitleCharacters) + " — " + *host;
}

// Life

std::shared_ptr<PopupWindowController> PopupWindowController::create(WebKitWebView* opener, BrowserTab& owner) {
    auto popup = std::make_shared<PopupWindowController>(Key{}, opener, owner);
    // Connecting waits until the shared pointer exists: the handlers take weak_from_this, which is
    // still empty inside the constructor.
    popup->connectSignals();
    return popup;
}

PopupWindowController::PopupWindowController(Key, WebKitWebView* opener, BrowserTab& owner) : owner_(owner.weakSelf()) {
    // Nothing of the opener's page scripts, handlers or rules: a content
    // manager of its own. The session comes with the related view.
    auto manager = GObjectHolder<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto held = GObjectHolder<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* settings = held.get();
    // The owner may have no web view at this moment; developer extras are then off and the user
    // agent stays at WebKit's default.
    WebKitSettings* openerSettings = owner.webView() ? webkit_web_view_get_settings(owner.webView()) : nullptr;
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_developer_extras(
        settings, openerSettings ? webkit_settings_get_enable_developer_extras(openerSettings) : FALSE);
    if (openerSettings) webkit_settings_set_user_agent(settings, webkit_settings_get_user_agent(openerSettings));
    // The related view, content manager and settings are passed at construction because a web
    // view's related view and content manager cannot be set later. The new object starts with a
    // floating reference; sinking it gives the holder a real one to adopt.
    view_ = GObjectHolder<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                       manager.get(), "settings", settings, nullptr))));

    window_ = GObjectHolder<GtkWindow>::adopt(GTK_WINDOW(g_object_ref_sink(gtk_window_new())));
    gtk_window_set_title(window_.get(), untitledTitle);
    // The size request keeps the page area from being shrunk below the minimum, whereas the
    // default size is just where the window starts until showWindow sets another.
    gtk_widget_set_size_request(GTK_WIDGET(view_.get()), minimumSize.width, minimumSize.height);
    gtk_window_set_default_size(window_.get(), defaultSize.width, defaultSize.height);
    gtk_window_set_child(window_.get(), GTK_WIDGET(view_.get()));
}

PopupWindowController::~PopupWindowController() {
    // Handlers go first, so destroying the window below cannot call back into a half-destroyed
    // controller.
    for (const auto& connection : connections_) g_signal_handler_disconnect(connection.instance, connection.id);
    connections_.clear();
    // After dispose has run from the close-request handler, GTK destroys the window itself, so it
    // is destroyed here only when that has not happened.
    if (window_ && !disposed_) gtk_window_destroy(window_.get());
}

// The view object may outlive disposal inside its holder, but callers no longer get it.
WebKitWebView* PopupWindowController::webView() const { return disposed_ ? nullptr : view_.get(); }

BrowserTab* PopupWindowController::owner() const {
    auto strong = owner_.lock();
    // The weak reference leads to a shared cell holding the tab's pointer, not to the tab itself,
    // hence the second dereference.
    return strong ? *strong : nullptr;
}

void PopupWindowController::closeWithOwner() {
    // Cleared before closing, so an owner that is closing its popups is not called back in the
    // middle of it.
    didClose = nullptr;
    if (!disposed_) performClose();
}

void PopupWindowController::performClose() {
    if (disposed_ || !window_) return;
    // Asks the window to close rather than destroying it, so that the close-request handler gets
    // to run dispose.
    gtk_window_close(window_.get());
}

void PopupWindowController::dispose() {
    if (disposed_) return;
    // Set before anything else, so a call that comes back in during the steps below returns at
    // once.
    disposed_ = true;
    // The didClose callback may drop the last outside reference; this one keeps the object alive
    // until the function returns. It also means dispose needs a living shared owner and cannot be
    // called from the destructor.
    const auto keepAlive = shared_from_this();
    for (const auto& connection : connections_) g_signal_handler_disconnect(connection.instance, connection.id);
    connections_.clear();
    webkit_web_view_stop_loading(view_.get());
    // Takes the view out of the window before the window is destroyed; view_ still holds its own
    // reference.
    gtk_window_set_child(window_.get(), nullptr);
    openInTab = nullptr;
    // The callback is moved out before it is called, so it runs at most once and may safely set or
    // clear didClose itself.
    if (auto closed = std::exchange(didClose, nullptr)) closed(*this);
}

void PopupWindowController::showWindow() {
    // Shows the window once; a later ready signal neither resizes it nor brings it to the front
    // again.
    if (disposed_ || shown_) return;
    shown_ = true;
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view_.get());
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    std::optional<int> width, height;
    // A size that is not positive counts as not requested. A page that asks for a width of 700 and
    // no height gets 700 and the default height, each then clamped to the minimum and the screen.
    if (geometry.width > 0) width = geometry.width;
    if (geometry.height > 0) height = geometry.height;
    const PopupSize size = contentSize(width, height, screenSize(window_.get()));
    gtk_window_set_default_size(window_.get(), size.width, size.height);
    gtk_window_present(window_.get());
}

void PopupWindowController::updateTitle() {
    if (disposed_) return;
    // The host comes from the view's address, not from anything the page says about itself, so a
    // page can choose its title but not the host shown after it.
    const auto address = tabview::addressOf(view_.get());
    const char* title = webkit_web_view_get_title(view_.get());
    if (auto text = windowTitle(title ? title : "", tabview::hostOf(address)))
        gtk_window_set_title(window_.get(), text->c_str());
}

void PopupWindowController::applyContentRules() {
    if (BrowserTab* tab = owner())
        tab->applyPopupContentRules(view_.get(), tabview::hostOf(tabview::addressOf(view_.get())));
}

void PopupWindowController::showLoadError(const std::string& description) {
    if (disposed_) return;
    auto host = sheetHostFor(window_.get());
    // Shows one sheet at a time: an error that arrives while another sheet is up is dropped.
    if (!host || host->hasAttachedSheet()) return;
    SheetAlert alert;
    alert.message = localizedText("The window could not be loaded", "Pencere yüklenemedi");
    alert.informativeText = description;
    alert.buttons = {"Yeniden Dene", "Kapat"};
    // The alert can outlast the popup, so it holds a weak reference and checks for disposal before
    // acting.
    host->beginAlert(alert, [weak = WeakPopup(weak_from_this())](int response) {
        auto popup = weak.lock();
        if (!popup || popup->disposed_) return;
        // Any response other than the first button closes the popup.
        if (response == sheetresponse::firstButton)
            webkit_web_view_reload(popup->view_.get());
        else
            popup->performClose();
    });
}

// Policy

void PopupWindowController::decideNavigationAction(WebKitNavigationPolicyDecision* navigation) {
    // Each path below must answer the decision exactly once, with use or ignore.
    auto* decision = WEBKIT_POLICY_DECISION(navigation);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const auto address = uri && *uri ? WebAddress::parse(uri) : std::nullopt;
    // A missing, empty or unparsable address is refused outright.
    if (!address) return webkit_policy_decision_ignore(decision);
    if (!isWebURL(*address)) {
        const std::string text = lowercased(address->text());
        // Blob and data addresses: the owner's response policy decides.
        const std::string scheme = lowercased(address->scheme());
        // The two about: addresses must match in full after lower-casing, so "About:Blank" passes
        // and other about: pages do not.
        if (text != "about:blank" && text != "about:srcdoc" && scheme != "blob" && scheme != "data") {
            // The navigation is refused first, so the popup keeps its page whatever comes of the
            // offer to open another application. The offer needs the owner and is skipped without
            // one.
            webkit_policy_decision_ignore(decision);
            if (auto external = externalApplicationURL(*address))
                if (BrowserTab* tab = owner())
                    tab->externalLinks().offerToOpen(external->text(), sheetHostFor(window_.get()),
                                                     tabview::hostOf(tabview::addressOf(view_.get())));
            return;
        }
    }
    webkit_policy_decision_use(decision);
}

void PopupWindowController::decideNewWindowAction(WebKitNavigationPolicyDecision* navigation) {
    // A popup never opens a second popup.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(navigation));
    openElsewhere(webkit_navigation_policy_decision_get_navigation_action(navigation));
}

// Shared by the new-window policy decision and the create signal. Addresses for another
// application are tried first, then web addresses go to openInTab; whatever is neither, such as
// about:blank, is dropped.
void PopupWindowController::openElsewhere(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const auto address = uri && *uri ? WebAddress::parse(uri) : std::nullopt;
    if (!address) return;
    if (auto external = externalApplicationURL(*address)) {
        if (BrowserTab* tab = owner())
            tab->externalLinks().offerToOpen(external->text(), sheetHostFor(window_.get()),
                                             tabview::hostOf(tabview::addressOf(view_.get())));
        return;
    }
    // openInTab may be unset, and dispose clears it.
    if (isWebURL(*address) && openInTab) openInTab(*address);
}

// Signals

void PopupWindowController::connectSignals() {
    // Each handler gets its own weak reference, freed together with its closure. A strong one
    // would form a cycle, since the controller owns the window and view that hold the closures.
    // Instance and id are recorded so that dispose and the destructor can disconnect them.
    auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        connections_.push_back(
            {instance,
             g_signal_connect_data(instance, signal, callback, CallbackData<WeakPopup>::make(weak_from_this()),
                                   CallbackData<WeakPopup>::freeClosure, G_CONNECT_DEFAULT)});
    };
    connect(window_.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                if (PopupWindowController* popup = lockPopup(data)) popup->dispose();
                // FALSE lets GTK go on and destroy the window after dispose.
                return FALSE;
            }));
    // Ctrl+W closes the popup unless a sheet is up on it.
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the window sees the key before the web view does, so a page cannot
    // swallow Ctrl+W.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(window_.get()), keys);
    connect(keys, "key-pressed",
            G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                if (!popup) return FALSE;
                // Masking leaves out Caps Lock, Num Lock and mouse buttons, which would otherwise
                // spoil the exact comparison. Ctrl+Shift+W does not match and goes on to the page;
                // with Caps Lock on, the lower-cased key still does.
                const auto held = state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                           GDK_META_MASK | GDK_HYPER_MASK);
                if (held != GDK_CONTROL_MASK || gdk_keyval_to_lower(key) != GDK_KEY_w) return FALSE;
                auto host = sheetHostFor(popup->window_.get());
                if (host && host->hasAttachedSheet()) return FALSE;
                popup->performClose();
                return TRUE;
            }));
    connect(view_.get(), "ready-to-show", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                if (PopupWindowController* popup = lockPopup(data)) popup->showWindow();
            }));
    // The engine may ask for the new web view without a policy decision
    // first; it gets none either way.
    using CreateFunction = GtkWidget* (*)(WebKitWebView*, WebKitNavigationAction*, gpointer);
    connect(view_.get(), "create",
            reinterpret_cast<GCallback>(static_cast<CreateFunction>(
                [](WebKitWebView*, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
                    if (PopupWindowController* popup = lockPopup(data)) popup->openElsewhere(action);
                    return nullptr;
                })));
    // Emitted when the page closes itself from script; it takes the same path as Ctrl+W.
    connect(view_.get(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                if (PopupWindowController* popup = lockPopup(data)) popup->performClose();
            }));
    auto titleChanged = G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
        if (PopupWindowController* popup = lockPopup(data)) popup->titleRefresh_.request();
    });
    connect(view_.get(), "notify::title", titleChanged);
    // The title includes the host, so a change of address needs a refresh even when the page title
    // stays the same.
    connect(view_.get(), "notify::uri", titleChanged);

    using DecideFunction = gboolean (*)(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    connect(view_.get(), "decide-policy",
            reinterpret_cast<GCallback>(
                static_cast<DecideFunction>([](WebKitWebView*, WebKitPolicyDecision* decision,
                                               WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                    PopupWindowController* popup = lockPopup(data);
                    if (!popup) return FALSE;
                    switch (type) {
                        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
                            popup->decideNavigationAction(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                            return TRUE;
                        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                            popup->decideNewWindowAction(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                            return TRUE;
                        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                            // The owner decides what happens to a response. Without one, a type
                            // the engine can display is shown and any other is refused.
                            if (BrowserTab* tab = popup->owner()) {
                                tab->decideNavigationResponse(response);
                            } else if (webkit_response_policy_decision_is_mime_type_supported(response)) {
                                webkit_policy_decision_use(decision);
                            } else {
                                webkit_policy_decision_ignore(decision);
                            }
                            return TRUE;
                        }
                    }
                    return FALSE;
                })));
    connect(view_.get(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                PopupWindowController* popup = lockPopup(data);
                // From the commit on, the view shows the new document, so what was noted for the
                // old one is erased and the rules are chosen again by the new host.
                if (!popup || event != WEBKIT_LOAD_COMMITTED) return;
                if (BrowserTab* tab = popup->owner()) tab->captureOrigins().erase(view);
                popup->applyContentRules();
            }));
    connect(view_.get(), "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                if (!popup) return FALSE;
                // A cancelled load, or one interrupted by a policy decision such as the refusals
                // above, is no failure worth showing.
                const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                       g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
                if (!cancelled) popup->showLoadError(error && error->message ? error->message : "");
                // TRUE keeps WebKit from showing its own error page, for cancelled loads too.
                return TRUE;
            }));
    connect(view_.get(), "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                if (PopupWindowController* popup = lockPopup(data)) popup->showLoadError(processStoppedText());
            }));

    // The owner's handling, for this web view; without an owner, the
    // neutral answers.
    connect(view_.get(), "authenticate",
            G_CALLBACK(+[](WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                BrowserTab* tab = popup ? popup->owner() : nullptr;
                if (tab)
                    tab->answerAuthenticationChallenge(view, request);
                else
                    webkit_authentication_request_authenticate(request, nullptr);
                return TRUE;
            }));
    connect(view_.get(), "permission-request",
            G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                BrowserTab* tab = popup ? popup->owner() : nullptr;
                // Camera, microphone and location requests go to the owner, or are denied without
                // one. Returning FALSE for other kinds leaves them to WebKit's default, which is
                // to deny.
                if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                    if (tab)
                        tab->requestCapturePermission(view, WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
                    else
                        webkit_permission_request_deny(request);
                    return TRUE;
                }
                if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
                    if (tab)
                        tab->requestLocationPermission(view, WEBKIT_GEOLOCATION_PERMISSION_REQUEST(request));
                    else
                        webkit_permission_request_deny(request);
                    return TRUE;
                }
                return FALSE;
            }));
    connect(view_.get(), "script-dialog",
            G_CALLBACK(+[](WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                BrowserTab* tab = popup ? popup->owner() : nullptr;
                if (tab) {
                    tab->showScriptDialog(view, dialog);
                } else if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                    // Without an owner nobody can be asked, so a confirm dialog counts as
                    // declined. TRUE below also stops WebKit from showing a dialog of its own.
                    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                }
                return TRUE;
            }));
    connect(view_.get(), "run-file-chooser",
            G_CALLBACK(+[](WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) -> gboolean {
                PopupWindowController* popup = lockPopup(data);
                BrowserTab* tab = popup ? popup->owner() : nullptr;
                // The request needs an answer either way; without an owner it is cancelled, as if
                // the person had chosen no file.
                if (tab)
                    tab->runOpenPanel(view, request);
                else
                    webkit_file_chooser_request_cancel(request);
                return TRUE;
            }));
}

}  // namespace norvale
