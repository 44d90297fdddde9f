// The messages a page's scripts post to the browser, as a tab receives them:
// the body is the JSON text of the posted value, read as tabview::bodyOf
// reads it, and goes to the reader of its handler. The first byte picks the
// handler.

#include "FuzzSupport.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"
#include "page/console/PageConsole.hpp"
#include "page/context/PageContextTarget.hpp"
#include "page/media/PageMediaControl.hpp"
#include "services/favicons/FaviconCandidates.hpp"

using namespace norvale;

namespace {

// Text that does not parse becomes a null body instead of ending the run, so the handlers also
// meet a value that is neither an object nor an array.
json::Json bodyOf(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// An absent address passes, since each address of a target is optional. One that is present must
// parse as a web address and keep within the length limit.
void checkAddress(const std::optional<std::string>& address) {
    if (!address) return;
    fuzz::check(parseWebURL(*address).has_value(), "a reported address is a web address", *address);
    fuzz::check(!isLongerThan(*address, PageContextTarget::maximumURLCharacters), "addresses within their limit");
}

// A body that gives no target is a valid outcome. Otherwise all four addresses go through
// checkAddress, and the two free texts are held to their own limits.
void contextTarget(const json::Json& body) {
    const auto target = PageContextTarget::parse(body, 1.0);
    if (!target) return;
    checkAddress(target->linkURL);
    checkAddress(target->imageURL);
    checkAddress(target->mediaURL);
    checkAddress(target->pageURL);
    fuzz::check(!isLongerThan(target->linkText, PageContextTarget::maximumLinkTextCharacters), "link text cut");
    fuzz::check(!isLongerThan(target->selection, PageContextTarget::maximumSelectionCharacters), "selection cut");
}

void console(const json::Json& body) {
    PageConsole console;
    // The same message is added three times, so the entries are also checked after repeats. The
    // number of entries is not checked, just their text.
    for (int i = 0; i < 3; ++i) console.appendMessage(body);
    for (const auto& entry : console.entries()) {
        fuzz::check(!entry.text.empty(), "no empty console line");
        fuzz::check(!isLongerThan(entry.text, PageConsole::maximumEntryCharacters), "console lines cut");
    }
}

void media(const json::Json& body) {
    // As BrowserTab::handleScriptMessage hands it on.
    const auto report = mediaReportOf(body);
    if (!report) return;
    // Both ends are allowed: zero and the maximum itself pass.
    fuzz::check(report->playing >= 0 && report->playing <= PageMediaReport::maximumCount, "playing count in range");
    fuzz::check(report->paused >= 0 && report->paused <= PageMediaReport::maximumCount, "paused count in range");
}

// As BrowserTab::receiveFaviconLinks reads the icon links of a page.
void faviconLinks(const json::Json& body) {
    const std::string page = "https://page.example/dir/index.html";
    std::vector<std::string> icons;
    std::optional<std::string> base;
    if (!body.is_object()) return;
    if (auto links = body.find("icons"); links != body.end() && links->is_array()) {
        // One entry that is not text discards the whole list: ["a", 1] gives no icons, not one.
        // The candidates are still asked for then, with an empty list.
        bool allTexts = true;
        for (const auto& link : *links) allTexts = allTexts && link.is_string();
        if (allTexts)
            for (const auto& link : *links) icons.push_back(link.get<std::string>());
    }
    // A missing, non-text or unparsable base leaves the optional empty. A good one is passed on in
    // its parsed form, not as the page wrote it.
    if (auto given = body.find("baseURI"); given != body.end() && given->is_string())
        if (const auto parsed = WebAddress::parse(given->get<std::string>())) base = parsed->text();
    const auto candidates = faviconCandidates(icons, page, base);
    fuzz::check(candidates.size() <= faviconLookupCandidates, "at most the candidate limit");
    for (const auto& candidate : candidates) {
        const auto address = parseWebURL(candidate);
        // Has to come before the fragment check, which reads through this optional.
        fuzz::check(address.has_value(), "an icon candidate is a web address", candidate);
        fuzz::check(!address->fragment(), "an icon candidate has no fragment", candidate);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t handler = input.byte();
    // Parsed once, before the handler is chosen, so each handler sees the same reading of the
    // text.
    const json::Json body = bodyOf(input.rest());
    switch (handler % 4) {
        case 0:
            contextTarget(body);
            break;
        case 1:
            console(body);
            break;
        case 2:
            media(body);
            break;
        default:
            faviconLinks(body);
            break;
    }
    return 0;
}

// The same deep value posted to each handler.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    // Shapes 0 to 3 become the digits '0' to '3', bytes 48 to 51, whose remainders by 4 are 0 to
    // 3. Each shape so reaches the handler of its own number.
    if (shape > 3) return {};
    std::string text(1, static_cast<char>('0' + shape));
    // The shallow members give the console, media and icon readers fields they may look for, while
    // the depth sits under a key of its own.
    text += R"({"text":"x","playing":1,"paused":0,"icons":[],"deep":)";
    text.append(levels, '[');
    // Without the closing part, both the arrays and the object stay open and the text is cut off
    // at its deepest point.
    if (closed) {
        text.append(levels, ']');
        text += "}";
    }
    return text;
}
