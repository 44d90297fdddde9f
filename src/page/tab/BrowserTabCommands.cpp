// The commands the rest of the browser gives a tab about its page: zoom,
// find, console lines, the QR sheet of a link, reloading without caches, the
// mobile view, the user agent and stopping.

#include "page/tab/BrowserTab.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"
#include "page/documents/DocumentTextView.hpp"
#include "page/documents/LocalDocument.hpp"
#include "page/linktools/QRCode.hpp"
#include "page/sheets/SheetHost.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace norvale {

namespace {

// Matches the engine counts for one find; the answer needs only whether
// there is one, so a page with very many stops counting here.
constexpr unsigned maximumFindMatches = 1000;

std::string noPageText() {
    return localizedText("There is no page to run this on in this tab.", "Bu sekmede çalıştırılacak bir sayfa yok.");
}

// A console line's value as text: a string as it is, null and undefined as
// "undefined", a number as the script language writes it, anything else in
// its JSON form where it has one.
std::string consoleText(JSCValue* value) {
    if (!value || jsc_value_is_null(value) || jsc_value_is_undefined(value)) return "undefined";
    if (!jsc_value_is_string(value) && !jsc_value_is_number(value) && !jsc_value_is_boolean(value) &&
        (jsc_value_is_array(value) || jsc_value_is_object(value)) && !jsc_value_is_function(value)) {
        GMallocHolder<char> json(jsc_value_to_json(value, 0));
        if (json.get()) return json.get();
    }
    GMallocHolder<char> text(jsc_value_to_string(value));
    return text.get() ? text.get() : "undefined";
}

// The find answers of one web view's find controller, in the order the
// searches were asked. The engine answers each search once, in order.
struct FindAnswers {
    std::deque<std::function<void(bool)>> waiting;

    static FindAnswers& of(WebKitFindController* controller) {
        static const char* const key = "norvale-find-answers";
        if (auto* answers = static_cast<FindAnswers*>(g_object_get_data(G_OBJECT(controller), key))) return *answers;
        auto owned = std::make_unique<FindAnswers>();
        auto* answers = owned.get();
        g_object_set_data_full(G_OBJECT(controller), key, CallbackData<FindAnswers>::give(std::move(owned)),
                               CallbackData<FindAnswers>::free);
        g_signal_connect(controller, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) {
                             static_cast<FindAnswers*>(data)->answer(true);
                         }),
                         answers);
        g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                             static_cast<FindAnswers*>(data)->answer(false);
                         }),
                         answers);
        return *answers;
    }

    void answer(bool found) {
        if (waiting.empty()) return;
        auto next = std::move(waiting.front());
        waiting.pop_front();
        if (next) next(found);
    }
};

// An evaluation's completion, owned by the call.
using Evaluated = std::function<void(JSCValue* value, const GError* error)>;

void evaluateInPage(WebKitWebView* view, const std::string& source, Evaluated done) {
    // No world name: the page's own, where its globals are; the main frame.
    webkit_web_view_evaluate_javascript(
        view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto done = CallbackData<Evaluated>::take(data);
            GErrorHolder error;
            auto value = GObjectHolder<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, error.out()));
            (*done)(value.get(), error.get());
        },
        CallbackData<Evaluated>::make(std::move(done)));
}

}  // namespace

// Zoom

void BrowserTab::setZoom(double value) {
    const double next = std::isfinite(value) ? std::clamp(value, minimumZoom, maximumZoom) : 1.0;
    if (next == zoom.get()) return;
    zoom.set(next);
    if (webView_) webkit_web_view_set_zoom_level(webView_->view(), next);
    callDidChange();
}

double BrowserTab::nextZoomLevel(int direction, double from) {
    if (direction > 0) {
        for (double step : zoomSteps)
            if (step > from + zoomStepTolerance) return step;
        return zoomSteps.back();
    }
    for (auto step = zoomSteps.rbegin(); step != zoomSteps.rend(); ++step)
        if (*step < from - zoomStepTolerance) return *step;
    return zoomSteps.front();
}

void BrowserTab::zoomIn() { setZoom(nextZoomLevel(1, zoom.get())); }

// Find

void BrowserTab::findText(const std::string& text, SearchDirection direction, std::function<void(bool found)> found) {
    if (text.empty() || disposed_) {
        if (found) found(false);
        return;
    }
    if (document.get()) {
        if (DocumentTextView* shown = documentTextView_->view()) {
            const bool match = shown->find(text, direction);
            if (found) found(match);
            return;
        }
    }
    if (!webView_) {
        if (found) found(false);
        return;
    }
    WebKitFindController* controller = webkit_web_view_get_find_controller(webView_->view());
    FindAnswers::of(controller).waiting.push_back([weak = WeakTab(self_), found = std::move(found)](bool match) {
        auto tab = weak.lock();
        if (!tab || (*tab)->disposed_) return;
        if (found) found(match);
    });
    // Asked again for the same text, the engine goes on from its last match.
    const char* current = webkit_find_controller_get_search_text(controller);
    const bool backwards = direction == SearchDirection::backwards;
    if (current && text == current) {
        if (backwards)
            webkit_find_controller_search_previous(controller);
        else
            webkit_find_controller_search_next(controller);
        return;
    }
    guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    webkit_find_controller_search(controller, text.c_str(), options, maximumFindMatches);
}

// Scripts

void BrowserTab::runJavaScript(const std::string& source, std::function<void(const std::string& result)> done) {
    if (!webView_ || disposed_) {
        if (done) done(noPageText());
        return;
    }
    evaluateInPage(webView_->view(), source, [done = std::move(done)](JSCValue* value, const GError* error) {
        if (!done) return;
        if (!value) {
            done(error && error->message ? error->message : noPageText());
            return;
        }
        done(consoleText(value));
    });
}

std::optional<std::string> BrowserTab::stringScriptResult(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    GMallocHolder<char> text(jsc_value_to_string(value));
    if (!text.get()) return std::nullopt;
    return std::string(text.get());
}

void BrowserTab::userAgent(std::function<void(std::optional<std::string>)> result) {
    if (!webView_ || disposed_) {
        if (result) result(std::nullopt);
        return;
    }
    // The mobile agent is the one custom agent a tab sets; the page is not asked.
    if (mobileView.get()) {
        WebKitSettings* settings = webkit_web_view_get_settings(webView_->view());
        if (const char* agent = webkit_settings_get_user_agent(settings); agent && *agent) {
            if (result) result(std::string(agent));
            return;
        }
    }
    evaluateInPage(webView_->view(), "navigator.userAgent",
                   [weak = WeakTab(self_), result = std::move(result)](JSCValue* value, const GError*) {
                       if (!result) return;
                       auto tab = weak.lock();
                       if (!tab || (*tab)->disposed_) return result(std::nullopt);
                       result(stringScriptResult(value));
                   });
}

// The QR sheet

bool BrowserTab::showQRCode(const WebAddress& address) {
    if (disposed_ || !webView_) return false;
    GtkWindow* window = webView_->window();
    if (!window) return false;
    const auto host = sheetHostFor(window);
    // One sheet on a window at a time: the caller says it could not show it.
    if (!host || host->hasAttachedSheet() || host->isClosed()) return false;
    const std::string link = address.text();
    const auto image = qrCodeImage(link, qrCodeSide);
    if (!image) return false;

    SheetAlert alert;
    alert.message = localizedText("Open link on a phone", "Bağlantıyı telefonla aç");
    alert.informativeText = firstCharacters(link, maximumQRCodeCaptionCharacters);
    alert.buttons = {localizedText("Close", "Kapat"), localizedText("Copy Address", "Adresi Kopyala")};
    alert.picture = SheetPicture{image->bitmap, static_cast<int>(qrCodeSide),
                                 localizedText("QR code for the link", "Bağlantının QR kodu")};
    // Escape or the frame closes it without copying.
    alert.closeResponse = sheetresponse::firstButton;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    auto heldDisplay = GObjectHolder<GdkDisplay>::retain(display);
    host->beginAlert(alert, [link, heldDisplay](int response) {
        if (response != sheetresponse::secondButton) return;
        // The whole address, also when the sheet showed only its beginning.
        gdk_clipboard_set_text(gdk_display_get_clipboard(heldDisplay.get()), link.c_str());
    });
    return true;
}

// Loading

void BrowserTab::reloadFromOrigin() {
    if (disposed_) return;
    if (document.get()) return reload();
    if (failure.get()) failure.set(std::nullopt);
    favicon_.reset();
    ensureWebView();
    WebKitWebView* view = webView();
    if (!view) return;
    const char* shown = webkit_web_view_get_uri(view);
    if (shown && *shown)
        webkit_web_view_reload_bypass_cache(view);
    else if (url.get())
        loadRequest(*url.get());
}

void BrowserTab::setMobileView(bool on) {
    if (on == mobileView.get() || disposed_) return;
    mobileView.set(on);
    ensureWebView();
    if (WebKitWebView* view = webView()) {
        // Without a custom agent the engine's own applies again.
        webkit_settings_set_user_agent(webkit_web_view_get_settings(view), on ? mobileUserAgent().c_str() : nullptr);
    }
    callDidChange();
    reloadFromOrigin();
}

void BrowserTab::stopLoading() {
    cancelTimers();
    // Checks begun for the load that stops see that it changed.
    loadGeneration_ = Uuid::random();
    if (webView_) webkit_web_view_stop_loading(webView_->view());
    isLoading.set(false);
    loadIssue.set(std::nullopt);
}

}  // namespace norvale
