#pragma once

// The update feed: what the maker publishes at the build's feed address, and
// how the program reads it.
//
// The feed is one small JSON object, at most `maximumFeedBytes`:
//
//     {
//       "release": "<Base64 of the release text>",
//       "signature": "<Base64 of the Ed25519 signature of the release text>"
//     }
//
// The signature is detached: 64 bytes made with the maker's private key over
// exactly the bytes of the release text (crypto_sign_detached), checked with
// the public key the build names. Nothing in the release text is read before
// its signature holds. The release text is itself a JSON object:
//
//     { "format": 1, "version": "1.4.2", "page": "https://example.org/releases/1.4.2" }
//
// - "format": 1; any other value is a feed this program cannot read.
// - "version": one to four whole numbers joined by dots, compared part by part
//   as numbers ("1.10" is newer than "1.9"; "1.2" equals "1.2.0").
// - "page": an https address with a host and no user name or password, where
//   the person reads about the release and gets it. The program only shows
//   it: it never downloads or runs anything from the feed.
//
// Signing a release, with the private key kept away from the build:
//     release = utf8('{"format":1,"version":"1.4.2","page":"https://…"}')
//     signature = crypto_sign_detached(release, secretKey)
//     feed = {"release": base64(release), "signature": base64(signature)}

#include "foundation/Errors.hpp"
#include "foundation/Json.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvale {

constexpr std::size_t maximumFeedBytes = 65536;
constexpr std::size_t updatePublicKeyBytes = 32;
constexpr std::size_t updateSignatureBytes = 64;
constexpr int updateFeedFormat = 1;

// A version as dot-separated whole numbers, one to four parts of at most nine
// digits each; none for any other text.
std::optional<std::vector<unsigned long>> parseReleaseVersion(std::string_view text);
// Negative, zero or positive as `a` is older than, the same as or newer than
// `b`; missing parts count as zero.
int compareReleaseVersions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b);

// Whether the text is an https address the updater may fetch or show: the
// scheme written exactly "https", a host, no user name, no password and no
// fragment.
bool isSecureUpdateAddress(std::string_view text);

// The release a feed announces.
struct UpdateRelease {
    std::string version;
    std::string page;

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

// Why a check found no answer; the description follows the interface
// language.
class UpdateCheckError final : public LocalizedError {
public:
    enum class Kind {
        unreachable,   // no connection, a TLS failure, a time-out, or a status other than 2xx
        unreadable,    // too large, not the feed format, or a release this program cannot read
        badSignature,  // the release is not signed with the build's key
    };

    explicit UpdateCheckError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string description() const override;
    friend bool operator==(const UpdateCheckError& a, const UpdateCheckError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// Reads a fetched feed: the envelope, the signature with the public key (32
// bytes), then the release.
std::variant<UpdateRelease, UpdateCheckError> readUpdateFeed(std::string_view feed,
                                                             const std::array<unsigned char, 32>& publicKey);

}  // namespace norvale
