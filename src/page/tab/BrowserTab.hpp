#pragma once

// The live model of one page of a window, and of each link preview stacked
// over it: what the window shows about the page, the page's local documents,
// popups, console and icon state, and, while the tab is awake, the one web
// view that renders it.
//
// A tab is asleep while it has no web view and awake while it has one; every
// tab starts asleep, so a window restored with many tabs makes web views only
// for the tabs that are used. A closed tab is disposed and never wakes again.
//
// Main thread only. Everything that reaches the tab later (web view signals,
// script results, timers) holds it weakly and checks, with the load token,
// the web view and its address taken when the work began, that its answer is
// still about the current page; a late answer is dropped.

#include "foundation/Date.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"
#include "foundation/Observable.hpp"
#include "foundation/PageStates.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"
#include "foundation/WebAddress.hpp"
#include "page/SavedTab.hpp"
#include "page/console/PageConsole.hpp"
#include "page/documents/DocumentTextSearch.hpp"
#include "page/links/ExternalLinkOpener.hpp"
#include "page/media/PageMediaControl.hpp"
#include "page/dialogs/PageDialogs.hpp"
#include "page/logins/SavedLoginActions.hpp"
#include "page/navigation/LinkClick.hpp"
#include "page/permissions/SitePermissions.hpp"
#include "page/tab/BrowserWebView.hpp"
#include "page/tab/TabPopup.hpp"
#include "services/favicons/TabFavicon.hpp"

#include <webkit/webkit.h>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvale {

class ContentBlocker;
class DocumentTextViewSlot;
class DownloadCoordinator;
class LocalDocument;
class Preferences;
class SheetHost;

// How the media of a page is doing, as the engine reports it.
enum class MediaPlaybackState { none = 0, playing = 1, paused = 2, suspended = 3 };

class BrowserTab {
public:
    static constexpr std::size_t maximumTitleCharacters = SavedTab::maximumTitleCharacters;
    static constexpr std::size_t maximumInteractionStateBytes = SavedTab::maximumInteractionStateBytes;
    static constexpr std::size_t maximumLocalDocuments = 16;
    static constexpr std::size_t maximumLinkCharacters = 8192;
    static constexpr std::size_t maximumCertificateSummaryCharacters = 120;
    static constexpr double minimumZoom = SavedTab::minimumZoom;
    static constexpr double maximumZoom = SavedTab::maximumZoom;
    // The zoom steps, smallest first; a zoom within this tolerance of a step
    // counts as that step.
    static constexpr std::array<double, 16> zoomSteps{0.25, 0.33, 0.5,  0.67, 0.8, 0.9, 1, 1.1,
                                                      1.25, 1.5,  1.75, 2,    2.5, 3,   4, 5};
    static constexpr double zoomStepTolerance = 0.001;
    // The side of the QR sheet's code, and how much of the address it shows.
    static constexpr double qrCodeSide = 240;
    static constexpr std::size_t maximumQRCodeCaptionCharacters = 512;
    // The title of a page without title and host; Turkish in both languages.
    static constexpr const char* untitledTitle = "Yeni sekme";

    // How long the tab waits. Tests shorten them.
    struct Delays {
        // A page still loading this long after its navigation began gets a notice.
        double loadWatchdog = 30;
        // A main-frame load that has not committed this long is stopped and fails.
        double requestTimeout = 60;
    };

    // A message from one of the page scripts; the body comes from the page.
    struct ScriptMessage {
        std::string handler;
        json::Json body;
        // The page that posted it is a local file.
        bool fromLocalFilePage = false;
        // The click behind a modified-click message held Super or Hyper,
        // which the page cannot see.
        bool systemKeyHeld = false;
    };

    // A load that did not succeed.
    struct NavigationError {
        std::string description;
        std::optional<WebAddress> failingAddress;
        // The load was stopped or replaced: nothing to show.
        bool cancelled = false;
    };

    // An asleep tab. `downloads` is the application's coordinator, in
    // private windows too; `preferences` and `blocker` may be none.
    BrowserTab(const SavedTab& saved, GObjectHolder<WebKitNetworkSession> networkSession, FaviconLoading& faviconLoader,
               std::shared_ptr<DownloadCoordinator> downloads, Preferences* preferences, ContentBlocker* blocker,
               Scheduler& scheduler = Scheduler::main());
    ~BrowserTab();
    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    const Uuid& id() const { return id_; }

    // Observed fields: each notifies only when its value changes, except
    // `document`, which notifies on every assignment.
    Observable<std::string> title;
    Observable<std::optional<WebAddress>> url;
    Observable<bool> isLoading{false};
    Observable<double> progress{0};
    Observable<bool> canGoBack{false};
    Observable<bool> canGoForward{false};
    Observable<PageSecurity> security{PageSecurity::unknown};
    Observable<TabMedia> media{TabMedia::silent};
    Observable<std::optional<Uuid>> mapParentID;
    Observable<bool> pinned{false};
    Observable<std::optional<Uuid>> groupID;
    Observable<std::optional<std::string>> customTitle;
    Observable<std::optional<std::string>> failure;
    // A slow-load or security-check notice over a loading page.
    Observable<std::optional<std::string>> loadIssue;
    // The last time the web view was asked for; the inactivity sleeper reads it.
    Observable<Date> lastActivated;
    // The person typed into a form of the current page.
    Observable<bool> hasEditedForm{false};
    Observable<double> zoom{1};
    Observable<std::shared_ptr<LocalDocument>, EveryAssignment> document;
    // Pages are asked for with the mobile user agent; not saved.
    Observable<bool> mobileView{false};
    // The tab has its web view: set as it wakes, cleared as it sleeps or closes.
    Observable<bool> awake{false};

    // Set by the window model.
    bool isLinkPreview = false;
    std::weak_ptr<SheetHost> ownerWindow;
    Delays delays;

    // Owner callbacks, installed by the window model right after it creates
    // or adopts the tab; each holds the window model weakly.
    std::function<void()> didChange;
    std::function<void(const WebAddress& address, const std::string& title)> didVisit;
    std::function<void(const WebAddress& address, TabPlacement placement)> openInTab;
    std::function<void(const WebAddress& address)> openInPreview;
    std::function<void(const PageContextAction& action, const PageContextTarget& target)> pageContextHandler;
    std::function<PageContextState()> contextStateProvider;

    // The tab, for what holds it weakly (its popups).
    std::weak_ptr<BrowserTab*> weakSelf() const { return self_; }

    // What the tab holds.
    WebKitWebView* webView() const { return webView_ ? webView_->view() : nullptr; }
    BrowserWebView* browserWebView() const { return webView_.get(); }
    bool isDisposed() const { return disposed_; }
    const Uuid& loadGeneration() const { return loadGeneration_; }
    WebKitNetworkSession* networkSession() const { return networkSession_.get(); }
    const std::shared_ptr<DownloadCoordinator>& downloads() const { return downloads_; }
    Preferences* preferences() const { return preferences_; }
    ContentBlocker* blocker() const { return blocker_; }
    PageConsole& console() { return console_; }
    TabFavicon& favicon() { return favicon_; }
    ExternalLinkOpener& externalLinks() { return externalLinks_; }
    const std::optional<Bytes>& restoredInteractionState() const { return restoredInteractionState_; }
    const std::optional<Bytes>& restoredFileBookmark() const { return restoredFileBookmark_; }
    const std::optional<Bytes>& restoredFolderBookmark() const { return restoredFolderBookmark_; }
    const std::optional<WebAddress>& recordedVisit() const { return recordedVisit_; }
    const std::map<std::string, std::shared_ptr<LocalDocument>>& localDocuments() const { return localDocuments_; }
    const std::optional<std::string>& pendingLocalNavigation() const { return pendingLocalNavigation_; }
    bool mediaSuspended() const { return mediaSuspended_; }
    // Popup windows the page opened; they keep the tab awake and close with it.
    std::vector<std::shared_ptr<TabPopup>>& popups() { return popups_; }
    // The capture kinds ("camera", "microphone") each site was allowed, per
    // web view of the tab (its own and its popups').
    std::map<WebKitWebView*, std::map<std::string, std::set<std::string>>>& captureOrigins() { return captureOrigins_; }
    // Where the text view of a shown text document says it is on screen,
    // for find and print.
    std::weak_ptr<DocumentTextViewSlot> documentTextViewSlot() const { return documentTextView_; }

    // The tab at rest, for the session file, the closed-tab list, moves and
    // duplicates.
    SavedTab savedTab() const;
    // The back-forward history to save, without form bodies or form-field
    // state: none for a local file, none when it is larger than
    // maximumInteractionStateBytes or not of the layout the engine is known
    // to write; the history it was restored with while it never woke.
    std::optional<Bytes> savableInteractionState() const;

    // Wakes the tab: builds its web view with its settings, content rules and
    // page scripts, then restores its history or loads its address. Always
    // marks the tab as used; does nothing more on an awake or disposed tab.
    void ensureWebView();
    // While held, a tab that wakes into a web view in no window yet starts
    // its first load only once the view is in a window (or mapped), so that
    // a page starts loading once it has a place to be shown. Releasing
    // starts every first load still waiting. Start-up holds them until its
    // windows are up.
    static void holdFirstLoadsUntilShown(bool hold);
    // Starts the waiting first loads whose views are in a window now, shown
    // or not yet: a window about to be shown for the first time calls it, so
    // that the engine starts up while the window is realized.
    static void startFirstLoadsInWindows();
    // Whether the web view waits to be shown before its first load.
    bool firstLoadWaiting() const { return static_cast<bool>(waitingLoad_); }
    // Whether the tab has a web view whose first load has not yet been seen
    // to end. Until it has, the window draws nothing that moves for it: the
    // engine holds back a new view's first frame while the window keeps the
    // main thread busy drawing frames.
    bool firstPageLoading() const { return webView_ && !viewLoadEnded_; }
    void handleScriptMessage(const ScriptMessage& message);

    // Opens an address in this tab: another application's address is offered
    // to it, a web address or a local file loads (waking the tab), anything
    // else is ignored.
    void navigate(const WebAddress& address, std::optional<Bytes> fileBookmark = std::nullopt,
                  std::optional<Bytes> folderBookmark = std::nullopt,
                  std::optional<std::string> folderURL = std::nullopt);
    // Shows the address in the web view, if any: a local file through its
    // document, anything else as a request.
    void load(const WebAddress& address, std::optional<Bytes> fileBookmark = std::nullopt,
              std::optional<Bytes> folderBookmark = std::nullopt, std::optional<std::string> folderURL = std::nullopt);
    void reload();
    // Copies the web view's title, address, progress, history flags and
    // security into the observed fields.
    void syncState();
    // One syncState on a later turn of the main loop.
    void scheduleStateSync();
    void refreshMediaState();
    // An answer of the web view's media playback state.
    void applyMediaPlaybackState(MediaPlaybackState state);
    void printPage();
    // Brings the web view's content filter up to date for `host` (none: the
    // host of `url`).
    void applyContentRules(std::optional<std::string> host = std::nullopt);

    // Load watchdog and page checks.
    void startLoadWatchdog();
    void checkChallengePage(WebKitWebView* view, const Uuid& token);

    // Sleep and close.
    // Puts the tab to sleep when it is idle and `eligible` still answers true
    // after the page's answers came back; the caller learns of it through
    // didChange.
    void sleepIfIdle(std::function<bool()> eligible);
    // Drops the web view and keeps the history to restore.
    void releaseWebView(WebKitWebView* view);
    // Final.
    void dispose();

    // The title the sidebar shows.
    std::string displayTitle() const;
    // The certificate line of the security chip.
    std::optional<std::string> certificateSummary() const;

    // Navigation events of the web view.
    void navigationStarted();
    void navigationCommitted();
    void navigationFinished();
    void navigationFailed(const NavigationError& error);
    void webContentProcessTerminated();

    // The user agent of mobile view.
    static const std::string& mobileUserAgent();

    // Page commands. Each does nothing, or answers that it could not, on a
    // disposed tab.
    // Clamped to the zoom range; not a number or an infinity is 1.
    void setZoom(double value);
    // The next zoom step above (direction > 0) or below `from`.
    static double nextZoomLevel(int direction, double from);
    void zoomIn();
    // Finds the next or previous match, not case-sensitive and wrapping, in
    // the shown text document or else the page; `found` runs once, except
    // when the tab is gone before the page answers.
    void findText(const std::string& text, SearchDirection direction, std::function<void(bool found)> found);
    // Runs a console line in the page's own world of the main frame; `done`
    // gets the value or the error as text.
    void runJavaScript(const std::string& source, std::function<void(const std::string& result)> done);
    // The QR code of the address in a sheet on the web view's window, with
    // Close and Copy Address; false when none could be shown.
    bool showQRCode(const WebAddress& address);
    // Reloads without caches (a local document reads its file again).
    void reloadFromOrigin();
    // Switches between the mobile and the engine's own user agent, and reloads.
    void setMobileView(bool on);
    // The user agent the page sees; none without a page.
    void userAgent(std::function<void(std::optional<std::string>)> result);
    void stopLoading();
    // The string a script gave; none for a failure (null) or another value.
    static std::optional<std::string> stringScriptResult(JSCValue* value);

    // Local file and folder access: "Choose File…" of a document that cannot
    // be shown, and "Allow Folder…" of a local web page. Each shows one panel
    // on the tab's window, none while another sheet is up there.
    void chooseLocalFile();
    void chooseLocalFolder();

    // Navigation policy (BrowserTabPolicy.cpp). Each decision is answered
    // exactly once, before the call returns.
    void decideNavigationAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);
    // A form's answer asked for again: the person decides, on the view's window.
    void askBeforeResending(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);
    void decideNewWindowAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);
    // Also asked by the tab's popups for their own responses: the effects
    // (a failure text, a document's preview) land on the tab.
    void decideNavigationResponse(WebKitResponsePolicyDecision* decision);
    // A download that a page of the tab or of its popups started.
    void handOverDownload(WebKitDownload* download);
    // The icon links of the shown page, for the favicon service.
    void discoverFavicons(WebKitWebView* view);

    // Page requests (BrowserTabDialogs.cpp), for the tab's own web view and
    // its popups'. Each is answered exactly once: by its sheet, or with its
    // neutral answer when there is no window to show one.
    void runOpenPanel(WebKitWebView* view, WebKitFileChooserRequest* request);
    void answerAuthenticationChallenge(WebKitWebView* view, WebKitAuthenticationRequest* request);
    void requestCapturePermission(WebKitWebView* view, WebKitUserMediaPermissionRequest* request);
    void requestLocationPermission(WebKitWebView* view, WebKitGeolocationPermissionRequest* request);
    void showScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog);
    // Camera and microphone grants, per web view and site.
    void recordCapture(CaptureType type, const std::string& site, WebKitWebView* view);
    // Stops the site's capture in all the tab's web views; `kind` is
    // "camera", "microphone" or none for both.
    void stopCapture(const std::string& site, const std::optional<std::string>& kind);
    // The media button of the tab's row: pauses the page's media, or plays
    // again what it paused.
    void toggleMediaSuspended();

    // Site options (BrowserTabSite.cpp).
    // The content filter of one popup web view, judged by `host`.
    void applyPopupContentRules(WebKitWebView* view, std::optional<std::string> host);
    // Exempts the page's site from the content blocker and reloads; false,
    // with nothing changed and no reload, when the exception limit refuses.
    bool turnOffBlockerAndReload();
    // Asks on the window; the removal itself is clearSiteData.
    void confirmClearSiteData();
    void clearSiteData(const std::string& host);
    // Hands the page to the first other browser of the system.
    void openInAnotherBrowser();

    // Saved logins (BrowserTabLogins.cpp): fills, saves or removes the login
    // of the page's origin, after the owner's authentication; one command at
    // a time. Failures show in loadIssue.
    void performLoginAction(LoginAction action);
    bool loginOperationInProgress() const;

private:
    using WeakTab = std::weak_ptr<BrowserTab*>;
    // Starts a load in the web view, or keeps it for when the view is shown
    // (see holdFirstLoadsUntilShown); a later load replaces a kept one.
    void startEngineLoad(std::function<void()> start);
    static bool firstLoadsHeld();
    void runWaitingLoad();
    // Any other navigation forgets the kept load.
    void dropWaitingLoad();
    void checkFormsBeforeSleep(MediaPlaybackState state, WebKitWebView* view, const Uuid& token,
                               const std::function<bool()>& eligible);
    bool maySleep(WebKitWebView* view, const Uuid& token, const std::function<bool()>& eligible) const;
    // Answers on a later turn of the main loop, from the page's last media
    // report and the engine's audio flag.
    void requestPlaybackState(
        std::function<void(BrowserTab&, WebKitWebView*, std::optional<MediaPlaybackState>)> answer);
    void installPageScripts(BrowserWebView& view);
    void observeWebView(BrowserWebView& view);
    // The blocker's lists for a page of the host: none while the blocker is
    // off there or its lists are not ready.
    std::vector<ContentRuleList> contentRulesFor(const std::optional<std::string>& host) const;
    void loadRequest(const WebAddress& address);
    // A local web page loads once its folder rules are in the web view.
    void loadLocalPage(const std::shared_ptr<LocalDocument>& opened);
    // A document the web view does not show: an empty page behind it.
    void showDocumentOutsideWebView();
    void requestTimedOut();
    void cancelTimers();
    std::shared_ptr<SheetHost> sheetWindow() const;
    void callDidChange();
    // The policy and download signals of the web view, and its page requests.
    void connectPageRequests(BrowserWebView& view);
    void connectPageDialogs(BrowserWebView& view);
    // A page's request for a new window: true when it went to a tab, a
    // preview or another application (or was dropped) instead of a popup.
    bool openNewWindowElsewhere(WebKitWebView* view, WebKitNavigationAction* action);
    // The engine asks for the web view of a new window; none unless it is
    // to be a popup.
    WebKitWebView* openPopupFor(WebKitWebView* opener, WebKitNavigationAction* action);
    WebKitWebView* openPopup(WebKitWebView* opener);
    void receiveFaviconLinks(WebKitWebView* view, const Uuid& token, const std::string& page, JSCValue* result);
    WebsiteDataKind websiteDataKind() const;
    // The view is the tab's or one of its popups'.
    bool ownsWebView(WebKitWebView* view) const;

    const Uuid id_;
    Scheduler& scheduler_;
    GObjectHolder<WebKitNetworkSession> networkSession_;
    std::shared_ptr<DownloadCoordinator> downloads_;
    Preferences* preferences_;
    ContentBlocker* blocker_;

    DelayedTask loadWatchdog_;
    DelayedTask requestTimer_;
    Uuid loadGeneration_ = Uuid::random();
    std::map<WebKitWebView*, std::map<std::string, std::set<std::string>>> captureOrigins_;
    TabFavicon favicon_;
    std::shared_ptr<DocumentTextViewSlot> documentTextView_;
    std::map<std::string, std::shared_ptr<LocalDocument>> localDocuments_;
    std::optional<Bytes> restoredFileBookmark_;
    std::optional<Bytes> restoredFolderBookmark_;
    std::optional<std::string> pendingLocalNavigation_;
    std::unique_ptr<BrowserWebView> webView_;
    ExternalLinkOpener externalLinks_;
    bool disposed_ = false;
    std::optional<WebAddress> recordedVisit_;
    std::optional<Bytes> restoredInteractionState_;
    std::function<void()> waitingLoad_;
    // Whether the view's first engine load was asked for, and whether the
    // engine has answered it with an event or its end since.
    bool engineLoadAsked_ = false;
    bool engineAnswered_ = false;
    // Whether the view has been seen loading, and then not loading.
    bool viewLoadSeen_ = false;
    bool viewLoadEnded_ = false;
    // Follows the view's loading flag after it was copied to `isLoading`.
    void noteLoading();
    void engineAnswered();
    // Builds the web view of a sleeping tab; false when there was nothing to
    // build. Then either loads the page the tab shows (its restored history's
    // current page, or its address) or, without `load`, only puts the
    // restored history back.
    bool makeWebView();
    void loadShownPage(bool load);
    // The web view made while first loads were held, until its first load.
    WebKitWebView* firstLoadView_ = nullptr;
    bool mediaSuspended_ = false;
    std::vector<std::shared_ptr<TabPopup>> popups_;
    // The gesture of the view that last opened a popup.
    std::optional<std::uint64_t> popupGesture_;
    PageConsole console_;

    // The current main-frame load: whether it committed and whether it
    // failed (the engine still reports a finish after a failure).
    bool loadCommitted_ = false;
    bool loadFailed_ = false;
    // What the page's media script last reported.
    PageMediaReport mediaReport_;
    SignInAttempts signInAttempts_;
    std::unique_ptr<SavedLoginActions> logins_;

    // Whatever holds the tab weakly locks this.
    std::shared_ptr<BrowserTab*> self_ = std::make_shared<BrowserTab*>(this);
};

// The summary of the certificate at the far end of the chain that starts with
// `certificate` (the site's own): its common name, else its whole subject,
// cut to 120 characters; none without a subject.
std::optional<std::string> certificateChainSummary(GTlsCertificate* certificate);

}  // namespace norvale
