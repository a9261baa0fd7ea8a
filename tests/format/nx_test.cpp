#include "format/nx.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/nx_writer.hpp"

namespace ostrel::format {
namespace {

using testing::write_nx;

std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * i) >> 3);
    return v;
}

TEST(Nx, RoundTripBothWrappers) {
    for (auto wrapper : {DeflateWrapper::Zlib, DeflateWrapper::Gzip})
        for (size_t n : {size_t(0), size_t(1), size_t(100000)}) {
            const auto data = sample(n);
            const auto r = nx_inflate(write_nx(data, wrapper));
            ASSERT_TRUE(r) << r.error().chain();
            EXPECT_EQ(*r, data);
        }
}

TEST(Nx, HeaderSizesOnlyGuide) {
    const auto data = sample(5000);
    // A wrong declared size changes nothing, a huge one allocates nothing big.
    for (uint32_t declared : {0u, 10u, 0xFFFFFFFFu}) {
        const auto r = nx_inflate(write_nx(data, DeflateWrapper::Zlib, declared));
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, data);
    }
    // A compressed size beyond the input inflates what is there.
    const auto r = nx_inflate(write_nx(data, DeflateWrapper::Gzip, std::nullopt, 1u << 30));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, data);
    // Bytes after the stream inside the payload are ignored; so is a second member.
    auto padded = write_nx(data, DeflateWrapper::Gzip);
    const auto second = write_nx(sample(10), DeflateWrapper::Gzip);
    padded.insert(padded.end(), second.begin() + 16, second.end());
    const uint32_t len = uint32_t(padded.size() - 16);
    for (int s = 0; s < 4; ++s) padded[8 + s] = uint8_t(len >> (8 * s));
    const auto r2 = nx_inflate(padded);
    ASSERT_TRUE(r2);
    EXPECT_EQ(*r2, data);
}

// A range read keeps exactly the bytes of each range, in the order asked, cut where the
// stream ends; it stops inflating at the furthest range, so a fault after it (here a
// broken checksum) goes unseen, while a fault before it is an error.
TEST(Nx, RangesKeepTheirBytesAndStopAtTheLast) {
    const auto data = sample(300000);
    struct Case {
        std::vector<ByteRange> ranges;
    };
    const Case cases[] = {
        {{}},
        {{{0, 10}}},
        {{{299990, 100}, {5, 70000}}},             // out of order, the first cut at the end
        {{{65530, 20}, {65535, 1}, {131072, 0}}},  // across a scratch boundary, overlapping, empty
        {{{400000, 8}}},                           // past the end: nothing
    };
    const auto whole = write_nx(data, DeflateWrapper::Zlib);
    for (const Case& c : cases) {
        const auto r = nx_inflate_ranges(whole, c.ranges);
        ASSERT_TRUE(r) << r.error().chain();
        ASSERT_EQ(r->size(), c.ranges.size());
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            const size_t from = std::min<size_t>(c.ranges[i].offset, data.size());
            const size_t to = std::min<size_t>(from + c.ranges[i].length, data.size());
            EXPECT_EQ((*r)[i], std::vector<uint8_t>(data.begin() + from, data.begin() + to)) << "range " << i;
        }
    }
    auto bad_sum = whole;
    bad_sum.back() ^= 1;  // Adler-32, after the last byte of the contents
    EXPECT_FALSE(nx_inflate(bad_sum));
    const std::vector<ByteRange> head{{0, 1000}};
    const auto early = nx_inflate_ranges(bad_sum, head);
    ASSERT_TRUE(early) << early.error().chain();
    EXPECT_EQ((*early)[0], std::vector<uint8_t>(data.begin(), data.begin() + 1000));
    auto corrupt = whole;
    corrupt[16] ^= 0xFF;  // zlib header byte
    EXPECT_EQ(nx_inflate_ranges(corrupt, head).error().chain(), "inflate: incorrect header check");
    EXPECT_EQ(nx_inflate_ranges(std::vector<uint8_t>(8, 0), head).error().chain(), "not an NX stream");
}

TEST(Nx, Errors) {
    const auto data = sample(5000);
    const auto whole = write_nx(data, DeflateWrapper::Zlib);
    const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 20);
    auto corrupt = write_nx(data, DeflateWrapper::Zlib);
    corrupt[16] ^= 0xFF;  // zlib header byte
    auto bad_sum = write_nx(data, DeflateWrapper::Zlib);
    bad_sum.back() ^= 1;  // Adler-32
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{'N', 'X', 'C'}, "not an NX stream"},
        {{'N', 'X', 'Z', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not an NX stream"},
        {{'N', 'X', 'C', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not an NX stream"},
        {{'N', 'X', 'G', 'X', 1, 0, 0}, "truncated NX header"},
        {write_nx(data, DeflateWrapper::Zlib, std::nullopt, 0u), "inflate: unexpected end of stream"},
        {truncated, "inflate: unexpected end of stream"},
        {corrupt, "inflate: incorrect header check"},
        {bad_sum, "inflate: incorrect data check"},
        // Inflating stops a little past the declared size instead of following the stream.
        {write_nx(std::vector<uint8_t>(200000, 7), DeflateWrapper::Zlib, 10u), "NX larger than declared"},
        {write_nx(std::vector<uint8_t>(65536 + 11, 7), DeflateWrapper::Gzip, 10u), "NX larger than declared"},
    };
    for (const auto& c : cases) {
        const auto r = nx_inflate(c.bytes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

}  // namespace
}  // namespace ostrel::format
