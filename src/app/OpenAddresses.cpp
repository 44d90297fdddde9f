#include "app/OpenAddresses.hpp"

#include <glib.h>

namespace norvale {

namespace {

bool isAcceptedWebAddress(const WebAddress& address) {
    if (address.scheme() != "http" && address.scheme() != "https") return false;
    if (!address.host() || address.host()->empty()) return false;
    // Any user part, even an empty one, is refused: an address that carries
    // credentials is not opened on another program's say-so.
    return !address.user() && !address.password();
}

bool isAcceptedLocalFile(const WebAddress& address) {
    if (address.scheme() != "file") return false;
    if (address.host() && !address.host()->empty() && g_ascii_strcasecmp(address.host()->c_str(), "localhost") != 0)
        return false;
    if (address.user() || address.password() || address.port()) return false;
    if (address.path().empty() || address.path().front() != '/') return false;
    return address.text().size() <= maximumOpenedFileAddressCharacters;
}

}  // namespace

std::vector<WebAddress> acceptedOpenAddresses(const std::vector<std::string>& addresses) {
    std::vector<WebAddress> accepted;
    for (const auto& text : addresses) {
        const auto address = WebAddress::parse(text);
        if (!address) continue;
        if (isAcceptedWebAddress(*address) || isAcceptedLocalFile(*address)) accepted.push_back(*address);
    }
    return accepted;
}

}  // namespace norvale
