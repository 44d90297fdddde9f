#include "page/PageAddress.hpp"

#include "page/PageText.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>

namespace norvale::pageaddress {

namespace {

struct ParsedURI {
    GUri* uri = nullptr;
    ParsedURI(const ParsedURI&) = delete;
    ParsedURI& operator=(const ParsedURI&) = delete;
    explicit ParsedURI(std::string_view address) {
        // GUri needs a terminated string, and an embedded NUL is never part of an address.
        if (address.find('\0') != std::string_view::npos) return;
        const std::string text(address);
        // Percent escapes are left as written, so what is checked is what was given.
        uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    }
    ~ParsedURI() {
        if (uri) g_uri_unref(uri);
    }
    explicit operator bool() const { return uri != nullptr; }
};

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return out;
}

bool hasCredentials(GUri* uri) {
    // Without G_URI_FLAGS_HAS_PASSWORD the whole user information is the user.
    return g_uri_get_user(uri) != nullptr || g_uri_get_password(uri) != nullptr;
}

constexpr std::array<std::string_view, 16> internalSchemes{
    "http",         "https",  "about",    "javascript",  "data", "blob", "file", "filesystem",
    "applewebdata", "webkit", "resource", "view-source", "ftp",  "ftps", "ws",   "wss",
};

bool isSchemeText(std::string_view scheme) {
    if (scheme.empty() || !g_ascii_islower(scheme.front())) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return g_ascii_islower(c) || g_ascii_isdigit(c) || c == '+' || c == '.' || c == '-';
    });
}

bool hasControlOrFormatCharacter(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return true;
        const GUnicodeType type = g_unichar_type(c);
        if (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT) return true;
        p = g_utf8_next_char(p);
    }
    return false;
}

}  // namespace

std::string schemeOf(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = address.substr(0, colon);
    if (!g_ascii_isalpha(scheme.front())) return {};
    for (unsigned char c : scheme)
        if (!g_ascii_isalnum(c) && c != '+' && c != '.' && c != '-') return {};
    return std::string(scheme);
}

bool isWebURL(std::string_view address) {
    ParsedURI parsed(address);
    if (!parsed) return false;
    const std::string scheme = lowercased(g_uri_get_scheme(parsed.uri));
    if (scheme != "http" && scheme != "https") return false;
    const char* host = g_uri_get_host(parsed.uri);
    return host && *host && !hasCredentials(parsed.uri);
}

bool isLocalFileURL(std::string_view address) {
    ParsedURI parsed(address);
    if (!parsed) return false;
    if (lowercased(g_uri_get_scheme(parsed.uri)) != "file") return false;
    const char* host = g_uri_get_host(parsed.uri);
    if (host && *host && lowercased(host) != "localhost") return false;
    if (hasCredentials(parsed.uri) || g_uri_get_port(parsed.uri) != -1) return false;
    const char* path = g_uri_get_path(parsed.uri);
    if (!path || path[0] != '/') return false;
    return !hasMoreCharactersThan(address, maximumAddressCharacters);
}

std::optional<std::string> externalApplicationURL(std::string_view address) {
    const std::string scheme = lowercased(schemeOf(address));
    if (scheme.empty() || !isSchemeText(scheme)) return std::nullopt;
    if (std::find(internalSchemes.begin(), internalSchemes.end(), scheme) != internalSchemes.end()) return std::nullopt;
    if (hasMoreCharactersThan(address, maximumAddressCharacters)) return std::nullopt;
    if (hasControlOrFormatCharacter(address)) return std::nullopt;
    if (!ParsedURI(address)) return std::nullopt;
    return std::string(address);
}

std::optional<std::string> filePathOf(std::string_view address) {
    ParsedURI parsed(address);
    if (!parsed || g_ascii_strcasecmp(g_uri_get_scheme(parsed.uri), "file") != 0) return std::nullopt;
    // A file on another machine is not a path here.
    const char* host = g_uri_get_host(parsed.uri);
    if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0) return std::nullopt;
    // Unescaping refuses an escaped NUL, so a path never ends early.
    char* path = g_uri_unescape_string(g_uri_get_path(parsed.uri), nullptr);
    std::optional<std::string> out;
    if (path && path[0] == '/') out = path;
    g_free(path);
    return out;
}

std::optional<std::string> withQueryAndFragmentOf(std::string_view address, std::string_view from) {
    ParsedURI target(address);
    ParsedURI source(from);
    if (!target || !source) return std::nullopt;
    char* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(target.uri), g_uri_get_userinfo(target.uri),
                              g_uri_get_host(target.uri), g_uri_get_port(target.uri), g_uri_get_path(target.uri),
                              g_uri_get_query(source.uri), g_uri_get_fragment(source.uri));
    std::optional<std::string> out;
    if (joined) out = joined;
    g_free(joined);
    return out;
}

}  // namespace norvale::pageaddress
