#include "foundation/WebAddress.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/GUriHolder.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/WrittenAddress.hpp"

#include <glib.h>

#include <cstring>

namespace norvale {

namespace {

std::optional<std::string> optionalText(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

// Characters that never stand in a host name (besides white space and
// controls): they end the host, or belong to another part of an address.
bool isForbiddenInHost(char c) { return std::strchr("#%/:<>?@[\\]^|", c) != nullptr; }

// The host as written, percent-decoded, before GUri maps it to ASCII; none
// when it is not acceptable.
std::optional<std::string> decodedHost(const char* encodedHost) {
    if (!encodedHost || !*encodedHost) return std::string();
    GMallocHolder<char> decoded(g_uri_unescape_string(encodedHost, nullptr));
    if (!decoded.get()) return std::nullopt;  // bad escapes or an escaped NUL
    const std::string_view host(decoded.get());
    if (!g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr)) return std::nullopt;
    if (containsWhitespace(host) || containsControlOrFormat(host)) return std::nullopt;
    // GUri has checked a bracketed IPv6 literal and handed it over without
    // its brackets; its colons are the only forbidden characters allowed.
    if (g_hostname_is_ip_address(decoded.get())) return std::string(host);
    for (char c : host)
        if (isForbiddenInHost(c)) return std::nullopt;
    return std::string(host);
}

bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);

}  // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    if (containsControlOrFormat(text)) return std::nullopt;
    const std::string owned(text);

    // Split without the DNS rules first, to see the host as it was written.
    GMallocHolder<char> scheme, userinfo, rawHost, path, query, fragment;
    int port = -1;
    if (!g_uri_split(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), scheme.out(),
                     userinfo.out(), rawHost.out(), &port, path.out(), query.out(), fragment.out(), nullptr))
        return std::nullopt;
    const auto host = decodedHost(rawHost.get());
    if (!host) return std::nullopt;
    std::string toParse = owned;
    if (!isASCII(*host)) {
        // GLib lower-cases an international host name in the process locale
        // before it maps it to ASCII, so on a Turkish desktop "IĞDIR.com"
        // would become another site's name. Lower-cased here, locale-free,
        // there is nothing left for the locale to change.
        GMallocHolder<char> joined(g_uri_join(G_URI_FLAGS_ENCODED, scheme.get(), userinfo.get(),
                                              lowercased(*host).c_str(), port, path.get(), query.get(),
                                              fragment.get()));
        if (!joined.get()) return std::nullopt;
        toParse = joined.get();
    }

    const auto parsed = GUriHolder::adopt(g_uri_parse(toParse.c_str(), kFlags, nullptr));
    if (!parsed) return std::nullopt;
    // The international-name mapping turns full-width characters into their
    // plain forms ("＠" into "@", "／" into "/"): a host checked as written can
    // come out of it as something another reader splits elsewhere.
    if (const char* mapped = g_uri_get_host(parsed.get()); mapped && *mapped && !g_hostname_is_ip_address(mapped)) {
        const std::string_view host(mapped);
        if (containsWhitespace(host) || containsControlOrFormat(host)) return std::nullopt;
        for (char c : host)
            if (isForbiddenInHost(c)) return std::nullopt;
    }
    // Dot segments removed from a path without a host can leave it starting
    // with "//", which no address can be written with.
    const char* uriPath = g_uri_get_path(parsed.get());
    if (!g_uri_get_host(parsed.get()) && uriPath && uriPath[0] == '/' && uriPath[1] == '/') return std::nullopt;
    WebAddress address;
    GMallocHolder<char> absolute(g_uri_to_string(parsed.get()));
    if (!absolute.get() || !*absolute.get()) return std::nullopt;
    address.text_ = absolute.get();
    address.scheme_ = g_uri_get_scheme(parsed.get());
    address.host_ = optionalText(g_uri_get_host(parsed.get()));
    address.user_ = optionalText(g_uri_get_user(parsed.get()));
    address.password_ = optionalText(g_uri_get_password(parsed.get()));
    if (const int port = g_uri_get_port(parsed.get()); port >= 0) address.port_ = port;
    address.path_ = g_uri_get_path(parsed.get());
    address.query_ = optionalText(g_uri_get_query(parsed.get()));
    address.fragment_ = optionalText(g_uri_get_fragment(parsed.get()));
    return address;
}

bool WebAddress::hasNoWrittenForm(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string owned(text);
    const auto parsed = GUriHolder::adopt(g_uri_parse(owned.c_str(), kFlags, nullptr));
    if (!parsed || g_uri_get_host(parsed.get())) return false;
    const char* path = g_uri_get_path(parsed.get());
    return path && path[0] == '/' && path[1] == '/';
}

std::optional<WebAddress> WebAddress::fileAddress(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') return std::nullopt;
    if (absolutePath.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string path(absolutePath);
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri.get()) return std::nullopt;
    return parse(uri.get());
}

std::optional<WrittenAddress> WrittenAddress::read(std::string_view text, Escapes escapes) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string owned(text);
    const auto flags = escapes == Escapes::kept ? G_URI_FLAGS_ENCODED : G_URI_FLAGS_NONE;
    const auto parsed = GUriHolder::adopt(g_uri_parse(owned.c_str(), flags, nullptr));
    if (!parsed) return std::nullopt;
    GUri* uri = parsed.get();
    WrittenAddress out;
    out.scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    out.userInfo = optionalText(g_uri_get_userinfo(uri));
    out.host = optionalText(g_uri_get_host(uri));
    out.port = g_uri_get_port(uri);
    out.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    out.query = optionalText(g_uri_get_query(uri));
    out.fragment = optionalText(g_uri_get_fragment(uri));
    return out;
}

std::optional<std::string> WrittenAddress::text() const {
    const auto part = [](const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; };
    GMallocHolder<char> joined(g_uri_join(G_URI_FLAGS_ENCODED, scheme.c_str(), part(userInfo), part(host), port,
                                          path.c_str(), part(query), part(fragment)));
    if (!joined.get()) return std::nullopt;
    return std::string(joined.get());
}

}  // namespace norvale
