#include "services/favicons/FaviconCandidates.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace norvale {

namespace {

// Percent-encoding is kept as written; default ports and the case of the
// scheme are normalised, so "http://h:80/x" and "http://h/x" are one address.
constexpr GUriFlags parseFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view text, GUri* base = nullptr) {
    const std::string owned(text);
    GUri* uri = base ? g_uri_parse_relative(base, owned.c_str(), parseFlags, nullptr)
                     : g_uri_parse(owned.c_str(), parseFlags, nullptr);
    return UriPtr(uri);
}

std::string text(GUri* uri) {
    char* s = g_uri_to_string(uri);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

bool isWebAddress(GUri* uri) {
    const char* scheme = g_uri_get_scheme(uri);
    if (!scheme || (g_ascii_strcasecmp(scheme, "https") != 0 && g_ascii_strcasecmp(scheme, "http") != 0)) return false;
    const char* host = g_uri_get_host(uri);
    if (!host || !*host) return false;
    // The parser lets spaces and control characters through in a host; no such
    // address can be reached, so it does not resolve.
    for (const char* c = host; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7f) return false;
    return g_uri_get_userinfo(uri) == nullptr;
}

}  // namespace

bool isWebAddress(std::string_view address) {
    auto uri = parse(address);
    return uri && isWebAddress(uri.get());
}

std::vector<std::string> faviconCandidates(const std::vector<std::string>& links, std::string_view pageURL,
                                           const std::optional<std::string>& baseURL) {
    std::vector<std::string> result;
    auto page = parse(pageURL);
    if (!page || !isWebAddress(page.get())) return result;
    UriPtr base = baseURL ? parse(*baseURL) : nullptr;
    GUri* resolveAgainst = base ? base.get() : page.get();

    const std::size_t examined = std::min(links.size(), faviconLinksExamined);
    for (std::size_t i = 0; i < examined && result.size() < faviconDeclaredCandidates; ++i) {
        const std::string& link = links[i];
        if (link.empty() || !g_utf8_validate(link.data(), static_cast<gssize>(link.size()), nullptr)) continue;
        if (static_cast<std::size_t>(g_utf8_strlen(link.data(), static_cast<gssize>(link.size()))) > faviconLongestLink)
            continue;
        auto resolved = parse(link, resolveAgainst);
        if (!resolved || !isWebAddress(resolved.get())) continue;
        GUri* withoutFragment = g_uri_build(parseFlags, g_uri_get_scheme(resolved.get()), nullptr,
                                            g_uri_get_host(resolved.get()), g_uri_get_port(resolved.get()),
                                            g_uri_get_path(resolved.get()), g_uri_get_query(resolved.get()), nullptr);
        std::string candidate = text(withoutFragment);
        g_uri_unref(withoutFragment);
        if (candidate.empty()) continue;
        if (std::find(result.begin(), result.end(), candidate) == result.end()) result.push_back(std::move(candidate));
    }

    GUri* fallbackUri = g_uri_build(parseFlags, g_uri_get_scheme(page.get()), nullptr, g_uri_get_host(page.get()),
                                    g_uri_get_port(page.get()), faviconFallbackPath, nullptr, nullptr);
    std::string fallback = text(fallbackUri);
    g_uri_unref(fallbackUri);
    if (!fallback.empty() && std::find(result.begin(), result.end(), fallback) == result.end())
        result.push_back(std::move(fallback));
    return result;
}

}  // namespace norvale
