// The page's icons, looked for once a page has finished loading: the page
// lists its icon links, and the favicon service fetches the first usable one
// for the navigation that asked.

#include "page/tab/BrowserTab.hpp"

#include "foundation/AddressRules.hpp"
#include "page/tab/PageScripts.hpp"
#include "page/tab/TabViewAddress.hpp"
#include "services/favicons/FaviconCandidates.hpp"

namespace norvale {

namespace {

using tabview::addressOf;

// Lists the raw href of every link whose rel holds the word "icon" and whose
// media query, if any, matches; at most 32 of them, none longer than 8192.
constexpr const char* faviconLinkScript = R"JS((() => {
  const icons = [];
  for (const link of document.querySelectorAll('link[rel]')) {
    const words = String(link.getAttribute('rel')).toLowerCase().split(/\s+/);
    if (!words.includes('icon')) continue;
    if (link.hasAttribute('media') && !window.matchMedia(link.getAttribute('media')).matches) continue;
    const href = link.getAttribute('href');
    if (!href || href.length > 8192) continue;
    icons.push(href);
    if (icons.length >= 32) break;
  }
  return { pageURL: document.URL, baseURI: document.baseURI, icons };
})())JS";

}  // namespace

void BrowserTab::discoverFavicons(WebKitWebView* view) {
    const auto page = addressOf(view);
    if (!page || !isWebURL(*page)) return;
    const Uuid token = favicon_.navigationID.get();
    // Read in the checks' own world: the page's scripts cannot change what
    // the list says, and the result is checked again in any case.
    tabview::evaluateScript(
        view, faviconLinkScript, pagescripts::checkWorld,
        [weak = std::weak_ptr<BrowserTab*>(self_), token, page = page->text()](WebKitWebView* view, JSCValue* result) {
            auto strong = weak.lock();
            if (strong) (*strong)->receiveFaviconLinks(view, token, page, result);
        });
}

void BrowserTab::receiveFaviconLinks(WebKitWebView* view, const Uuid& token, const std::string& page,
                                     JSCValue* result) {
    if (disposed_ || favicon_.navigationID.get() != token) return;
    if (view != webView()) return;
    const auto shown = addressOf(view);
    if (!shown || shown->text() != page) return;

    std::vector<std::string> icons;
    std::optional<std::string> base;
    const json::Json body = tabview::bodyOf(result);
    if (body.is_object()) {
        if (auto listed = body.find("pageURL"); listed != body.end() && listed->is_string()) {
            const auto parsed = WebAddress::parse(listed->get<std::string>());
            if (!parsed || parsed->text() != page) return;
        }
        if (auto links = body.find("icons"); links != body.end() && links->is_array()) {
            bool allTexts = true;
            for (const auto& link : *links) allTexts = allTexts && link.is_string();
            if (allTexts)
                for (const auto& link : *links) icons.push_back(link.get<std::string>());
        }
        if (auto given = body.find("baseURI"); given != body.end() && given->is_string())
            if (const auto parsed = WebAddress::parse(given->get<std::string>())) base = parsed->text();
    }
    favicon_.load(faviconCandidates(icons, page, base), token);
}

}  // namespace norvale
