#pragma once

// Strict JSON record helpers over nlohmann-json, for state files, synced records
// and page messages.
//
// Form: a record is an object keyed by its field names; an absent optional is
// left out and null reads as absent; bytes are Base64 (standard alphabet,
// padded); dates are seconds since 2001-01-01 UTC; an enumeration is its raw
// text and an unknown text fails the read; integers refuse fractions; a
// non-finite double cannot be written.
//
// A record type T takes part by having
//     static T fromJSON(const norvale::json::Json&);   // throws DecodingError
//     norvale::json::Json toJSON() const;              // throws EncodingError
// and an enumeration by specializing norvale::EnumNames.

#include "foundation/Date.hpp"
#include "foundation/JsonFwd.hpp"
#include "foundation/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace norvale {

// Raw text values of an enumeration, in declaration order:
//   template <> struct EnumNames<AppLanguage> {
//       static constexpr std::array<std::pair<AppLanguage, std::string_view>, 2> values{...};
//   };
template <class E>
struct EnumNames;

template <class E, class = void>
struct HasEnumNames : std::false_type {};
template <class E>
struct HasEnumNames<E, std::void_t<decltype(EnumNames<E>::values)>> : std::true_type {};

template <class E>
std::string_view rawValue(E value) {
    for (const auto& [v, name] : EnumNames<E>::values)
        if (v == value) return name;
    return {};
}

template <class E>
std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [v, name] : EnumNames<E>::values)
        if (name == text) return v;
    return std::nullopt;
}

// Every case, in declaration order.
template <class E>
std::vector<E> allCases() {
    std::vector<E> out;
    for (const auto& [v, name] : EnumNames<E>::values) out.push_back(v);
    return out;
}

std::string base64Encode(const Bytes& bytes);
// Strict: standard alphabet only, length a multiple of 4, padding only at the end.
std::optional<Bytes> base64Decode(std::string_view text);

namespace json {

struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses one JSON text; trailing garbage, invalid UTF-8 or an empty text fail.
Json parse(std::string_view text);
// Compact UTF-8 text; fails on a non-finite number or invalid UTF-8.
std::string encode(const Json& value);

template <class T>
struct Codec;

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(T::fromJSON(std::declval<const Json&>())),
                               decltype(std::declval<const T&>().toJSON())>> : std::true_type {};

template <class T>
T decode(const Json& value) {
    return Codec<T>::decode(value);
}
template <class T>
Json encodeValue(const T& value) {
    return Codec<T>::encode(value);
}

template <>
struct Codec<bool> {
    static bool decode(const Json& v) {
        if (!v.is_boolean()) throw DecodingError("expected a boolean");
        return v.get<bool>();
    }
    static Json encode(bool b) { return b; }
};

template <>
struct Codec<std::string> {
    static std::string decode(const Json& v) {
        if (!v.is_string()) throw DecodingError("expected a string");
        return v.get<std::string>();
    }
    static Json encode(const std::string& s) { return s; }
};

template <>
struct Codec<double> {
    static double decode(const Json& v) {
        if (!v.is_number()) throw DecodingError("expected a number");
        return v.get<double>();
    }
    static Json encode(double d) {
        if (!std::isfinite(d)) throw EncodingError("a number that is not finite cannot be written");
        return d;
    }
};

template <class I>
struct IntegerCodec {
    static I decode(const Json& v) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                throw DecodingError("integer out of range");
            return static_cast<I>(u);
        }
        if (v.is_number_integer()) {
            const auto s = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (s < 0) throw DecodingError("integer out of range");
                if (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                    throw DecodingError("integer out of range");
            } else {
                if (s < std::numeric_limits<I>::min() || s > std::numeric_limits<I>::max())
                    throw DecodingError("integer out of range");
            }
            return static_cast<I>(s);
        }
        if (v.is_number_float()) {
            // A number written with a fraction is accepted only when it is whole.
            const double d = v.get<double>();
            if (!std::isfinite(d) || std::trunc(d) != d) throw DecodingError("expected a whole number");
            if (d < static_cast<double>(std::numeric_limits<I>::min()) ||
                d >= static_cast<double>(std::numeric_limits<I>::max()))
                throw DecodingError("integer out of range");
            return static_cast<I>(d);
        }
        throw DecodingError("expected a whole number");
    }
    static Json encode(I i) { return i; }
};
template <>
struct Codec<int> : IntegerCodec<int> {};
template <>
struct Codec<long> : IntegerCodec<long> {};
template <>
struct Codec<long long> : IntegerCodec<long long> {};
template <>
struct Codec<unsigned> : IntegerCodec<unsigned> {};
// Up to 2^64 - 1, read exactly (never through a double).
template <>
struct Codec<unsigned long> : IntegerCodec<unsigned long> {};
template <>
struct Codec<unsigned long long> : IntegerCodec<unsigned long long> {};

template <>
struct Codec<Date> {
    static Date decode(const Json& v) { return Date{Codec<double>::decode(v)}; }
    static Json encode(Date d) { return Codec<double>::encode(d.secondsSinceReference); }
};

template <>
struct Codec<Uuid> {
    static Uuid decode(const Json& v) {
        auto u = Uuid::parse(Codec<std::string>::decode(v));
        if (!u) throw DecodingError("expected a UUID");
        return *u;
    }
    static Json encode(const Uuid& u) { return u.text(); }
};

template <>
struct Codec<Bytes> {
    static Bytes decode(const Json& v) {
        auto b = base64Decode(Codec<std::string>::decode(v));
        if (!b) throw DecodingError("expected Base64 data");
        return std::move(*b);
    }
    static Json encode(const Bytes& b) { return base64Encode(b); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Json& v) {
        if (!v.is_array()) throw DecodingError("expected an array");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(Codec<T>::decode(item));
        return out;
    }
    static Json encode(const std::vector<T>& items) {
        Json out = Json::array();
        for (const auto& item : items) out.push_back(Codec<T>::encode(item));
        return out;
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& v) {
        if (!v.is_object()) throw DecodingError("expected an object");
        std::map<std::string, T> out;
        for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), Codec<T>::decode(it.value()));
        return out;
    }
    static Json encode(const std::map<std::string, T>& items) {
        Json out = Json::object();
        for (const auto& [k, item] : items) out[k] = Codec<T>::encode(item);
        return out;
    }
};

// Enumerations with EnumNames, and records with fromJSON/toJSON.
template <class T>
struct Codec {
    static T decode(const Json& v) {
        if constexpr (std::is_enum_v<T>) {
            static_assert(HasEnumNames<T>::value, "specialize norvale::EnumNames for this enumeration");
            auto e = fromRawValue<T>(Codec<std::string>::decode(v));
            if (!e) throw DecodingError("unknown value " + v.get<std::string>());
            return *e;
        } else {
            static_assert(IsRecord<T>::value, "give the type fromJSON and toJSON");
            if (!v.is_object()) throw DecodingError("expected an object");
            return T::fromJSON(v);
        }
    }
    static Json encode(const T& value) {
        if constexpr (std::is_enum_v<T>) {
            return std::string(rawValue(value));
        } else {
            return value.toJSON();
        }
    }
};

// Reading fields of an object.

template <class T>
T required(const Json& object, const char* key) {
    if (!object.is_object()) throw DecodingError("expected an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw DecodingError(std::string("missing key ") + key);
    try {
        return Codec<T>::decode(*it);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

template <class T>
std::optional<T> optional(const Json& object, const char* key) {
    if (!object.is_object()) throw DecodingError("expected an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    try {
        return Codec<T>::decode(*it);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

// Writing fields of an object.

template <class T>
void put(Json& object, const char* key, const T& value) {
    object[key] = Codec<T>::encode(value);
}

template <class T>
void put(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = Codec<T>::encode(*value);
}

}  // namespace json
}  // namespace norvale
