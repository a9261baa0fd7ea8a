/*
 * Tests decoding, sampling and advancing of motion tables on small hand-made data, without a
 * bundle. A fixture of two motions goes through MotionTables::from_data, and the tests then ask
 * for key ranges, wrapped times, single channels or a whole MotionSample. advance_all joins these
 * steps: it moves a MotionState's clock, wraps or eases the time, and samples the flagged channels
 * over the previous sample's values. Several tests edit the public keys between calls, and
 * sampling sees the change at once.
 */
#include "motion/motion_tables.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "motion/easing.hpp"

namespace ostrel::motion {
namespace motion_tables_test {
namespace {

// Sampling passes over keys that hold U or K in a channel and works between the nearest real
// values. Both numbers fit the 16-bit fields of an executable key.
constexpr int32_t U = -32767;  // unset
constexpr int32_t K = -32766;  // carried over

// Field 0 is the time, 1 the ease, 2 the mode and 3 x. The rest stay unset, so a test animates
// further channels by writing to the key afterwards.
MotionKey key(int32_t time, int32_t x, int32_t ease = U, int32_t mode = U) {
    MotionKey k;
    k.fill(U);
    k[0] = time;
    // Field 8 gets a number of its own in place of U; it is stored with 32 bits, and -100001 would
    // not fit in 16.
    k[8] = -100001;
    k[1] = ease;
    k[2] = mode;
    k[3] = x;
    return k;
}

// Motion 1: x 0, 100, carried, 300 at 0..3000 ms. Motion 2: x 0 -> 2000 over 2000 ms.
MotionData fixture() {
    // key_end holds running, exclusive ends: motion 1 owns keys 0 to 3 and motion 2 keys 4 and 5.
    // key_end and duration start with motion 1, while channel_flags is indexed by the id itself
    // and so begins with an entry for id 0.
    MotionData d;
    d.keys = {key(0, 0), key(1000, 100), key(2000, K), key(3000, 300), key(0, 0), key(2000, 2000)};
    d.key_end = {4, 6};
    d.duration = {3000, 2000};
    d.channel_flags = {0, channel_mask::kX | channel_mask::kAlpha, channel_mask::kX};
    return d;
}

MotionTables tables(LoopStartTable loops = {}) { return MotionTables::from_data(fixture(), false, loops); }

TEST(MotionTables, DecodesExecutableKeys) {
    std::array<uint8_t, kMotionKeyBytes> b{};
    auto put16 = [&](size_t off, int16_t v) {
        b[off] = uint8_t(v);
        b[off + 1] = uint8_t(uint16_t(v) >> 8);
    };
    auto put32 = [&](size_t off, int32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    put32(0, 123456);
    // Fields 1 to 7 sit in bytes 4 to 17, two bytes apart, and negative values show that the sign
    // survives widening to 32 bits. Fields 9 to 27 follow the 32-bit field 8 in the same way, in
    // bytes 24 to 61.
    for (size_t f = 1; f <= 7; ++f) put16(4 + 2 * (f - 1), int16_t(-int(f)));
    put16(18, 0x7777);  // padding
    put32(20, -100000);
    for (size_t f = 9; f <= 27; ++f) put16(24 + 2 * (f - 9), int16_t(f * 100));
    put16(62, 0x7777);
    const MotionKey k = decode_motion_key(b);
    EXPECT_EQ(k[0], 123456);
    EXPECT_EQ(k[1], -1);
    EXPECT_EQ(k[7], -7);
    EXPECT_EQ(k[8], -100000);
    EXPECT_EQ(k[9], 900);
    EXPECT_EQ(k[24], 2400);
    EXPECT_EQ(k[25], 2500);
    EXPECT_EQ(k[27], 2700);
}

TEST(MotionTables, KeyRangesAndLoops) {
    const MotionTables t = tables({{2, 600}, {1, 1}});
    EXPECT_TRUE(t.has_keys(1));
    EXPECT_TRUE(t.has_keys(2));
    EXPECT_FALSE(t.has_keys(0));
    EXPECT_FALSE(t.has_keys(3));
    EXPECT_FALSE(t.has_keys(-1));
    MotionData bad = fixture();
    // Motion 2 would run from key 4 to end 4, and motion 3 from 4 to 99 although only six keys
    // exist. Both must count as having no keys, or sampling would index past the list.
    bad.key_end = {4, 4, 99};
    const MotionTables b = MotionTables::from_data(bad, false, LoopStartTable{});
    EXPECT_FALSE(b.has_keys(2));  // empty
    EXPECT_FALSE(b.has_keys(3));  // beyond the keys

    EXPECT_TRUE(t.is_looping(2));
    EXPECT_FALSE(t.is_looping(70000));
    // A stored loop start of 0 means no loop; looping from the beginning is written as 1.
    const MotionTables zero = tables({{5, 0}});
    EXPECT_FALSE(zero.is_looping(5));

    struct Case {
        uint32_t id;
        float time;
        bool finished;
        float out;
    };
    // A looping motion wraps only beyond its duration: 2500 becomes 600 + (2500 - 2000) = 1100,
    // while exactly 2000 still counts as finished.
    const Case cases[] = {
        {2, 2500, false, 1100},  // loops back to 600
        {1, 3500, false, 500},   // loop value 1: from the start
        {2, 1500, false, 1500},
        {2, 2000, true, 2000},
        {3, 50, true, 0},        // no duration: finished at 0
    };
    for (const auto& c : cases) EXPECT_EQ(t.wrap_time(c.id, c.time), std::pair(c.finished, c.out)) << c.id;
    EXPECT_EQ(tables().wrap_time(2, 2500), std::pair(true, 2000.0f));
}

TEST(MotionTables, SamplesStepsLinesAndCarries) {
    MotionTables t = tables();
    struct Case {
        float time;
        bool valid;
        float value;
    };
    // At 1500 the carried key 2 is passed over, so the line runs from key 1 to key 3: 100 + 200 *
    // 500 / 2000 = 150. Before the first key the previous value 7 comes back as valid, after the
    // last one as not valid.
    const Case cases[] = {
        {-5, true, 7}, {0, true, 0}, {500, true, 50}, {1000, true, 100}, {1500, true, 150}, {3000, true, 300},
        {3500, false, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(t.sample_channel(1, 3, c.time, 7), std::pair(c.valid, c.value)) << c.time;
    EXPECT_EQ(t.sample_channel(1, 4, 1500, 7), std::pair(true, 7.0f));  // never set
    EXPECT_EQ(t.sample_channel(9, 3, 1500, 7), std::pair(false, 7.0f));

    // The segment is a quarter done at 1500, and in-quad squares that: 0.25 * 0.25 = 0.0625,
    // giving 112.5.
    t.keys[1][1] = 2;  // in-quad from key 1
    EXPECT_FLOAT_EQ(t.sample_channel(1, 3, 1500, 7).second, 100 + 200 * 0.0625f);
    t.keys[1][2] = 2;  // step
    EXPECT_EQ(t.sample_channel(1, 3, 1500, 7).second, 100);
    t.keys[1][2] = U;
    t.keys[0][2] = 2;  // looked up backwards over unset modes
    EXPECT_EQ(t.sample_channel(1, 3, 1500, 7).second, 100);

    // Channels 15 and 17 and above hold their previous value.
    MotionTables h = tables();
    // Channel 17 gets the same keys as x, so the two results at 500 differ only by the channel's
    // rule: 0 is held, x reaches 50.
    for (size_t i = 0; i < 4; ++i) h.keys[i][17] = h.keys[i][3];
    EXPECT_EQ(h.sample_channel(1, 17, 500, 7).second, 0);
    EXPECT_EQ(h.sample_channel(1, 3, 500, 7).second, 50);

    // Trailing sentinels keep the last real value.
    h.keys[3][3] = U;
    EXPECT_EQ(h.sample_channel(1, 3, 2500, 7), std::pair(true, 100.0f));
}

TEST(MotionTables, SplineSegments) {
    MotionData d;
    // Mode 1 on the first key makes the whole run a spline, because the later keys leave their
    // mode unset.
    d.keys = {key(0, 0, U, 1), key(1000, 100), key(2000, 0), key(3000, 100)};
    d.key_end = {4};
    d.duration = {3000};
    const MotionTables t = MotionTables::from_data(d, false, LoopStartTable{});
    // The expected numbers fit a natural cubic with end curvature 0. With second derivatives a and
    // b at keys 1 and 2, 4a + b = -1200 and a + 4b = 1200, so a = -400 and b = 400; the pair holds
    // a sixth of each. The last argument is the key that ends the segment, so 0 has no segment to
    // describe.
    const auto lm = motion_spline_coeffs(t.keys, 3, 0, 0, 3, 2);
    ASSERT_TRUE(lm);
    EXPECT_NEAR(lm->first, -200.0f / 3, 1e-3);
    EXPECT_NEAR(lm->second, 200.0f / 3, 1e-3);
    EXPECT_NEAR(t.sample_channel(1, 3, 1250, 0).second, 81.25f, 1e-3);
    EXPECT_NEAR(t.sample_channel(1, 3, 1500, 0).second, 50.0f, 1e-3);
    EXPECT_FALSE(motion_spline_coeffs(t.keys, 3, 0, 0, 3, 0));  // first key
    EXPECT_FALSE(motion_spline_coeffs(t.keys, 3, 0, 0, 1, 1));  // fewer than three keys

    // Equal neighbours collapse to two points: linear.
    MotionData flat = d;
    // A natural cubic through 0, 100, 100 would give about 30.9 at 250, so the 25 expected below
    // shows that the line was used.
    flat.keys = {key(0, 0, U, 1), key(1000, 100), key(2000, 100)};
    flat.key_end = {3};
    const MotionTables f = MotionTables::from_data(flat, false, LoopStartTable{});
    EXPECT_FALSE(motion_spline_coeffs(f.keys, 3, 0, 0, 2, 1));
    EXPECT_FLOAT_EQ(f.sample_channel(1, 3, 250, 0).second, 25);
}

TEST(MotionTables, ActiveChannelsDropUnanimatedOnes) {
    MotionData d = fixture();
    d.keys[0][5] = 255;  // alpha only at time 0
    d.channel_flags[1] |= channel_mask::kY | channel_mask::kCh18;
    const MotionTables t = MotionTables::from_data(d, false, LoopStartTable{});
    const uint64_t all = channel_mask::kX | channel_mask::kAlpha | channel_mask::kY | channel_mask::kCh18;
    EXPECT_EQ(t.active_channels(1, 0), all);
    // Alpha has a value only at time 0 and y has none, so both drop out. Channel 18 has no key
    // value either, yet it stays.
    EXPECT_EQ(t.active_channels(1, 500), channel_mask::kX | channel_mask::kCh18);
    EXPECT_EQ(t.active_channels(7, 500), 0u);
}

TEST(MotionTables, AdvanceAllAndEasedClocks) {
    MotionData d = fixture();
    d.keys[1][5] = 300;
    d.keys[3][5] = -20;
    d.channel_flags[2] |= channel_mask::kColour;
    // Motion 9999 runs its clock through the first key's in-quad curve.
    d.key_end.resize(9999, 6);
    d.key_end[9998] = 8;
    d.duration.resize(9999, 0);
    d.duration[9998] = 1000;
    d.channel_flags.resize(10000, 0);
    d.channel_flags[9999] = channel_mask::kX;
    d.keys.push_back(key(0, 0, 2));
    d.keys.push_back(key(1000, 1000));
    const MotionTables t = MotionTables::from_data(d, false, LoopStartTable{{2, 600}});

    MotionSample prev;
    // colour() packs the low byte of each value: 0x12, 0x34 from 0x134 and 0xFF from -1. Motion 1
    // does not flag colour, so these come through from the previous sample while colour_present()
    // stays false.
    prev.value[19] = 0x12;
    prev.value[20] = 0x134;
    prev.value[21] = -1;
    MotionState s{1, 0, false, false};
    MotionSample out = t.advance_all(s, prev, 1000);
    EXPECT_EQ(s.time, 1000);
    EXPECT_FALSE(s.finished);
    EXPECT_EQ(out.x(), 100.0f);
    EXPECT_EQ(out.alpha(), 1.0f);  // 300 clamps
    EXPECT_FALSE(out.y());
    EXPECT_FALSE(out.colour_present());
    EXPECT_EQ(out.colour(), 0x1234FFu);
    out = t.advance_all(s, out, 2000);
    EXPECT_EQ(out.alpha(), 0.0f);  // -20 clamps
    EXPECT_TRUE(s.finished);

    MotionState looped{2, 2400, false, false};
    out = t.advance_all(looped, prev, 100);
    EXPECT_EQ(out.x(), 1100.0f);
    EXPECT_TRUE(out.colour_present());
    EXPECT_FALSE(looped.finished);
    // A paused motion ignores the 100 ms but is still sampled at its standing time.
    MotionState paused{2, 500, false, true};
    EXPECT_EQ(t.advance_all(paused, prev, 100).x(), 500.0f);
    EXPECT_EQ(paused.time, 500);

    // Halfway through 1000 ms, in-quad gives 0.25, so the clock reads 250.
    EXPECT_EQ(t.eased_time(9999, 500), 250.0f);
    EXPECT_EQ(t.eased_time(2, 500), 500.0f);
    MotionState eased{9999, 0, false, false};
    // The curve counts once, on the clock. Easing the segment as well would give 1000 * 0.25 *
    // 0.25 = 62.5.
    EXPECT_EQ(t.advance_all(eased, prev, 500).x(), 250.0f);

    // An id without keys gives a sample with no channels flagged, but the previous values pass
    // through so that a later motion can carry on from them.
    MotionState none{42, 0, false, false};
    out = t.advance_all(none, prev, 16);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_FALSE(out.x());
    EXPECT_EQ(out.value, prev.value);
}

TEST(MotionTables, SampleScalings) {
    MotionSample s;
    // The accessors depend on these bits, so all are set to let the raw values through.
    s.flags = ~uint64_t{0};
    s.sampled = ~uint32_t{0};
    // Rotation is kept in hundredths, 4550 for 45.5, and scale in thousandths. Both rotation
    // accessors read this value but answer to different flags, as the last two checks show.
    s.value[8] = 4550;
    s.value[9] = 1500;
    s.value[15] = -3;
    s.value[24] = 51;
    s.value[25] = 50;
    s.value[13] = 2.9f;
    EXPECT_FLOAT_EQ(*s.rotation(), 45.5f);
    EXPECT_EQ(s.rotation_int(), 4550);
    EXPECT_FLOAT_EQ(*s.scale_x(), 1.5f);
    EXPECT_EQ(s.ch15(), 0);
    EXPECT_FLOAT_EQ(*s.ch24(), 1.2f);
    EXPECT_FLOAT_EQ(*s.ch25(), 1.5f);
    EXPECT_EQ(s.ch13(), 2);
    s.flags = channel_mask::kRotationInt;
    EXPECT_FALSE(s.rotation());
    EXPECT_TRUE(s.rotation_int());
}

TEST(MotionTables, KeyFieldWritesAndLoopTable) {
    MotionTables t = tables();
    // Valid fields are 0 to 27. The bad 28 stands in the middle to show that it is logged and
    // skipped while the pair after it is still written.
    const std::pair<uint32_t, int32_t> fields[] = {{3, 55}, {28, 1}, {5, 9}};
    {
        log::ScopedCapture cap;
        t.set_key_fields(1, 1, fields);
        EXPECT_TRUE(cap.capture().contains(log::Level::Error, "motion 1 key field 28 out of range"));
    }
    EXPECT_EQ(t.keys[1][3], 55);
    EXPECT_EQ(t.keys[1][5], 9);
    // The key index counts from the motion's own first key. Motion 1 has keys 0 to 3, so 4 must be
    // refused rather than land on the next motion's key.
    t.set_key_fields(1, 4, fields);  // outside the motion: motion 2's first key stays
    t.set_key_fields(5, 0, fields);
    EXPECT_EQ(t.keys[4][3], 0);

    {
        log::ScopedCapture cap;
        const MotionTables no_loops = MotionTables::from_data(fixture(), true, std::nullopt);
        EXPECT_FALSE(cap.capture().contains(log::Level::Warn, "motion_loop_starts"));  // the title tables warn
        EXPECT_TRUE(no_loops.loop_starts.empty());
        EXPECT_EQ(no_loops.eased_ids.size(), 35u);
    }

    auto parsed = motion_loop_starts_from_json({{"motion_loop_starts", {{1693, 600}, {73, 1}}}});
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ(**parsed, (LoopStartTable{{1693, 600}, {73, 1}}));
    // A missing entry is a success that holds no table, unlike a malformed one, which is an error.
    EXPECT_FALSE(*motion_loop_starts_from_json(nlohmann::json::object()));
    EXPECT_EQ(motion_loop_starts_from_json({{"motion_loop_starts", 5}}).error().message(),
              "motion_loop_starts is not a list");
    // The rows fail on an id above 65535, a negative value and a missing value. One bad row
    // rejects the list, and rows are counted from 0, so the good row {2, 3} is row 0.
    for (const nlohmann::json& row : {nlohmann::json{70000, 1}, nlohmann::json{1, -1}, nlohmann::json{1}}) {
        EXPECT_EQ(motion_loop_starts_from_json({{"motion_loop_starts", {{2, 3}, row}}}).error().message(),
                  "motion_loop_starts row 1 is not an [id, value] pair of a u16 and a u32");
    }
}

}  // namespace
}  // namespace motion_tables_test
}  // namespace ostrel::motion
