/*
 * Runs one browser tab over a web view that can be made, dropped and made again while the tab's
 * own state stays. Addresses enter through navigate, reload or waking, pass through
 * startEngineLoad or the local document path, and come back as engine signals that drive the
 * navigation methods and syncState, which copies the view's state into observable values.
 * Callbacks that can outlive the tab reach it through a weak handle, and those tied to one page
 * also compare its view or load token. The view goes away by sleep, which keeps the history for
 * waking, or by dispose, which ends the tab's work.
 */
#include "page/tab/BrowserTab.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/UnicodeText.hpp"
#include "page/PageAddress.hpp"
#include "page/documents/DocumentAccessFilter.hpp"
#include "page/documents/DocumentTextView.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/PageScripts.hpp"
#include "page/tab/SessionHistoryBytes.hpp"
#include "page/tab/TabViewAddress.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include <jsc/jsc.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

std::string slowLoadText() {
    return localizedText(
        "This page is taking a long time to load. The connection or the site's verification may not have finished.",
        "Sayfanın yüklenmesi uzun sürüyor. Bağlantı veya site doğrulaması tamamlanmamış olabilir.");
}

std::string challengeText() {
    return localizedText(
        "The site is waiting on a security check. Complete the check on the page; if the loop "
        "continues, try the options below.",
        "Site güvenlik doğrulaması bekliyor. Sayfadaki doğrulamayı tamamlayın; döngü sürerse "
        "aşağıdaki seçenekleri deneyin.");
}

std::string timedOutText() { return localizedText("The request timed out.", "İstek zaman aşımına uğradı."); }

std::string processStoppedText() {
    return localizedText("The web content process stopped. You can reload the page.",
                         "Web içeriği işlemi durdu. Sayfayı yeniden yükleyebilirsiniz.");
}

double clampedZoom(std::optional<double> saved) {
    // A missing, infinite or NaN zoom becomes 1. The finite check has to precede the clamp,
    // because NaN compares false with both limits and would pass through it.
    if (!saved || !std::isfinite(*saved)) return 1;
    return std::clamp(*saved, BrowserTab::minimumZoom, BrowserTab::maximumZoom);
}

std::optional<std::string> textOf(const char* text) {
    // Null stays distinct from an empty string, so two addresses can be compared even when the
    // view has none.
    if (!text) return std::nullopt;
    return std::string(text);
}

using tabview::addressOf;
using tabview::hostOf;

using tabview::fileNameOf;

bool isWebPage(const LocalDocument& document) {
    return document.content().kind == LocalDocument::Content::Kind::webpage;
}

// A check evaluated in the page, in the checks' own world.
void evaluateCheck(WebKitWebView* view, const char* script, std::function<void(WebKitWebView*, JSCValue*)> done) {
    tabview::evaluateScript(view, script, pagescripts::checkWorld, std::move(done));
}

std::optional<bool> booleanOf(JSCValue* value) {
    // A missing value or a result that is not a boolean gives nothing, which the callers treat as
    // no answer rather than as false.
    if (!value || !jsc_value_is_boolean(value)) return std::nullopt;
    return jsc_value_to_boolean(value) != FALSE;
}

using tabview::bodyOf;

// The web view's session history, serialized; none when it offers none.
std::optional<Bytes> sessionStateOf(WebKitWebView* view) {
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view);
    if (!state) return std::nullopt;
    // The serialized bytes do not depend on the state, which is released at once so that the early
    // return below leaks nothing.
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    std::optional<Bytes> out;
    // Empty data counts as no history. The bytes are copied before their owner is released.
    if (data && size > 0) out = Bytes(data, data + size);
    g_bytes_unref(bytes);
    return out;
}

// A plain function as a signal handler; unlike G_CALLBACK, a lambda with
// commas in its body can be given inline.
template <class F>
GCallback callbackOf(F* function) {
    return reinterpret_cast<GCallback>(function);
}

// Signal data: the tab, weakly.
using WeakTab = std::weak_ptr<BrowserTab*>;

// One flag for all tabs: while it is set, a newly made view's first load is put off until the view
// is mapped, is found in a window, or the hold ends.
bool firstLoadsHeldNow = false;

// The tabs whose first load waits for their view to be shown.
std::vector<WeakTab>& waitingFirstLoads() {
    static std::vector<WeakTab> tabs;
    return tabs;
}

// The handle owns a pointer to the tab, not the tab: locking it keeps the pointer but does not
// keep the tab alive. Once the destructor has reset the tab's own handle, a new lock fails and
// this gives null.
BrowserTab* lockTab(gpointer data) {
    auto strong = static_cast<WeakTab*>(data)->lock();
    return strong ? *strong : nullptr;
}

struct PrintSetup {
    GObjectHolder<GtkPrintSettings> settings;
    GObjectHolder<GtkPageSetup> page;
};

// One print setup for the whole application: the last dialog's choices are
// the next one's defaults.
PrintSetup& sharedPrintSetup() {
    static PrintSetup setup;
    return setup;
}

// Declared here because printPage comes before the definition, which stands in the reopened
// unnamed namespace at the end.
void printTextView(GtkTextView* textView, GtkWindow* window);

}  // namespace

// Life

BrowserTab::BrowserTab(const SavedTab& saved, GObjectHolder<WebKitNetworkSession> networkSession,
                       FaviconLoading& faviconLoader, std::shared_ptr<DownloadCoordinator> downloads,
                       Preferences* preferences, ContentBlocker* blocker, Scheduler& scheduler)
    : title(saved.title),
      lastActivated(Date::now()),
      zoom(clampedZoom(saved.zoom)),
      id_(saved.id),
      scheduler_(scheduler),
      networkSession_(std::move(networkSession)),
      downloads_(std::move(downloads)),
      preferences_(preferences),
      blocker_(blocker),
      loadWatchdog_(scheduler),
      requestTimer_(scheduler),
      favicon_(faviconLoader),
      documentTextView_(std::make_shared<DocumentTextViewSlot>()),
      restoredFileBookmark_(saved.fileBookmark),
      restoredFolderBookmark_(saved.folderBookmark),
      console_(scheduler) {
    // Parsing may yield nothing, and the tab then starts without an address. No view is made here:
    // the tab starts asleep, and ensureWebView or navigate wakes it.
    if (saved.url) url.set(WebAddress::parse(*saved.url));
    pinned.set(saved.pinned.value_or(false));
    groupID.set(saved.groupID);
    customTitle.set(saved.customTitle);
    // A state file written before form data was left out of saved history
    // may still hold it: only the rebuilt history is kept.
    if (saved.interactionState && saved.interactionState->size() <= maximumInteractionStateBytes)
        restoredInteractionState_ = sessionhistory::withoutTypedData(*saved.interactionState);
}

BrowserTab::~BrowserTab() {
    // Whatever still holds the tab weakly finds it gone from here on.
    self_.reset();
    // The timers' callbacks capture this directly, so they are stopped while the members are still
    // whole.
    cancelTimers();
    webView_.reset();
}

// Saving

SavedTab BrowserTab::savedTab() const {
    // Default values are left unset: a zoom of 1 and an unpinned tab write nothing, and the
    // constructor reads their absence back as 1 and false.
    SavedTab saved;
    const bool isFile = url.get() && url.get()->scheme() == "file";
    std::shared_ptr<LocalDocument> source;
    if (isFile) {
        source = document.get();
        if (!source) {
            // A file address can be set while no document is shown, so the opened documents are
            // searched by the standardized address, the key under which load stores them.
            const auto key = pageaddress::standardizedFileAddress(url.get()->text());
            if (key) {
                auto it = localDocuments_.find(*key);
                if (it != localDocuments_.end()) source = it->second;
            }
        }
    }
    saved.id = id_;
    saved.title = firstCharacters(title.get(), maximumTitleCharacters);
    if (url.get()) saved.url = url.get()->text();
    if (zoom.get() != 1) saved.zoom = zoom.get();
    saved.interactionState = savableInteractionState();
    if (pinned.get()) saved.pinned = true;
    saved.groupID = groupID.get();
    saved.customTitle = customTitle.get();
    // A bookmark from the opened document wins. The restored one fills in for a file tab whose
    // document is not open or has none, and a tab on a web address saves neither.
    if (source && source->fileBookmark())
        saved.fileBookmark = source->fileBookmark();
    else if (isFile)
        saved.fileBookmark = restoredFileBookmark_;
    if (source && source->folderBookmark())
        saved.folderBookmark = source->folderBookmark();
    else if (isFile)
        saved.folderBookmark = restoredFolderBookmark_;
    return saved;
}

std::optional<Bytes> BrowserTab::savableInteractionState() const {
    // File tabs save no engine history; they come back through their address and bookmarks.
    if (url.get() && url.get()->scheme() == "file") return std::nullopt;
    if (webView_) {
        if (auto state = sessionStateOf(webView_->view())) {
            // Only the history without what was typed or sent is saved; a
            // history of another layout is not saved at all.
            auto clean = sessionhistory::withoutTypedData(*state);
            if (!clean || clean->size() > maximumInteractionStateBytes) return std::nullopt;
            return clean;
        }
    }
    // With no view, or a view that offers no state, the history kept for waking is returned, so
    // that saving a sleeping tab does not lose it.
    return restoredInteractionState_;
}

// Waking

const std::string& BrowserTab::mobileUserAgent() {
    // The engine names no phone version of its own here, so the mobile agent
    // keeps to one fixed major version.
    static const std::string agent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/18.0 Mobile/15E148 Safari/604.1";
    return agent;
}

// Since makeWebView answers false for a tab that is awake or disposed, calling this again starts
// no second load.
void BrowserTab::ensureWebView() {
    if (makeWebView()) loadShownPage(true);
}

// Returns true when it made a new view and leaves loading to the caller: ensureWebView loads the
// shown page, while navigate restores the history without loading it. The activation time is
// updated even when no view is made.
bool BrowserTab::makeWebView() {
    lastActivated.set(Date::now());
    if (webView_ || disposed_) return false;

    // Developer tools are on unless the preferences turn them off.
    const bool inspectable = !preferences_ || preferences_->stored().developerToolsEnabled != false;
    GObjectHolder<WebKitSettings> settings = GObjectHolder<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(), inspectable);
    // Pages may ask for the camera and microphone; the tab asks the person.
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    // The engine's own user agent stays as it is, except in mobile view.
    if (mobileView.get()) webkit_settings_set_user_agent(settings.get(), mobileUserAgent().c_str());

    auto manager = GObjectHolder<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The rules are in the content manager before the view exists, so its first request already
    // meets them.
    BrowserWebView::giveContentRules(manager.get(), contentRulesFor(hostOf(url.get())));

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", networkSession_.get(),
                                     "user-content-manager", manager.get(), "settings", settings.get(), nullptr));
    auto browserView = std::make_unique<BrowserWebView>(GObjectHolder<WebKitWebView>::adopt(view));
    // Scripts and handlers go in before any load, because a script injected at document start
    // reaches just the documents that begin after it was added.
    installPageScripts(*browserView);
    webkit_web_view_set_zoom_level(view, zoom.get());

    // The view's callbacks look up the tab's handlers when they are called, so a handler set or
    // cleared later takes effect without touching the view. The weak handle keeps the view from
    // calling into a tab that is gone.
    WeakTab weak = self_;
    browserView->performContextAction = [weak](const PageContextAction& action, const PageContextTarget& target) {
        auto tab = weak.lock();
        if (tab && (*tab)->pageContextHandler) (*tab)->pageContextHandler(action, target);
    };
    browserView->contextState = [weak]() -> PageContextState {
        auto tab = weak.lock();
        if (tab && (*tab)->contextStateProvider) return (*tab)->contextStateProvider();
        return PageContextState();
    };
    observeWebView(*browserView);
    connectPageRequests(*browserView);
    // The view is stored before awake changes, so an observer of awake that asks for the view
    // finds it.
    webView_ = std::move(browserView);
    awake.set(true);
    // A view made while first loads are held waits to be shown.
    firstLoadView_ = firstLoadsHeld() ? view : nullptr;
    // These flags describe the view and not the tab, so a new view starts with all of them off.
    engineLoadAsked_ = false;
    engineAnswered_ = false;
    viewLoadSeen_ = false;
    viewLoadEnded_ = false;
    return true;
}

// Follows a successful makeWebView. With load false it puts the history back and requests nothing,
// so that navigate's own load is the new view's first. A file address drops the history and opens
// the document; otherwise the current page of the restored history is preferred, and the plain
// address is the fallback.
void BrowserTab::loadShownPage(bool load) {
    WebKitWebView* view = webView();
    if (url.get() && isLocalFileURL(*url.get())) {
        restoredInteractionState_.reset();
        if (!load) return;
        // The address is copied because the method called next sets url while it still uses its
        // argument. The parameter hides that method's name, hence the explicit this.
        const WebAddress address = *url.get();
        this->load(address, restoredFileBookmark_, restoredFolderBookmark_, std::nullopt);
        return;
    }
    // The history is taken out of the tab: from here the live view is its source, and a state that
    // cannot be read is not tried again.
    if (auto restored = std::exchange(restoredInteractionState_, std::nullopt)) {
        GBytes* bytes = g_bytes_new(restored->data(), restored->size());
        WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes);
        g_bytes_unref(bytes);
        if (state) {
            webkit_web_view_restore_session_state(view, state);
            webkit_web_view_session_state_unref(state);
            // A restored history loads nothing by itself: go to its current page.
            WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
            WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list);
            if (current && load) {
                // The item is retained because the load may have to wait, and the list could drop
                // its own reference in the meantime.
                auto item = GObjectHolder<WebKitBackForwardListItem>::retain(current);
                startEngineLoad([this, item] { webkit_web_view_go_to_back_forward_list_item(webView(), item.get()); });
                return;
            }
            // The history has a current page but the caller is about to load another. Without a
            // current page the address below is used.
            if (current) return;
        }
    }
    if (url.get() && load) loadRequest(*url.get());
}

namespace {

// Whether the view sits in a window's widget tree, shown or not yet.
bool inWindow(WebKitWebView* view) { return GTK_IS_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))); }

}  // namespace

// Sets the hold for all tabs. Ending it runs the waiting loads from a list that was taken out
// first, so a load that registers again meanwhile cannot disturb the loop. Tabs that are gone, or
// whose load was dropped, are passed over.
void BrowserTab::holdFirstLoadsUntilShown(bool hold) {
    firstLoadsHeldNow = hold;
    if (hold) return;
    for (const auto& weak : std::exchange(waitingFirstLoads(), {}))
        if (auto tab = weak.lock()) (*tab)->runWaitingLoad();
}

void BrowserTab::startFirstLoadsInWindows() {
    auto& waiting = waitingFirstLoads();
    std::vector<std::shared_ptr<BrowserTab*>> placed;
    // Tabs that are gone leave the list, tabs without a placed view stay on it, and placed ones
    // move to a list of strong handles. Their loads start after the erasing has ended, because a
    // starting load may itself add to the waiting list.
    std::erase_if(waiting, [&](const auto& weak) {
        auto tab = weak.lock();
        if (!tab) return true;
        WebKitWebView* view = (*tab)->webView();
        if (!view || !inWindow(view)) return false;
        placed.push_back(tab);
        return true;
    });
    for (const auto& tab : placed) (*tab)->runWaitingLoad();
}

bool BrowserTab::firstLoadsHeld() { return firstLoadsHeldNow; }

// Starts a load now or keeps it as the one waiting load. It waits when another load is already
// waiting, when the view's first load is unanswered, or when loads are held and the new view is in
// no window. For example, A starts in a new view, then B and C are asked for before any answer: B
// is stored, C replaces it, and C starts with the first answer.
void BrowserTab::startEngineLoad(std::function<void()> start) {
    WebKitWebView* view = webView();
    if (!view) return;
    // A mapped view is in a window too.
    const bool placed = inWindow(view);
    // A new view's first load that the engine has not answered yet, with a
    // load event or its end, is not followed by another at once: the engine
    // can lose both while it starts the view's process. The later load starts
    // with the answer.
    const bool unanswered = engineLoadAsked_ && !engineAnswered_;
    if (!waitingLoad_ && !unanswered && (!firstLoadsHeld() || placed || view != firstLoadView_)) {
        engineLoadAsked_ = true;
        start();
        return;
    }
    // Only the last load asked for while waiting starts.
    const bool firstWait = !waitingLoad_;
    waitingLoad_ = std::move(start);
    // A load that was already waiting has set up its own wake-up, and one behind an unanswered
    // load is woken by engineAnswered. What remains is a held first load, which joins the list and
    // also listens for its view being mapped.
    if (!firstWait || unanswered) return;
    waitingFirstLoads().push_back(self_);
    webView_->connect(view, "map", callbackOf(+[](GtkWidget*, gpointer data) {
                          if (BrowserTab* tab = lockTab(data)) tab->runWaitingLoad();
                      }),
                      CallbackData<WeakTab>::make(self_), CallbackData<WeakTab>::freeClosure);
}

// Reached from mapping, from placement in a window, from the end of the hold and from the engine's
// first answer, possibly more than once for one load. Taking the load out before starting it makes
// the later calls do nothing. Clearing firstLoadView_ ends the hold for this view, so its next
// loads start directly.
void BrowserTab::runWaitingLoad() {
    firstLoadView_ = nullptr;
    auto start = std::exchange(waitingLoad_, nullptr);
    if (!start || !webView_ || disposed_) return;
    engineLoadAsked_ = true;
    start();
}

void BrowserTab::dropWaitingLoad() { waitingLoad_ = nullptr; }

// The first event after a load was asked for counts as the answer, once per view; events before
// that are ignored. A load that waited behind the first one starts from here.
void BrowserTab::engineAnswered() {
    if (engineAnswered_ || !engineLoadAsked_) return;
    engineAnswered_ = true;
    if (waitingLoad_) runWaitingLoad();
}

// Each handler is connected before its name is registered, so that no message can arrive without a
// listener. The handlers and scripts given contextWorld run apart from the page's own scripts,
// while the console script goes into the page's world, because it has to wrap the console object
// that the page itself uses.
void BrowserTab::installPageScripts(BrowserWebView& view) {
    WebKitUserContentManager* manager = view.contentManager();
    auto connectHandler = [&](const char* name, const char* world) {
        const std::string signal = std::string("script-message-received::") + name;
        // The callback has to be a plain function without captures, so the tab and the handler's
        // name travel in its data.
        struct HandlerData {
            WeakTab tab;
            std::string name;
        };
        view.connect(manager, signal.c_str(), callbackOf(+[](WebKitUserContentManager*, JSCValue* value, gpointer raw) {
                         auto* handler = static_cast<HandlerData*>(raw);
                         auto strong = handler->tab.lock();
                         if (!strong) return;
                         BrowserTab* tab = *strong;
                         // Refused by its size before it is read at all.
                         ScriptMessage message{handler->name,
                                               bodyOf(value, pagescripts::maximumMessageBytes(handler->name)), false,
                                               false};
                         // Both facts come from the application's side, the view's address and the
                         // last press it saw, and not from anything the message says about itself.
                         if (WebKitWebView* page = tab->webView()) {
                             const auto address = addressOf(page);
                             message.fromLocalFilePage = address && address->scheme() == "file";
                             message.systemKeyHeld = tab->webView_->lastPrimaryPressHeldSystemKey();
                         }
                         tab->handleScriptMessage(message);
                     }),
                     CallbackData<HandlerData>::make(HandlerData{self_, name}), CallbackData<HandlerData>::freeClosure);
        webkit_user_content_manager_register_script_message_handler(manager, name, world);
        view.handlers.emplace_back(name, world ? world : "");
    };
    auto addScript = [&](const char* source, const char* world) {
        // Injected into all frames at document start, ahead of the page's own scripts, so that
        // listeners are in place before the page can act.
        WebKitUserScript* script =
            world
                ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    };

    using namespace pagescripts;
    connectHandler(contextTargetHandler, contextWorld);
    connectHandler(modifiedLinkClickHandler, contextWorld);
    addScript(modifiedClickScript, contextWorld);
    addScript(contextTargetScript, contextWorld);
    connectHandler(sleepGuardHandler, contextWorld);
    addScript(sleepGuardScript, contextWorld);
    connectHandler(mediaHandler, contextWorld);
    addScript(mediaControlScript, contextWorld);
    // The console is wrapped only while developer tools are on (or unset).
    if (preferences_ && preferences_->stored().developerToolsEnabled == false) return;
    connectHandler(consoleHandler, nullptr);
    addScript(consoleScript, nullptr);
}

// Property changes go through scheduleStateSync, while load events call the navigation methods at
// once because their order matters. In the load handlers engineAnswered comes last, so a waiting
// load starts after the tab has finished with the event that released it.
void BrowserTab::observeWebView(BrowserWebView& view) {
    WebKitWebView* webView = view.view();
    auto connectTab = [&](gpointer instance, const char* signal, GCallback callback) {
        view.connect(instance, signal, callback, CallbackData<WeakTab>::make(self_),
                     CallbackData<WeakTab>::freeClosure);
    };
    // Observations: each change syncs the tab on a later turn.
    auto changed = callbackOf(+[](GObject*, GParamSpec*, gpointer data) {
        if (BrowserTab* tab = lockTab(data)) tab->scheduleStateSync();
    });
    connectTab(webView, "notify::title", changed);
    connectTab(webView, "notify::uri", changed);
    connectTab(webView, "notify::is-loading",
               callbackOf(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                   BrowserTab* tab = lockTab(data);
                   if (!tab) return;
                   tab->scheduleStateSync();
                   // A load the engine ended without any event, as a refused one.
                   if (!webkit_web_view_is_loading(view)) tab->engineAnswered();
               }));
    connectTab(webView, "notify::estimated-load-progress", changed);
    connectTab(webkit_web_view_get_back_forward_list(webView), "changed",
               callbackOf(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
                   if (BrowserTab* tab = lockTab(data)) tab->scheduleStateSync();
               }));

    // The course of each main-frame load.
    connectTab(webView, "load-changed", callbackOf(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                   BrowserTab* tab = lockTab(data);
                   if (!tab) return;
                   switch (event) {
                       case WEBKIT_LOAD_STARTED:
                           tab->navigationStarted();
                           break;
                       case WEBKIT_LOAD_COMMITTED:
                           tab->navigationCommitted();
                           break;
                       case WEBKIT_LOAD_FINISHED:
                           tab->navigationFinished();
                           break;
                       // A redirect needs no step of its own, yet it counts as an answer below.
                       case WEBKIT_LOAD_REDIRECTED:
                           break;
                   }
                   tab->engineAnswered();
               }));
    connectTab(webView, "load-failed",
               callbackOf(+[](WebKitWebView*, WebKitLoadEvent, const char* failingURI, GError* error,
                              gpointer data) -> gboolean {
                   BrowserTab* tab = lockTab(data);
                   if (!tab) return FALSE;
                   NavigationError failed;
                   failed.description = error && error->message ? error->message : std::string();
                   // A stopped load, and a response the policy downloaded or
                   // ignored (the engine ends that load as interrupted), show
                   // nothing: the policy has said what there is to say.
                   failed.cancelled =
                       g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
                   if (failingURI) failed.failingAddress = WebAddress::parse(failingURI);
                   // Set for cancelled loads too, so that a finish reported after them is not
                   // taken for a completed page.
                   tab->loadFailed_ = true;
                   tab->navigationFailed(failed);
                   tab->engineAnswered();
                   // The tab shows failures itself, in place of the engine's error page.
                   return TRUE;
               }));
    connectTab(webView, "web-process-terminated",
               callbackOf(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                   if (BrowserTab* tab = lockTab(data)) {
                       tab->webContentProcessTerminated();
                       // A process that ends is an answer too; otherwise a load waiting behind the
                       // first one would stay waiting.
                       tab->engineAnswered();
                   }
               }));
}

// Without a blocker, preferences or a rule list, or with blocking off for the host, the result is
// empty. A missing host is passed on as missing and not as an empty name, so the preferences can
// tell the two apart.
std::vector<ContentRuleList> BrowserTab::contentRulesFor(const std::optional<std::string>& host) const {
    if (!blocker_ || !preferences_) return {};
    const ContentRuleList& list = blocker_->ruleList.get();
    if (!list) return {};
    std::optional<std::string_view> judged;
    if (host) judged = *host;
    if (!preferences_->isBlockerEnabled(judged)) return {};
    return {list};
}

void BrowserTab::applyContentRules(std::optional<std::string> host) {
    if (!webView_ || disposed_) return;
    // Navigation passes the host it is heading for; without one the tab's current address decides.
    auto lists = contentRulesFor(host ? host : hostOf(url.get()));
    // A local page's folder rules go with the others.
    if (const auto& opened = document.get(); opened && isWebPage(*opened))
        if (ContentRuleList folder = DocumentAccessFilters::shared().filterFor(*opened))
            lists.push_back(std::move(folder));
    BrowserWebView::giveContentRules(webView_->contentManager(), std::move(lists));
    // Popups are judged by their own page's host.
    for (const auto& popup : popups_)
        if (WebKitWebView* popupView = popup ? popup->webView() : nullptr)
            applyPopupContentRules(popupView, hostOf(addressOf(popupView)));
}

// Script messages

void BrowserTab::handleScriptMessage(const ScriptMessage& message) {
    if (disposed_) return;
    using namespace pagescripts;
    if (message.handler == modifiedLinkClickHandler) {
        const json::Json& body = message.body;
        // The body is page input. A wrong type, a missing field, an overlong link or an address
        // that does not parse ends here without effect, and so does a click made while the system
        // key was held.
        if (!body.is_object() || message.systemKeyHeld) return;
        const auto link = body.find("url");
        const auto preview = body.find("preview");
        if (link == body.end() || !link->is_string() || preview == body.end() || !preview->is_boolean()) return;
        const auto& text = link->get_ref<const std::string&>();
        if (isLongerThan(text, maximumLinkCharacters)) return;
        const auto address = WebAddress::parse(text);
        if (!address) return;
        if (isLocalFileURL(*address)) {
            // Only a local page shown through the tab's document may open files.
            if (!message.fromLocalFilePage || !document.get()) return;
        } else if (!isWebURL(*address)) {
            return;
        }
        // The flag picks one handler. When that handler is unset the click does nothing and does
        // not fall through to the other.
        if (preview->get<bool>()) {
            if (openInPreview) openInPreview(*address);
        } else if (openInTab) {
            openInTab(*address, TabPlacement::background);
        }
    } else if (message.handler == sleepGuardHandler) {
        // The mark stays until navigationCommitted clears it, and as long as it is set sleepIfIdle
        // and maySleep refuse to put the tab to sleep.
        hasEditedForm.set(true);
    } else if (message.handler == contextTargetHandler) {
        auto target = PageContextTarget::parse(message.body, PageContextTarget::clockSeconds());
        if (target && webView_) webView_->target = std::move(*target);
    } else if (message.handler == consoleHandler) {
        console_.appendMessage(message.body);
    } else if (message.handler == mediaHandler) {
        // A report that does not parse leaves the previous one in place.
        if (auto report = mediaReportOf(message.body)) mediaReport_ = *report;
    }
}

// Loading

void BrowserTab::navigate(const WebAddress& address, std::optional<Bytes> fileBookmark,
                          std::optional<Bytes> folderBookmark, std::optional<std::string> folderURL) {
    if (disposed_) return;
    // An address for another application is offered for opening there and leaves the tab as it
    // was. One that is neither a web nor a file address is ignored.
    if (auto external = externalApplicationURL(address)) {
        externalLinks_.offerToOpen(external->text(), sheetWindow(), std::nullopt);
        return;
    }
    if (!isWebURL(address) && !isLocalFileURL(address)) return;
    favicon_.reset();
    failure.set(std::nullopt);
    // A sleeping tab wakes straight into the new page, with its history back
    // but without asking for the page it slept on. The engine can lose both
    // loads of a new view when the second follows the first at once.
    if (makeWebView()) loadShownPage(false);
    load(address, std::move(fileBookmark), std::move(folderBookmark), std::move(folderURL));
    callDidChange();
}

// Points the tab at an address and reaches the engine when a view exists; without one just the
// tab's own state changes. A file becomes the shown document, either as a page in the engine or
// outside it, while a web address clears the document first.
void BrowserTab::load(const WebAddress& address, std::optional<Bytes> fileBookmark, std::optional<Bytes> folderBookmark,
                      std::optional<std::string> folderURL) {
    loadWatchdog_.cancel();
    loadIssue.set(std::nullopt);
    // A load still waiting for the previous address would otherwise start later and replace the
    // page asked for now.
    dropWaitingLoad();
    WebKitWebView* view = webView();

    if (isLocalFileURL(address)) {
        // Spellings that standardize to one address share a key, so reopening a file finds the
        // same document, and bookmarks passed in for it are then unused. An address that cannot be
        // standardized is its own key.
        const std::string key = pageaddress::standardizedFileAddress(address.text()).value_or(address.text());
        std::shared_ptr<LocalDocument> opened;
        if (auto it = localDocuments_.find(key); it != localDocuments_.end()) {
            opened = it->second;
        } else {
            opened = std::make_shared<LocalDocument>(address.text(), std::move(fileBookmark), std::move(folderBookmark),
                                                     std::move(folderURL));
            // At the limit the whole cache is emptied, not just its oldest entry. The shown
            // document lives on through its shared pointer, but a dropped file that is opened
            // again gets a new document.
            if (localDocuments_.size() >= maximumLocalDocuments) localDocuments_.clear();
            localDocuments_[key] = opened;
        }
        document.set(opened);
        url.set(WebAddress::parse(opened->url()));
        title.set(fileNameOf(opened->url()));
        if (!isWebPage(*opened)) {
            showDocumentOutsideWebView();
        } else {
            pendingLocalNavigation_ = pageaddress::standardizedFileAddress(opened->url());
            if (view) loadLocalPage(opened);
        }
        return;
    }

    pendingLocalNavigation_.reset();
    document.set(nullptr);
    url.set(address);
    if (view) loadRequest(address);
}

// A load counts as ended after it was seen to begin, so the idle state of a fresh view does not
// mark its first load as over.
void BrowserTab::noteLoading() {
    // After the observers of `isLoading`: the end of the first load is still
    // shown as part of it.
    if (isLoading.get())
        viewLoadSeen_ = true;
    else if (viewLoadSeen_)
        viewLoadEnded_ = true;
}

// Blanks the view so that an earlier page does not go on running behind the document, then sets
// the values that would otherwise come from the engine. The values are set without a view as well.
void BrowserTab::showDocumentOutsideWebView() {
    if (WebKitWebView* view = webView()) {
        webkit_web_view_stop_loading(view);
        webkit_web_view_load_html(view, "", nullptr);
    }
    isLoading.set(false);
    progress.set(1);
    canGoBack.set(false);
    canGoForward.set(false);
    security.set(PageSecurity::unknown);
}

void BrowserTab::loadLocalPage(const std::shared_ptr<LocalDocument>& opened) {
    // The engine lets a file page read any folder: the document's rule list
    // keeps it to its own, and the page loads only with it in place.
    DocumentAccessFilters::shared().prepare(
        *opened, [weak = WeakTab(self_), view = webView(), opened](const ContentRuleList& list) {
            auto strong = weak.lock();
            if (!strong) return;
            BrowserTab& tab = **strong;
            // The rule list can arrive later. In between the tab may have been disposed, lost this
            // view or moved to another document, and the answer then no longer applies.
            if (tab.disposed_ || tab.webView() != view || tab.document.get() != opened) return;
            // Without a rule list the page is not loaded from its file; the document is asked to
            // show itself as a preview and the view is blanked.
            if (!list) {
                opened->showAsPreview();
                tab.showDocumentOutsideWebView();
                return;
            }
            // Puts the document's folder rules into the content manager, which has to happen
            // before the load below.
            tab.applyContentRules();
            webkit_web_view_load_uri(view, opened->url().c_str());
        });
}

// The request is built now and owned by the callback, since startEngineLoad may run it later. The
// view is looked up again at that time instead of being captured.
void BrowserTab::loadRequest(const WebAddress& address) {
    auto request = GObjectHolder<WebKitURIRequest>::adopt(webkit_uri_request_new(address.text().c_str()));
    startEngineLoad([this, request] { webkit_web_view_load_request(webView(), request.get()); });
}

void BrowserTab::reload() {
    if (disposed_) return;
    // A document reads its own source again first, and then the view follows: it is blanked for a
    // document shown outside it, or loaded again through loadLocalPage for a web page.
    if (auto opened = document.get()) {
        opened->reload();
        failure.set(std::nullopt);
        if (WebKitWebView* view = webView()) {
            if (!isWebPage(*opened)) {
                webkit_web_view_stop_loading(view);
                webkit_web_view_load_html(view, "", nullptr);
            } else {
                pendingLocalNavigation_ = pageaddress::standardizedFileAddress(opened->url());
                loadLocalPage(opened);
            }
        }
        callDidChange();
        return;
    }
    // The blocker's settings may have changed since the page was loaded, so the rules are set
    // again before the new requests.
    applyContentRules();
    favicon_.reset();
    // After a failure the view may still be on the page before it, so the tab's address is
    // requested instead of reloading the view.
    if (failure.get()) {
        failure.set(std::nullopt);
        ensureWebView();
        if (url.get() && webView()) {
            loadRequest(*url.get());
            return;
        }
    } else {
        ensureWebView();
    }
    WebKitWebView* view = webView();
    if (!view) return;
    const char* shown = webkit_web_view_get_uri(view);
    if (webkit_web_view_is_loading(view) && shown && *shown) {
        // A reload of a load that is still under way is dropped by the
        // engine; a stuck page is tried again by loading its address anew.
        // The abandoned load's timers go with it: its request deadline must
        // not stop the new load before the engine has reported its start.
        cancelTimers();
        webkit_web_view_stop_loading(view);
        webkit_web_view_load_uri(view, shown);
    } else if (shown && *shown) {
        webkit_web_view_reload(view);
    } else if (url.get()) {
        // The view has no address yet, so the tab's own is requested.
        loadRequest(*url.get());
    }
}

// A burst of notifications queues one sync for each. As syncState reads the view afresh, the later
// ones find nothing left to change.
void BrowserTab::scheduleStateSync() {
    scheduler_.schedule(0, [weak = WeakTab(self_)] {
        if (auto tab = weak.lock()) (*tab)->syncState();
    });
}

// Copies the view's present state into the tab's observable values. A document shown outside the
// web view gets fixed idle values, while a local web page follows the view. Title and address are
// remembered beforehand, so that callDidChange runs once, after the values are set, and just for a
// change in one of those two.
void BrowserTab::syncState() {
    if (!webView_ || disposed_) return;
    WebKitWebView* view = webView_->view();
    const std::string previousTitle = title.get();
    const std::optional<WebAddress> previousURL = url.get();
    const auto viewAddress = addressOf(view);
    const char* viewTitle = webkit_web_view_get_title(view);

    if (auto opened = document.get()) {
        security.set(PageSecurity::unknown);
        if (!isWebPage(*opened)) {
            isLoading.set(false);
            progress.set(1);
            canGoBack.set(false);
            canGoForward.set(false);
        } else {
            isLoading.set(webkit_web_view_is_loading(view));
            noteLoading();
            progress.set(webkit_web_view_get_estimated_load_progress(view));
            canGoBack.set(webkit_web_view_can_go_back(view));
            canGoForward.set(webkit_web_view_can_go_forward(view));
            if (viewAddress && isLocalFileURL(*viewAddress)) {
                const auto shown = pageaddress::standardizedFileAddress(viewAddress->text());
                // The view's address is adopted while it still names the opened file. Comparing
                // the standardized forms lets the two be spelled differently, and a view that is
                // still on another page does not rename the document.
                if (shown && shown == pageaddress::standardizedFileAddress(opened->url())) {
                    url.set(viewAddress);
                    opened->followNavigation(viewAddress->text());
                    title.set(viewTitle && *viewTitle ? firstCharacters(viewTitle, maximumTitleCharacters)
                                                      : fileNameOf(viewAddress->text()));
                }
            }
        }
        if (title.get() != previousTitle || url.get() != previousURL) callDidChange();
        return;
    }

    // Other addresses, such as that of a blank view, do not replace the one the tab stands for.
    if (viewAddress && isWebURL(*viewAddress)) url.set(viewAddress);
    // Without a page title the host stands in, and without a host the untitled text does, so the
    // title does not keep a previous page's name.
    if (viewTitle && *viewTitle)
        title.set(firstCharacters(viewTitle, maximumTitleCharacters));
    else if (auto host = hostOf(url.get()); host && !host->empty())
        title.set(firstCharacters(*host, maximumTitleCharacters));
    else
        title.set(untitledTitle);
    isLoading.set(webkit_web_view_is_loading(view));
    noteLoading();
    progress.set(webkit_web_view_get_estimated_load_progress(view));
    canGoBack.set(webkit_web_view_can_go_back(view));
    canGoForward.set(webkit_web_view_can_go_forward(view));
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors{};
    const bool secureTransport = webkit_web_view_get_tls_info(view, &certificate, &errors) != FALSE;
    // The engine upgrades a secure page's plain images and media to https and
    // blocks its other plain content from hosts off this computer, so
    // nothing of such a page travels in the clear.
    security.set(classifyPageSecurity(url.get(), secureTransport));

    const bool titleChanged = title.get() != previousTitle;
    const bool addressChanged = url.get() != previousURL;
    // A title that changes after the load finished is passed on for the visit already recorded,
    // provided that the tab is still at that address.
    if (titleChanged && recordedVisit_ && recordedVisit_ == url.get() && didVisit)
        didVisit(*recordedVisit_, title.get());
    if (titleChanged || addressChanged) callDidChange();
    // While a notice is shown, a new title or address may mean that the security check has been
    // passed, so the page is examined again and the notice can go. The view is tested once more
    // because didVisit and didChange run the owner's code.
    if (loadIssue.get() && (titleChanged || addressChanged) && webView_)
        checkChallengePage(webView_->view(), loadGeneration_);
}

// Media

void BrowserTab::requestPlaybackState(
    std::function<void(BrowserTab&, WebKitWebView*, std::optional<MediaPlaybackState>)> answer) {
    // Answers on a later turn, and not at all when the tab is gone or its view is missing or has
    // been replaced. The state joins the page's own media report with whether the engine is
    // playing audio.
    scheduler_.schedule(0, [weak = WeakTab(self_), view = webView(), answer = std::move(answer)] {
        auto tab = weak.lock();
        if (!tab || (*tab)->webView() != view || !view) return;
        const TabMedia shown = pageMedia((*tab)->mediaReport_, webkit_web_view_is_playing_audio(view));
        const MediaPlaybackState state = shown == TabMedia::playing  ? MediaPlaybackState::playing
                                         : shown == TabMedia::paused ? MediaPlaybackState::paused
                                                                     : MediaPlaybackState::none;
        answer(**tab, view, state);
    });
}

void BrowserTab::refreshMediaState() {
    if (!webView_ || disposed_) {
        media.set(TabMedia::silent);
        return;
    }
    // Suspension is known to the tab itself, so the page is not asked.
    if (mediaSuspended_) {
        media.set(TabMedia::suspended);
        return;
    }
    requestPlaybackState([](BrowserTab& tab, WebKitWebView*, std::optional<MediaPlaybackState> state) {
        if (state) tab.applyMediaPlaybackState(*state);
    });
}

void BrowserTab::applyMediaPlaybackState(MediaPlaybackState state) {
    // Suspension or disposal may have come between the question and this answer, and neither is to
    // be overwritten by it.
    if (disposed_ || mediaSuspended_) return;
    media.set(tabMediaFromPlaybackState(static_cast<int>(state)));
}

// Printing

void BrowserTab::printPage() {
    if (disposed_) return;
    // A document with a text view is printed from that view, and anything else by the web view.
    // The text route may borrow the owner's window when the web view has none, whereas the web
    // route needs the web view's own window.
    if (DocumentTextView* shown = documentTextView_->view()) {
        GtkTextView* textView = shown->textView().gobj();
        GtkWindow* window = webView_ ? webView_->window() : nullptr;
        if (!window) {
            if (auto owner = ownerWindow.lock()) window = owner->window();
        }
        if (window) printTextView(textView, window);
        return;
    }
    if (!webView_) return;
    GtkWindow* window = webView_->window();
    if (!window) return;
    PrintSetup& setup = sharedPrintSetup();
    auto held = GObjectHolder<WebKitPrintOperation>::adopt(webkit_print_operation_new(webView_->view()));
    WebKitPrintOperation* operation = held.get();
    if (setup.settings) webkit_print_operation_set_print_settings(operation, setup.settings.get());
    if (setup.page) webkit_print_operation_set_page_setup(operation, setup.page.get());
    // The choices are kept when the dialog was answered with print, so a cancelled dialog leaves
    // the defaults as they were. The getters lend their objects, hence the references taken here.
    if (webkit_print_operation_run_dialog(operation, window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        setup.settings = GObjectHolder<GtkPrintSettings>::retain(webkit_print_operation_get_print_settings(operation));
        setup.page = GObjectHolder<GtkPageSetup>::retain(webkit_print_operation_get_page_setup(operation));
    }
}

// Watchdog and page checks

void BrowserTab::startLoadWatchdog() {
    loadWatchdog_.cancel();
    // Each load gets a random token, and a callback holding another token belongs to an older
    // load. If A's check is still running when B starts, A's answer finds B's token and is
    // dropped.
    loadGeneration_ = Uuid::random();
    const Uuid token = loadGeneration_;
    loadIssue.set(std::nullopt);
    loadWatchdog_.replace(delays.loadWatchdog, [this, token] {
        if (disposed_ || loadGeneration_ != token || !webView_) return;
        WebKitWebView* view = webView_->view();
        // The slow-load notice comes first and the page check follows. That check may replace the
        // notice with the security text or clear it once loading has ended; when it gives no
        // boolean, the notice stays.
        if (webkit_web_view_is_loading(view)) loadIssue.set(slowLoadText());
        checkChallengePage(view, token);
    });
}

void BrowserTab::checkChallengePage(WebKitWebView* view, const Uuid& token) {
    if (!view) return;
    // The address is kept besides the token, because a page can change its address from script
    // without a new load, and the answer would then describe the earlier state.
    const std::optional<std::string> address = textOf(webkit_web_view_get_uri(view));
    evaluateCheck(view, pagescripts::challengePageCheck,
                  [weak = WeakTab(self_), address, token](WebKitWebView* view, JSCValue* value) {
                      auto strong = weak.lock();
                      if (!strong) return;
                      BrowserTab& tab = **strong;
                      if (tab.disposed_ || tab.webView() != view || tab.loadGeneration_ != token) return;
                      if (textOf(webkit_web_view_get_uri(view)) != address) return;
                      const auto challenge = booleanOf(value);
                      if (!challenge) return;
                      // A negative answer clears the notice just when loading has ended. While the
                      // load goes on, the slow-load notice still holds.
                      if (*challenge)
                          tab.loadIssue.set(challengeText());
                      else if (!webkit_web_view_is_loading(view))
                          tab.loadIssue.set(std::nullopt);
                  });
}

void BrowserTab::requestTimedOut() {
    // The deadline covers the wait up to the commit. Once content has begun to arrive, the load
    // may take as long as it needs, and the watchdog's notice is what remains.
    if (disposed_ || !webView_ || loadCommitted_) return;
    WebKitWebView* view = webView_->view();
    if (!webkit_web_view_is_loading(view)) return;
    NavigationError error;
    error.description = timedOutText();
    error.failingAddress = addressOf(view);
    // Stopping reports a cancelled load, which shows nothing; the failure is
    // this one.
    loadFailed_ = true;
    webkit_web_view_stop_loading(view);
    navigationFailed(error);
}

void BrowserTab::cancelTimers() {
    loadWatchdog_.cancel();
    requestTimer_.cancel();
}

// Sleep

void BrowserTab::sleepIfIdle(std::function<bool()> eligible) {
    // The tests that need no waiting come first, and one failing leaves the tab awake. Two
    // asynchronous steps follow, media and then forms, and the token taken here ties both to the
    // page that was judged.
    if (document.get()) return;
    if (!webView_ || disposed_) return;
    if (hasEditedForm.get()) return;
    if (webkit_web_view_is_loading(webView_->view())) return;
    if (!popups_.empty()) return;
    if (mediaSuspended_) return;
    if (loadIssue.get()) return;
    if (failure.get()) return;
    const Uuid token = loadGeneration_;
    requestPlaybackState([token, eligible = std::move(eligible)](BrowserTab& tab, WebKitWebView* view,
                                                                 std::optional<MediaPlaybackState> state) {
        // A page whose media could not be asked about stays awake.
        if (state) tab.checkFormsBeforeSleep(*state, view, token, eligible);
    });
}

// Asked before the form check and again after it, because an edit, a new load, a popup or a
// capture may have begun in between. A missing eligible callback counts as no, and so does a
// camera or microphone capture in any state but none.
bool BrowserTab::maySleep(WebKitWebView* view, const Uuid& token, const std::function<bool()>& eligible) const {
    if (!webView_ || webView_->view() != view) return false;
    if (loadGeneration_ != token || disposed_ || hasEditedForm.get()) return false;
    if (webkit_web_view_is_loading(view) || !popups_.empty()) return false;
    if (!eligible || !eligible()) return false;
    return webkit_web_view_get_camera_capture_state(view) == WEBKIT_MEDIA_CAPTURE_STATE_NONE &&
           webkit_web_view_get_microphone_capture_state(view) == WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

void BrowserTab::checkFormsBeforeSleep(MediaPlaybackState state, WebKitWebView* view, const Uuid& token,
                                       const std::function<bool()>& eligible) {
    // Paused media keeps the tab awake just as playing media does.
    if (state != MediaPlaybackState::none) return;
    if (!maySleep(view, token, eligible)) return;
    evaluateCheck(view, pagescripts::editedFormCheck,
                  [weak = WeakTab(self_), token, eligible](WebKitWebView* view, JSCValue* value) {
                      auto strong = weak.lock();
                      if (!strong) return;
                      BrowserTab& tab = **strong;
                      // An explicit false is needed to go on. True means an edited form, and a
                      // missing answer, as from a script that failed, also compares unequal to
                      // false, so in doubt the tab stays awake.
                      if (booleanOf(value) != false) return;
                      if (!tab.maySleep(view, token, eligible)) return;
                      tab.releaseWebView(view);
                  });
}

void BrowserTab::releaseWebView(WebKitWebView* view) {
    if (!webView_ || webView_->view() != view) return;
    // The history has to be read while the view is alive. It is kept here for loadShownPage to
    // restore when the tab wakes, and for saving while it sleeps.
    restoredInteractionState_ = savableInteractionState();
    cancelTimers();
    // Signals are cut before the process is ended below; otherwise web-process-terminated would
    // report a failure for a tab that merely goes to sleep.
    webView_->disconnectAll();
    webView_->removePageContent();
    webView_->performContextAction = nullptr;
    webView_->contextState = nullptr;
    webView_->target = PageContextTarget::empty();
    webView_->detachFromParent();
    // The engine keeps the content process of a closed page alive for a
    // later page of the same site; a sleeping tab is to give that memory back
    // now. A tab's process serves only its own page: popups,
    // which would share it, keep a tab awake.
    webkit_web_view_terminate_web_process(view);
    // The view is released before awake changes, so observers that ask for it find none.
    webView_.reset();
    awake.set(false);
    callDidChange();
}

// Ends the tab while others may still hold it. disposed_ is set before the view and the popups are
// taken apart, so that the tab's methods that test it return at once if they are called meanwhile.
// The owner's callbacks are cleared at the end.
void BrowserTab::dispose() {
    externalLinks_.cancel();
    document.set(nullptr);
    localDocuments_.clear();
    ownerWindow.reset();
    cancelTimers();
    disposed_ = true;
    favicon_.reset();
    if (webView_) webView_->disconnectAll();
    // The popups are taken out of the tab first, so one that reports its closing cannot change the
    // list being walked.
    auto popups = std::exchange(popups_, {});
    for (const auto& popup : popups)
        if (popup) popup->closeWithOwner();
    if (webView_) {
        webView_->performContextAction = nullptr;
        webView_->contextState = nullptr;
        webView_->target = PageContextTarget::empty();
    }
    pageContextHandler = nullptr;
    contextStateProvider = nullptr;
    console_.clear();
    if (webView_) {
        webView_->removePageContent();
        webkit_web_view_stop_loading(webView_->view());
        webView_->detachFromParent();
    }
    webView_.reset();
    awake.set(false);
    didChange = nullptr;
    openInTab = nullptr;
    openInPreview = nullptr;
    didVisit = nullptr;
}

// Read-outs

std::string BrowserTab::displayTitle() const {
    // A custom title takes precedence over the page's, which syncState goes on updating beneath
    // it.
    if (customTitle.get()) return *customTitle.get();
    if (!title.get().empty()) return title.get();
    return untitledTitle;
}

std::optional<std::string> BrowserTab::certificateSummary() const {
    if (!webView_) return std::nullopt;
    GTlsCertificate* certificate = nullptr;
    // The certificate is lent by the view and read at once, so no reference is taken.
    if (!webkit_web_view_get_tls_info(webView_->view(), &certificate, nullptr) || !certificate) return std::nullopt;
    return certificateChainSummary(certificate);
}

std::optional<std::string> certificateChainSummary(GTlsCertificate* certificate) {
    if (!certificate) return std::nullopt;
    // Follows the issuers to the end of the chain, so the summary names the last issuer that the
    // chain carries. A certificate without an issuer is summarized by its own subject.
    GTlsCertificate* last = certificate;
    while (GTlsCertificate* issuer = g_tls_certificate_get_issuer(last)) last = issuer;
    GMallocHolder<char> subject(g_tls_certificate_get_subject_name(last));
    if (!subject.get() || !*subject.get()) return std::nullopt;
    const std::string name = subject.get();
    // The subject is written most specific first, "CN=Name,O=Maker,C=TR",
    // with "\" escaping a comma inside a value.
    std::string summary;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = start;
        std::string value;
        // Cuts at commas that are not escaped and drops the escaping backslash: CN=A\, B,O=C gives
        // the value CN=A, B and from it the name A, B. A backslash at the very end has nothing to
        // escape and is kept.
        while (end < name.size() && name[end] != ',') {
            if (name[end] == '\\' && end + 1 < name.size()) ++end;
            value += name[end];
            ++end;
        }
        if (value.rfind("CN=", 0) == 0) {
            summary = value.substr(3);
            break;
        }
        start = end + 1;
    }
    // A subject without a common name, or with an empty one, is shown whole.
    if (summary.empty()) summary = name;
    return firstCharacters(summary, BrowserTab::maximumCertificateSummaryCharacters);
}

// Navigation events

void BrowserTab::navigationStarted() {
    if (disposed_ || !webView_) return;
    // The flags are reset before the timers start: requestTimedOut does nothing once
    // loadCommitted_ is set, and a finish is ignored while loadFailed_ is, so values left from the
    // last load would mislead both.
    loadCommitted_ = false;
    loadFailed_ = false;
    startLoadWatchdog();
    // The timer belongs to the tab and is cancelled in its destructor, so capturing this is
    // enough.
    requestTimer_.replace(delays.requestTimeout, [this] { requestTimedOut(); });
    WebKitWebView* view = webView_->view();
    const auto shown = addressOf(view);
    // The main frame goes to a web page: the tab no longer shows a local
    // document, and the rules fit the new site before its first request.
    if (shown && isWebURL(*shown) && document.get()) {
        pendingLocalNavigation_.reset();
        document.set(nullptr);
    }
    // The view's address is already that of the new load, while the tab's url is brought up to
    // date by syncState further down. The tab's host is the fallback when the view's address has
    // none.
    applyContentRules(hostOf(shown) ? hostOf(shown) : hostOf(url.get()));
    console_.pageChanged(shown ? std::optional<std::string>(shown->text()) : std::nullopt);
    favicon_.reset();
    if (failure.get()) failure.set(std::nullopt);
    syncState();
}

void BrowserTab::navigationCommitted() {
    if (disposed_ || !webView_) return;
    // What is known of the old page is dropped here and not at the start. Until the commit that
    // page is still shown, so a load that fails early leaves its media report and its edited-form
    // mark in force.
    loadCommitted_ = true;
    mediaReport_ = PageMediaReport();
    requestTimer_.cancel();
    hasEditedForm.set(false);
    WebKitWebView* view = webView_->view();
    captureOrigins_.erase(view);
    // Redirects may have led to another host than the one the rules were chosen for at the start.
    applyContentRules(hostOf(addressOf(view)));
}

void BrowserTab::navigationFinished() {
    if (disposed_ || !webView_) return;
    // The engine reports a finish after a failure too; that load did not finish.
    if (loadFailed_) return;
    requestTimer_.cancel();
    // Brings title and address up to date before the visit is reported and the page is examined.
    syncState();
    WebKitWebView* view = webView_->view();
    const auto shown = addressOf(view);
    if (shown && isWebURL(*shown)) {
        // Remembered so that syncState can hand on a title that changes later, and set before
        // didVisit runs.
        recordedVisit_ = shown;
        const char* shownTitle = webkit_web_view_get_title(view);
        if (didVisit) didVisit(*shown, shownTitle ? shownTitle : "");
    }
    // didVisit is the owner's code and may have put the view away.
    if (!webView_) return;
    refreshMediaState();
    discoverFavicons(webView_->view());
    checkChallengePage(webView_->view(), loadGeneration_);
}

void BrowserTab::navigationFailed(const NavigationError& error) {
    // Showing a document outside the web view stops the engine's load and blanks the view. An
    // error from that is not the document's, so it is not shown.
    if (auto opened = document.get(); opened && !isWebPage(*opened)) return;
    if (error.cancelled || disposed_) return;
    favicon_.reset();
    cancelTimers();
    loadIssue.set(std::nullopt);
    failure.set(error.description);
    // syncState may take over the address of the page the view is still on, so the failing address
    // is set after it. The tab then names the address that failed, and reload requests that one
    // again.
    syncState();
    if (error.failingAddress && isWebURL(*error.failingAddress)) {
        url.set(error.failingAddress);
        callDidChange();
    }
}

void BrowserTab::webContentProcessTerminated() {
    if (disposed_) return;
    cancelTimers();
    favicon_.reset();
    // The process is gone, so loading is ended here instead of being read from the view. With
    // failure set, reload requests the address anew.
    isLoading.set(false);
    failure.set(processStoppedText());
}

// Helpers

std::shared_ptr<SheetHost> BrowserTab::sheetWindow() const {
    // The view's present window comes first. A view outside a window, or a tab without a view,
    // falls back to the owner's host, which is null once that host is gone.
    if (webView_)
        if (GtkWindow* window = webView_->window()) return sheetHostFor(window);
    return ownerWindow.lock();
}

void BrowserTab::callDidChange() {
    if (didChange) didChange();
}

namespace {

// A shown text document on paper: the text wrapped to the page width in the
// text view's font, as many pages as it takes.
void printTextView(GtkTextView* textView, GtkWindow* window) {
    struct Job {
        std::string text;
        PangoFontDescription* font = nullptr;
        GObjectHolder<PangoLayout> layout;
        std::vector<int> pageStarts;  // first line of each page
        ~Job() {
            if (font) pango_font_description_free(font);
        }
    };
    // Both signal closures share the job, so its text and layout last until the operation has let
    // go of them, and its destructor then frees the font.
    auto job = std::make_shared<Job>();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(textView);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GMallocHolder<char> text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    job->text = text.get() ? text.get() : "";
    job->font = pango_font_description_from_string("Monospace 10");

    auto held = GObjectHolder<GtkPrintOperation>::adopt(gtk_print_operation_new());
    GtkPrintOperation* operation = held.get();
    PrintSetup& setup = sharedPrintSetup();
    if (setup.settings) gtk_print_operation_set_print_settings(operation, setup.settings.get());
    if (setup.page) gtk_print_operation_set_default_page_setup(operation, setup.page.get());
    using SharedJob = std::shared_ptr<Job>;
    g_signal_connect_data(
        operation, "begin-print", callbackOf(+[](GtkPrintOperation* op, GtkPrintContext* context, gpointer data) {
            Job& job = *CallbackData<SharedJob>::of(data);
            // The layout is made from the print context, so lines are broken for the chosen paper
            // and the printer's metrics, which are known once printing begins.
            job.layout = GObjectHolder<PangoLayout>::adopt(gtk_print_context_create_pango_layout(context));
            pango_layout_set_font_description(job.layout.get(), job.font);
            // Pango measures in units of 1/PANGO_SCALE, hence the multiplication here and the
            // divisions below.
            pango_layout_set_width(job.layout.get(),
                                   static_cast<int>(gtk_print_context_get_width(context) * PANGO_SCALE));
            // A word wider than the page is broken inside, so that it does not run off the edge.
            pango_layout_set_wrap(job.layout.get(), PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(job.layout.get(), job.text.c_str(), -1);
            const double pageHeight = gtk_print_context_get_height(context);
            double used = 0;
            job.pageStarts = {0};
            const int lines = pango_layout_get_line_count(job.layout.get());
            for (int i = 0; i < lines; ++i) {
                PangoRectangle logical;
                pango_layout_line_get_extents(pango_layout_get_line_readonly(job.layout.get(), i), nullptr, &logical);
                const double height = static_cast<double>(logical.height) / PANGO_SCALE;
                if (used + height > pageHeight && used > 0) {
                    job.pageStarts.push_back(i);
                    used = 0;
                }
                used += height;
            }
            gtk_print_operation_set_n_pages(op, static_cast<int>(job.pageStarts.size()));
        }),
        CallbackData<SharedJob>::make(job), CallbackData<SharedJob>::freeClosure, G_CONNECT_DEFAULT);
    g_signal_connect_data(operation, "draw-page",
                          callbackOf(+[](GtkPrintOperation*, GtkPrintContext* context, int page, gpointer data) {
                              Job& job = *CallbackData<SharedJob>::of(data);
                              if (!job.layout || page < 0 || page >= static_cast<int>(job.pageStarts.size())) return;
                              cairo_t* cr = gtk_print_context_get_cairo_context(context);
                              const int first = job.pageStarts[static_cast<std::size_t>(page)];
                              const int last = page + 1 < static_cast<int>(job.pageStarts.size())
                                                   ? job.pageStarts[static_cast<std::size_t>(page) + 1]
                                                   : pango_layout_get_line_count(job.layout.get());
                              double y = 0;
                              for (int i = first; i < last; ++i) {
                                  PangoLayoutLine* line = pango_layout_get_line_readonly(job.layout.get(), i);
                                  PangoRectangle logical;
                                  pango_layout_line_get_extents(line, nullptr, &logical);
                                  // Extents are measured from the baseline with y growing
                                  // downwards, so logical.y is minus the height above it. A scaled
                                  // value of -12 puts the baseline 12 below the top of the line,
                                  // where Cairo has to start drawing.
                                  const double baseline = static_cast<double>(-logical.y) / PANGO_SCALE;
                                  cairo_move_to(cr, 0, y + baseline);
                                  pango_cairo_show_layout_line(cr, line);
                                  y += static_cast<double>(logical.height) / PANGO_SCALE;
                              }
                          }),
                          CallbackData<SharedJob>::make(job), CallbackData<SharedJob>::freeClosure, G_CONNECT_DEFAULT);
    const GtkPrintOperationResult result =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, window, nullptr);
    // The choices are kept when printing went ahead. They go into the setup that printPage also
    // uses for web pages, so both kinds of printing start from the same defaults.
    if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
        setup.settings = GObjectHolder<GtkPrintSettings>::retain(gtk_print_operation_get_print_settings(operation));
        setup.page = GObjectHolder<GtkPageSetup>::retain(gtk_print_operation_get_default_page_setup(operation));
    }
}

}  // namespace

}  // namespace norvale
