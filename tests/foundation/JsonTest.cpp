/*
 * Pins down how strictly JSON text is turned into C++ values and back. Most tests send a literal
 * through parse and then decode, or a value through encodeValue and then encode, and expect a
 * DecodingError or EncodingError wherever a value would otherwise be bent to fit. The object
 * helpers required, optional and put are checked for absent, null and mistyped keys. The last
 * tests load the parser with very wide and very deep input.
 */
#include "foundation/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;
using namespace norvale::json;

namespace {

TEST(JsonTest, IntegersRefuseFractionsAndOverflow) {
    struct Case {
        const char* text;
        std::optional<int> expected;  // nullopt = refused
    };
    // A number passes when its value is whole, however it is written, so 2.0 and 1e3 are accepted.
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits, and -2147483649 is one below the
    // smallest 32-bit int.
    const Case cases[] = {
        {"3", 3}, {"-7", -7}, {"2.0", 2}, {"1.5", std::nullopt}, {"1e3", 1000},
        {"\"3\"", std::nullopt}, {"true", std::nullopt}, {"4294967296", std::nullopt}, {"-2147483649", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected)
            EXPECT_EQ(decode<int>(parse(c.text)), *c.expected);
        else
            EXPECT_THROW(decode<int>(parse(c.text)), DecodingError);
    }
    // A plain conversion would wrap -1 round to the largest unsigned value.
    EXPECT_THROW(decode<unsigned>(parse("-1")), DecodingError);
    // This is 2^53 + 1, which a double cannot hold; a detour through double would give a
    // neighbouring number.
    EXPECT_EQ(decode<long long>(parse("9007199254740993")), 9007199254740993LL);
}

TEST(JsonTest, OtherScalarsAreStrict) {
    EXPECT_THROW(decode<bool>(parse("1")), DecodingError);
    EXPECT_THROW(decode<std::string>(parse("1")), DecodingError);
    EXPECT_THROW(decode<double>(parse("\"1\"")), DecodingError);
    EXPECT_EQ(decode<double>(parse("3")), 3.0);
}

TEST(JsonTest, NonFiniteNumbersFailToEncode) {
    EXPECT_THROW(encodeValue(std::nan("")), EncodingError);
    // Even when a value reached the tree some other way, the text is refused.
    Json j = Json::object();
    // The infinity goes straight into the tree without encodeValue, and one level down, so encode
    // has to look inside containers itself.
    j["deep"] = Json::array({1, std::numeric_limits<double>::infinity()});
    EXPECT_THROW(encode(j), EncodingError);
    EXPECT_EQ(encode(Json::array({1.5, 2})), "[1.5,2]");
}

TEST(JsonTest, Base64IsStrict) {
    // The first four accepted rows cover no input and one, two and three bytes, hence two, one and
    // no padding signs. Bytes FF EF give /+8=, which uses both symbols outside letters and digits.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"/+8=", "\xff\xef"},
        {"YQ", std::nullopt},     // not a multiple of 4
        {"YQ=a", std::nullopt},   // data after padding
        {"Y===", std::nullopt},   // too much padding
        {"YQ==YWJj", std::nullopt},  // padding before the end
        {"YW J", std::nullopt},   // white space
        {"YW_j", std::nullopt},   // URL-safe alphabet
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto bytes = base64Decode(text);
        if (!expected) {
            EXPECT_FALSE(bytes.has_value());
            continue;
        }
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *expected);
        // Encoding the bytes again must give the very same text, padding included.
        EXPECT_EQ(base64Encode(*bytes), text);
    }
}

TEST(JsonTest, DatesAreSecondsSinceTwoThousandOne) {
    // 978307200 is the Unix time of 1 January 2001 UTC, so half a second later encodes as 0.5. The
    // next line goes the other way with a date before that point: 978307200 - 1.25 = 978307198.75.
    EXPECT_EQ(encode(encodeValue(Date::fromUnixSeconds(978307200.5))), "0.5");
    EXPECT_EQ(decode<Date>(parse("-1.25")).unixSeconds(), 978307198.75);
    const Date now = Date::now();
    EXPECT_GT(now.secondsSinceReference, 8.0e8);  // well past 2026
}

TEST(JsonTest, OptionalsAreLeftOutAndNullReadsAsAbsent) {
    Json j = Json::object();
    put(j, "a", std::optional<int>{});
    put(j, "b", std::optional<int>{4});
    EXPECT_EQ(encode(j), R"({"b":4})");
    const Json read = parse(R"({"a":null,"b":4})");
    EXPECT_EQ(optional<int>(read, "a"), std::nullopt);
    EXPECT_EQ(optional<int>(read, "missing"), std::nullopt);
    EXPECT_EQ(optional<int>(read, "b"), 4);
    // The same null that optional reads as absent is an error for a required key.
    EXPECT_THROW(required<int>(read, "a"), DecodingError);
    // Optional forgives absence but not a wrong type: b holds the number 4, not a string.
    EXPECT_THROW(optional<std::string>(read, "b"), DecodingError);
}

TEST(JsonTest, UuidsAndBytesAndContainers) {
    const Uuid u = Uuid::random();
    EXPECT_EQ(decode<Uuid>(encodeValue(u)), u);
    EXPECT_THROW(decode<Uuid>(parse("\"not-a-uuid\"")), DecodingError);
    const Bytes bytes{0, 1, 254, 255};
    EXPECT_EQ(decode<Bytes>(encodeValue(bytes)), bytes);
    const std::map<std::string, std::vector<int>> m{{"x", {1, 2}}, {"y", {}}};
    EXPECT_EQ(encode(encodeValue(m)), R"({"x":[1,2],"y":[]})");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // template list.
    EXPECT_EQ((decode<std::map<std::string, std::vector<int>>>(parse(R"({"x":[1,2],"y":[]})"))), m);
}

TEST(JsonTest, ParseRejectsEmptyAndTrailingText) {
    EXPECT_THROW(parse(""), DecodingError);
    EXPECT_THROW(parse("{} {}"), DecodingError);
    EXPECT_NO_THROW(parse(" {} \n"));
}

}  // namespace

namespace {

TEST(JsonTest, ParsesObjectsWithVeryManyKeysInLinearTime) {
    // 300,000 keys: the library's ordered builder needs minutes for this.
    std::string text = "{";
    // The comma goes before every key but the first: i = 0 adds "k0":0 and i = 1 adds ,"k1":1.
    for (int i = 0; i < 300000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    const Json j = parse(text);
    ASSERT_EQ(j.size(), 300000u);
    EXPECT_EQ(j.begin().key(), "k0") << "keys keep their order";
    EXPECT_EQ(required<int>(j, "k299999"), 299999);
}

TEST(JsonTest, NestingAndRepeatsAndErrors) {
    // 100,000 levels could exhaust the call stack if parsing or freeing the tree took a stack
    // frame per level. The outermost array holds just one element, hence the size of 1.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_EQ(parse(deep).size(), 1u);
    const Json j = parse(R"({"a":1,"b":{"c":[true,null,"x",-2,3.5]},"a":2})");
    EXPECT_EQ(encode(j["b"]), R"({"c":[true,null,"x",-2,3.5]})");
    EXPECT_EQ(required<int>(j, "a"), 1) << "a repeated key reads as its first value";
    EXPECT_THROW(parse(R"({"a":)"), DecodingError);
    EXPECT_THROW(parse(R"([1,])"), DecodingError);
}

}  // namespace
