#pragma once

// Which icon addresses a page offers, in the order they are tried.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// Limits on what a page reports; a page cannot make the browser examine more.
constexpr std::size_t faviconLinksExamined = 32;
constexpr std::size_t faviconLongestLink = 8192;  // characters
constexpr std::size_t faviconDeclaredCandidates = 8;
constexpr std::size_t faviconLookupCandidates = 9;
constexpr const char* faviconFallbackPath = "/favicon.ico";

// The main-loop priority of icon work (transfers, decode answers, lookup
// steps): below input and drawing, so many icons arriving at once never hold
// up the window.
constexpr int faviconWorkPriority = 300;  // G_PRIORITY_LOW

// The icon addresses to try for a page: up to eight of the page's icon links
// (first 32 examined, resolved against `baseURL` or else `pageURL`, web
// addresses only, fragment removed, no duplicates) followed by the site's
// "/favicon.ico" unless a link already is that address. Empty when the page
// itself is not a web address.
std::vector<std::string> faviconCandidates(const std::vector<std::string>& links, std::string_view pageURL,
                                           const std::optional<std::string>& baseURL = std::nullopt);

}  // namespace norvale
