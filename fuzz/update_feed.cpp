// The update feed and its signature check. The first byte picks whether the
// rest is a whole feed, or a release text that is signed here with a key of
// the target's own so that the reading behind the signature is reached too.

#include "FuzzSupport.hpp"

#include "app/updater/UpdateFeed.hpp"
#include "foundation/WebAddress.hpp"

#include <sodium.h>

using namespace norvale;

namespace {

// Holds one full signing pair and the public half of a second, unrelated pair, used to show that a
// feed does not hold under another key.
struct Keys {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> otherPublicKey{};
};

// The static is built on the first call and shared by later runs in the process, so the keys are
// derived once.
const Keys& keys() {
    static const Keys made = [] {
        // libsodium must be initialised before its other calls. A negative result means failure; a
        // positive one means it was already initialised, so it passes.
        if (sodium_init() < 0) std::abort();
        Keys k;
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        // The seeds are constant, so the keys are the same in each process and a signed input that
        // fails once fails again.
        seed.fill(0x4E);
        crypto_sign_seed_keypair(k.publicKey.data(), k.secretKey.data(), seed.data());
        // The call has to write a secret key somewhere, but nothing is signed with the second
        // pair, so it is dropped.
        std::array<unsigned char, crypto_sign_SECRETKEYBYTES> unused{};
        seed.fill(0x21);
        crypto_sign_seed_keypair(k.otherPublicKey.data(), unused.data(), seed.data());
        return k;
    }();
    return made;
}

void checkRelease(const UpdateRelease& release) {
    const auto version = parseReleaseVersion(release.version);
    // Comes before the comparison, which reads through the optional.
    fuzz::check(version.has_value(), "an announced version parses", release.version);
    fuzz::check(compareReleaseVersions(*version, *version) == 0, "a version equals itself", release.version);
    fuzz::check(isSecureUpdateAddress(release.page), "an announced page is a secure address", release.page);
    const auto page = WebAddress::parse(release.page);
    // Parses the page separately from isSecureUpdateAddress, so the scheme, host and login rules
    // are checked on the parts themselves.
    fuzz::check(page && page->scheme() == "https" && page->host() && !page->user() && !page->password(),
                "an announced page is https with a host and no login", release.page);
}

// Builds the envelope that readUpdateFeed reads. Both signed paths use it, so a good and a broken
// feed differ in the signature alone.
std::string feedOf(const Bytes& release, const Bytes& signature) {
    json::Json feed = json::Json::object();
    json::put(feed, "release", release);
    json::put(feed, "signature", signature);
    return json::encode(feed);
}

void readFeed(std::string_view feed) {
    const auto result = readUpdateFeed(feed, keys().publicKey);
    // A refusal is the usual result for arbitrary text and needs no check. A feed is accepted here
    // when the input carries a signature made with the fixed key.
    if (const auto* release = std::get_if<UpdateRelease>(&result)) {
        checkRelease(*release);
        // Only our key signs: the same feed under another key is refused.
        const auto other = readUpdateFeed(feed, keys().otherPublicKey);
        fuzz::check(std::holds_alternative<UpdateCheckError>(other), "a feed holds under one key only");
    }
}

// Signs whatever text it is given, so malformed releases also get past the signature and must be
// turned down by the reader behind it.
void readSignedRelease(std::string_view text) {
    const Bytes release(text.begin(), text.end());
    Bytes signature(crypto_sign_BYTES);
    // A detached signature has a fixed length, so the buffer is sized beforehand and the length
    // output is left null.
    crypto_sign_detached(signature.data(), nullptr, release.data(), release.size(), keys().secretKey.data());
    const std::string feed = feedOf(release, signature);
    // Wrapping makes the text longer, so the limit is tested on the finished feed, not on the
    // release.
    if (feed.size() > maximumFeedBytes) return;
    const auto result = readUpdateFeed(feed, keys().publicKey);
    if (const auto* error = std::get_if<UpdateCheckError>(&result)) {
        // The signature is genuine, so the one error allowed is that the release text cannot be
        // read.
        fuzz::check(error->kind() == UpdateCheckError::Kind::unreadable, "a signed release is never a bad signature");
    } else {
        checkRelease(std::get<UpdateRelease>(result));
    }
    // Any changed signature byte is refused.
    Bytes broken = signature;
    // The position follows from the release length, so different inputs damage different bytes:
    // with 64 signature bytes, a release of 130 bytes has byte 2 changed. Flipping a bit by XOR
    // makes sure the byte really differs.
    broken[release.size() % broken.size()] ^= 0x01;
    const auto refused = readUpdateFeed(feedOf(release, broken), keys().publicKey);
    const auto* error = std::get_if<UpdateCheckError>(&refused);
    fuzz::check(error && error->kind() == UpdateCheckError::Kind::badSignature, "a broken signature is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    if (input.byte() % 2 == 0)
        readFeed(input.rest());
    else
        readSignedRelease(input.rest());
    return 0;
}

// Shape 0: a deep feed envelope; shape 1: a deep signed release text.
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    // Shape 0 starts with '0', byte 48, which is even and goes to readFeed; shape 1 starts with
    // '1', byte 49, which is odd and is signed first.
    if (shape > 1) return {};
    std::string text(1, static_cast<char>('0' + shape));
    text += R"({"format":1,"version":"1.0","page":"https://example.org/","deep":)";
    text.append(levels, '[');
    if (closed) {
        text.append(levels, ']');
        text += "}";
    }
    return text;
}
