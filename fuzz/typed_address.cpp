// What a person types into the address field, and any address text the
// browser parses. The first byte picks the search engine, or plain parsing.

#include "FuzzSupport.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/WebAddress.hpp"

#include <libsoup/soup.h>

using namespace norvale;

namespace {

// The host the network layer takes from the address text when it opens it.
std::optional<std::string> openedHost(const std::string& text) {
    // Parsing with libsoup's own HTTP flags gives the reading that libsoup works with, which the
    // host comparison depends on.
    GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) fuzz::fail("the network layer parses the address", text);
    std::optional<std::string> host;
    // The host text belongs to the GUri, so it is copied into the string before the unref below.
    // An address without a host leaves the optional empty.
    if (const char* h = g_uri_get_host(uri)) host = h;
    g_uri_unref(uri);
    return host;
}

// The text form must be a fixed point: parsing it gives the same text and the same parts.
void checkAddress(const WebAddress& address) {
    const auto again = WebAddress::parse(address.text());
    fuzz::check(again.has_value(), "an address parses again", address.text());
    fuzz::check(again->text() == address.text(), "an address parses again to itself", address.text());
    // Equal texts are not taken as enough; each part is compared too, with an absent part
    // differing from an empty one wherever the part is optional.
    fuzz::check(again->host() == address.host() && again->scheme() == address.scheme() &&
                    again->port() == address.port() && again->path() == address.path() &&
                    again->query() == address.query() && again->fragment() == address.fragment() &&
                    again->user() == address.user() && again->password() == address.password(),
                "an address parses again to the same parts", address.text());
    // The host comparison is limited to web addresses, since the flags above are those for HTTP.
    if (isWebURL(address)) {
        const auto host = openedHost(address.text());
        // Two missing hosts would compare equal as optionals, so both are first required to be
        // present.
        fuzz::check(host.has_value() && address.host() && *host == *address.host(), "its host is the host it opens",
                    address.text() + " -> " + host.value_or("(none)"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // Values 0 to 2 index the engine array below, and 3 means plain parsing; that case has to
    // return before the array is used.
    const std::uint8_t mode = input.byte() % 4;
    const std::string_view text = input.rest();
    if (mode == 3) {
        if (const auto address = WebAddress::parse(text)) checkAddress(*address);
        return 0;
    }
    const SearchEngine engines[] = {SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::bing};
    const AddressResult result = resolveAddress(text, engines[mode]);
    // Text that resolves to no address is a valid outcome, and the address may be read only after
    // this test.
    if (!result.hasAddress()) return 0;
    const WebAddress& address = result.address();
    fuzz::check(isWebURL(address) || isLocalFileURL(address) || externalApplicationURL(address).has_value(),
                "a typed address is a web page, a local file or another application's", address.text());
    // The resolved address goes through the same round trip as one that was parsed directly.
    checkAddress(address);
    return 0;
}
