/*
 * Checks how the raw config block of a save turns into a GameSettings and back, for a 104-byte
 * layout and a 320-byte one. The tests pin the default blocks, then the settings read from them,
 * then single fields in both directions, and last the scaling helpers for curves and times. The
 * GameSettings tests hold a ScopedTitleVariant while they convert, since the running title picks
 * the layout. to_config_block writes into an existing block, so bytes that no setting models must
 * come through unchanged; random blocks check that.
 */
#include "savedata/settings.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "savedata/layout.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::savedata {
namespace {

using testing::ScopedTitleVariant;

// Joins two bytes with the low byte first, so 0xE8, 0x07 gives 0x07E8. There is no bounds check:
// off + 1 must lie inside the block.
uint16_t word(const std::vector<uint8_t>& b, size_t off) { return uint16_t(b[off] | (b[off + 1] << 8)); }
void set_word(std::vector<uint8_t>& b, size_t off, uint16_t v) {
    b[off] = uint8_t(v & 0xFF);
    b[off + 1] = uint8_t(v >> 8);
}

// The 104-byte block is checked at chosen offsets, the 320-byte block from end to end: head covers
// bytes 0 to 85, the two loops 86 to 147, tail 148 to 165, and the rest must be zero.
TEST(ConfigBlock, DefaultBlocks) {
    std::vector<uint8_t> a = default_config_block_for(false);
    ASSERT_EQ(a.size(), 104u);
    const std::pair<size_t, uint16_t> first_words[] = {
        {0, 255},   {2, 0},  {4, 40}, {6, 100}, {8, 40}, {10, 10}, {14, 35}, {16, 15}, {18, 0xFFFF}, {20, 1},
        {28, 2200}, {30, 1}, {32, 1}, {40, 3},  {46, 1}, {48, 40}, {52, 50}, {88, 50}, {92, 3000},   {94, 0},
    };
    for (auto [off, v] : first_words) EXPECT_EQ(word(a, off), v) << off;
    // The channel bits span two words, low half first. The value is 0x3FFFFFFF, so bits 0 to 29
    // are set, more than the 19 channels that GameSettings reads.
    EXPECT_EQ(word(a, 36) | (uint32_t(word(a, 38)) << 16), 1'073'741'823u);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(a[103], 0);

    std::vector<uint8_t> b = default_config_block_for(true);
    ASSERT_EQ(b.size(), 320u);
    const int16_t head[] = {255, 2,     0,   127, 1, 255, 255, 255, 255, 0, 127, 127, 127, 127, 0,
                            0,   127,   127, -1,  1, 0,   0,   0,   127, 1, 1,   1,   1,   0,   0,
                            -1,  16383, 3,   0,   0, 0,   0,   0,   0,   1, 1,   0,   127};
    for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(int16_t(word(b, 2 * i)), head[i]) << 2 * i;
    for (size_t off = 86; off < 118; off += 2) EXPECT_EQ(word(b, off), 0) << off;
    for (size_t off = 118; off <= 146; off += 2) EXPECT_EQ(word(b, off), 100) << off;
    const int16_t tail[] = {15488, -458, 0, 1, 0, 1, 0, 0, 7};
    for (size_t i = 0; i < std::size(tail); ++i) EXPECT_EQ(int16_t(word(b, 148 + 2 * i)), tail[i]);
    for (size_t off = 166; off < 320; ++off) EXPECT_EQ(b[off], 0) << off;
}

TEST(GameSettings, DefaultsPerTitle) {
    {
        ScopedTitleVariant title(1);
        GameSettings s = GameSettings::defaults();
        // Volumes are stored as percentages: the 50 in words 52 to 88 reads as 0.5.
        EXPECT_EQ(s.channel_volumes, std::vector<float>(19, 0.5f));
        EXPECT_EQ(s.value_a, 35.0f);
        EXPECT_EQ(s.value_b, 15.0f);
        EXPECT_EQ(s.time_c, 3000.0f);
        EXPECT_EQ(s.time_d, 2200.0f);
        EXPECT_EQ(s.value_e, 0.1f);
        EXPECT_EQ(s.option_bits, 0u);
        EXPECT_EQ(s.mute_bits, 0u);
        EXPECT_EQ(s.value_f, 1.0f);
        EXPECT_EQ(s.word_g, 0);
        const bool flags[] = {s.flag1, s.flag2, s.flag3,  s.flag4,  s.flag5,  s.flag6,  s.flag7,
                              s.flag8, s.flag9, s.flag10, s.flag11, s.flag12, s.flag13, s.flag14};
        const bool expected[] = {false, false, false, false, false, true, true,
                                 true,  true,  true,  false, false, true, true};
        for (size_t i = 0; i < 14; ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i + 1;
    }
    {
        ScopedTitleVariant title(2);
        GameSettings s = GameSettings::defaults();
        EXPECT_EQ(s.channel_volumes, std::vector<float>(15, 1.0f));
        EXPECT_EQ(s.value_a, 127.0f);
        EXPECT_EQ(s.value_b, 127.0f);
        // This title stores times as a count down from 255. The default 127 is 255 - 127 = 128
        // steps of 2000 / 60 ms, about 4266.7 ms.
        EXPECT_EQ(s.time_c, 256'000.0f / 60.0f);
        EXPECT_EQ(s.time_d, s.time_c);
        // 32 of 255 is 12.5 percent, and the fraction is cut to whole percent, not rounded.
        EXPECT_EQ(s.value_e, 0.12f);  // curve A of 127 is 32: 12 percent
        EXPECT_EQ(s.option_bits, 0u);
        EXPECT_EQ(s.mute_bits, 0u);
        EXPECT_EQ(s.value_f, 255.0f * (1.0f / 255.0f));
        EXPECT_EQ(s.word_g, 0);
        const bool flags[] = {s.flag1, s.flag2, s.flag3,  s.flag4,  s.flag5,  s.flag6,  s.flag7,
                              s.flag8, s.flag9, s.flag10, s.flag11, s.flag12, s.flag13, s.flag14};
        const bool expected[] = {false, false, false, false, false, true, true,
                                 true,  true,  true,  false, false, true, true};
        for (size_t i = 0; i < 14; ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i + 1;
    }
}

TEST(GameSettings, FirstTitleFieldsBothWays) {
    ScopedTitleVariant title(0);
    std::vector<uint8_t> block = default_config_block();
    set_word(block, 6, 0);                // sound off
    set_word(block, 30, 0);               // flag 5 stored inverted
    block[97] = 1;                        // flag 6 stored inverted
    // A nonzero byte counts as on, so 7 sets bit 1 and option_bits reads 2. Writing brings such
    // bytes back to 0 or 1.
    block[101] = 7;                       // option bit 1
    // A set bit enables a channel, while mute_bits marks the silent ones, so reading inverts the
    // word.
    set_word(block, 36, 0xFFFF ^ 0b101);  // channels 0 and 2 muted
    // Channel 18 is the last one, in word 52 + 36 = 88.
    set_word(block, 52 + 2 * 18, 120);
    GameSettings s = GameSettings::from_config_block(block);
    EXPECT_FALSE(s.flag8);
    EXPECT_TRUE(s.flag5);
    EXPECT_FALSE(s.flag6);
    EXPECT_EQ(s.option_bits, 2u);
    EXPECT_EQ(s.mute_bits, 0b101u);
    EXPECT_EQ(s.channel_volumes[18], 1.2f);

    // 0.125 has an exact binary form, so 12.5 percent is a true half and the result does not hang
    // on float error.
    s.channel_volumes[0] = 0.125f;  // half away from zero
    s.channel_volumes[1] = 1.5f;    // more than 100 percent is kept
    s.channel_volumes[2] = -0.5f;
    // Too large for a signed 16-bit word, so it is stored as 32767 instead of wrapping to a
    // negative value.
    s.value_a = 40000.0f;
    s.time_c = 1234.5f;
    s.value_e = 0.375f;
    s.flag1 = true;
    s.flag8 = true;
    s.option_bits = 0b101;
    s.mute_bits = 1u << 18;
    // Writes over the block the settings came from. flag5 and flag6 were not touched since
    // reading, so they must return to the same inverted form.
    s.to_config_block(block);
    EXPECT_EQ(word(block, 52), 13);
    EXPECT_EQ(word(block, 54), 150);
    EXPECT_EQ(word(block, 56), 0);
    EXPECT_EQ(word(block, 14), 32767);
    EXPECT_EQ(word(block, 92), 1235);
    EXPECT_EQ(word(block, 10), 38);
    EXPECT_EQ(block[90], 1);
    // flag8 is stored as a level: on writes 100, as in the default block, and 0 reads as off.
    EXPECT_EQ(word(block, 6), 100);
    EXPECT_EQ(word(block, 30), 0);
    EXPECT_EQ(block[97], 1);
    EXPECT_EQ((std::vector<uint8_t>{block[100], block[101], block[102]}), (std::vector<uint8_t>{1, 0, 1}));
    // The low 19 bits enable channels; the bits above are kept.
    uint32_t bits = word(block, 36) | (uint32_t(word(block, 38)) << 16);
    // The new mute_bits replace the old ones, so channels 0 and 2 are enabled again and bit 18 is
    // the one cleared.
    EXPECT_EQ(bits, 0x3FFF'FFFFu & ~(1u << 18));
}

TEST(GameSettings, SecondTitleFieldsBothWays) {
    ScopedTitleVariant title(2);
    std::vector<uint8_t> block = default_config_block();
    set_word(block, 16, 51);
    set_word(block, 26, 255);
    // 300 counts as 255, which is zero steps, so time_d reads as 0 ms.
    set_word(block, 46, 300);  // frame counts are clamped to 0..255
    // Zero in words 50 and 54 turns flag8 and flag14 off. Conversion reads these words but does
    // not write them, so setting both flags later leaves the zeros in place.
    set_word(block, 54, 0);
    set_word(block, 50, 0);
    set_word(block, 42, 0xBEEF);
    GameSettings s = GameSettings::from_config_block(block);
    // EXPECT_EQ compares floats exactly, so the expected value multiplies by 1/255; a plain
    // division may differ in the last bit.
    EXPECT_EQ(s.value_f, 51.0f * (1.0f / 255.0f));
    EXPECT_EQ(s.value_e, 1.0f);
    EXPECT_EQ(s.time_d, 0.0f);
    EXPECT_FALSE(s.flag8);
    EXPECT_FALSE(s.flag14);
    EXPECT_EQ(s.word_g, 0xBEEF);

    // Here value A is limited to 255, not to 32767 as in the first layout.
    s.value_a = 300.0f;
    s.time_d = 4266.7f;
    s.flag8 = true;
    s.flag14 = true;
    s.flag11 = true;
    // 0.5 * 255 is 127.5, which rounds up to 128.
    s.value_f = 0.5f;
    s.channel_volumes[14] = 0.333f;
    s.to_config_block(block);
    EXPECT_EQ(word(block, 32), 255);
    EXPECT_EQ(word(block, 46), 127);
    EXPECT_EQ(word(block, 54), 0);  // read only
    EXPECT_EQ(word(block, 50), 0);  // read only
    EXPECT_EQ(word(block, 28), 1);
    EXPECT_EQ(word(block, 16), 128);
    EXPECT_EQ(word(block, 26), 255);  // value E unchanged
    EXPECT_EQ(word(block, 146), 33);

    // Value E moves to the smallest word whose fraction lies nearest.
    struct Case {
        float value_e;
        uint16_t stored, written;
    } cases[] = {
        {0.12f, 127, 127}, {0.12f, 126, 126}, {0.12f, 100, 124},    {0.0f, 127, 1},
        {1.0f, 0, 255},    {0.5f, 0, 183},    {0.12005f, 127, 127},
    };
    // A stored word that already reads as the wanted percentage is kept, so 126 and 127 both
    // survive 0.12. Otherwise a new word is chosen: 124 gives curve value 31, or 12.16 percent cut
    // to 12, while 123 gives 30 and so 11. A fraction of 0 over 127 yields 1, not 0.
    for (const auto& c : cases) {
        // The result depends on the old word, so it is reset before each conversion.
        set_word(block, 26, c.stored);
        s.value_e = c.value_e;
        s.to_config_block(block);
        EXPECT_EQ(word(block, 26), c.written) << c.value_e << " over " << c.stored;
    }
}

// Every byte that no setting covers survives a block -> settings -> block round trip,
// whatever it holds, and the default blocks come back byte for byte.
TEST(GameSettings, RoundTripKeepsUnmodelledBytes) {
    struct Title {
        TitleVariant variant;
        std::set<size_t> modelled;  // byte offsets the conversion writes
    };
    // Byte 39 is not listed because it holds bits 24 to 31 of the channel bits, above the 19
    // channels.
    std::set<size_t> first = {90, 91, 96, 97, 98, 100, 101, 102, 36, 37, 38};  // 38: low 3 bits are channels 16..18
    for (size_t w : {6, 10, 14, 16, 20, 28, 30, 46, 92, 94}) first.insert({w, w + 1});
    for (size_t i = 0; i < 19; ++i) first.insert({52 + 2 * i, 53 + 2 * i});
    std::set<size_t> second = {60, 61};
    for (size_t w : {16, 26, 28, 32, 38, 42, 46, 48, 52, 68, 78}) second.insert({w, w + 1});
    for (size_t i = 0; i < 15; ++i) second.insert({118 + 2 * i, 119 + 2 * i});
    const Title titles[] = {{0, first}, {2, second}};

    // The fixed seed yields the same blocks on each run, so a failure can be repeated.
    std::mt19937 rng(99);
    for (const auto& t : titles) {
        ScopedTitleVariant title(t.variant);
        std::vector<uint8_t> defaults = default_config_block();
        std::vector<uint8_t> copy = defaults;
        // The settings are fully read before writing starts, so one buffer can be both source and
        // target.
        GameSettings::from_config_block(copy).to_config_block(copy);
        EXPECT_EQ(copy, defaults);

        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> block(defaults.size());
            for (auto& b : block) b = uint8_t(rng());
            std::vector<uint8_t> before = block;
            GameSettings s = GameSettings::from_config_block(block);
            s.to_config_block(block);
            for (size_t i = 0; i < block.size(); ++i) {
                // Modelled bytes may change, because writing brings them to a normal form. Bytes
                // 38 and 61 go on to the masked check, since they mix channel bits with bits that
                // must be kept.
                if (t.modelled.count(i) && !(t.variant == 0 && i == 38) && !(t.variant == 2 && i == 61)) continue;
                uint8_t keep_mask = 0xFF;
                if (t.variant == 0 && i == 38) keep_mask = 0xF8;  // bits 19.. of the channel word
                if (t.variant == 2 && i == 61) keep_mask = 0x80;  // bits 15.. of the channel word
                ASSERT_EQ(block[i] & keep_mask, before[i] & keep_mask) << int(t.variant) << " byte " << i;
            }
            // A second round changes nothing more.
            std::vector<uint8_t> once = block;
            // The first write has already clamped and normalised the fields, so reading them again
            // must lead to the same bytes.
            GameSettings::from_config_block(block).to_config_block(block);
            ASSERT_EQ(block, once) << int(t.variant);
        }
    }
}

// Sixty bytes leave room for volume words 52 to 58, that is channels 0 to 3. A missing word reads
// as 0, not as the default 0.5, and writing fills what fits without growing the block.
TEST(GameSettings, ShortBlocksAreNeitherOverreadNorOverwritten) {
    ScopedTitleVariant title(0);
    std::vector<uint8_t> block = default_config_block();
    block.resize(60);
    GameSettings s = GameSettings::from_config_block(block);
    EXPECT_EQ(s.channel_volumes[0], 0.5f);
    EXPECT_EQ(s.channel_volumes[18], 0.0f);
    s.to_config_block(block);
    EXPECT_EQ(block.size(), 60u);
    EXPECT_EQ(word(block, 52), 50);
}

// Input outside 0 to 255 is clamped to the ends. The samples fit two straight lines that meet at
// 127, cut to whole numbers: curve A at 128 is 32 + 223 / 128 = 33.7, giving 33.
TEST(ConfigCurves, KneesEndsAndOrder) {
    struct Case {
        int32_t (*curve)(int32_t);
        int32_t knee;
    } cases[] = {{config_curve_a, 32}, {config_curve_b, 102}, {config_curve_c, 96}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.curve(0), 0);
        EXPECT_EQ(c.curve(127), c.knee);
        EXPECT_EQ(c.curve(255), 255);
        EXPECT_EQ(c.curve(-5), 0);
        EXPECT_EQ(c.curve(300), 255);
        // Equal neighbours are allowed: curve A squeezes the 128 inputs from 0 to 127 into 33
        // values.
        for (int32_t v = 1; v <= 255; ++v) EXPECT_LE(c.curve(v - 1), c.curve(v)) << v;
    }
    EXPECT_EQ(config_curve_a(64), 16);
    EXPECT_EQ(config_curve_a(128), 33);
    EXPECT_EQ(config_curve_b(200), 189);
    EXPECT_EQ(config_curve_c(128), 97);
}

// A count v means (255 - v) * 2000 / 60 ms, so longer times have smaller counts and 8500 ms is the
// longest. 16 ms is 0.48 steps and stays at 255, 17 ms is 0.51 steps and gives 254. 4250 ms is
// 127.5 steps, goes up to 128 and gives 127.
TEST(FrameCountTimes, ConversionTable) {
    struct Case {
        float ms;
        int32_t frames;
    } cases[] = {
        {4266.7f, 127}, {0.0f, 255},  {-10.0f, 255},  {8500.0f, 0},   {9000.0f, 0}, {16.0f, 255},
        {17.0f, 254},   {33.0f, 254}, {4250.0f, 127}, {4245.0f, 128}, {50.0f, 253}, {1e9f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ms_to_frame_count(c.ms), c.frames) << c.ms;
    EXPECT_EQ(frame_count_to_ms(127), 256'000.0f / 60.0f);
    EXPECT_EQ(frame_count_to_ms(255), 0.0f);
    EXPECT_EQ(frame_count_to_ms(-3), 8500.0f);
    EXPECT_EQ(frame_count_to_ms(999), 0.0f);
    // Rounding must absorb the float error for every count, or loading and saving would shift the
    // stored time.
    for (int32_t v = 0; v <= 255; ++v) EXPECT_EQ(ms_to_frame_count(frame_count_to_ms(v)), v) << v;
}

}  // namespace
}  // namespace ostrel::savedata
