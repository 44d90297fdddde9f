// The site commands of a tab: its content filter (and its popups'), blocking
// off for the site, clearing the site's data, handing the page to another
// browser; and suspending the page's media.

#include "page/tab/BrowserTab.hpp"
#include "foundation/UnicodeText.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/CallbackData.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "page/InstalledApplication.hpp"
#include "page/PageAddress.hpp"
#include "page/sheets/SheetHost.hpp"
#include "page/site/SiteDataRecords.hpp"
#include "page/tab/PageScripts.hpp"
#include "page/tab/TabViewAddress.hpp"
#include "services/blocker/ContentBlocker.hpp"

#include <algorithm>

namespace norvale {

namespace {

using WeakTab = std::weak_ptr<BrowserTab*>;

}  // namespace

// Content rules

void BrowserTab::applyPopupContentRules(WebKitWebView* view, std::optional<std::string> host) {
    // A popup may have no view to filter, and then nothing is done. The host is the caller's, not
    // this tab's address. Rules equal to those the view's content manager was last given leave it
    // untouched, so repeated calls cost the page's process nothing.
    if (!view) return;
    BrowserWebView::giveContentRules(webkit_web_view_get_user_content_manager(view), contentRulesFor(host));
}

// False means only that the preferences refused the exception. A page without a host gives true
// with no reload, and a tab without preferences still reapplies its rules and reloads.
bool BrowserTab::turnOffBlockerAndReload() {
    const auto host = tabview::hostOf(url.get());
    if (!host || host->empty()) return true;
    // At the exception limit nothing changed: the page stays as it is.
    if (preferences_ && !preferences_->setBlockerException(lowercased(*host), true)) return false;
    // Comes before the reload, so that the new load starts with the rules already given.
    applyContentRules();
    reload();
    return true;
}

// Site data

void BrowserTab::confirmClearSiteData() {
    const auto host = tabview::hostOf(url.get());
    if (!host || host->empty()) return;
    const auto window = sheetWindow();
    // Without a window to hold the alert nothing is asked, and so nothing is deleted.
    if (!window) return;
    SheetAlert alert;
    alert.message = deleteSiteDataPrompt(*host);
    alert.informativeText =
        localizedText("Cookies and local data for this site are deleted. You may be signed out of your account.",
                      "Bu siteyle ilişkili çerez ve yerel veriler silinir. Hesabınızdan çıkış yapılabilir.");
    alert.buttons = {localizedText("Delete and Try Again", "Sil ve Yeniden Dene"), localizedText("Cancel", "İptal")};
    // The host is copied now: if the page moves on while the alert is open, the data deleted is
    // still that of the site the alert named. The tab is held weakly, as it may close first.
    window->beginAlert(alert, [weak = WeakTab(self_), host = *host](int response) {
        if (response != sheetresponse::firstButton) return;
        if (auto tab = weak.lock()) (*tab)->clearSiteData(host);
    });
}

// Works in two asynchronous steps: fetch every record and pick out the host's, then remove those
// and reload.
void BrowserTab::clearSiteData(const std::string& host) {
    if (!networkSession_) return;
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(networkSession_.get());
    // The engine's callbacks are plain functions that capture nothing, so this carries the tab and
    // host through both steps.
    struct Clearing {
        WeakTab tab;
        std::string host;
    };
    webkit_website_data_manager_fetch(
        manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto clearing = CallbackData<Clearing>::take(data);
            auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
            GList* records = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
            GList* kept = nullptr;
            for (GList* item = records; item; item = item->next) {
                auto* record = static_cast<WebKitWebsiteData*>(item->data);
                const char* name = webkit_website_data_get_name(record);
                // The extra reference keeps a chosen record alive when the fetched list is freed
                // below. Of three records with one match, two lose their last reference from here
                // and the match keeps one until `kept` is freed.
                if (name && siteDataRecordBelongsTo(name, clearing->host))
                    kept = g_list_prepend(kept, webkit_website_data_ref(record));
            }
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            webkit_website_data_manager_remove(
                manager, WEBKIT_WEBSITE_DATA_ALL, kept, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto clearing = CallbackData<Clearing>::take(data);
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                    // The tab may have closed during either step; the removal does not depend on
                    // it, only the reload does.
                    auto strong = clearing->tab.lock();
                    if (!strong) return;
                    BrowserTab& tab = **strong;
                    // The person may have gone to another site meanwhile.
                    if (tab.disposed_ || tabview::hostOf(tab.url.get()) != clearing->host) return;
                    tab.reload();
                },
                CallbackData<Clearing>::give(std::move(clearing)));
            g_list_free_full(kept, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        CallbackData<Clearing>::make(Clearing{self_, host}));
}

// Another browser

void BrowserTab::openInAnotherBrowser() {
    const auto& address = url.get();
    if (!address || !isWebURL(*address)) return;
    GList* handlers = g_app_info_get_all_for_type("x-scheme-handler/https");
    std::optional<InstalledApplication> other;
    // Stops at the first handler that is not this application, which would only get its own page
    // back. With this one first and two others after it, the second in the list is taken.
    for (GList* item = handlers; item && !other; item = item->next) {
        InstalledApplication application = InstalledApplication::from(G_APP_INFO(item->data));
        if (!isThisApplication(application)) other = std::move(application);
    }
    g_list_free_full(handlers, g_object_unref);
    // When no other handler is installed, nothing happens.
    if (other) launchApplication(*other, address->text(), nullptr);
}

// Media

void BrowserTab::toggleMediaSuspended() {
    if (!webView_ || disposed_) return;
    mediaSuspended_ = !mediaSuspended_;
    // Shown before the script has run. On resuming, silent is a placeholder until the refresh
    // below: a playing page goes to suspended on the first call, and on the second to silent, then
    // to what the refresh finds.
    media.set(mediaSuspended_ ? TabMedia::suspended : TabMedia::silent);
    // The engine has no switch for all of a page's media: the media script
    // pauses what plays and plays again what it paused.
    tabview::evaluateScript(webView_->view(), mediaSuspended_ ? mediaSuspendScript : mediaResumeScript,
                            pagescripts::contextWorld, [weak = WeakTab(self_)](WebKitWebView*, JSCValue*) {
                                if (auto tab = weak.lock()) (*tab)->refreshMediaState();
                            });
}

}  // namespace norvale
