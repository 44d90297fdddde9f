#include "page/PageAddress.hpp"

#include "foundation/AddressRules.hpp"
#include "page/documents/LocalPaths.hpp"

#include <gio/gio.h>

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

bool isLocalFileAddress(std::string_view address) {
    const auto url = WebAddress::parse(address);
    return url && isLocalFileURL(*url);
}

std::optional<std::string> externalApplicationAddress(std::string_view address) {
    const auto url = WebAddress::parse(address);
    if (!url) return std::nullopt;
    const auto external = externalApplicationURL(*url);
    if (!external) return std::nullopt;
    return external->text();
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

std::optional<std::string> standardizedFileAddress(std::string_view address) {
    const auto path = filePathOf(address);
    if (!path) return std::nullopt;
    std::string url = localpaths::fileURLOf(localpaths::standardizedPath(*path));
    if (url.empty()) return std::nullopt;
    return url;
}

}  // namespace norvale::pageaddress
