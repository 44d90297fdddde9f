// What the page's right-click menu shows and what its commands do, and the
// window's side of the page console.

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/UnicodeText.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/linktools/LinkCleaning.hpp"
#include "services/bookmarks/BookmarkStore.hpp"


namespace norvale {

namespace {

// The reverse image search services.
constexpr const char* bingImageSearchHost = "www.bing.com";
constexpr const char* lensHost = "lens.google.com";
// Pages that translate a text given in their address.
constexpr const char* googleTranslateHost = "translate.google.com";
constexpr const char* bingTranslateHost = "www.bing.com";

// Counted in characters, not bytes; submitConsoleInput refuses a longer line instead of cutting
// it.
constexpr std::size_t maximumConsoleLineCharacters = 8192;

// Escapes everything but unreserved characters, non-ASCII bytes included, so the text cannot end
// its parameter or start another: "a&b c" becomes "a%26b%20c". The copy into a std::string
// supplies the closing zero byte that a string_view does not promise.
std::string queryValue(std::string_view text) {
    GMallocHolder<char> escaped(g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE));
    return escaped.get() ? escaped.get() : "";
}

// The page that translates the selection, by the chosen engine; DuckDuckGo
// has no translation page of its own and uses Google's.
std::optional<WebAddress> translationURL(std::string_view selection, SearchEngine engine) {
    if (engine == SearchEngine::bing)
        return WebAddress::parse(std::string("https://") + bingTranslateHost + "/translator?text=" +
                                 queryValue(selection));
    return WebAddress::parse(std::string("https://") + googleTranslateHost + "/?sl=auto&op=translate&text=" +
                             queryValue(selection));
}

// A missing address, a missing host and an empty host all come back as nullopt, so callers have
// one case to test and never see an empty string.
std::optional<std::string> hostOf(const std::optional<WebAddress>& url) {
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return *url->host();
}

// The switch has no default, so each result needs its own case here; a value outside the cases
// gives an empty notice.
std::string linkBookmarkNotice(BookmarkStore::Addition addition, const std::string& title) {
    switch (addition) {
    case BookmarkStore::Addition::added:
        return linkBookmarkedMessage(title);
    case BookmarkStore::Addition::alreadyBookmarked:
        return localizedText("This link is already bookmarked.", "Bu bağlantı zaten yer imlerinde.");
    case BookmarkStore::Addition::notWebAddress:
        return localizedText("Only web links can be bookmarked.", "Yalnızca web bağlantıları yer imlerine eklenebilir.");
    case BookmarkStore::Addition::limitReached:
        return localizedText("The bookmark limit has been reached.", "Yer imi sınırına ulaşıldı.");
    }
    return {};
}

// Shared by showConsole, which refuses to open the console, and submitConsoleInput, which closes
// one that is already open.
std::string consoleOffNotice() {
    return localizedText("The console is off. Turn on developer tools in Settings → Right-Click.",
                         "Konsol kapalı. Ayarlar → Sağ Tık bölümünden geliştirici araçlarını açın.");
}

}  // namespace

// Builds a snapshot for one menu from the tab, the preferences and the window. A tab that is
// already gone gives a default state, without even the facts that belong to the window.
PageContextState BrowserStore::pageContextState(const std::weak_ptr<BrowserTab>& from) const {
    const auto tab = from.lock();
    if (!tab) return PageContextState{};
    PageContextState state;
    if (preferences_) {
        const auto& stored = preferences_->stored();
        if (stored.hiddenContextMenuItems)
            state.hiddenItems.insert(stored.hiddenContextMenuItems->begin(), stored.hiddenContextMenuItems->end());
        // Only a stored false turns the tools off. Without preferences they count as on, which
        // matches the test in showConsole and submitConsoleInput.
        state.developerToolsEnabled = stored.developerToolsEnabled != false;
    } else {
        state.developerToolsEnabled = true;
    }
    state.canGoBack = tab->canGoBack.get();
    state.canGoForward = tab->canGoForward.get();
    state.host = hostOf(tab->url.get());
    // Without preferences nothing counts as blocked. A page without a host is asked about with
    // nullopt; otherwise the view borrows state.host, which outlives the call.
    state.blockedOnHost = preferences_ && preferences_->isBlockerEnabled(
                                              state.host ? std::optional<std::string_view>(*state.host) : std::nullopt);
    state.mobileView = tab->mobileView.get();
    state.hasBookmarks = bookmarks != nullptr;
    state.closedTabs = closedTabSummaries();
    // imageFolderName may refill cachedImageFolder, so it is not const. The cast lets this const
    // method use it, and only that cache changes.
    state.imageFolderName = const_cast<BrowserStore*>(this)->imageFolderName();
    state.isPrivateWindow = isPrivate();
    return state;
}

void BrowserStore::handlePageContextAction(const std::weak_ptr<BrowserTab>& from, const PageContextAction& action,
                                           const PageContextTarget& target) {
    // The menu holds the tab weakly, so the tab can close while the menu is open. The action is
    // then dropped as a whole, including a request to reopen a closed tab.
    const auto tab = from.lock();
    if (!tab) return;
    if (const auto item = action.command()) performPageContextCommand(*item, target, tab);
    if (const auto closed = action.closedTabID()) reopenClosedTabWithID(*closed);
}

// Only the image's address goes to the service, not its bytes. The address is escaped whole, so
// its own "?" and "&" stay inside the single parameter. Every engine other than Bing uses Lens.
std::optional<WebAddress> BrowserStore::imageSearchURL(const WebAddress& image, SearchEngine engine) {
    if (engine == SearchEngine::bing)
        return WebAddress::parse(std::string("https://") + bingImageSearchHost +
                                 "/images/searchbyimage?cbir=sbi&imgurl=" + queryValue(image.text()));
    return WebAddress::parse(std::string("https://") + lensHost + "/uploadbyurl?url=" + queryValue(image.text()));
}

void BrowserStore::performPageContextCommand(PageContextItem item, const PageContextTarget& target,
                                             const std::shared_ptr<BrowserTab>& tab) {
    using I = PageContextItem;
    const std::optional<WebAddress> link = target.linkURL ? WebAddress::parse(*target.linkURL) : std::nullopt;
    // The cases for these items dereference link without testing it. A new item that uses the link
    // must be listed here too, or an address that is missing or does not parse would reach that
    // dereference.
    const bool needsLink = item == I::linkBackgroundTab || item == I::linkNewWindow || item == I::linkPrivateWindow ||
                           item == I::linkBookmark || item == I::linkCopyClean || item == I::linkQRCode;
    if (needsLink && !link) return;

    switch (item) {
    case I::linkBackgroundTab: {
        // A preview is not in the tab list, so a tab opened from one is recorded under the
        // ordinary tab beneath the stack, which the preview carries as mapParentID. From an
        // ordinary tab the parent is that tab itself.
        const std::optional<Uuid> parent = tab->isLinkPreview ? tab->mapParentID.get() : std::optional<Uuid>(tab->id());
        // The notice appears only when openTab reports success.
        if (openTab(*link, TabPlacement::background, parent))
            notice.set(localizedText("A new tab opened in the background. Press Ctrl+B to see your tabs.",
                                     "Arka planda yeni sekme açıldı. Sekmeleri Ctrl+B ile görebilirsiniz."));
        return;
    }
    case I::linkNewWindow:
    case I::linkPrivateWindow:
        if (openInNewWindow)
            openInNewWindow(*link, item == I::linkPrivateWindow ? WindowPrivacy::privateWindow : WindowPrivacy::ordinary);
        else
            openTab(*link, TabPlacement::front);
        return;
    case I::linkBookmark: {
        if (!bookmarks) return;
        std::string title(trimmedWhitespaceAndNewlines(target.linkText));
        if (title.empty()) title = link->host() && !link->host()->empty() ? *link->host() : link->text();
        notice.set(linkBookmarkNotice(bookmarks->addBookmark(title, link->text()), title));
        return;
    }
    case I::linkCopyClean: {
        // The count is taken from the original address, because the cleaned one no longer has the
        // parameters to count. It only chooses the notice; the copied text comes from
        // cleanedLinkURL.
        const int dropped = trackingParameterCount(link->text());
        const std::string cleaned = cleanedLinkURL(link->text());
        if (desktop) desktop->copyText(cleaned);
        notice.set(dropped > 0 ? linkCopiedMessage(dropped)
                               : localizedText("Link copied. There were no tracking codes.",
                                               "Bağlantı kopyalandı. İzleme kodu yoktu."));
        return;
    }
    case I::linkQRCode:
        // Success needs no notice, since the code itself appears; only a failure is reported.
        if (!tab->showQRCode(*link))
            notice.set(localizedText("The QR code could not be created. The address may be too long.",
                                     "QR kod oluşturulamadı. Adres çok uzun olabilir."));
        return;
    case I::imageSearch: {
        const std::string failed = localizedText("A search address could not be built for this image.",
                                                 "Bu görsel için arama adresi oluşturulamadı.");
        // A target without an image, an image address that does not parse and a search address
        // that cannot be built all end in the same notice.
        const auto image = target.imageURL ? WebAddress::parse(*target.imageURL) : std::nullopt;
        const auto search = image ? imageSearchURL(*image, searchEngine()) : std::nullopt;
        if (!search) {
            notice.set(failed);
            return;
        }
        if (openTab(*search, TabPlacement::front))
            notice.set(localizedText("The image's address was sent to the image search service.",
                                     "Görselin adresi görsel arama servisine gönderildi."));
        return;
    }
    case I::imageSave:
        // An image address that does not parse is passed on as nullopt, and saveContextImage then
        // returns without a notice.
        saveContextImage(target.imageURL ? WebAddress::parse(*target.imageURL) : std::nullopt, tab);
        return;
    case I::mediaPictureInPicture:
        // The engine has no Picture in Picture here; the menu does not offer it.
        notice.set(localizedText("This video could not be put in Picture in Picture. You can also right-click the "
                                 "video and try WebKit's own menu.",
                                 "Bu video resim içinde resme alınamadı. Videoya sağ tıklayıp WebKit'in kendi "
                                 "menüsünü de deneyebilirsiniz."));
        return;
    case I::selectionTranslate: {
        if (target.selection.empty()) return;
        dismissOverlay();
        // No translation panel on this desktop: the engine's translation
        // page opens with the selection.
        if (const auto page = translationURL(target.selection, searchEngine())) openTab(*page, TabPlacement::front);
        return;
    }
    case I::pageBack:
    case I::pageForward: {
        // The web view is asked directly, because the canGoBack and canGoForward values the menu
        // was built from may be out of date by the time the command is chosen.
        WebKitWebView* view = tab->webView();
        if (!view) return;
        const bool back = item == I::pageBack;
        if (back ? !webkit_web_view_can_go_back(view) : !webkit_web_view_can_go_forward(view)) return;
        // The failure is cleared only once it is certain that the view can move, so a refused
        // command leaves a shown failure in place.
        tab->failure.set(std::nullopt);
        if (back)
            webkit_web_view_go_back(view);
        else
            webkit_web_view_go_forward(view);
        return;
    }
    case I::pageReload:
        tab->reload();
        return;
    case I::pagePrint:
        tab->printPage();
        return;
    case I::pagePalette:
        showPalette();
        return;
    case I::pageReopenClosed:
        reopenClosedTab();
        return;
    case I::developerConsole:
        showConsole();
        return;
    case I::developerReloadFromOrigin:
        tab->reloadFromOrigin();
        return;
    case I::developerMobileView: {
        // Read before the switch, because the notice depends on the view the tab is leaving.
        const bool wasMobile = tab->mobileView.get();
        tab->setMobileView(!wasMobile);
        notice.set(wasMobile ? localizedText("Back to desktop view.", "Masaüstü görünümüne dönüldü.")
                             : localizedText("Mobile view is on. The page reloaded with an iPhone identity.",
                                             "Mobil görünüm açıldı. Sayfa iPhone kimliğiyle yeniden yüklendi."));
        return;
    }
    case I::developerSiteBlocker: {
        const auto host = hostOf(tab->url.get());
        if (!host) return;
        bool wasBlocking = true;
        if (preferences_) {
            wasBlocking = preferences_->isBlockerEnabled(*host);
            // The second argument says whether the host is to be an exception, so the present
            // blocking state is exactly what flips it. If example.com is blocked now, true makes
            // it an exception and blocking stops; if not, false removes the exception. A refusal
            // means the limit is reached, and the page is left as it was.
            if (!preferences_->setBlockerException(*host, wasBlocking)) {
                notice.set(Preferences::blockerExceptionLimitText());
                return;
            }
        }
        // The rules change before the reload, so the new load already runs under them.
        tab->applyContentRules();
        tab->reload();
        notice.set(preferences_ && wasBlocking ? blockerTurnedOffMessage(*host) : blockerTurnedOnMessage(*host));
        return;
    }
    case I::developerInspector:
        // This command only turns the tools on; choosing it again does not turn them off.
        if (preferences_) preferences_->setDeveloperToolsEnabled(true);
        applyDeveloperTools();
        notice.set(localizedText("Developer tools are on. Inspect Element is now in the right-click menu; reload the "
                                 "page for console output.",
                                 "Geliştirici araçları açıldı. Öğeyi İncele artık sağ tık menüsünde; konsol çıktısı "
                                 "için sayfayı yeniden yükleyin."));
        return;
    }
}

void BrowserStore::showConsole() {
    // The frontmost page may be a preview, so this test passes with one open; the preview is dealt
    // with further down.
    const auto tab = frontmostTab();
    if (!tab) {
        notice.set(localizedText("There is no open page for the console.", "Konsol için açık bir sayfa yok."));
        return;
    }
    if (preferences_ && preferences_->stored().developerToolsEnabled == false) {
        notice.set(consoleOffNotice());
        return;
    }
    // True whenever a preview is open, even one already closing. The call only marks the front
    // preview as closing, and finishPreviewClose removes it later, so the notice explains why the
    // page changes.
    if (closeFrontPreview()) {
        notice.set(localizedText("The preview was closed. The console is showing the selected tab's page.",
                                 "Önizleme kapatıldı. Konsol seçili sekmenin sayfasını gösteriyor."));
    }
    addressError.set(std::nullopt);
    setOverlay(BrowserOverlay::Kind::console);
    // A fresh id makes each request differ from the last, so asking for the console again still
    // counts as a new request for focus.
    focusRequest.set(Uuid::random());
}

void BrowserStore::submitConsoleInput() {
    const auto tab = frontmostTab();
    // Input counts only while the console is the open overlay and a page is there to run it.
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::console) || !tab) return;
    // Developer tools may have been turned off elsewhere while the console
    // stayed open: the page runs nothing then.
    if (preferences_ && preferences_->stored().developerToolsEnabled == false) {
        dismissOverlay();
        notice.set(consoleOffNotice());
        return;
    }
    // A line of nothing but whitespace is ignored, and the field keeps what was typed.
    const std::string line(trimmedWhitespaceAndNewlines(consoleInput.get()));
    if (line.empty()) return;
    // This check comes before the field is cleared, so a line that is too long stays there to be
    // shortened.
    if (isLongerThan(line, maximumConsoleLineCharacters)) {
        notice.set(localizedText("The console line is too long.", "Konsol satırı çok uzun."));
        return;
    }
    // The input is logged before the script runs, so its result follows it in the console.
    tab->console().append(PageConsole::Level::input, line);
    consoleInput.set(std::string());
    // The result goes to the tab that ran the line, even if another tab is in front by then. The
    // weak pointer does not keep a closed tab alive for a slow script, and appendConsoleResult
    // drops a result whose tab is gone.
    tab->runJavaScript(line, [weakTab = std::weak_ptr<BrowserTab>(tab)](const std::string& result) {
        appendConsoleResult(weakTab, result);
    });
}

void BrowserStore::appendConsoleResult(const std::weak_ptr<BrowserTab>& tab, const std::string& text) {
    if (const auto page = tab.lock()) page->console().append(PageConsole::Level::result, text);
}

}  // namespace norvale
