#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "format/jpeg_entropy.hpp"

namespace ostrel::format {
namespace {

// A table as 16 code-length counts and distinct symbols.
struct TableSpec {
    std::array<uint8_t, 16> counts{};
    std::vector<uint8_t> symbols;
};

// The canonical codes of a table, (length, code) -> symbol, by the plain procedure.
std::map<std::pair<unsigned, uint32_t>, uint8_t> canonical_codes(const TableSpec& t) {
    std::map<std::pair<unsigned, uint32_t>, uint8_t> codes;
    uint32_t code = 0;
    size_t k = 0;
    for (unsigned l = 1; l <= 16; ++l, code <<= 1)
        for (unsigned i = 0; i < t.counts[l - 1]; ++i) codes[{l, code++}] = t.symbols[k++];
    return codes;
}

// Random tables that fill at most the code space; the first has one code of every
// length 1..16, so each length is decoded.
std::vector<TableSpec> tables() {
    std::vector<TableSpec> out;
    std::mt19937 rng(5);
    for (int n = 0; n < 12; ++n) {
        TableSpec t;
        uint32_t free_codes = 1;  // codes of the current length still unused
        for (unsigned l = 1; l <= 16; ++l) {
            free_codes *= 2;
            uint32_t count = n == 0 ? 1 : rng() % std::min<uint32_t>(free_codes, 24);
            count = std::min<uint32_t>({count, free_codes - 1, uint32_t(256 - t.symbols.size())});
            t.counts[l - 1] = uint8_t(count);
            free_codes -= count;
            for (uint32_t i = 0; i < count; ++i) t.symbols.push_back(0);
        }
        std::vector<uint8_t> all(256);
        for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
        std::shuffle(all.begin(), all.end(), rng);
        std::copy_n(all.begin(), t.symbols.size(), t.symbols.begin());
        out.push_back(t);
    }
    return out;
}

// Bits written most significant first into bytes with FF stuffed by 00.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    unsigned n = 0;
    void put(uint32_t v, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            acc = (acc << 1) | ((v >> i) & 1);
            if (++n == 8) {
                bytes.push_back(uint8_t(acc));
                if (acc == 0xFF) bytes.push_back(0);
                acc = 0, n = 0;
            }
        }
    }
};

// The lookahead decoder and the combined code-and-value lookup against a plain
// bit-by-bit decode of the same stream, over codes of every length 1..16 with their
// value bits, and with stuffed FF bytes in the data.
TEST(JpegEntropy, LookaheadDecodingMatchesThePlainDecoder) {
    std::mt19937 rng(9);
    int checked_fast = 0;
    for (const TableSpec& spec : tables()) {
        JpegHuffmanTable table;
        ASSERT_TRUE(build_jpeg_huffman(spec.counts.data(), spec.symbols, table));
        const auto codes = canonical_codes(spec);
        std::vector<std::pair<unsigned, uint32_t>> list;
        for (const auto& [key, symbol] : codes) list.push_back(key);

        struct Expected {
            uint8_t symbol;
            unsigned length;
            uint32_t value_bits;
        };
        std::vector<Expected> expected;
        BitWriter w;
        for (int i = 0; i < 4000; ++i) {
            const auto [length, code] = list[rng() % list.size()];
            const uint8_t symbol = codes.at({length, code});
            const unsigned size = symbol & 15;
            const uint32_t value_bits = size ? rng() & ((1u << size) - 1) : 0;
            w.put(code, length);
            w.put(value_bits, size);
            expected.push_back({symbol, length, value_bits});
        }
        w.put(0x7F, 7);

        // The plain decoder: one bit at a time until (length, code) names a code.
        size_t bit = 0;
        std::vector<uint8_t> unstuffed;
        for (size_t i = 0; i < w.bytes.size(); ++i) {
            unstuffed.push_back(w.bytes[i]);
            if (w.bytes[i] == 0xFF) ++i;
        }
        auto take_bit = [&] {
            const uint32_t b = (unstuffed[bit / 8] >> (7 - bit % 8)) & 1u;
            ++bit;
            return b;
        };
        for (const Expected& e : expected) {
            uint32_t code = 0;
            unsigned length = 0;
            while (!codes.contains({length, code})) code = (code << 1) | take_bit(), ++length;
            ASSERT_EQ(codes.at({length, code}), e.symbol);
            ASSERT_EQ(length, e.length);
            bit += e.symbol & 15;
        }

        JpegBitReader reader(w.bytes);
        reader.reset(0);
        for (const Expected& e : expected) {
            reader.ensure32();
            const unsigned size = e.symbol & 15;
            const int32_t value = jpeg_extend(e.value_bits, size);
            if (const int32_t fast = table.fast_ac[reader.peek(kJpegLookaheadBits)]; fast != 0) {
                ASSERT_NE(size, 0u);
                ASSERT_EQ(unsigned(fast) & 0xFF, e.length + size);
                ASSERT_EQ((unsigned(fast) >> 8) & 15, unsigned(e.symbol >> 4));
                ASSERT_EQ(fast >> 16, value);
                reader.consume(unsigned(fast) & 0xFF);
                ++checked_fast;
                continue;
            }
            ASSERT_FALSE(size != 0 && e.length + size <= kJpegLookaheadBits) << "combined lookup missing";
            ASSERT_EQ(reader.decode(table), e.symbol);
            ASSERT_EQ(reader.receive_extend(size), value);
        }
    }
    EXPECT_GT(checked_fast, 1000);
}

// A bit pattern that no code matches, and counts that over-fill the code space.
TEST(JpegEntropy, RefusesWhatNoTableHolds) {
    JpegHuffmanTable table;
    const std::array<uint8_t, 16> one_code{1};
    const uint8_t symbol = 0x11;
    ASSERT_TRUE(build_jpeg_huffman(one_code.data(), {&symbol, 1}, table));
    const std::vector<uint8_t> ones{0xFE, 0xFE, 0xFE, 0xFE};
    JpegBitReader reader(ones);
    reader.reset(0);
    reader.ensure32();
    EXPECT_EQ(reader.decode(table), -1);

    const std::array<uint8_t, 16> three_of_length_1{3};
    const uint8_t symbols[3] = {1, 2, 3};
    EXPECT_FALSE(build_jpeg_huffman(three_of_length_1.data(), symbols, table));
}

// The zero bits taken past a marker or the end of the data are counted, and only the
// ones taken: those still buffered when the reading stops never were.
TEST(JpegEntropy, CountsTheZeroBitsTakenPastTheData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        unsigned data_bits;  // the bits the data supplies
    };
    const Case cases[] = {
        {"end of data", {0x12, 0x34}, 16},
        {"marker", {0x12, 0xFF, 0xD9, 0x56}, 8},
        {"stuffed byte, then end", {0xFF, 0x00, 0x34}, 16},
        {"restart marker", {0xFF, 0xD0}, 0},
    };
    for (const Case& c : cases) {
        JpegBitReader reader(c.data);
        reader.reset(0);
        unsigned taken = 0;
        for (unsigned step : {3u, 5u, 7u, 16u, 16u, 16u, 2u}) {
            reader.ensure32();
            reader.consume(step);
            taken += step;
            EXPECT_EQ(reader.overrun_bits(), taken > c.data_bits ? taken - c.data_bits : 0u) << c.name << " after " << taken;
        }
        reader.reset(0);
        EXPECT_EQ(reader.overrun_bits(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace ostrel::format
