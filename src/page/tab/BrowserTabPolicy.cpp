// The tab's decisions before a page loads: where a navigation goes, what
// happens with a response the web view cannot show, and what a page's request
// for a new window becomes.
//
// The engine names neither the frame a navigation is for nor the frame that
// started it. Decisions that hold only for the main frame are made where the
// engine does know it: a response of the main frame's own document, and the
// main frame's load events. The page the tab shows stands for the frame that
// asked.

#include "page/tab/BrowserTab.hpp"
#include "foundation/UnicodeText.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "page/PageAddress.hpp"
#include "page/dialogs/PageDialogs.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/tab/TabViewAddress.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include <algorithm>
#include <string_view>

namespace norvale {

namespace {

using tabview::addressOf;
using tabview::hostOf;

std::string cannotOpenLinkText() {
    return localizedText("This kind of link cannot be opened here.", "Bu bağlantı türü burada açılamıyor.");
}

std::string downloadsOffText() {
    return localizedText("This kind of file cannot be displayed, and downloads are off for this session.",
                         "Bu dosya türü görüntülenemiyor ve indirmeler bu oturumda kapalı.");
}

bool isBlankPage(const WebAddress& address) {
    const std::string text = lowercased(address.text());
    return text == "about:blank" || text == "about:srcdoc";
}

bool isBlobOrData(std::string_view address) {
    const std::string scheme = lowercased(pageaddress::schemeOf(address));
    return scheme == "blob" || scheme == "data";
}

std::optional<WebAddress> requestAddress(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return WebAddress::parse(uri);
}

// The keys and button of a navigation action, as one click kind.
LinkClick clickOf(WebKitNavigationAction* action) {
    return classifyLinkClick(webkit_navigation_action_get_modifiers(action),
                             webkit_navigation_action_get_mouse_button(action));
}

bool isLinkActivation(WebKitNavigationAction* action) {
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

// A navigation that sends a form body without the person submitting the form
// now: a reload of a form's answer, or a move back or forward onto one.
bool resendsForm(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
    return method && g_ascii_strcasecmp(method, "POST") == 0 &&
           webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED;
}

bool isBackForward(WebKitNavigationAction* action) {
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
}

// Whether a navigation is taken to be the main frame's. The engine does not
// say; a frame's own loads come without the person's doing (a frame's
// address, a script), while the person's clicks and submissions, history
// moves and reloads are taken as the page's.
bool takenAsMainFrame(WebKitNavigationAction* action) {
    if (webkit_navigation_action_is_user_gesture(action)) return true;
    return webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER;
}

}  // namespace

// Navigation actions

void BrowserTab::decideNavigationAction(WebKitWebView* view, WebKitNavigationPolicyDecision* navigation) {
    auto* decision = WEBKIT_POLICY_DECISION(navigation);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const auto address = requestAddress(webkit_navigation_action_get_request(action));
    if (!address) return webkit_policy_decision_ignore(decision);

    if (auto external = externalApplicationURL(*address)) {
        webkit_policy_decision_ignore(decision);
        externalLinks_.offerToOpen(external->text(), sheetWindow(), hostOf(addressOf(view)));
        return;
    }
    if (isWebURL(*address) && resendsForm(action) && takenAsMainFrame(action))
        return askBeforeResending(view, navigation);

    if (isLocalFileURL(*address)) {
        const auto source = addressOf(view);
        const bool fromLocalPage = source && lowercased(source->scheme()) == "file";
        const std::string key = pageaddress::standardizedFileAddress(address->text()).value_or(address->text());
        std::shared_ptr<LocalDocument> known;
        if (auto it = localDocuments_.find(key); it != localDocuments_.end()) known = it->second;

        // Only the tab itself, a local page or the history may reach a file.
        if (pendingLocalNavigation_ == key) {
            pendingLocalNavigation_.reset();
        } else if (!fromLocalPage && !isBackForward(action)) {
            return webkit_policy_decision_ignore(decision);
        }
        const auto current = document.get();
        const bool covered = current && current->covers(address->text());
        const bool withinReach = covered || isBackForward(action);
        if (!withinReach && !(fromLocalPage && isLinkActivation(action)))
            return webkit_policy_decision_ignore(decision);

        const LinkClick click = clickOf(action);
        if (isLinkActivation(action) && click.kind == LinkClickKind::preview && openInPreview) {
            webkit_policy_decision_ignore(decision);
            openInPreview(*address);
            return;
        }
        if (isLinkActivation(action) && click.kind == LinkClickKind::newTab) {
            webkit_policy_decision_ignore(decision);
            if (openInTab) openInTab(*address, click.placement);
            return;
        }
        if (!withinReach) {
            // A local page links to a file outside its document's reach.
            webkit_policy_decision_ignore(decision);
            if (openInTab) openInTab(*address, TabPlacement::front);
            return;
        }
        if (!takenAsMainFrame(action)) return webkit_policy_decision_use(decision);

        std::shared_ptr<LocalDocument> reached = known;
        if (!reached) {
            reached = std::make_shared<LocalDocument>(address->text(), std::nullopt,
                                                      current ? current->folderBookmark() : std::nullopt,
                                                      current ? current->folderURL() : std::nullopt);
            if (localDocuments_.size() >= maximumLocalDocuments) localDocuments_.clear();
            localDocuments_[key] = reached;
        }
        if (reached->content().kind == LocalDocument::Content::Kind::webpage) {
            document.set(reached);
            reached->followNavigation(address->text());
            url.set(address);
            title.set(tabview::fileNameOf(address->text()));
            return webkit_policy_decision_use(decision);
        }
        webkit_policy_decision_ignore(decision);
        if (fromLocalPage) {
            if (openInTab) openInTab(*address, TabPlacement::front);
        } else {
            load(*address);
        }
        return;
    }

    const LinkClick click = clickOf(action);
    if (isLinkActivation(action) && click.kind == LinkClickKind::preview && isWebURL(*address) && openInPreview) {
        webkit_policy_decision_ignore(decision);
        openInPreview(*address);
        return;
    }
    if (isLinkActivation(action) && click.kind == LinkClickKind::newTab && isWebURL(*address)) {
        webkit_policy_decision_ignore(decision);
        if (openInTab) openInTab(*address, click.placement);
        return;
    }
    // A blob or data address is downloaded when it is for the main frame and
    // refused inside a frame; only its response tells which it is.
    if (isBlobOrData(address->text())) return webkit_policy_decision_use(decision);
    if (isBlankPage(*address)) return webkit_policy_decision_use(decision);
    if (!isWebURL(*address)) {
        webkit_policy_decision_ignore(decision);
        if (takenAsMainFrame(action) && webkit_navigation_action_is_user_gesture(action))
            failure.set(cannotOpenLinkText());
        return;
    }
    webkit_policy_decision_use(decision);
}

void BrowserTab::askBeforeResending(WebKitWebView* view, WebKitNavigationPolicyDecision* navigation) {
    auto* decision = WEBKIT_POLICY_DECISION(navigation);
    GtkWindow* window = tabview::windowOf(view);
    // Not sent again without the person's answer: a page on no window stays.
    if (disposed_ || !window) return webkit_policy_decision_ignore(decision);
    auto held = GObjectHolder<WebKitPolicyDecision>::retain(decision);
    showPageDialog(sheetHostFor(window), resendFormDialog([held](bool send) {
                       if (send)
                           webkit_policy_decision_use(held.get());
                       else
                           webkit_policy_decision_ignore(held.get());
                   }));
}

// Responses

void BrowserTab::decideNavigationResponse(WebKitResponsePolicyDecision* response) {
    auto* decision = WEBKIT_POLICY_DECISION(response);
    const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;

    if (uri && isBlobOrData(uri)) {
        if (!mainFrame) return webkit_policy_decision_ignore(decision);
        if (downloads_) return webkit_policy_decision_download(decision);
        webkit_policy_decision_ignore(decision);
        failure.set(cannotOpenLinkText());
        return;
    }
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return webkit_policy_decision_use(decision);
    if (const auto opened = document.get(); mainFrame && opened) {
        // The page area shows the file in its preview instead.
        webkit_policy_decision_ignore(decision);
        opened->showAsPreview();
        return;
    }
    if (downloads_) return webkit_policy_decision_download(decision);
    webkit_policy_decision_ignore(decision);
    if (mainFrame) failure.set(downloadsOffText());
}

void BrowserTab::handOverDownload(WebKitDownload* download) {
    if (downloads_) downloads_->track(download, networkSession_.get());
}

// New windows

void BrowserTab::decideNewWindowAction(WebKitWebView* view, WebKitNavigationPolicyDecision* navigation) {
    auto* decision = WEBKIT_POLICY_DECISION(navigation);
    if (disposed_ || openNewWindowElsewhere(view, webkit_navigation_policy_decision_get_navigation_action(navigation)))
        return webkit_policy_decision_ignore(decision);
    // A script's window or a form aimed at a new window: a popup, which the
    // engine asks for next.
    webkit_policy_decision_use(decision);
}

WebKitWebView* BrowserTab::openPopupFor(WebKitWebView* opener, WebKitNavigationAction* action) {
    // The engine asks for a script's window without a policy decision first
    // when it opens it by itself; the same rules decide then.
    if (disposed_ || openNewWindowElsewhere(opener, action)) return nullptr;
    // One gesture of the person opens one popup at most: a page that opens
    // more from the same click is refused, as one without a click is.
    const std::uint64_t gesture = webView_ ? webView_->gestures() : 0;
    if (popupGesture_ == gesture) return nullptr;
    popupGesture_ = gesture;
    return openPopup(opener);
}

bool BrowserTab::openNewWindowElsewhere(WebKitWebView* view, WebKitNavigationAction* action) {
    const auto address = requestAddress(webkit_navigation_action_get_request(action));
    const LinkClick click = clickOf(action);

    if (address && isLocalFileURL(*address)) {
        const auto current = document.get();
        if (current && current->covers(address->text()) && openInTab) openInTab(*address, TabPlacement::front);
        return true;
    }
    if (address) {
        if (auto external = externalApplicationURL(*address)) {
            // Only the asking view's own window: a page that is not on
            // screen does not get to ask.
            GtkWindow* window = tabview::windowOf(view);
            externalLinks_.offerToOpen(external->text(), window ? sheetHostFor(window) : nullptr,
                                       hostOf(addressOf(view)));
            return true;
        }
    }
    const bool webAddress = address && isWebURL(*address);
    if (click.kind == LinkClickKind::preview && webAddress && openInPreview) {
        openInPreview(*address);
        return true;
    }
    if (isLinkPreview && isLinkActivation(action) && click.kind != LinkClickKind::newTab && webAddress) {
        // A link preview follows its links itself.
        navigate(*address);
        return true;
    }
    if (click.kind == LinkClickKind::newTab && webAddress) {
        if (openInTab) openInTab(*address, click.placement);
        return true;
    }
    if (isLinkActivation(action)) {
        if (!webAddress || !openInTab) return true;
        const bool behind = preferences_ && preferences_->stored().selectNewLinkTabs == false;
        openInTab(*address, behind ? TabPlacement::background : TabPlacement::front);
        return true;
    }
    return false;
}

// Signals

void BrowserTab::connectPageRequests(BrowserWebView& view) {
    using WeakTab = std::weak_ptr<BrowserTab*>;
    auto connectTab = [&](gpointer instance, const char* signal, GCallback callback) {
        view.connect(instance, signal, callback, CallbackData<WeakTab>::make(self_),
                     CallbackData<WeakTab>::freeClosure);
    };

    using DecideFunction = gboolean (*)(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    connectTab(view.view(), "decide-policy",
               reinterpret_cast<GCallback>(
                   static_cast<DecideFunction>([](WebKitWebView* webView, WebKitPolicyDecision* decision,
                                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                       auto strong = static_cast<WeakTab*>(data)->lock();
                       if (!strong) return FALSE;
                       BrowserTab& tab = **strong;
                       switch (type) {
                           case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
                               tab.decideNavigationAction(webView, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                               return TRUE;
                           case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                               tab.decideNewWindowAction(webView, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                               return TRUE;
                           case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                               tab.decideNavigationResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
                               return TRUE;
                       }
                       return FALSE;
                   })));

    // Downloads start in the session, which the window's tabs share: each
    // tab takes those of its own web views.
    using DownloadFunction = void (*)(WebKitNetworkSession*, WebKitDownload*, gpointer);
    connectTab(networkSession_.get(), "download-started",
               reinterpret_cast<GCallback>(
                   static_cast<DownloadFunction>([](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
                       auto strong = static_cast<WeakTab*>(data)->lock();
                       if (!strong) return;
                       BrowserTab& tab = **strong;
                       if (tab.ownsWebView(webkit_download_get_web_view(download))) tab.handOverDownload(download);
                   })));
    using CreateFunction = GtkWidget* (*)(WebKitWebView*, WebKitNavigationAction*, gpointer);
    connectTab(view.view(), "create",
               reinterpret_cast<GCallback>(static_cast<CreateFunction>(
                   [](WebKitWebView* webView, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
                       auto strong = static_cast<WeakTab*>(data)->lock();
                       if (!strong) return nullptr;
                       WebKitWebView* popup = (*strong)->openPopupFor(webView, action);
                       return popup ? GTK_WIDGET(popup) : nullptr;
                   })));
    connectPageDialogs(view);
}

}  // namespace norvale
