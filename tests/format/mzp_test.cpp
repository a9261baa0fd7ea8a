/*
 * Checks how a mrgd00 container is split into entries: the header and table length checks, the
 * arithmetic for an entry's size and start, and the clipping of entries against the end of the
 * data. Hand-built headers and raw entry words reach the odd cases, while a final round trip
 * through the writer covers ordinary content.
 */
#include "format/mzp.hpp"

#include <gtest/gtest.h>

#include "testing/mzp_writer.hpp"

namespace ostrel::format {
namespace {

using testing::write_mzp;
using testing::write_mzp_raw;

// Writes the entry count in little-endian order and zero-fills up to total, so any table entries
// that fit are all zero words.
std::vector<uint8_t> header(uint16_t count, size_t total) {
    std::vector<uint8_t> b = {'m', 'r', 'g', 'd', '0', '0', uint8_t(count), uint8_t(count >> 8)};
    b.resize(total);
    return b;
}

TEST(Mzp, HeaderErrors) {
    // The magic and count need 8 bytes and each entry 8 more: two entries need 24 bytes, one needs
    // 16. The 7-byte case has the right magic but is still too short to count as a container.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{'m', 'r', 'g', 'd', '0', '0', 0}, "not a mrgd00 container"},
        {{'m', 'r', 'g', 'd', '0', '1', 0, 0}, "not a mrgd00 container"},
        {{}, "not a mrgd00 container"},
        {header(2, 20), "truncated mrgd00 entry table"},
        {header(1, 15), "truncated mrgd00 entry table"},
    };
    for (const auto& c : cases) {
        const auto r = parse_mzp(c.bytes);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST(Mzp, EmptyContainers) {
    const auto none = header(0, 8);
    const auto r = parse_mzp(none);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry_count(), 0u);
    EXPECT_FALSE(r->entry(0));

    const auto two = header(2, 24);  // entries of zero words: start 24, size 0
    const auto r2 = parse_mzp(two);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->entry_count(), 2u);
    ASSERT_TRUE(r2->entry(1));
    EXPECT_TRUE(r2->entry(1)->empty());
    EXPECT_FALSE(r2->entry(2));
}

TEST(Mzp, SizeRule) {
    // The low word gives the size's low 16 bits, and the sector count only settles what lies above
    // them. 33 sectors reach 67584 bytes, past 65536, so 5 becomes 65541; 2 sectors reach only
    // 4096, so 0x0010 stays 16.
    struct Case {
        uint16_t sectors, low;
        uint64_t size;
    } cases[] = {{33, 0x0005, 65541}, {1, 0x0800, 2048}, {0, 12, 12}, {64, 0xFFFF, 131071}, {2, 0x0010, 16}};
    for (const auto& c : cases) EXPECT_EQ(MzpContainer::entry_size({0, 0, c.sectors, c.low}), c.size);
}

TEST(Mzp, StartSectorUsesHighBitsAndCountsFromTableEnd) {
    // The 0x1000 bit of the offset word adds 65536 to the start sector, giving 65538, and the
    // remaining 0x10 is the byte offset. The two 8s are the header and the single table entry.
    const std::vector<MzpEntry> entries = {{0x0002, 0x1010, 0, 4}};
    const MzpContainer c(entries, {});
    EXPECT_EQ(c.entry_start(entries[0]), 8 + 8 + 65538ull * 2048 + 16);

    // The same sector and offset lie at different container positions when N differs.
    std::vector<uint8_t> area(64);
    // One entry puts the data area at 16, two put it at 24, so offset 20 lands at 36 and then 44.
    const auto a = parse_mzp(write_mzp_raw({{0, 20, 0, 4}}, area));
    const auto b = parse_mzp(write_mzp_raw({{0, 20, 0, 4}, {0xFFFF, 0, 0, 0}}, area));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->entry_start(a->entries()[0]), 36u);
    EXPECT_EQ(b->entry_start(b->entries()[0]), 44u);
}

TEST(Mzp, EntryRanges) {
    std::vector<uint8_t> area(100, 0x5A);
    // total length 8 + 8*4 + 100 = 140; data area starts at 40.
    const auto bytes = write_mzp_raw({{0xFFFF, 7, 1, 9},    // absent whatever the other words hold
                                      {0, 100, 0, 5},       // start == length: empty
                                      {0, 101, 0, 5},       // one past the end: none
                                      {0, 90, 0, 50}},      // runs past the end: cut
                                     area);
    const auto c = parse_mzp(bytes);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->entry(0));
    ASSERT_TRUE(c->entry(1));
    EXPECT_TRUE(c->entry(1)->empty());
    EXPECT_FALSE(c->entry(2));
    ASSERT_TRUE(c->entry(3));
    // The entry starts at 40 + 90 = 130 and asks for 50 bytes, but only 10 remain before 140.
    EXPECT_EQ(c->entry(3)->size(), 10u);
    EXPECT_FALSE(c->entry(4));
}

TEST(Mzp, WriterRoundTrip) {
    std::vector<std::optional<std::vector<uint8_t>>> entries;
    entries.emplace_back(std::nullopt);
    // 65536 has a zero low word, so its size depends entirely on the sector count; 2048 fills
    // exactly one sector, and 5000 ends partway through one.
    for (size_t size : {size_t(0), size_t(1), size_t(2048), size_t(5000), size_t(65536), size_t(65541), size_t(131071)}) {
        std::vector<uint8_t> e(size);
        for (size_t i = 0; i < size; ++i) e[i] = uint8_t(i * 7 + size);
        entries.emplace_back(std::move(e));
    }
    const auto bytes = write_mzp(entries);
    const auto c = parse_mzp(bytes);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->entry_count(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto e = c->entry(i);
        // Must stay an assertion: it guarantees that entries[i] holds a value before the
        // comparison below dereferences it.
        ASSERT_EQ(e.has_value(), entries[i].has_value()) << i;
        if (e) {
            EXPECT_TRUE(std::equal(e->begin(), e->end(), entries[i]->begin(), entries[i]->end())) << i;
        }
    }
}

}  // namespace
}  // namespace ostrel::format
