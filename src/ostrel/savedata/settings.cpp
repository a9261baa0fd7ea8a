/*
 * Converts the configuration block of a save to GameSettings and back, with separate offsets and
 * encodings for the two titles. The public calls pick the title's pair of functions through
 * is_second_title, so a block must belong to the running title. Writing changes only the places it
 * knows and merges into the rest, so it needs the existing block rather than an empty one. The
 * second title's curves lose precision, and its writer therefore searches for a fitting word or
 * keeps the stored one.
 */
#include "savedata/settings.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/bytes.hpp"
#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"

namespace ostrel::savedata {
namespace {

// The counts fix both the volume words and the width of the mute mask. The first title's 19 words
// fill bytes 52 to 89, just before flag1 at 90; the second's 15 fill 118 to 147.
constexpr size_t kFirstChannels = 19;
constexpr size_t kSecondChannels = 15;

// Reads and writes that stay inside the block: missing bytes read as 0 and are not
// written, so a short block can never be overrun.
uint8_t byte_at(ConstConfigBlock b, size_t off) { return off < b.size() ? b[off] : 0; }
uint16_t u16_at(ConstConfigBlock b, size_t off) { return range_ok(b.size(), off, 2) ? load_u16le(b.data() + off) : 0; }
int16_t i16_at(ConstConfigBlock b, size_t off) { return static_cast<int16_t>(u16_at(b, off)); }
uint32_t u32_at(ConstConfigBlock b, size_t off) { return range_ok(b.size(), off, 4) ? load_u32le(b.data() + off) : 0; }

void set_byte(ConfigBlock b, size_t off, uint8_t v) {
    if (off < b.size()) b[off] = v;
}
void set_u16(ConfigBlock b, size_t off, uint16_t v) {
    // A word that would lie half outside the block is skipped whole, never written in part.
    if (!range_ok(b.size(), off, 2)) return;
    b[off] = static_cast<uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void set_u32(ConfigBlock b, size_t off, uint32_t v) {
    if (!range_ok(b.size(), off, 4)) return;
    for (size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void set_flag(ConfigBlock b, size_t off, bool v) { set_u16(b, off, v ? 1 : 0); }

// Rounded half away from zero and clamped to lo..hi.
uint16_t round_clamp(float v, int32_t lo, int32_t hi) {
    // Callers pass bounds within 0..32767, so the cast loses nothing and the word stays
    // non-negative when read as int16. A volume of 0.5 arrives as 50 and is stored so; 400 arrives
    // as 40000 and is stored as 32767.
    return static_cast<uint16_t>(std::clamp(round_sat<int32_t>(v), lo, hi));
}

// `n` must stay below 32, since a shift by the full width is undefined. For 19 channels the mask
// is 0x7FFFF.
uint32_t low_bits_mask(size_t n) { return (uint32_t(1) << n) - 1; }

// The second title's value E as a fraction: whole percent of curve A.
float value_e_fraction(int32_t word) { return static_cast<float>(config_curve_a(word) * 100 / 255) / 100.0f; }
float value_f_fraction(int32_t word) { return static_cast<float>(word) * (1.0f / 255.0f); }

GameSettings first_from(ConstConfigBlock b) {
    GameSettings s;
    s.channel_volumes.resize(kFirstChannels);
    for (size_t i = 0; i < kFirstChannels; ++i)
        s.channel_volumes[i] = static_cast<float>(u16_at(b, 52 + 2 * i)) / 100.0f;
    s.value_a = u16_at(b, 14);
    s.value_b = u16_at(b, 16);
    s.time_c = u16_at(b, 92);
    s.time_d = u16_at(b, 28);
    s.value_e = static_cast<float>(u16_at(b, 10)) / 100.0f;
    s.option_bits =
        (byte_at(b, 100) != 0 ? 1u : 0u) | (byte_at(b, 101) != 0 ? 2u : 0u) | (byte_at(b, 102) != 0 ? 4u : 0u);
    // The block holds the inverse of mute_bits. A block too short for this field reads as 0 and so
    // sets all 19 mute bits.
    s.mute_bits = ~u32_at(b, 36) & low_bits_mask(kFirstChannels);
    // This block has no place for value_f, word_g and flags 11 to 14. They get fixed values here,
    // and first_to does not store them.
    s.value_f = 1.0f;
    s.flag1 = byte_at(b, 90) != 0;
    s.flag2 = byte_at(b, 91) != 0;
    s.word_g = 0;
    s.flag3 = u16_at(b, 94) != 0;
    s.flag4 = byte_at(b, 96) != 0;
    // Flags 5, 6 and 7 are stored inverted, so a zero means true; first_to inverts them again.
    s.flag5 = u16_at(b, 30) == 0;
    s.flag6 = byte_at(b, 97) == 0;
    s.flag7 = byte_at(b, 98) == 0;
    s.flag8 = u16_at(b, 6) != 0;
    s.flag9 = u16_at(b, 46) != 0;
    s.flag10 = u16_at(b, 20) != 0;
    s.flag11 = false;
    s.flag12 = false;
    s.flag13 = true;
    s.flag14 = true;
    return s;
}

GameSettings second_from(ConstConfigBlock b) {
    GameSettings s;
    s.channel_volumes.resize(kSecondChannels);
    for (size_t i = 0; i < kSecondChannels; ++i)
        s.channel_volumes[i] = static_cast<float>(i16_at(b, 118 + 2 * i)) / 100.0f;
    s.value_a = i16_at(b, 32);
    // One word serves both value_a and value_b, and one serves both times. second_to stores
    // value_a and time_d, so a change made only to value_b or time_c is not kept.
    s.value_b = s.value_a;
    s.time_c = frame_count_to_ms(i16_at(b, 46));
    s.time_d = s.time_c;
    s.value_e = value_e_fraction(i16_at(b, 26));
    s.option_bits = 0;
    s.mute_bits = ~u32_at(b, 60) & low_bits_mask(kSecondChannels);
    s.value_f = value_f_fraction(i16_at(b, 16));
    s.word_g = u16_at(b, 42);
    // Flags 1 to 4, 6 and 7, like option_bits above, have no place in this block; second_to leaves
    // them out.
    s.flag1 = s.flag2 = s.flag3 = s.flag4 = false;
    s.flag6 = s.flag7 = true;
    s.flag5 = u16_at(b, 48) == 0;
    s.flag8 = u16_at(b, 54) != 0;
    s.flag9 = u16_at(b, 78) != 0;
    s.flag10 = u16_at(b, 38) != 0;
    s.flag11 = u16_at(b, 28) != 0;
    s.flag12 = u16_at(b, 68) != 0;
    s.flag13 = u16_at(b, 52) != 0;
    s.flag14 = u16_at(b, 50) != 0;
    return s;
}

void first_to(const GameSettings& s, ConfigBlock b) {
    set_u16(b, 14, round_clamp(s.value_a, 0, 32767));
    set_u16(b, 16, round_clamp(s.value_b, 0, 32767));
    set_byte(b, 90, s.flag1 ? 1 : 0);
    set_byte(b, 91, s.flag2 ? 1 : 0);
    set_u16(b, 92, round_clamp(s.time_c, 0, 32767));
    set_u16(b, 28, round_clamp(s.time_d, 0, 32767));
    set_flag(b, 94, s.flag3);
    set_byte(b, 96, s.flag4 ? 1 : 0);
    set_flag(b, 30, !s.flag5);
    set_byte(b, 97, s.flag6 ? 0 : 1);
    set_byte(b, 98, s.flag7 ? 0 : 1);
    // The reader accepts any non-zero word as true; 100 is the value the default block holds here.
    set_u16(b, 6, s.flag8 ? 100 : 0);
    set_flag(b, 46, s.flag9);
    set_u16(b, 10, round_clamp(s.value_e * 100.0f, 0, 32767));
    for (size_t i = 0; i < 3; ++i) set_byte(b, 100 + i, (s.option_bits >> i) & 1);
    // Missing channels keep their stored words, and surplus ones are ignored.
    size_t n = std::min(s.channel_volumes.size(), kFirstChannels);
    for (size_t i = 0; i < n; ++i) set_u16(b, 52 + 2 * i, round_clamp(s.channel_volumes[i] * 100.0f, 0, 32767));
    uint32_t mask = low_bits_mask(kFirstChannels);
    // Bits from 19 up are carried over unchanged. With 0x3FFFFFFF stored and mute_bits 1, the
    // result is 0x3FFFFFFE.
    set_u32(b, 36, (u32_at(b, 36) & ~mask) | (~s.mute_bits & mask));
    set_flag(b, 20, s.flag10);
}

// The value E word: unchanged when it already gives the fraction, else the smallest
// 1..255 whose fraction lies nearest.
int32_t value_e_word(int32_t stored, float value_e) {
    // Many words share one fraction, so searching at once would alter a word nobody changed. For
    // 0.12 a stored 127 stays, while a stored 0 becomes 124, the smallest word that gives 12
    // percent.
    if (std::fabs(value_e_fraction(stored) - value_e) <= 0.0001f) return stored;
    int32_t best_v = 1;
    uint64_t best = UINT64_MAX;
    for (int32_t v = 1; v <= 255; ++v) {
        float f = v == 255 ? 1.0f : value_e_fraction(v);
        uint64_t dist = trunc_sat<uint64_t>(std::fabs(double(f) - double(value_e)) * 1e6);
        // The strict comparison keeps the smallest word among equals.
        if (dist < best) {
            best = dist;
            best_v = v;
        }
    }
    return best_v;
}

void second_to(const GameSettings& s, ConfigBlock b) {
    set_u16(b, 32, round_clamp(s.value_a, 0, 255));
    set_u16(b, 46, static_cast<uint16_t>(ms_to_frame_count(s.time_d)));
    set_flag(b, 48, !s.flag5);
    set_flag(b, 78, s.flag9);
    set_u16(b, 26, static_cast<uint16_t>(value_e_word(i16_at(b, 26), s.value_e)));
    size_t n = std::min(s.channel_volumes.size(), kSecondChannels);
    for (size_t i = 0; i < n; ++i) set_u16(b, 118 + 2 * i, round_clamp(s.channel_volumes[i] * 100.0f, 0, 32767));
    uint32_t mask = low_bits_mask(kSecondChannels);
    set_u32(b, 60, (u32_at(b, 60) & ~mask) | (~s.mute_bits & mask));
    set_flag(b, 38, s.flag10);
    set_u16(b, 42, s.word_g);
    // An unchanged value keeps its word even outside 0..255: a stored 300 survives, where
    // rewriting it would clamp it to 255.
    if (std::fabs(value_f_fraction(i16_at(b, 16)) - s.value_f) > 0.000001f)
        set_u16(b, 16, round_clamp(s.value_f * 255.0f, 0, 255));
    set_flag(b, 28, s.flag11);
    set_flag(b, 68, s.flag12);
    set_flag(b, 52, s.flag13);
    // Words 50 and 54 (flags 14 and 8) are read only.
}

std::vector<uint8_t> first_default_block() {
    std::vector<uint8_t> b(kFirstTitleLayout.config_block_size, 0);
    ConfigBlock blk(b);
    const std::pair<size_t, uint16_t> words[] = {
        {0, 255}, {4, 40},    {6, 100}, {8, 40}, {10, 10}, {14, 35}, {16, 15}, {18, 0xFFFF},
        {20, 1},  {28, 2200}, {30, 1},  {32, 1}, {40, 3},  {46, 1},  {48, 40}, {92, 3000},
    };
    for (auto [off, v] : words) set_u16(blk, off, v);
    // The low 19 bits are all set, so the defaults have no channel muted.
    set_u32(blk, 36, 0x3FFF'FFFF);
    for (size_t i = 0; i < kFirstChannels; ++i) set_u16(blk, 52 + 2 * i, 50);
    set_byte(blk, 99, 1);
    return b;
}

std::vector<uint8_t> second_default_block() {
    // The 43 words fill bytes 0 to 85. The pair -1 and 16383 lands at 60 and 62 and reads as
    // 0x3FFFFFFF there, which mutes no channel. Inserting or dropping a word would shift all later
    // offsets.
    static constexpr int16_t head[] = {255, 2,     0,   127, 1, 255, 255, 255, 255, 0, 127, 127, 127, 127, 0,
                                       0,   127,   127, -1,  1, 0,   0,   0,   127, 1, 1,   1,   1,   0,   0,
                                       -1,  16383, 3,   0,   0, 0,   0,   0,   0,   1, 1,   0,   127};
    static constexpr int16_t tail[] = {15488, -458, 0, 1, 0, 1, 0, 0, 7};
    std::vector<uint8_t> b(kSecondTitleLayout.config_block_size, 0);
    ConfigBlock blk(b);
    size_t off = 0;
    // The exchange hands over the current offset and then moves `off` on by one word.
    for (int16_t w : head) set_u16(blk, std::exchange(off, off + 2), static_cast<uint16_t>(w));
    for (size_t i = 0; i < kSecondChannels; ++i) set_u16(blk, 118 + 2 * i, 100);
    // The first byte after the volumes, 118 + 2 * 15.
    off = 148;
    for (int16_t w : tail) set_u16(blk, std::exchange(off, off + 2), static_cast<uint16_t>(w));
    return b;
}

}  // namespace

// Two straight pieces meet at 127, where the value is 32, and end at 255. The constant 28321 is
// 223 * 127, so the second piece starts from 0: 128 gives 223 >> 7 = 1, plus 32, which is 33.
int32_t config_curve_a(int32_t v) {
    v = std::clamp(v, 0, 255);
    return v <= 127 ? v * 32 / 127 : ((v * 223 - 28321) >> 7) + 32;
}

// Built like config_curve_a but with its bend at 102: 191 gives (64 * 153) >> 7 = 76, plus 102,
// which is 178.
int32_t config_curve_b(int32_t v) {
    v = std::clamp(v, 0, 255);
    return v <= 127 ? v * 102 / 127 : ((v * 153 - 19431) >> 7) + 102;
}

// The bend lies at 96 here, so 191 gives 79 + 96 = 175.
int32_t config_curve_c(int32_t v) {
    v = std::clamp(v, 0, 255);
    return v <= 127 ? v * 96 / 127 : ((v * 159 - 20193) >> 7) + 96;
}

// Larger words mean shorter times: 0 gives 8500 ms, 254 gives about 33.3 ms and 255 gives 0, in
// steps of two sixtieths of a second.
float frame_count_to_ms(int32_t v) { return static_cast<float>(510 - 2 * std::clamp(v, 0, 255)) * 1000.0f / 60.0f; }

// Inverts frame_count_to_ms by trying the words and comparing distances cut to whole milliseconds;
// ties go to the smaller word. 3000 ms gives 165, and times above 8500 give 0.
int32_t ms_to_frame_count(float ms) {
    int32_t best_v = 0;
    uint32_t best = UINT32_MAX;
    for (int32_t v = 0; v <= 254; ++v) {
        uint32_t dist = trunc_sat<uint32_t>(std::fabs(frame_count_to_ms(v) - ms));
        if (dist < best) {
            best = dist;
            best_v = v;
        }
    }
    // Word 255 stands for 0 ms and is chosen only when strictly nearer: 10 ms is 23 away from word
    // 254 but 10 from zero, so it becomes 255.
    return trunc_sat<uint32_t>(std::fabs(ms)) < best ? 255 : best_v;
}

GameSettings GameSettings::from_config_block(ConstConfigBlock block) {
    return is_second_title() ? second_from(block) : first_from(block);
}

void GameSettings::to_config_block(ConfigBlock block) const {
    if (is_second_title())
        second_to(*this, block);
    else
        first_to(*this, block);
}

// Decoding the default block keeps these defaults in step with the bytes a blank save gets.
GameSettings GameSettings::defaults() { return from_config_block(default_config_block()); }

// Takes the title as an argument, so SaveImage::new_blank can follow its layout instead of asking
// is_second_title.
std::vector<uint8_t> default_config_block_for(bool second_title) {
    return second_title ? second_default_block() : first_default_block();
}

std::vector<uint8_t> default_config_block() { return default_config_block_for(is_second_title()); }

}  // namespace ostrel::savedata
