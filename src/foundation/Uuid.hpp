#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// A random (version 4) UUID. Its text form is the standard 36 characters in
// upper case; parsing accepts either case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    // A fixed-size compare the compiler turns into two word compares; ids are
    // compared in every scan of a tab list or a map.
    friend bool operator==(const Uuid& a, const Uuid& b) {
        return std::memcmp(a.bytes_.data(), b.bytes_.data(), 16) == 0;
    }
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace norvale

template <>
struct std::hash<norvale::Uuid> {
    std::size_t operator()(const norvale::Uuid& u) const noexcept;
};
