#pragma once

// A signing key made for one test, and feeds signed with it the way the
// maker signs them.

#include "foundation/Json.hpp"

#include <sodium.h>

#include <array>
#include <string>

namespace norvale::test {

class UpdateSigningKey {
public:
    UpdateSigningKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
        crypto_sign_keypair(publicKey_.data(), secretKey_.data());
    }

    const std::array<unsigned char, 32>& publicKey() const { return publicKey_; }
    std::string publicKeyBase64() const { return base64Encode(Bytes(publicKey_.begin(), publicKey_.end())); }

    Bytes sign(const std::string& text) const {
        Bytes signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                             text.size(), secretKey_.data());
        return signature;
    }

    // The feed envelope for a release text, with this key's signature of
    // `signed` (the release itself unless a test tampers with it).
    std::string feed(const std::string& release, const std::string& signedText) const {
        json::Json envelope = json::Json::object();
        json::put(envelope, "release", Bytes(release.begin(), release.end()));
        json::put(envelope, "signature", sign(signedText));
        return json::encode(envelope);
    }
    std::string feed(const std::string& release) const { return feed(release, release); }

    static std::string release(const std::string& version, const std::string& page = "https://norvale.test/releases") {
        return R"({"format":1,"version":")" + version + R"(","page":")" + page + R"("})";
    }

private:
    std::array<unsigned char, 32> publicKey_{};
    std::array<unsigned char, 64> secretKey_{};
};

}  // namespace norvale::test
