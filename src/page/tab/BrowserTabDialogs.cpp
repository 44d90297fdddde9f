// What a page asks of the person: files, a sign-in, the camera, microphone
// and location, and its script dialogs; and the bookkeeping of camera and
// microphone grants so that a site's capture can be stopped later.
//
// The engine does not name the frame that asks: the page the asking web view
// shows stands for it, as the site of a permission and the host above a
// script dialog.

#include "page/tab/BrowserTab.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/Messages.hpp"
#include "page/dialogs/PageDialogQueue.hpp"
#include "page/sheets/FilePanelSheet.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/TabViewAddress.hpp"

#include <memory>
#include <vector>

namespace norvale {

namespace {

using WeakTab = std::weak_ptr<BrowserTab*>;

// The shared cell holds only a pointer to the tab, so locking it tells whether the tab is still
// there and does not keep it alive. The strong reference ends on return: use the result at once
// and do not store it for a later callback.
BrowserTab* lockTab(const WeakTab& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// The site of the page the view shows, as its security origin names it.
struct AskingSite {
    // Empty when the view has no address or its origin names no host.
    std::string host;
    // permissionOriginText of the origin.
    std::string origin;
};

// Reads the view's address at the moment of the call. The callers take the site when the request
// arrives and carry it into the dialog, so a navigation while the dialog waits does not change
// whom the question or a remembered answer is for.
AskingSite askingSite(WebKitWebView* view) {
    AskingSite site;
    const char* uri = webkit_web_view_get_uri(view);
    // A view without an address still gets an origin text, made of empty parts, so a permission
    // lookup has a key to work with.
    if (!uri || !*uri) {
        site.origin = permissionOriginText("", "", 0);
        return site;
    }
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    const char* protocol = webkit_security_origin_get_protocol(origin);
    const char* host = webkit_security_origin_get_host(origin);
    // The protocol and host strings belong to the origin object, so both are used before the
    // unref. Either can be null, which counts as empty.
    site.host = host ? host : "";
    site.origin = permissionOriginText(protocol ? protocol : "", site.host, webkit_security_origin_get_port(origin));
    webkit_security_origin_unref(origin);
    return site;
}

}  // namespace

// Without a network session the answer is persistent. The permission methods pass this value on
// whenever they look up or save a remembered decision.
WebsiteDataKind BrowserTab::websiteDataKind() const {
    if (networkSession_ && webkit_network_session_is_ephemeral(networkSession_.get()))
        return WebsiteDataKind::ephemeral;
    return WebsiteDataKind::persistent;
}

// Compares pointers only and does not read through view, so a late answer may ask about a view
// that has gone.
bool BrowserTab::ownsWebView(WebKitWebView* view) const {
    // Without this, a null view would match a tab that has no web view of its own.
    if (!view) return false;
    if (view == webView()) return true;
    for (const auto& popup : popups_)
        if (popup && popup->webView() == view) return true;
    return false;
}

// File input

void BrowserTab::runOpenPanel(WebKitWebView* view, WebKitFileChooserRequest* request) {
    GtkWindow* window = tabview::windowOf(view);
    auto host = window ? sheetHostFor(window) : nullptr;
    // The way out cancels, so that the page's file input is not left waiting for an answer.
    if (!host || host->isClosed() || disposed_) return webkit_file_chooser_request_cancel(request);
    // The answer comes after the signal handler has returned, so the request needs a reference of
    // its own, which the closures below share.
    auto held = GObjectHolder<WebKitFileChooserRequest>::retain(request);
    PageDialog dialog;
    // Never shown (the window went first): the page hears a cancel.
    dialog.answer = [held](const PageDialogReply&) { webkit_file_chooser_request_cancel(held.get()); };
    // In turn with the window's other page dialogs, never over one of them.
    dialog.showOwnSheet = [held, prompt = chooseFilePrompt(askingSite(view).host)](
                              SheetHost& host, std::function<void()> finished) {
        // The dialog may have waited its turn, so the window is looked up again: it can have gone
        // since the request came.
        GtkWindow* parent = host.window();
        if (!parent) {
            webkit_file_chooser_request_cancel(held.get());
            // Here and in the panel's callback the request is answered first and finished is
            // called last, so that the next dialog can have its turn.
            return finished();
        }
        auto panel = GObjectHolder<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(prompt.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(panel.get()),
                                             webkit_file_chooser_request_get_select_multiple(held.get()));
        showFilePanelSheet(host.attachSheet(), parent, std::move(panel),
                           [held, finished = std::move(finished)](std::vector<GObjectHolder<GFile>> files) {
                               std::vector<std::string> paths;
                               // Only a file with a local path can be handed over. Of two chosen
                               // files, one without a path leaves a list of one; if none has a
                               // path, or nothing was chosen, paths stays empty and the page hears
                               // a cancel.
                               for (const auto& file : files) {
                                   GMallocHolder<char> path(g_file_get_path(file.get()));
                                   if (path.get()) paths.emplace_back(path.get());
                               }
                               if (paths.empty()) {
                                   webkit_file_chooser_request_cancel(held.get());
                               } else {
                                   std::vector<const char*> list;
                                   // The list borrows the texts in paths, so it is filled only
                                   // once paths is complete: growing paths can move its strings.
                                   // The engine reads up to the closing null.
                                   for (const auto& path : paths) list.push_back(path.c_str());
                                   list.push_back(nullptr);
                                   webkit_file_chooser_request_select_files(held.get(), list.data());
                               }
                               finished();
                           });
    };
    showPageDialog(host, std::move(dialog));
}

// HTTP sign-in

void BrowserTab::answerAuthenticationChallenge(WebKitWebView* view, WebKitAuthenticationRequest* request) {
    // Left unanswered, the engine would show a sign-in dialog of its own; the
    // default here is to go on without a credential.
    auto withoutCredential = [](WebKitAuthenticationRequest* request) {
        webkit_authentication_request_authenticate(request, nullptr);
    };
    // Only these three schemes are answered with a name and password here; a request for a client
    // certificate, for example, goes on without a credential.
    const WebKitAuthenticationScheme scheme = webkit_authentication_request_get_scheme(request);
    if (scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC && scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST &&
        scheme != WEBKIT_AUTHENTICATION_SCHEME_NTLM)
        return withoutCredential(request);
    GtkWindow* window = tabview::windowOf(view);
    if (disposed_ || !window) return withoutCredential(request);

    const char* host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    // The key under which attempts are judged. Host intranet, port 8080 and realm Staff give
    // intranet:8080:Staff, so another realm or port on the same host is judged apart. A missing
    // realm leaves nothing after the last colon.
    const std::string space = std::string(host ? host : "") + ":" +
                              std::to_string(webkit_authentication_request_get_port(request)) + ":" +
                              (realm ? realm : "");
    const auto attempt = webkit_authentication_request_is_retry(request) ? SignInAttempts::Attempt::retry
                                                                         : SignInAttempts::Attempt::first;
    // Comes after the checks of scheme and window, so a challenge that could show no dialog does
    // not reach signInAttempts_.
    if (!signInAttempts_.mayAsk(space, attempt)) return withoutCredential(request);

    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    auto held = GObjectHolder<WebKitAuthenticationRequest>::retain(request);
    std::optional<std::string> shownRealm;
    // Keeps a missing realm apart from an empty one, which the key above does not.
    if (realm) shownRealm = realm;
    showPageDialog(sheetHostFor(window),
                   signInDialog(host ? host : "", shownRealm, [held](std::optional<SignInCredential> credential) {
                       // Leaving the dialog without signing in still answers the request;
                       // otherwise the load would stay waiting.
                       if (!credential) {
                           webkit_authentication_request_authenticate(held.get(), nullptr);
                           return;
                       }
                       // Kept by the engine for this session only; never stored.
                       WebKitCredential* given =
                           webkit_credential_new(credential->user.c_str(), credential->password.c_str(),
                                                 WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                       // The request does not take over the credential, so it is freed here once
                       // the call is done.
                       webkit_authentication_request_authenticate(held.get(), given);
                       webkit_credential_free(given);
                   }));
}

// Camera, microphone and location

namespace {

// Whatever is not a grant is refused, so a value added to MediaDecision would deny until it is
// handled here.
void answerPermission(WebKitPermissionRequest* request, MediaDecision decision) {
    if (decision == MediaDecision::grant)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

}  // namespace

// A remembered decision answers without a dialog; otherwise the person is asked. A grant is
// recorded on both ways, because stopCapture acts only on what recordCapture has noted.
void BrowserTab::requestCapturePermission(WebKitWebView* view, WebKitUserMediaPermissionRequest* request) {
    auto* permission = WEBKIT_PERMISSION_REQUEST(request);
    GtkWindow* window = tabview::windowOf(view);
    if (disposed_ || !window) return webkit_permission_request_deny(permission);
    const CaptureType type = captureTypeFor(webkit_user_media_permission_is_for_video_device(request),
                                            webkit_user_media_permission_is_for_audio_device(request));
    const std::string kind(permissionKind(type));
    const AskingSite site = askingSite(view);

    if (auto remembered = rememberedDecision(preferences_, websiteDataKind(), site.origin, kind)) {
        if (*remembered == MediaDecision::grant) recordCapture(type, site.origin, view);
        return answerPermission(permission, *remembered);
    }
    // The dialog offers to remember only where the preferences and the kind of website data let a
    // decision be kept.
    const RememberOffer offer =
        remembersDecisions(preferences_, websiteDataKind()) ? RememberOffer::offered : RememberOffer::notOffered;
    auto held = GObjectHolder<WebKitPermissionRequest>::retain(permission);
    auto answered = [held, weak = WeakTab(self_), view, type, kind, origin = site.origin](MediaDecision decision,
                                                                                          RememberChoice remember) {
        // The tab may have gone while the dialog was open. Then nothing is recorded or remembered,
        // but the request below is answered all the same.
        if (BrowserTab* tab = lockTab(weak)) {
            // A popup closed in the meantime is no longer owned, so its grant is not recorded. The
            // view is a bare pointer here and must not be used before this check.
            if (decision == MediaDecision::grant && tab->ownsWebView(view)) tab->recordCapture(type, origin, view);
            rememberDecision(tab->preferences_, tab->websiteDataKind(), remember, decision, origin, kind);
        }
        answerPermission(held.get(), decision);
    };
    showPageDialog(sheetHostFor(window), capturePermissionDialog(site.host, type, offer, std::move(answered)));
}

// Takes the same path as a capture request, except that a grant is not recorded: stopCapture ends
// only camera and microphone use.
void BrowserTab::requestLocationPermission(WebKitWebView* view, WebKitGeolocationPermissionRequest* request) {
    auto* permission = WEBKIT_PERMISSION_REQUEST(request);
    GtkWindow* window = tabview::windowOf(view);
    if (disposed_ || !window) return webkit_permission_request_deny(permission);
    // Static, so that the closure below can use it without capturing it.
    static constexpr const char* kind = "location";
    const AskingSite site = askingSite(view);
    if (auto remembered = rememberedDecision(preferences_, websiteDataKind(), site.origin, kind))
        return answerPermission(permission, *remembered);
    const RememberOffer offer =
        remembersDecisions(preferences_, websiteDataKind()) ? RememberOffer::offered : RememberOffer::notOffered;
    auto held = GObjectHolder<WebKitPermissionRequest>::retain(permission);
    auto answered = [held, weak = WeakTab(self_), origin = site.origin](MediaDecision decision,
                                                                        RememberChoice remember) {
        if (BrowserTab* tab = lockTab(weak))
            rememberDecision(tab->preferences_, tab->websiteDataKind(), remember, decision, origin, kind);
        answerPermission(held.get(), decision);
    };
    showPageDialog(sheetHostFor(window), locationPermissionDialog(site.origin, offer, std::move(answered)));
}

// captureOrigins_ leads from a view to a site to the set of kinds granted there. Grants add up:
// the camera first and the microphone later leave both in the set, and a repeated grant changes
// nothing.
void BrowserTab::recordCapture(CaptureType type, const std::string& site, WebKitWebView* view) {
    auto& kinds = captureOrigins_[view][site];
    for (const auto& kind : captureKinds(type)) kinds.insert(kind);
}

void BrowserTab::stopCapture(const std::string& site, const std::optional<std::string>& kind) {
    // Starts from the views the tab has now, not from the keys of captureOrigins_, so that a
    // recorded view that has since gone is not called.
    std::vector<WebKitWebView*> views;
    if (WebKitWebView* own = webView()) views.push_back(own);
    for (const auto& popup : popups_)
        if (popup && popup->webView()) views.push_back(popup->webView());
    for (WebKitWebView* view : views) {
        const auto perView = captureOrigins_.find(view);
        if (perView == captureOrigins_.end()) continue;
        const auto granted = perView->second.find(site);
        if (granted == perView->second.end()) continue;
        // What was granted stays recorded: stopping does not undo the grant.
        const auto& kinds = granted->second;
        // With both kinds recorded, no kind given stops both, while "camera" leaves the microphone
        // as it is. A kind that was not granted to this site is not touched.
        if ((!kind || *kind == "camera") && kinds.count("camera"))
            webkit_web_view_set_camera_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
        if ((!kind || *kind == "microphone") && kinds.count("microphone"))
            webkit_web_view_set_microphone_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
    }
}

// Script dialogs

void BrowserTab::showScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    GtkWindow* window = tabview::windowOf(view);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM || !window) {
        // Answered at once: a page that asks before it is left may go, and a
        // page on no screen gets the empty answer. The engine closes a dialog
        // it was not asked to keep when the handler returns.
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return;
    }
    // A script dialog is not a GObject, so it needs a holder of its own. The reference keeps the
    // dialog open after the handler returns, until one of the closures below closes it.
    struct Held {
        WebKitScriptDialog* dialog;
        explicit Held(WebKitScriptDialog* d) : dialog(webkit_script_dialog_ref(d)) {}
        ~Held() { webkit_script_dialog_unref(dialog); }
        // A copy would drop the one reference twice.
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };
    // Shared because a std::function copies its closure: the copies use one reference, and the
    // last to go drops it.
    auto held = std::make_shared<Held>(dialog);
    const std::string host = askingSite(view).host;
    const char* message = webkit_script_dialog_get_message(dialog);
    const std::string text = message ? message : "";
    PageDialog shown;
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        shown = scriptConfirmDialog(host, text, [held](bool confirmed) {
            // The result is set before the close, since closing is what hands it to the page.
            webkit_script_dialog_confirm_set_confirmed(held->dialog, confirmed);
            webkit_script_dialog_close(held->dialog);
        });
    } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
        std::optional<std::string> defaultText;
        if (given) defaultText = given;
        shown = scriptPromptDialog(host, text, defaultText, [held](std::optional<std::string> answer) {
            // A cancelled prompt sets no text, which keeps it apart from an empty answer.
            if (answer) webkit_script_dialog_prompt_set_text(held->dialog, answer->c_str());
            webkit_script_dialog_close(held->dialog);
        });
    } else {
        // Also the way for any type not handled above: there is nothing to set, and the close lets
        // the page's script go on.
        shown = scriptAlertDialog(host, text, [held] { webkit_script_dialog_close(held->dialog); });
    }
    showPageDialog(sheetHostFor(window), std::move(shown));
}

// Signals

void BrowserTab::connectPageDialogs(BrowserWebView& view) {
    // Each connection gets its own weak copy of self_ on the heap, released through freeClosure. A
    // handler therefore has to lock it each time and cope with a tab that has gone.
    auto connectTab = [&](const char* signal, GCallback callback) {
        view.connect(view.view(), signal, callback, CallbackData<WeakTab>::make(self_),
                     CallbackData<WeakTab>::freeClosure);
    };
    connectTab("run-file-chooser",
               G_CALLBACK(+[](WebKitWebView* webView, WebKitFileChooserRequest* request, gpointer data) -> gboolean {
                   BrowserTab* tab = lockTab(*static_cast<WeakTab*>(data));
                   // FALSE leaves the request to the engine's default handling. TRUE claims it,
                   // and the tab then has to answer it, at once or after a dialog.
                   if (!tab) return FALSE;
                   tab->runOpenPanel(webView, request);
                   return TRUE;
               }));
    connectTab("authenticate",
               G_CALLBACK(+[](WebKitWebView* webView, WebKitAuthenticationRequest* request, gpointer data) -> gboolean {
                   BrowserTab* tab = lockTab(*static_cast<WeakTab*>(data));
                   if (!tab) return FALSE;
                   tab->answerAuthenticationChallenge(webView, request);
                   return TRUE;
               }));
    connectTab("script-dialog",
               G_CALLBACK(+[](WebKitWebView* webView, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
                   BrowserTab* tab = lockTab(*static_cast<WeakTab*>(data));
                   if (!tab) return FALSE;
                   tab->showScriptDialog(webView, dialog);
                   return TRUE;
               }));
    connectTab("permission-request",
               G_CALLBACK(+[](WebKitWebView* webView, WebKitPermissionRequest* request, gpointer data) -> gboolean {
                   BrowserTab* tab = lockTab(*static_cast<WeakTab*>(data));
                   if (!tab) return FALSE;
                   // The signal carries permissions of different kinds, so the type is checked
                   // before the cast.
                   if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                       tab->requestCapturePermission(webView, WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
                       return TRUE;
                   }
                   if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
                       tab->requestLocationPermission(webView, WEBKIT_GEOLOCATION_PERMISSION_REQUEST(request));
                       return TRUE;
                   }
                   // Anything else is the engine's to refuse.
                   return FALSE;
               }));
}

}  // namespace norvale
