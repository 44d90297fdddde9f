/*
 * Turns the bytes of an update feed into a release that can be trusted to be well formed, or into
 * an error kind. readUpdateFeed() unpacks an outer JSON envelope, verifies the signature over the
 * enclosed release bytes, and only then parses those bytes as a second JSON record. The version
 * and address helpers validate that record, and also serve the comparison with the running version
 * and the test of the build's feed address.
 */
#include "app/updater/UpdateFeed.hpp"

#include "foundation/Language.hpp"
#include "foundation/WebAddress.hpp"

#include <sodium.h>

#include <algorithm>

namespace norvale {

// Accepts one to four parts of one to nine digits: "1.2.10" gives 1, 2, 10, while "", "1.", "1..2"
// and "v1" give nothing. Nine digits reach at most 999,999,999, which fits even a 32-bit unsigned
// long.
std::optional<std::vector<unsigned long>> parseReleaseVersion(std::string_view text) {
    constexpr std::size_t mostParts = 4;
    constexpr std::size_t mostDigits = 9;
    std::vector<unsigned long> parts;
    std::size_t start = 0;
    while (true) {
        // Without a further dot, find() returns npos and the minimum turns it into the end of the
        // text, so the last part takes the same path. After a trailing dot that part is empty and
        // is refused.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty() || part.size() > mostDigits) return std::nullopt;
        unsigned long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        parts.push_back(value);
        if (parts.size() > mostParts) return std::nullopt;
        if (dot == text.size()) return parts;
        start = dot + 1;
    }
}

// Compares numbers, not text, so 1.10 is newer than 1.9. Missing parts count as zero, which makes
// 1.2 equal to 1.2.0.
int compareReleaseVersions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const unsigned long x = i < a.size() ? a[i] : 0;
        const unsigned long y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool isSecureUpdateAddress(std::string_view text) {
    // The scheme as written: "HTTPS:" would parse, but the build must say
    // exactly what it means.
    if (text.substr(0, 6) != "https:") return false;
    const auto address = WebAddress::parse(text);
    return address && address->scheme() == "https" && address->host() && !address->host()->empty() &&
           !address->user() && !address->password() && !address->fragment();
}

std::string UpdateCheckError::description() const {
    switch (kind_) {
        case Kind::unreachable:
            return localizedText("The update server could not be reached.", "Güncelleme sunucusuna ulaşılamadı.");
        case Kind::unreadable:
            return localizedText("The update information could not be read.", "Güncelleme bilgisi okunamadı.");
        case Kind::badSignature:
            return localizedText("The update information failed its signature check and was ignored.",
                                 "Güncelleme bilgisi imza denetiminden geçemedi ve yok sayıldı.");
    }
    return {};
}

std::variant<UpdateRelease, UpdateCheckError> readUpdateFeed(std::string_view feed,
                                                             const std::array<unsigned char, 32>& publicKey) {
    const UpdateCheckError unreadable(UpdateCheckError::Kind::unreadable);
    if (feed.size() > maximumFeedBytes) return unreadable;
    Bytes release;
    Bytes signature;
    try {
        const json::Json envelope = json::parse(feed);
        // The signed record travels as encoded bytes, so the signature covers exactly what is
        // parsed later, independent of how the envelope is laid out.
        release = json::required<Bytes>(envelope, "release");
        signature = json::required<Bytes>(envelope, "signature");
    } catch (const std::exception&) {
        return unreadable;
    }
    // The verifier takes only a pointer and reads a fixed number of signature bytes, so the length
    // has to be checked first.
    if (signature.size() != updateSignatureBytes) return UpdateCheckError(UpdateCheckError::Kind::badSignature);
    // Returns 1 when the library is already initialised, so calling it for every feed is fine and
    // only a negative value is a failure. The feed is then refused, as nothing can be verified.
    if (sodium_init() < 0) return UpdateCheckError(UpdateCheckError::Kind::badSignature);
    if (crypto_sign_verify_detached(signature.data(), release.data(), release.size(), publicKey.data()) != 0)
        return UpdateCheckError(UpdateCheckError::Kind::badSignature);

    // Signed by the maker from here on, and still read as strictly as any
    // outside input.
    try {
        const json::Json record =
            json::parse(std::string_view(reinterpret_cast<const char*>(release.data()), release.size()));
        if (json::required<int>(record, "format") != updateFeedFormat) return unreadable;
        UpdateRelease out{json::required<std::string>(record, "version"), json::required<std::string>(record, "page")};
        // UpdateChecker dereferences the parsed version without a test, so this check has to stay.
        if (!parseReleaseVersion(out.version) || !isSecureUpdateAddress(out.page)) return unreadable;
        return out;
    } catch (const std::exception&) {
        return unreadable;
    }
}

}  // namespace norvale
