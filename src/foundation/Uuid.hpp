#pragma once

#include <array>
#include <cstdint>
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

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace norvale

template <>
struct std::hash<norvale::Uuid> {
    std::size_t operator()(const norvale::Uuid& u) const noexcept;
};
