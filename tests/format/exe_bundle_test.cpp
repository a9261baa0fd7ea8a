/*
 * Checks reading a zlib-compressed bundle of executable segments and then the tables found in it.
 * Reading has two stages: the first inflates the bundle and splits it into addressed segments, and
 * the second uses the build id to choose table addresses and looks them up in those segments. Bad
 * structure is reported by the first stage; an unknown build or an absent required table by the
 * second. The tests build bundles with a writer and remove, split or alter segments to tell the
 * stages apart.
 */
#include "format/exe_bundle.hpp"

#include <gtest/gtest.h>

#include "testing/exe_bundle_writer.hpp"
#include "testing/nx_writer.hpp"

namespace ostrel::format {
namespace {

using testing::BundleSegmentParams;
using testing::exe_bundle_payload;
using testing::known_build_id;
using testing::write_exe_bundle;
using testing::write_exe_bundle_raw;

// Wraps a hand-edited payload so that it inflates correctly and the error under test comes from
// the bundle reader.
std::vector<uint8_t> zlib(const std::vector<uint8_t>& data) {
    return testing::deflate_bytes(data, DeflateWrapper::Zlib);
}

TEST(ExeBundle, ReadErrors) {
    // The fixed header takes 40 bytes: a four-byte magic, the 32-byte build id and the segment
    // count at offset 36.
    auto payload = exe_bundle_payload(known_build_id(0), {{0x1000, {1, 2, 3}}});
    auto short_last = payload;
    short_last.pop_back();  // the last segment claims one byte more than remains
    auto short_head = exe_bundle_payload(known_build_id(0), {});
    short_head[36] = 1;  // one segment counted, no head present
    // Eleven bytes follow the header, still too few for the segment head that the count promises.
    short_head.insert(short_head.end(), 11, 0);
    // One byte less than the fixed header. This is reported as a foreign file, not as a truncated
    // bundle.
    std::vector<uint8_t> thirty_nine(payload.begin(), payload.begin() + 39);
    std::vector<uint8_t> other_magic = payload;
    other_magic[3] = '1';
    // The payload is passed on without compression, so inflating fails on its first two bytes.
    auto not_zlib = payload;

    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {not_zlib, "inflating the executable tables: inflate: incorrect header check"},
        {{}, "inflating the executable tables: inflate: unexpected end of stream"},
        {zlib(thirty_nine), "not an executable table bundle"},
        {zlib({'O', 'X', 'T'}), "not an executable table bundle"},
        {zlib(other_magic), "not an executable table bundle"},
        {zlib(short_last), "truncated bundle"},
        {zlib(short_head), "truncated bundle"},
    };
    for (const auto& c : cases) {
        const auto r = read_exe_table_bundle(c.bytes);
        ASSERT_FALSE(r) << c.error;
        // chain() joins the outer context and its cause, while message(), checked after the loop,
        // gives the outer context alone.
        EXPECT_EQ(r.error().chain(), c.error);
    }
    EXPECT_EQ(read_exe_table_bundle(not_zlib).error().message(), "inflating the executable tables");
}

TEST(ExeBundle, SegmentsAndLookup) {
    // The third segment overlaps the first two in address range, and the fourth is empty. Lookup
    // has to cope with both.
    auto payload = exe_bundle_payload(known_build_id(1), {{0x1000, {1, 2, 3, 4}}, {0x1004, {5, 6, 7, 8}},
                                                          {0x1002, {9, 9, 9, 9}}, {0x2000, {}}});
    payload.insert(payload.end(), {0xDE, 0xAD});  // bytes after the last segment are ignored
    const auto r = read_exe_table_bundle(zlib(payload));
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->build_id, known_build_id(1));
    // The blob joins the segment contents in file order, not by address, so the overlapping bytes
    // are kept twice. The second segment starts at offset 4 because the first holds four bytes.
    EXPECT_EQ(r->blob, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}));
    ASSERT_EQ(r->segments.size(), 4u);
    EXPECT_EQ(r->segments[1].blob_offset, 4u);
    EXPECT_EQ(r->segments[2].address, 0x1002u);

    // Turns a failed lookup into the single byte 0xEE, which no segment contains. A successful
    // lookup of zero bytes gives an empty vector and stays distinct from failure.
    const auto at = [&](uint64_t a, uint64_t n) {
        const auto s = r->bytes_at(a, n);
        return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{0xEE};
    };
    EXPECT_EQ(at(0x1001, 3), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(at(0x1002, 2), (std::vector<uint8_t>{3, 4}));     // the first containing segment wins
    EXPECT_EQ(at(0x1003, 3), (std::vector<uint8_t>{9, 9, 9}));  // only the third segment holds all of it
    EXPECT_EQ(at(0x1003, 4), std::vector<uint8_t>{0xEE});     // straddles two adjacent segments
    EXPECT_EQ(at(0x1004, 4), (std::vector<uint8_t>{5, 6, 7, 8}));
    // A zero-length range is found at the address of an empty segment.
    EXPECT_EQ(at(0x2000, 0), std::vector<uint8_t>{});
    EXPECT_EQ(at(0x0FFF, 1), std::vector<uint8_t>{0xEE});
    // Address plus length would wrap round to 1 here, so the range check must not rely on that
    // sum.
    EXPECT_EQ(at(UINT64_MAX, 2), std::vector<uint8_t>{0xEE});

    const auto empty = read_exe_table_bundle(write_exe_bundle_raw(known_build_id(2), {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->blob.empty());
    EXPECT_TRUE(empty->segments.empty());
    // With no segments even a zero-length lookup fails.
    EXPECT_FALSE(empty->bytes_at(0, 0));
    const auto tables = read_exe_tables(*empty);
    ASSERT_FALSE(tables);
    EXPECT_EQ(tables.error().chain(), "image name table out of range");
}

TEST(ExeBundle, KnownBuilds) {
    for (unsigned i = 0; i < 3; ++i) {
        auto id = known_build_id(i);
        // Overwrites the other 24 bytes with unrelated values; the build must still be recognised.
        for (size_t k = 8; k < 32; ++k) id[k] = uint8_t(k * 13);  // only the first 8 bytes count
        const auto b = ExeBundle::known_build(id);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->build_index, i);
    }
    std::array<uint8_t, 32> unknown{};
    // The first byte agrees with a known build and the next seven do not, so a partial match must
    // be refused.
    unknown[0] = 0x94;
    EXPECT_EQ(ExeBundle::known_build(unknown).error().chain(),
              "unsupported executable build [94, 00, 00, 00, 00, 00, 00, 00]; this reimplementation targets "
              "[94, b2, 79, 16, ce, ab, 93, 06], [d1, 0d, 23, 9a, ad, e1, d5, 26] and [59, 88, 64, 36, b3, 29, 25, 0b]");
    // An id shorter than eight bytes is refused as well, and the message lists just the bytes that
    // were given.
    const std::vector<uint8_t> few = {0x94, 0xb2, 0x79};
    EXPECT_TRUE(ExeBundle::known_build(few).error().chain().starts_with("unsupported executable build [94, b2, 79]; "));
}

// Fills a few entries and checks them at both ends of the tables. Table sizes come from the known
// build, not from the number of entries in the fixture.
TEST(ExeBundle, TablesOfEveryBuild) {
    for (unsigned build = 0; build < 3; ++build) {
        testing::ExeBundleFixture f;
        f.build_index = build;
        // The two binary values hold separate flag sets. In the second, bit 0 reads as
        // thumb_suffix and bit 1 as language_dependent, so 0b10 sets just the latter. The third
        // name fills its 32-byte slot and leaves no room for a terminating zero.
        f.images = {{"BG001", 1920, 1080, 960, 540, 1, 0b11, 0b10, 7},
                    {"CHR_A_0102", 512, 1024, 256.5f, 100, 3, 0b01, 0b01, 2},
                    {std::string(32, 'N')}};
        // The id 260 appears at positions 0 and 3, and the lookup must return the first.
        f.scene_ids = {260, 3000, 500, 260};
        f.params = {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
        // Record numbers run from 1 to param_max and are used directly as indices, so the table
        // needs one more entry for the unused slot 0.
        f.params.resize(known_builds()[build].param_max + 1);
        f.params.back()[9] = 99;
        const auto bundle = read_exe_table_bundle(write_exe_bundle(f));
        ASSERT_TRUE(bundle) << bundle.error().chain();
        const auto t = read_exe_tables(*bundle);
        ASSERT_TRUE(t) << t.error().chain();
        const KnownBuild& kb = known_builds()[build];
        EXPECT_EQ(t->build_index, build);
        ASSERT_EQ(t->images.size(), kb.image_count);
        const ImageInfo& a = t->images[0];
        EXPECT_EQ(a.name, "BG001");
        EXPECT_EQ(a.size, (std::array<float, 2>{1920, 1080}));
        EXPECT_EQ(a.center, (std::array<float, 2>{960, 540}));
        EXPECT_EQ(a.scale_code, 1);
        EXPECT_TRUE(a.attr_bit0 && a.attr_bit1 && a.language_dependent && !a.thumb_suffix);
        EXPECT_EQ(a.character_index, 7);
        const ImageInfo& c = t->images[1];
        EXPECT_EQ(c.center[0], 256.5f);
        EXPECT_TRUE(c.attr_bit0 && !c.attr_bit1 && c.thumb_suffix && !c.language_dependent);
        EXPECT_EQ(t->images[2].name, std::string(32, 'N'));
        // Slots beyond the three filled ones are present and read as an empty name.
        EXPECT_EQ(t->images.back().name, "");

        ASSERT_EQ(t->scene_ids.size(), kb.scene_id_count);
        EXPECT_EQ(t->index_of_id(260), 0u);
        EXPECT_EQ(t->index_of_id(0x10000 + 260), 0u);  // only the low 16 bits count
        EXPECT_EQ(t->index_of_id(500), 2u);
        EXPECT_FALSE(t->index_of_id(501));

        EXPECT_EQ(t->param_count, kb.param_max);
        ASSERT_EQ(t->param_records.size(), kb.param_max + 1);
        // Number 0, negative numbers and the one after param_max give a null pointer, so callers
        // have to test the result.
        EXPECT_EQ(t->record_by_number(0), nullptr);
        EXPECT_EQ(t->record_by_number(-1), nullptr);
        EXPECT_EQ(t->record_by_number(int32_t(kb.param_max + 1)), nullptr);
        ASSERT_NE(t->record_by_number(1), nullptr);
        EXPECT_EQ((*t->record_by_number(1))[4], 5u);
        ASSERT_NE(t->record_by_number(int32_t(kb.param_max)), nullptr);
        EXPECT_EQ((*t->record_by_number(int32_t(kb.param_max)))[9], 99u);

        ASSERT_TRUE(t->line_breaks);
        EXPECT_EQ(t->line_breaks->ranges().size(), LineBreakTables::kRangeCount);
    }
}

TEST(ExeBundle, AbsentValuesReadAsDefaults) {
    // Only the name table and the line-break tables: records, ids and params are absent.
    const KnownBuild& kb = known_builds()[2];
    // One slot of 32 bytes per image. The name table has to be complete, although a slot may be
    // all zeros.
    std::vector<uint8_t> names(size_t(32 * kb.image_count), 0);
    names[0] = 'A';
    // A 4-byte value that straddles two adjacent segments reads as 0.
    const auto rec = kb.image_records;
    const std::vector<BundleSegmentParams> segs = {
        {kb.image_names, names},
        {rec, std::vector<uint8_t>(46, 0x11)},
        {rec + 46, std::vector<uint8_t>(26, 0x22)},
        {kb.scene_ids, {0x34, 0x12}},
        {kb.line_break_classes, testing::generated_line_break_classes()},
        {kb.line_break_pairs, testing::generated_line_break_pairs()},
    };
    const auto bundle = read_exe_table_bundle(write_exe_bundle_raw(known_build_id(2), segs));
    ASSERT_TRUE(bundle);
    const auto t = read_exe_tables(*bundle);
    ASSERT_TRUE(t) << t.error().chain();
    EXPECT_EQ(t->images[0].name, "A");
    EXPECT_EQ(t->images[0].size[0], 0.0f);  // +44..+47 straddles the two segments
    EXPECT_NE(t->images[0].size[1], 0.0f);  // +48 lies in the second
    EXPECT_EQ(t->images[0].scale_code, 0x2222);
    EXPECT_EQ(t->images[1].size[1], 0.0f);  // record 1 is absent altogether
    // The bytes 34 12 form a little-endian 0x1234. Absent ids read as 0xFFFF, unlike the other
    // absent values here, which read as 0.
    EXPECT_EQ(t->scene_ids[0], 0x1234);
    EXPECT_EQ(t->scene_ids[1], 0xFFFF);
    EXPECT_EQ(t->param_records[3], (ParamRecord{}));
}

// The name table and both line-break tables are required, and leaving out one of them fails with
// an error that names it.
TEST(ExeBundle, TableErrors) {
    const KnownBuild& kb = known_builds()[0];
    const auto segs = testing::exe_bundle_segments(testing::ExeBundleFixture{});
    // Builds the bundle again without the segment at the given address. The bundle itself still
    // reads well, since missing tables are noticed only by read_exe_tables.
    const auto without = [&](uint64_t address) {
        std::vector<BundleSegmentParams> out;
        for (const auto& s : segs)
            if (s.address != address) out.push_back(s);
        return read_exe_table_bundle(write_exe_bundle_raw(known_build_id(0), out));
    };
    struct Case {
        uint64_t drop;
        const char* error;
    } cases[] = {{kb.image_names, "image name table out of range"},
                 {kb.line_break_classes, "line break classes"},
                 {kb.line_break_pairs, "line break pairs"}};
    for (const auto& c : cases) {
        const auto bundle = without(c.drop);
        ASSERT_TRUE(bundle);
        const auto t = read_exe_tables(*bundle);
        ASSERT_FALSE(t) << c.error;
        EXPECT_EQ(t.error().chain(), c.error);
    }
    auto foreign = known_build_id(0);
    // Flips one bit in the last of the eight bytes that identify a build. Reading the bundle
    // accepts an unknown id; reading its tables does not.
    foreign[7] ^= 1;
    const auto bundle = read_exe_table_bundle(write_exe_bundle_raw(foreign, segs));
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(read_exe_tables(*bundle).error().chain().starts_with("unsupported executable build [94, b2"));
}

}  // namespace
}  // namespace ostrel::format
