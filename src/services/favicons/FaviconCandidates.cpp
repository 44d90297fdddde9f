/*
 * Turns the icon links a page declares into an ordered list of absolute web addresses that ends
 * with the site's fallback icon. Each link is resolved against the base, stripped of its fragment
 * and compared as text with the addresses already kept, so none appears twice. Nothing is stored
 * between calls, and the page's own order is preserved.
 */
#include "services/favicons/FaviconCandidates.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/UnicodeText.hpp"

#include <glib.h>

#include <algorithm>

namespace norvale {

namespace {

// The address built from parts of a web address: scheme, host and port as
// given, no user information.
std::optional<WebAddress> joined(const WebAddress& from, const char* path, const char* query) {
    // The encoded flag leaves existing percent escapes alone, and a port of -1 tells GLib to write
    // none.
    GMallocHolder<char> text(g_uri_join(G_URI_FLAGS_ENCODED, from.scheme().c_str(), nullptr,
                                        from.host() ? from.host()->c_str() : nullptr, from.port().value_or(-1), path,
                                        query, nullptr));
    if (!text.get()) return std::nullopt;
    return WebAddress::parse(text.get());
}

// The link resolved against the base, when it is a web address; without its
// fragment, query and port kept.
std::optional<WebAddress> candidate(const std::string& link, const WebAddress& base) {
    GMallocHolder<char> absolute(
        g_uri_resolve_relative(base.text().c_str(), link.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!absolute.get()) return std::nullopt;
    auto resolved = parseWebURL(absolute.get());
    if (!resolved) return std::nullopt;
    // Links that differ only after the # become the same text here, so the duplicate test counts
    // them once.
    if (!resolved->fragment()) return resolved;
    auto bare = joined(*resolved, resolved->path().c_str(), resolved->query() ? resolved->query()->c_str() : nullptr);
    if (!bare || !isWebURL(*bare)) return std::nullopt;
    return bare;
}

}  // namespace

std::vector<std::string> faviconCandidates(const std::vector<std::string>& links, std::string_view pageURL,
                                           const std::optional<std::string>& baseURL) {
    std::vector<std::string> result;
    const auto page = parseWebURL(pageURL);
    if (!page) return result;
    // A base that does not parse counts as no base.
    std::optional<WebAddress> base = baseURL ? WebAddress::parse(*baseURL) : std::nullopt;
    const WebAddress& resolveAgainst = base ? *base : *page;

    const std::size_t examined = std::min(links.size(), faviconLinksExamined);
    // Skipped links still use up the examined count: if the first 32 of 40 are empty, the last 8
    // are never looked at.
    for (std::size_t i = 0; i < examined && result.size() < faviconDeclaredCandidates; ++i) {
        const std::string& link = links[i];
        if (link.empty() || isLongerThan(link, faviconLongestLink)) continue;
        auto address = candidate(link, resolveAgainst);
        if (!address) continue;
        if (std::find(result.begin(), result.end(), address->text()) == result.end()) result.push_back(address->text());
    }

    // Built from the page, not the base, so a base on another host does not move it. It comes
    // after the loop, so it can be a ninth entry.
    const auto fallback = joined(*page, faviconFallbackPath, nullptr);
    if (fallback && std::find(result.begin(), result.end(), fallback->text()) == result.end())
        result.push_back(fallback->text());
    return result;
}

}  // namespace norvale
