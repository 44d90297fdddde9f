#pragma once

// What a line of typed text means: a web address, a local file, an address
// for another application, or a search; and the tests every part of the
// browser uses to decide how an address is handled. Pure functions, any
// thread.

#include "foundation/Errors.hpp"
#include "foundation/Json.hpp"
#include "foundation/WebAddress.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>

namespace norvale {

// The search engines, in the order the settings offer them. The raw value is
// also the name shown to the person.
enum class SearchEngine { google, duckDuckGo, bing };

template <>
struct EnumNames<SearchEngine> {
    static constexpr std::array<std::pair<SearchEngine, std::string_view>, 3> values{{
        {SearchEngine::google, "Google"},
        {SearchEngine::duckDuckGo, "DuckDuckGo"},
        {SearchEngine::bing, "Bing"},
    }};
};

// The refusal of typed input; its description follows the interface language
// at the moment it is asked for.
class AddressError final : public LocalizedError {
public:
    enum class Kind { empty, unsupportedScheme, invalid };

    static AddressError empty() { return AddressError(Kind::empty); }
    static AddressError unsupportedScheme() { return AddressError(Kind::unsupportedScheme); }
    static AddressError invalid() { return AddressError(Kind::invalid); }

    Kind kind() const { return kind_; }
    std::string description() const override;
    friend bool operator==(const AddressError& a, const AddressError& b) { return a.kind_ == b.kind_; }

private:
    explicit AddressError(Kind kind) : kind_(kind) {}
    Kind kind_;
};

// An address, or the reason the text was refused.
class AddressResult {
public:
    AddressResult(WebAddress address) : value_(std::move(address)) {}
    AddressResult(AddressError error) : value_(std::move(error)) {}

    bool hasAddress() const { return std::holds_alternative<WebAddress>(value_); }
    const WebAddress& address() const { return std::get<WebAddress>(value_); }
    const AddressError& error() const { return std::get<AddressError>(value_); }

private:
    std::variant<WebAddress, AddressError> value_;
};

// The limit, in user-perceived characters, of typed text, of a search query
// and of the absolute form of a local file address or of an address for
// another application.
inline constexpr std::size_t kMaximumAddressLength = 8192;

// The schemes that are never handed to another application.
const std::unordered_set<std::string>& internalSchemes();

// Turns the text of the address field into exactly one address, or refuses it.
AddressResult resolveAddress(std::string_view text, SearchEngine engine);

// The engine's results page for the query.
AddressResult searchURL(SearchEngine engine, std::string_view query);

// The address can be shown as a web page: http or https, a non-empty host, no
// user name or password.
bool isWebURL(const WebAddress& url);
// The text parsed, when it is a web address by isWebURL.
std::optional<WebAddress> parseWebURL(std::string_view text);
// The address is a plain local file.
bool isLocalFileURL(const WebAddress& url);
// The same address when another application must open it, otherwise none.
std::optional<WebAddress> externalApplicationURL(const WebAddress& url);

}  // namespace norvale
