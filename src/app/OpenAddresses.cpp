/*
 * Parses each text and keeps the address only if it passes the web or local-file test; one bad
 * text does not affect the rest.
 */
#include "app/OpenAddresses.hpp"

#include "foundation/AddressRules.hpp"

namespace norvale {

std::vector<WebAddress> acceptedOpenAddresses(const std::vector<std::string>& addresses) {
    std::vector<WebAddress> accepted;
    for (const auto& text : addresses) {
        const auto address = WebAddress::parse(text);
        if (!address) continue;
        if (isWebURL(*address) || isLocalFileURL(*address)) accepted.push_back(*address);
    }
    return accepted;
}

}  // namespace norvale
