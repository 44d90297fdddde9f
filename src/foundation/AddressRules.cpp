#include "foundation/AddressRules.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"

#include <glib.h>

namespace norvale {

namespace {

struct EngineEndpoint {
    const char* host;
    const char* path;
};

EngineEndpoint endpointOf(SearchEngine engine) {
    switch (engine) {
        case SearchEngine::google:
            return {"www.google.com", "/search"};
        case SearchEngine::duckDuckGo:
            return {"duckduckgo.com", "/"};
        case SearchEngine::bing:
            return {"www.bing.com", "/search"};
    }
    return {"www.google.com", "/search"};
}

// Prefixes that mark a typed text as an address even without "://".
constexpr std::string_view kExplicitSchemePrefixes[] = {"javascript:", "data:", "file:", "about:", "mailto:"};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
bool isSchemeCharacter(char c) { return isASCIILetter(c) || isASCIIDigit(c) || c == '+' || c == '-' || c == '.'; }

// ^[A-Za-z][A-Za-z0-9+.-]*://  Only a text that begins like an address is
// taken as one: "how to use http://x in python" is a search.
bool startsWithSchemeAndSlashes(std::string_view text) {
    if (text.empty() || !isASCIILetter(text.front())) return false;
    std::size_t i = 1;
    while (i < text.size() && isSchemeCharacter(text[i])) ++i;
    return text.substr(i, 3) == "://";
}

// ^[a-z][a-z0-9+.-]*$ over an already lower-cased scheme.
bool isPlainScheme(std::string_view scheme) {
    if (scheme.empty() || scheme.front() < 'a' || scheme.front() > 'z') return false;
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || isASCIIDigit(c) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

bool isExplicitAddress(std::string_view text) {
    if (startsWithSchemeAndSlashes(text)) return true;
    // Every prefix is ASCII and short: lower-case only what can match.
    const std::string head = lowercased(text.substr(0, 16));
    for (auto prefix : kExplicitSchemePrefixes)
        if (startsWith(head, prefix)) return true;
    return false;
}

// `text` cut at the first `separator` only, with empty pieces left out.
struct Pieces {
    std::string_view first;   // the text itself when no piece is left
    std::string_view second;  // everything after the separator, when both sides hold text
    std::size_t count = 0;
};
Pieces splitOnce(std::string_view text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}, text.empty() ? 0u : 1u};
    const auto head = text.substr(0, at);
    const auto tail = text.substr(at + 1);
    if (!head.empty() && !tail.empty()) return {head, tail, 2};
    if (!head.empty()) return {head, {}, 1};
    if (!tail.empty()) return {tail, {}, 1};
    return {text, {}, 0};
}

// A query value percent-encoded byte by byte: everything but the unreserved
// characters and the delimiters a value may hold unescaped. "+" is escaped
// too, so no engine reads it as a space.
std::string encodedQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (char c : value) {
        if (isASCIILetter(c) || isASCIIDigit(c) ||
            std::string_view("-._~!$'()*,;:@/?").find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string homeFolder() {
    // Read HOME each time, as the shell would expand "~"; GLib's answer is
    // the fallback.
    const char* home = g_getenv("HOME");
    if (home && g_path_is_absolute(home)) return home;
    return g_get_home_dir();
}

// A text without white space that looks like a host name, typed without a
// scheme, completed to a web address; none when it does not look like one.
std::optional<AddressResult> completedHost(std::string_view text) {
    const auto addressPart = splitOnce(text, '/').first;
    const auto portPieces = splitOnce(addressPart, ':');
    const auto hostPart = portPieces.first;
    const bool loopbackIPv6 = startsWith(text, "[::1]");
    const bool looksLikeHost = hostPart.find('.') != std::string_view::npos || hostPart == "localhost" || loopbackIPv6;
    // One piece ("example.com", "example.com:"), or digits of any script after
    // the first colon.
    const bool numericPort = portPieces.count == 1 || (portPieces.count == 2 && isAllNumeric(portPieces.second));
    if (!looksLikeHost || !(numericPort || loopbackIPv6)) return std::nullopt;

    const bool local = hostPart == "localhost" || hostPart == "127.0.0.1" || loopbackIPv6;
    std::string completed = local ? "http://" : "https://";
    completed.append(text);
    auto url = WebAddress::parse(completed);
    if (!url || !isWebURL(*url)) return AddressResult(AddressError::invalid());
    return AddressResult(std::move(*url));
}

}  // namespace

std::string AddressError::description() const {
    switch (kind_) {
        case Kind::empty:
            return localizedText("Type an address or a search.", "Bir adres veya arama yazın.");
        case Kind::unsupportedScheme:
            return localizedText("This address type is not supported.", "Bu adres türü desteklenmiyor.");
        case Kind::invalid:
            return localizedText("This address cannot be opened.", "Bu adres açılamıyor.");
    }
    return {};
}

const std::unordered_set<std::string>& internalSchemes() {
    static const std::unordered_set<std::string> schemes{
        "http",         "https",  "about",    "javascript",  "data", "blob", "file", "filesystem",
        "applewebdata", "webkit", "resource", "view-source", "ftp",  "ftps", "ws",   "wss"};
    return schemes;
}

bool isWebURL(const WebAddress& url) {
    const std::string scheme = lowercased(url.scheme());
    if (scheme != "https" && scheme != "http") return false;
    if (!url.host() || url.host()->empty()) return false;
    return !url.user() && !url.password();
}

bool isLocalFileURL(const WebAddress& url) {
    if (lowercased(url.scheme()) != "file") return false;
    if (url.host() && !url.host()->empty() && lowercased(*url.host()) != "localhost") return false;
    if (url.user() || url.password() || url.port()) return false;
    if (!startsWith(url.path(), "/")) return false;
    return !isLongerThan(url.text(), kMaximumAddressLength);
}

std::optional<WebAddress> externalApplicationURL(const WebAddress& url) {
    const std::string scheme = lowercased(url.scheme());
    if (scheme.empty() || internalSchemes().count(scheme)) return std::nullopt;
    if (!isPlainScheme(scheme)) return std::nullopt;
    if (isLongerThan(url.text(), kMaximumAddressLength)) return std::nullopt;
    if (containsControlOrFormat(url.text())) return std::nullopt;
    return url;
}

AddressResult searchURL(SearchEngine engine, std::string_view query) {
    const auto trimmed = trimmedWhitespaceAndNewlines(query);
    if (trimmed.empty()) return AddressError::empty();
    if (isLongerThan(trimmed, kMaximumAddressLength)) return AddressError::invalid();
    const std::string encoded = encodedQueryValue(trimmed);
    const auto endpoint = endpointOf(engine);
    std::string address = "https://";
    address.append(endpoint.host).append(endpoint.path).append("?q=").append(encoded);
    auto url = WebAddress::parse(address);
    if (!url) return AddressError::invalid();
    return std::move(*url);
}

AddressResult resolveAddress(std::string_view rawText, SearchEngine engine) {
    const auto text = trimmedWhitespaceAndNewlines(rawText);
    if (text.empty()) return AddressError::empty();
    if (isLongerThan(text, kMaximumAddressLength)) return AddressError::invalid();

    // A file path.
    if (startsWith(text, "/") || startsWith(text, "~/")) {
        std::string path = text.front() == '~' ? homeFolder() + std::string(text.substr(1)) : std::string(text);
        auto url = WebAddress::fileAddress(path);
        if (!url) return AddressError::invalid();
        return std::move(*url);
    }

    // An explicit address.
    if (isExplicitAddress(text)) {
        auto url = WebAddress::parse(text);
        if (!url) return AddressError::unsupportedScheme();
        if (isWebURL(*url) || isLocalFileURL(*url) || externalApplicationURL(*url)) return std::move(*url);
        return AddressError::unsupportedScheme();
    }

    // A text with white space inside is a phrase: never a host, and never an
    // address for another application ("Re: meeting notes").
    const bool phrase = containsWhitespace(text);
    if (!phrase) {
        if (auto host = completedHost(text)) return std::move(*host);
        if (auto url = WebAddress::parse(text); url && !url->scheme().empty()) {
            if (externalApplicationURL(*url)) return std::move(*url);
            return AddressError::unsupportedScheme();
        }
        // An address of some scheme that leaves nothing to hand on.
        if (WebAddress::hasNoWrittenForm(text)) return AddressError::unsupportedScheme();
    }
    return searchURL(engine, text);
}

std::optional<WebAddress> parseWebURL(std::string_view text) {
    auto url = WebAddress::parse(text);
    if (!url || !isWebURL(*url)) return std::nullopt;
    return url;
}

}  // namespace norvale
