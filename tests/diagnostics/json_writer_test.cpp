// The JSON writer against the JSON library's compact dump of the same values.

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/diagnostics/json_writer.hpp"

namespace qvostrel {
namespace json_writer_test {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Indent -1 asks for the compact form. The replace handler turns broken UTF-8 into U+FFFD where
// the default one would throw, so random bytes can be compared instead of ending the test.
std::string dumped(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

template <typename T>
std::string written(const T& v) {
    // Each call starts from an empty string and a new writer, so no separator or nesting state
    // carries over between values.
    std::string out;
    JsonWriter w(out);
    w.value(v);
    return out;
}

// Bytes that hit every escape, plain ASCII, well-formed sequences of each length and
// the broken forms: lone continuation bytes, cut sequences, overlong forms,
// surrogates and code points past U+10FFFF.
std::string random_text(std::mt19937& rng) {
    // The NUL piece is built with a length because a plain literal would end at its first zero
    // byte and give an empty string.
    static const std::string kPieces[] = {
        "a", "Z", " ", "/", "\"", "\\", "\b", "\t", "\n", "\f", "\r", std::string(1, '\0'), "\x01", "\x1f", "\x7f",
        "\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\xe2\x80\xa8", "\x80", "\xbf", "\xc3", "\xe3\x81",
        "\xf0\x9f\x98", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80",
        "\xff", "\xfe"};
    std::string out;
    // Zero to eleven pieces, so the empty text turns up as well.
    const size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 4 == 0)
            out.push_back(char(rng()));  // any byte at all
        else
            out += kPieces[rng() % std::size(kPieces)];
    }
    return out;
}

// Mixes raw bit patterns with values whose decimal form is awkward or short: eighths are exact in
// binary (5 / 8.0 is 0.625), tenths mostly are not, and the ldexp case spreads exponents over -100
// to 99. Both signs of zero are drawn too.
double random_double(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return std::bit_cast<double>((uint64_t(rng()) << 32) | rng());  // any bits, NaN and inf too
        case 1: return double(std::bit_cast<float>(uint32_t(rng())));
        case 2: return double(int32_t(rng()) % 1000) / 8.0;
        case 3: return double(int32_t(rng()) % 100000) / 10.0;
        case 4: return std::ldexp(double(rng()), int(rng() % 200) - 100);
        default: return rng() % 2 ? 0.0 : -0.0;
    }
}

template <typename Json>
Json random_value(std::mt19937& rng, int depth) {
    // Beyond depth 3 the modulus leaves out the array and object cases, so only scalars remain and
    // the recursion ends. The deepest containers sit at depth 3 and hold scalars made at depth 4.
    switch (rng() % (depth > 3 ? 7 : 9)) {
        case 0: return nullptr;
        case 1: return rng() % 2 == 0;
        case 2: return int64_t((uint64_t(rng()) << 32) | rng());
        case 3: return uint64_t((uint64_t(rng()) << 32) | rng());
        case 4: return int32_t(rng()) % 100;
        case 5: return random_double(rng);
        case 6: return random_text(rng);
        case 7: {
            Json a = Json::array();
            for (size_t i = rng() % 5; i > 0; --i) a.push_back(random_value<Json>(rng, depth + 1));
            return a;
        }
        default: {
            Json o = Json::object();
            // Keys can repeat, for instance the empty text, and a repeat overwrites the earlier
            // value, so the object may hold fewer members than were drawn.
            for (size_t i = rng() % 6; i > 0; --i) o[random_text(rng)] = random_value<Json>(rng, depth + 1);
            return o;
        }
    }
}

TEST(JsonWriter, ScalarsAreWrittenAsTheDumpWritesThem) {
    // A fixed seed repeats the same draws on the next run, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) {
        const std::string text = random_text(rng);
        ASSERT_EQ(written(std::string_view(text)), dumped(text));
        const double d = random_double(rng);
        ASSERT_EQ(written(d), dumped(d)) << d;
        const auto f = std::bit_cast<float>(uint32_t(rng()));
        // A float is expected in the digits of the double it widens to: 0.1f reads
        // 0.10000000149011612, not 0.1.
        ASSERT_EQ(written(f), dumped(double(f))) << f;
        const auto i64 = int64_t((uint64_t(rng()) << 32) | rng());
        ASSERT_EQ(written(i64), dumped(i64));
        ASSERT_EQ(written(uint64_t(i64)), dumped(uint64_t(i64)));
    }
    for (const int64_t edge : {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0}})
        EXPECT_EQ(written(edge), dumped(edge));
    EXPECT_EQ(written(std::numeric_limits<uint64_t>::max()), dumped(std::numeric_limits<uint64_t>::max()));
    // The remaining cases are checked against literal text, which pins the form itself: an empty
    // optional is null, a whole double keeps its ".0", and infinity, having no JSON number,
    // becomes null.
    EXPECT_EQ(written(std::optional<int32_t>{}), "null");
    EXPECT_EQ(written(std::optional<std::string_view>("x")), "\"x\"");
    EXPECT_EQ(written(1.0), "1.0");
    EXPECT_EQ(written(std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, TreesAreWrittenWithSortedKeysOnRandomInput) {
    std::mt19937 rng(5);
    for (int i = 0; i < 600; ++i) {
        const json plain = random_value<json>(rng, 0);
        ASSERT_EQ(written(plain), dumped(plain));
        // An ordered object keeps its insertion order; the document wants byte order.
        const ordered_json ordered = random_value<ordered_json>(rng, 0);
        // Converting to the plain type rebuilds the objects with sorted keys at each level, while
        // the writer gets the ordered value and has to sort by itself.
        ASSERT_EQ(written(ordered), dumped(json(ordered)));
    }
}

TEST(JsonWriter, FieldsNestAndSeparate) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.field("a", 1);
    w.key("b");
    // A value right after a key takes no comma, but the next sibling does. The empty object and
    // array check that a closed container still counts as an element.
    w.begin_array();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.null();
    w.end_array();
    w.key("c\n");
    w.begin_object();
    w.field("d", "e");
    w.end_object();
    w.field("f", false);
    w.end_object();
    EXPECT_EQ(out, R"({"a":1,"b":[{},[],null],"c\n":{"d":"e"},"f":false})");
    // The round trip matches only because the keys above were given in ascending byte order; the
    // library sorts them when it parses.
    EXPECT_EQ(json::parse(out).dump(), out);
}

}  // namespace
}  // namespace json_writer_test
}  // namespace qvostrel
