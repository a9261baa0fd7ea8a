/*
 * Checks how archive bytes become entries, names and payloads, using small buffers built in
 * memory. The local helpers lay out 8-byte index records and fixed-width name fields; the parser
 * pairs the two by position, so their order must agree. Later tests hand entries to the name
 * lookup and to the reader, which cuts a range out of the data and unpacks it when it starts with
 * an NX header. The last test takes the sample writer's output through the whole path.
 */
#include "format/archive_index.hpp"

#include <gtest/gtest.h>

#include "testing/archive_writer.hpp"
#include "testing/nx_writer.hpp"

namespace ostrel::format {
namespace archive_index_test {
namespace {

// Little-endian: four bytes of start sector, two of sector count, then two filler bytes that are
// not zero, so a parser taking them into the count would fail the checks.
std::vector<uint8_t> record(uint32_t sector, uint16_t sectors) {
    return {uint8_t(sector), uint8_t(sector >> 8), uint8_t(sector >> 16), uint8_t(sector >> 24),
            uint8_t(sectors), uint8_t(sectors >> 8), 0xEE, 0xEE};
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The rest of the field stays zero, so the name must not be longer than the width. A width below
// 32 makes a last field that is cut short.
std::vector<uint8_t> name_field(std::string_view name, size_t width = 32) {
    std::vector<uint8_t> f(width, 0);
    std::copy(name.begin(), name.end(), f.begin());
    return f;
}

TEST(ArchiveIndex, Records) {
    // A 12-byte index holds one record; the trailing 4 bytes are ignored.
    auto hed = cat({record(3, 2), {1, 2, 3, 4}});
    auto e = parse_archive_index(hed, std::nullopt);
    ASSERT_EQ(e.size(), 1u);
    // Entries hold byte offsets, not sector numbers: sector 3 starts at byte 6144.
    EXPECT_EQ(e[0].offset, 3u * 2048);
    EXPECT_EQ(e[0].sector_count(), 2u);
    EXPECT_EQ(e[0].name, "");

    // 0xFFFFFFFF ends the list even when valid records follow.
    hed = cat({record(0, 1), record(0xFFFFFFFF, 0), record(1, 1)});
    EXPECT_EQ(parse_archive_index(hed, std::nullopt).size(), 1u);
    EXPECT_TRUE(parse_archive_index({}, std::nullopt).empty());
}

TEST(ArchiveIndex, Names) {
    const auto hed = cat({record(0, 1), record(1, 1), record(2, 1)});
    // The name ends at the carriage return, so the text behind it must not show up.
    auto field1 = name_field("bg001\rjunk");
    // These are 32 + 32 + 2 = 66 bytes, while a third whole field would need 96.
    const auto nam = cat({name_field("0123456789abcdef0123456789ABCDEF"), field1, {'x', 'y'}});
    const auto e = parse_archive_index(hed, std::span<const uint8_t>(nam));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "0123456789abcdef0123456789ABCDEF");  // all 32 bytes
    EXPECT_EQ(e[1].name, "bg001");
    EXPECT_EQ(e[2].name, "");  // its field would end past the file

    // A names file of 40 bytes names entry 0 only.
    const auto short_nam = cat({name_field("a"), name_field("b", 8)});
    const auto e2 = parse_archive_index(hed, std::span<const uint8_t>(short_nam));
    EXPECT_EQ(e2[0].name, "a");
    EXPECT_EQ(e2[1].name, "");

    // Invalid UTF-8 becomes U+FFFD.
    const auto bad = cat({name_field("a\xFF")});
    EXPECT_EQ(parse_archive_index(record(0, 1), std::span<const uint8_t>(bad))[0].name, "a\xEF\xBF\xBD");
}

TEST(ArchiveIndex, KeysAndIndex) {
    EXPECT_EQ(archive_name_key("bg001.bntx"), "BG001");
    // The cut is at the first of the two dots, and only ASCII letters change case: the two bytes
    // of the accented letter stay as they are.
    EXPECT_EQ(archive_name_key("Sys\xC3\xA9.x.y"), "SYS\xC3\xA9");
    std::vector<ArchiveEntry> entries = {{"bg001.bntx", 0, 1}, {"BG001", 0, 1}, {"nofile.exists", 0, 1},
                                         {"NOFILE.EXISTS", 0, 1}, {"", 0, 1}, {"", 0, 1}};
    const auto index = build_archive_name_index(entries);
    // Rows 0 and 1 give the same key and the earlier row wins. The empty names at rows 4 and 5
    // follow the same rule.
    EXPECT_EQ(index.at("BG001"), 0u);
    EXPECT_EQ(index.count("NOFILE"), 0u);
    EXPECT_EQ(index.at(""), 4u);
    EXPECT_EQ(index.size(), 2u);
}

TEST(ArchiveIndex, ReadEntry) {
    const std::vector<uint8_t> payload(3000, 0x42);
    auto nx = testing::write_nx(payload, DeflateWrapper::Zlib);
    std::vector<uint8_t> data(4 * 2048, 0x11);
    std::copy(nx.begin(), nx.end(), data.begin() + 2048);  // entry 1: 2 sectors, NX inside
    std::vector<uint8_t> nx_head = {'N', 'X', 'C', 'X', 9, 9, 9, 9};
    std::copy(nx_head.begin(), nx_head.end(), data.end() - 8);  // NX magic, header cut at the file end
    std::vector<ArchiveEntry> entries = {
        {"plain", 0, 1},
        {"packed", 2048, 2},
        {"NOFILE.EXISTS", 0, 1},
        {"nofile.exists", 0, 1},
        {"at end", data.size(), 1},
        {"past end", data.size() + 1, 1},
        {"cut", 3 * 2048 + 100, 5},
        {"short nx", data.size() - 8, 1},
        {"tiny", data.size() - 3, 0},
    };
    // The sector count of "tiny" is 0: an empty range.
    EXPECT_EQ(read_archive_entry(entries, data, 0)->size(), 2048u);
    const auto packed = read_archive_entry(entries, data, 1);
    ASSERT_TRUE(packed) << packed.error().chain();
    EXPECT_EQ(*packed, payload);
    // The reader refuses the placeholder name in upper case only, while the index above leaves out
    // both spellings. Row 3 therefore reads as a plain sector.
    EXPECT_EQ(read_archive_entry(entries, data, 3)->size(), 2048u);
    EXPECT_TRUE(read_archive_entry(entries, data, 4)->empty());
    // Five sectors are asked for from byte 6244, but the data ends at 8192, so the range is
    // clamped to 1948 bytes.
    EXPECT_EQ(read_archive_entry(entries, data, 6)->size(), 2048u - 100);
    EXPECT_TRUE(read_archive_entry(entries, data, 8)->empty());
    // An upper-case placeholder, an offset one byte past the end and a row beyond the nine entries
    // share one error.
    for (size_t row : {size_t(2), size_t(5), size_t(9)}) {
        const auto r = read_archive_entry(entries, data, row);
        ASSERT_FALSE(r) << row;
        EXPECT_EQ(r.error().chain(), "missing archive entry");
    }
    // The magic alone commits the reader to NX: a cut header is an error, not plain data.
    const auto short_nx = read_archive_entry(entries, data, 7);
    ASSERT_FALSE(short_nx);
    EXPECT_EQ(short_nx.error().chain(), "truncated NX header");
}

TEST(ArchiveIndex, NxLengthComesFromItsHeader) {
    // Two sectors of data hold the whole stream, but the NX header declares fewer
    // compressed bytes: only header + declared bytes are read, so the stream is cut.
    const std::vector<uint8_t> payload(500, 7);
    const auto full = testing::write_nx(payload, DeflateWrapper::Zlib);
    // The header takes 16 bytes, so this declares four bytes fewer than the stream has.
    const auto cut = testing::write_nx(payload, DeflateWrapper::Zlib, std::nullopt, uint32_t(full.size() - 16 - 4));
    // And a sector count of 0 still reads the whole stream.
    for (const auto& [nx, sectors, ok] : {std::tuple{full, 2u, true}, std::tuple{cut, 2u, false}, std::tuple{full, 0u, true}}) {
        // The undeclared four bytes are still in this buffer, so the failure shows that the reader
        // stops at the declared length.
        std::vector<uint8_t> data(4096, 0);
        std::copy(nx.begin(), nx.end(), data.begin());
        const std::vector<ArchiveEntry> entries = {{"x", 0, sectors}};
        const auto r = read_archive_entry(entries, data, 0);
        ASSERT_EQ(bool(r), ok);
        if (ok) EXPECT_EQ(*r, payload);
        else EXPECT_EQ(r.error().chain(), "inflate: unexpected end of stream");
    }
}

TEST(ArchiveIndex, WriterRoundTrip) {
    const auto files = testing::write_archive({{"ALPHA.bntx", std::vector<uint8_t>(5000, 1)},
                                               {"beta", std::vector<uint8_t>(70000, 2), true},
                                               {"gamma.jpg", {9, 8, 7}}});
    const auto entries = parse_archive_index(files.hed, std::span<const uint8_t>(files.nam));
    ASSERT_EQ(entries.size(), 3u);
    const auto index = build_archive_name_index(entries);
    // The exact length comes back; a plain entry would give 35 whole sectors, 71680 bytes.
    EXPECT_EQ(*read_archive_entry(entries, files.mrg, index.at("BETA")), std::vector<uint8_t>(70000, 2));
    const auto alpha = read_archive_entry(entries, files.mrg, index.at("ALPHA"));
    ASSERT_EQ(alpha->size(), 3u * 2048);  // whole sectors for plain entries
    EXPECT_EQ(std::vector<uint8_t>(alpha->begin(), alpha->begin() + 5000), std::vector<uint8_t>(5000, 1));
}

}  // namespace
}  // namespace archive_index_test
}  // namespace ostrel::format
