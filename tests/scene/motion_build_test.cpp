/*
 * Checks that MotionTables::build turns the raw segments of an executable bundle into usable
 * motion tables. The helpers lay out table bytes, wrap them in a bundle with a chosen build id and
 * read that bundle back, so the builder sees what the real reader produces. Loop starts do not
 * travel in the bundle: install_motion_loop_starts sets them as shared state, so a test that wants
 * them installs them before it calls build. The last test compares the built tables with an
 * entry-by-entry lookup over randomly laid out segments.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "base/log.hpp"
#include "format/exe_bundle.hpp"
#include "motion/motion_tables.hpp"
#include "testing/byte_writer.hpp"
#include "testing/exe_bundle_writer.hpp"

namespace ostrel::motion {
namespace {

using ostrel::testing::ByteWriter;

// The second title's build: motion tables at its addresses.
constexpr uint64_t kKeys = 0x45A770, kKeyEnd = 0x27E5D0, kDuration = 0x276300, kFlags = 0x265D58;
constexpr size_t kKeyCount = 28141;

// The block has its full size because the keys must be found in one piece; everything after the
// first two keys stays zero.
std::vector<uint8_t> key_block() {
    std::vector<uint8_t> keys(kKeyCount * kMotionKeyBytes, 0);
    // Key 0: time 0, x 0; key 1: time 2000, x 2000; ease and mode unset.
    for (size_t k = 0; k < 2; ++k) {
        uint8_t* p = keys.data() + k * kMotionKeyBytes;
        ByteWriter(keys).u32_at(k * kMotionKeyBytes, uint32_t(k * 2000));
        // -32767 is 0x8001, stored low byte first. Bytes 4-5 and 6-7 decode to key fields 1 (ease)
        // and 2 (mode).
        p[4] = 0x01, p[5] = 0x80;  // -32767
        p[6] = 0x01, p[7] = 0x80;
        // x is key field 3, a 16-bit value: 2000 is 0x07D0, so 0xD0 goes to byte 8 and 0x07 to
        // byte 9.
        p[8] = uint8_t(k * 2000), p[9] = uint8_t((k * 2000) >> 8);
    }
    return keys;
}

std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> v(values.size() * 4);
    size_t i = 0;
    for (uint32_t x : values) ByteWriter(v).u32_at(4 * i++, x);
    return v;
}

// The build number decides which table addresses the reader applies. The default 2 has to agree
// with the address constants above and with known_builds()[2] in the last test.
format::ExeBundle bundle_of(std::vector<testing::BundleSegmentParams> segments, unsigned build = 2) {
    auto bytes = testing::write_exe_bundle_raw(testing::known_build_id(build), segments);
    auto bundle = format::read_exe_table_bundle(bytes);
    EXPECT_TRUE(bundle) << bundle.error().chain();
    return std::move(*bundle);
}

class MotionBuild : public ::testing::Test {
protected:
    // Installed loop starts outlive the test that set them, and a later test that expects no
    // motion to loop would otherwise inherit them.
    void TearDown() override { install_motion_loop_starts(true, std::nullopt); }
};

TEST_F(MotionBuild, ReadsTheBuildsTables) {
    install_motion_loop_starts(true, LoopStartTable{{1, 600}});
    // Flag entries take 8 bytes and are indexed by motion id, so bytes 8 to 15 belong to motion 1.
    // key_end and duration put motion 1 at index 0, which is why the flags have one entry more,
    // 8373 against 8372.
    std::vector<uint8_t> flags(16, 0);
    flags[8] = uint8_t(channel_mask::kX & 0xFF);
    flags[9] = uint8_t((channel_mask::kX >> 8) & 0xFF);
    flags[10] = uint8_t((channel_mask::kX >> 16) & 0xFF);
    const format::ExeBundle bundle = bundle_of({
        {kKeys, key_block()},
        {kKeyEnd, u32s({2, 2})},  // the rest of the table is not in the bundle: 0
        {kDuration, u32s({2000})},
        {kFlags, flags},
    });
    const auto tables = MotionTables::build(bundle);
    ASSERT_TRUE(tables) << tables.error().chain();
    EXPECT_EQ(tables->keys.size(), kKeyCount);
    EXPECT_EQ(tables->keys[1][0], 2000);
    EXPECT_EQ(tables->keys[1][3], 2000);
    EXPECT_EQ(tables->keys[1][1], -32767);
    ASSERT_EQ(tables->key_end.size(), 8372u);
    EXPECT_EQ(tables->key_end[1], 2u);
    EXPECT_EQ(tables->key_end[2], 0u);
    EXPECT_EQ(tables->duration[0], 2000u);
    EXPECT_EQ(tables->duration[1], 0u);
    ASSERT_EQ(tables->channel_flags.size(), 8373u);
    EXPECT_EQ(tables->channel_flags[1], channel_mask::kX);
    EXPECT_EQ(tables->eased_ids.size(), 35u);
    EXPECT_TRUE(tables->is_looping(1));

    // 2400 + 100 = 2500 lies 500 past the duration of 2000, so the clock wraps to 600 + 500 =
    // 1100. x rises from 0 to 2000 over 2000 ms, so its value equals the wrapped time.
    MotionState s{1, 2400, false, false};
    const MotionSample out = tables->advance_all(s, MotionSample{}, 100);
    EXPECT_EQ(out.x(), 1100.0f);
    EXPECT_FALSE(s.finished);
}

TEST_F(MotionBuild, Errors) {
    // The key block split over two segments.
    std::vector<uint8_t> keys = key_block();
    // 64 bytes is exactly one key, and the second segment follows without a gap. The build still
    // fails: the key block is not joined across segments.
    std::vector<uint8_t> tail(keys.begin() + 64, keys.end());
    keys.resize(64);
    const auto split = MotionTables::build(bundle_of({{kKeys, keys}, {kKeys + 64, tail}}));
    ASSERT_FALSE(split);
    EXPECT_EQ(split.error().chain(), "motion keys out of range");
    EXPECT_FALSE(MotionTables::build(bundle_of({})));

    // An unknown build: the layout's error unchanged.
    auto raw = testing::write_exe_bundle_raw(std::array<uint8_t, 32>{1, 2, 3}, {});
    const auto unknown = format::read_exe_table_bundle(raw);
    ASSERT_TRUE(unknown);
    const auto built = MotionTables::build(*unknown);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), unknown->build_layout().error());

    // No loop-start table: nothing loops; the title tables warned of the missing key
    // when they were read, the build warns again of nothing.
    log::ScopedCapture cap;
    // This bundle has no flag segment, which is not an error, since absent entries of that table
    // read as 0.
    const auto plain = MotionTables::build(bundle_of({{kKeys, key_block()}, {kKeyEnd, u32s({2})}, {kDuration, u32s({2000})}}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(cap.capture().contains(log::Level::Warn, "motion_loop_starts"));
    // Without a loop start, a time past the end stops at the duration and reports the motion as
    // finished.
    EXPECT_EQ(plain->wrap_time(1, 2500), std::pair(true, 2000.0f));
}

// The tables are read a segment at a time where one segment holds a whole table; the
// result must be what reading each entry on its own gives (the first segment holding
// the entry, 0 where none does), whatever the segments' order, overlaps and gaps.
TEST_F(MotionBuild, TablesReadAsTheirEntriesReadOneByOne) {
    // The fixed seed draws the same numbers on each run, so a failure can be traced to the round
    // that SCOPED_TRACE names.
    std::mt19937 random(42);
    const format::KnownBuild layout = format::known_builds()[2];
    struct Table {
        uint64_t address;
        uint64_t entry_bytes;
        uint64_t count;
    };
    // The order matters below: the first two rows are matched with key_end and duration, the third
    // with the channel flags.
    const Table tables[] = {{layout.motion_u32_a, 4, layout.motion_u32_count},
                            {layout.motion_u32_b, 4, layout.motion_u32_count},
                            {layout.motion_u64, 8, layout.motion_u64_count}};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        std::vector<testing::BundleSegmentParams> segments{{kKeys, key_block()}};
        for (const Table& t : tables) {
            const uint64_t span = t.count * t.entry_bytes;
            const int pieces = int(random() % 4);
            for (int p = 0; p < pieces; ++p) {
                // Whole tables, tables cut short, pieces inside and pieces starting before.
                const int64_t start = random() % 3 == 0 ? 0 : int64_t(random() % (span + 32)) - 16;
                // A length of span + 8 from start 0 covers a table and runs into its neighbour:
                // the flags end at 0x265D58 + 8373 * 8 = 0x276300, where the durations begin, so
                // such a piece also supplies the first two durations. Other lengths run from 1 to
                // span, never 0.
                const uint64_t length = random() % 2 == 0 ? span + 8 : 1 + random() % span;
                std::vector<uint8_t> bytes(static_cast<size_t>(length));
                for (uint8_t& b : bytes) b = uint8_t(random());
                segments.push_back({uint64_t(int64_t(t.address) + start), std::move(bytes)});
            }
        }
        // Where pieces overlap, their order decides which bytes win, so it must not follow the
        // order in which the tables were filled.
        std::shuffle(segments.begin(), segments.end(), random);
        const format::ExeBundle bundle = bundle_of(segments);
        const auto built = MotionTables::build(bundle);
        ASSERT_TRUE(built) << built.error().chain();
        // The reference result: one lookup for one entry, 0 when it fails, widened to 64 bits so
        // that both entry sizes share the lambda.
        auto entry = [&](const Table& t, uint64_t i) -> uint64_t {
            const auto bytes = bundle.bytes_at(t.address + i * t.entry_bytes, t.entry_bytes);
            if (!bytes) return 0;
            return t.entry_bytes == 4 ? load_u32le(bytes->data()) : load_u64le(bytes->data());
        };
        const std::vector<uint32_t>* u32_tables[] = {&built->key_end, &built->duration};
        for (size_t k = 0; k < 2; ++k) {
            ASSERT_EQ(u32_tables[k]->size(), tables[k].count);
            for (uint64_t i = 0; i < tables[k].count; ++i)
                ASSERT_EQ((*u32_tables[k])[i], entry(tables[k], i)) << "table " << k << " entry " << i;
        }
        ASSERT_EQ(built->channel_flags.size(), tables[2].count);
        for (uint64_t i = 0; i < tables[2].count; ++i)
            ASSERT_EQ(built->channel_flags[i], entry(tables[2], i)) << "flags entry " << i;
    }
}

}  // namespace
}  // namespace ostrel::motion
