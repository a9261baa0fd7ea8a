#pragma once
// The player's options: GameSettings in engine units (volumes 0..1, times in
// milliseconds, flags as booleans) and the ConfigBlock, the options as the save file's
// system area stores them (104 bytes for the first title, 320 for the second). The
// conversions work in place: the block is always written on top of the bytes already
// there, so every field the engine does not model survives.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::savedata {

// A config block of the running title, as bytes of the save image.
using ConfigBlock = std::span<uint8_t>;
using ConstConfigBlock = std::span<const uint8_t>;

struct GameSettings {
    // 19 (first title) / 15 (second title) channel volumes, 0..1.
    std::vector<float> channel_volumes;
    float value_a = 0;
    float value_b = 0;
    float time_c = 0;   // milliseconds
    float time_d = 0;   // milliseconds
    float value_e = 0;  // a fraction 0..1
    uint32_t option_bits = 0;
    uint32_t mute_bits = 0;  // bit i: channel i muted
    float value_f = 1.0f;
    bool flag1 = false;
    bool flag2 = false;
    uint16_t word_g = 0;
    bool flag3 = false;
    bool flag4 = false;
    bool flag5 = false;
    bool flag6 = false;
    bool flag7 = false;
    bool flag8 = false;  // sound on: when false every channel plays silent
    bool flag9 = false;
    bool flag10 = false;
    bool flag11 = false;
    bool flag12 = false;
    bool flag13 = false;
    bool flag14 = false;

    // Both read the running title's layout from `block`; bytes past the end of a
    // shorter block read as 0 and are not written.
    static GameSettings from_config_block(ConstConfigBlock block);
    void to_config_block(ConfigBlock block) const;
    // The settings of the running title's default block.
    static GameSettings defaults();

    bool operator==(const GameSettings&) const = default;
};

// The running title's default config block (its language field unset).
std::vector<uint8_t> default_config_block();
std::vector<uint8_t> default_config_block_for(bool second_title);

// The second title's volume curves over 0..255 (inputs outside are clamped): each maps
// 0 to 0, 127 to its knee (32, 102, 96) and 255 to 255.
int32_t config_curve_a(int32_t v);
int32_t config_curve_b(int32_t v);
int32_t config_curve_c(int32_t v);

// The second title stores times as a frame count v: (510 - 2v) x 1000 / 60 ms.
float frame_count_to_ms(int32_t v);
// The frame count whose time is nearest to `ms` (0..254, ties to the smaller count),
// or 255 when `ms` is closer to zero than to any of them.
int32_t ms_to_frame_count(float ms);

}  // namespace ostrel::savedata
