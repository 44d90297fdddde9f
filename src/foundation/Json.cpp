#include "foundation/Json.hpp"

namespace norvale {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character of the alphabet; -1 for every other byte.
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

int base64Value(char c) { return kValues[static_cast<unsigned char>(c)]; }
}  // namespace

// Both directions write into a buffer sized up front: interaction states and
// bookmarks make up most of a large session file.
std::string base64Encode(const Bytes& bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        *o++ = kAlphabet[n >> 18 & 63];
        *o++ = kAlphabet[n >> 12 & 63];
        *o++ = kAlphabet[n >> 6 & 63];
        *o++ = kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t n = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        *o++ = kAlphabet[n >> 18 & 63];
        *o++ = kAlphabet[n >> 12 & 63];
        if (rest == 2) *o = kAlphabet[n >> 6 & 63];  // the rest stays padding
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    std::size_t used = 0;
    // Every group but the last holds four characters of the alphabet.
    const std::size_t fullGroups = text.empty() ? 0 : text.size() / 4 - 1;
    for (std::size_t g = 0; g < fullGroups; ++g) {
        const char* c = text.data() + g * 4;
        const int a = base64Value(c[0]), b = base64Value(c[1]), d = base64Value(c[2]), e = base64Value(c[3]);
        if ((a | b | d | e) < 0) return std::nullopt;
        const std::uint32_t n = a << 18 | b << 12 | d << 6 | e;
        out[used++] = static_cast<std::uint8_t>(n >> 16);
        out[used++] = static_cast<std::uint8_t>(n >> 8 & 0xFF);
        out[used++] = static_cast<std::uint8_t>(n & 0xFF);
    }
    if (!text.empty()) {
        const std::size_t i = fullGroups * 4;
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only in the last two places, and nothing but
                // padding after it.
                if (k < 2) return std::nullopt;
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t n = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
        out[used++] = static_cast<std::uint8_t>(n >> 16);
        if (padding < 2) out[used++] = static_cast<std::uint8_t>(n >> 8 & 0xFF);
        if (padding < 1) out[used++] = static_cast<std::uint8_t>(n & 0xFF);
    }
    out.resize(used);
    return out;
}

namespace json {

namespace {

// Builds the tree in one pass. The library's own builder inserts every key of
// an ordered object with a linear search for an earlier equal key, which makes
// an object with many keys cost quadratic time: a damaged 8 MiB state file
// could hold one with hundreds of thousands. Here keys are appended as they
// come; when a key repeats, lookups find its first value.
class TreeBuilder final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool v) override { return add(Json(v)); }
    bool number_integer(number_integer_t v) override { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
    bool string(string_t& v) override { return add(Json(std::move(v))); }
    bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& v) override {
        pendingKey_ = std::move(v);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = e.what();
        return false;
    }
    const std::string& error() const { return error_; }

private:
    // Adds a value to the innermost open container and returns where it went.
    Json* place(Json&& value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            auto& array = *parent.get_ptr<Json::array_t*>();
            array.push_back(std::move(value));
            return &array.back();
        }
        auto& object = *parent.get_ptr<Json::object_t*>();
        object.Container::emplace_back(std::move(pendingKey_), std::move(value));
        return &object.Container::back().second;
    }
    bool add(Json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(Json&& container) {
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Json*> stack_;
    std::string pendingKey_;
    std::string error_;
};

}  // namespace

Json parse(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& e) {
        throw DecodingError(e.what());
    }
    if (!ok) throw DecodingError(builder.error().empty() ? "not JSON" : builder.error());
    return std::move(builder.root);
}

namespace {
void checkFinite(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) throw EncodingError("a number that is not finite cannot be written");
        break;
    case Json::value_t::array:
    case Json::value_t::object:
        for (const auto& item : value) checkFinite(item);
        break;
    default:
        break;
    }
}
}  // namespace

std::string encode(const Json& value) {
    // nlohmann writes NaN and infinity as null; a state file must never hold
    // such a silent substitute, so refuse them here whatever built the value.
    checkFinite(value);
    try {
        return value.dump();
    } catch (const Json::exception& e) {
        throw EncodingError(e.what());
    }
}

}  // namespace json
}  // namespace norvale
