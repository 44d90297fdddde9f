#include "page/logins/BrowserLogin.hpp"

#include "foundation/WebAddress.hpp"

#include <glib.h>

namespace norvale {

BrowserLogin BrowserLogin::fromJSON(const json::Json& object) {
    return {json::required<std::string>(object, "username"), json::required<std::string>(object, "password")};
}

json::Json BrowserLogin::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, "username", username);
    json::put(object, "password", password);
    return object;
}

std::optional<std::string> loginOrigin(std::string_view address) {
    const auto url = WebAddress::parse(address);
    if (!url || url->scheme() != "https") return std::nullopt;
    if (!url->host() || url->host()->empty()) return std::nullopt;
    // An address with credentials in it is never one to hand a login to.
    if (url->user() || url->password()) return std::nullopt;
    std::string host = *url->host();
    for (char& c : host) c = g_ascii_tolower(c);
    // An IPv6 host comes without its brackets.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string origin = "https://" + host;
    if (url->port() && *url->port() != 443) origin += ":" + std::to_string(*url->port());
    return origin;
}

}  // namespace norvale
