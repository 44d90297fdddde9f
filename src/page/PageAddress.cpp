#include "page/PageAddress.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/WrittenAddress.hpp"
#include "page/documents/LocalPaths.hpp"

#include <gio/gio.h>

namespace norvale::pageaddress {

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

// The page's addresses are read as written (percent escapes as given, so
// what is checked is what was given): a page may report, and a saved tab
// hold, an address WebAddress would refuse or rewrite.

std::optional<std::string> filePathOf(std::string_view address) {
    const auto parsed = WrittenAddress::read(address);
    if (!parsed || parsed->scheme != "file") return std::nullopt;
    // A file on another machine is not a path here.
    if (parsed->host && !parsed->host->empty() && g_ascii_strcasecmp(parsed->host->c_str(), "localhost") != 0)
        return std::nullopt;
    // Unescaping refuses an escaped NUL, so a path never ends early.
    GMallocHolder<char> path(g_uri_unescape_string(parsed->path.c_str(), nullptr));
    if (!path.get() || path.get()[0] != '/') return std::nullopt;
    return std::string(path.get());
}

std::optional<std::string> withQueryAndFragmentOf(std::string_view address, std::string_view from) {
    auto target = WrittenAddress::read(address);
    const auto source = WrittenAddress::read(from);
    if (!target || !source) return std::nullopt;
    target->query = source->query;
    target->fragment = source->fragment;
    return target->text();
}

std::optional<std::string> standardizedFileAddress(std::string_view address) {
    const auto path = filePathOf(address);
    if (!path) return std::nullopt;
    std::string url = localpaths::fileURLOf(localpaths::standardizedPath(*path));
    if (url.empty()) return std::nullopt;
    return url;
}

}  // namespace norvale::pageaddress
