#pragma once
// The stage picture of a saved position as the save file keeps it: per-title parallel
// arrays of 40 entries, entry i for layer slot i, with fixed blank values. This file
// holds the console form only (places, blanks, checked access); what the game's
// layers put into the arrays and take out of them is game/snapshot/display_state.cpp.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "base/error.hpp"

namespace ostrel::savedata {

inline constexpr uint32_t kDisplaySlots = 40;

// Offsets of the arrays inside a block; 0 marks an array the title does not have.
struct DisplayBlockLayout {
    bool second_title;
    uint32_t size;
    uint32_t header;        // int16, one
    uint32_t image;         // int16
    uint32_t layer_bits;    // byte; bit 6: the layer's first flag
    uint32_t layer_byte;    // byte
    uint32_t x;             // float32
    uint32_t y;             // float32
    uint32_t opacity;       // int16
    uint32_t title2_byte;   // byte, second title only
    uint32_t number;        // int16
    uint32_t rotation;      // int32
    uint32_t constant_a;    // int16
    uint32_t width;         // float32
    uint32_t height;        // float32
    uint32_t constant_b;    // int16, the first 40 entries set
    uint32_t spare;         // int16
    uint32_t first_scale;   // int16
    uint32_t second_scale;  // int16
    uint32_t parent_link;   // int16
    uint32_t motion_word;   // int16
    uint32_t second_link;   // int16, first title only
    uint32_t title2_words;  // three int16 arrays 80 bytes apart, second title only
    uint32_t word_a;        // int16
    uint32_t word_b;        // int16
    uint32_t rectangle;     // 4 x int16
    uint32_t rectangle_extra;  // int16
    uint32_t byte_c;        // byte
    uint32_t word_d;        // int16
    uint32_t timed_motion;  // 12 bytes: int16, int32, int32
    uint32_t title1_kinds;  // int16, first title only
    uint32_t title1_delays;     // two int16 arrays 80 bytes apart, first title only
    uint32_t title1_durations;  // two int16 arrays 80 bytes apart, first title only
    uint32_t title1_records;    // 24-byte records, first title only
    uint32_t title2_sway;   // six int16 arrays 80 bytes apart, second title only
    uint32_t title2_kind;   // byte, second title only
    uint32_t kind_byte;     // byte
    uint32_t kind_code;     // byte
    uint32_t word_e;        // int16
    uint32_t factor_pair;   // 16 bytes: float32, float32, int32, int32
    uint32_t layer_record;  // 18 bytes
    uint32_t scene_flag;    // int16, one
    uint32_t display_value; // byte, one
    uint32_t end_byte;      // byte, one
};

inline constexpr DisplayBlockLayout kFirstTitleDisplayBlock{
    .second_title = false, .size = 6'584, .header = 0, .image = 4, .layer_bits = 84, .layer_byte = 124,
    .x = 164, .y = 324, .opacity = 484, .title2_byte = 0, .number = 564, .rotation = 644, .constant_a = 804,
    .width = 884, .height = 1'044, .constant_b = 1'204, .spare = 1'924, .first_scale = 2'004,
    .second_scale = 2'084, .parent_link = 2'204, .motion_word = 2'284, .second_link = 2'364, .title2_words = 0,
    .word_a = 2'444, .word_b = 2'524, .rectangle = 2'604, .rectangle_extra = 2'924, .byte_c = 3'004,
    .word_d = 3'044, .timed_motion = 3'124, .title1_kinds = 3'604, .title1_delays = 3'684,
    .title1_durations = 3'844, .title1_records = 4'004, .title2_sway = 0, .title2_kind = 0, .kind_byte = 5'044,
    .kind_code = 5'084, .word_e = 5'124, .factor_pair = 5'204, .layer_record = 5'844, .scene_flag = 6'564,
    .display_value = 6'569, .end_byte = 6'572,
};

inline constexpr DisplayBlockLayout kSecondTitleDisplayBlock{
    .second_title = true, .size = 6'336, .header = 0, .image = 4, .layer_bits = 84, .layer_byte = 124,
    .x = 164, .y = 324, .opacity = 484, .title2_byte = 564, .number = 724, .rotation = 804, .constant_a = 964,
    .width = 1'044, .height = 1'204, .constant_b = 1'684, .spare = 2'484, .first_scale = 2'564,
    .second_scale = 2'644, .parent_link = 2'764, .motion_word = 2'844, .second_link = 0, .title2_words = 2'244,
    .word_a = 2'924, .word_b = 3'004, .rectangle = 3'084, .rectangle_extra = 3'404, .byte_c = 3'484,
    .word_d = 3'524, .timed_motion = 3'604, .title1_kinds = 0, .title1_delays = 0, .title1_durations = 0,
    .title1_records = 0, .title2_sway = 4'084, .title2_kind = 4'564, .kind_byte = 4'684, .kind_code = 4'724,
    .word_e = 4'764, .factor_pair = 4'844, .layer_record = 5'484, .scene_flag = 6'204, .display_value = 6'236,
    .end_byte = 6'244,
};

constexpr const DisplayBlockLayout& display_block_layout_for(bool second_title) {
    return second_title ? kSecondTitleDisplayBlock : kFirstTitleDisplayBlock;
}
// The layout of the running title.
const DisplayBlockLayout& display_block_layout();

// Entry sizes of the record arrays.
inline constexpr uint32_t kTimedMotionEntry = 12;
inline constexpr uint32_t kTitle1RecordEntry = 24;
inline constexpr uint32_t kFactorPairEntry = 16;
inline constexpr uint32_t kLayerRecordEntry = 18;
inline constexpr uint32_t kRectangleEntry = 8;
// Distance between the parallel int16 arrays of one group.
inline constexpr uint32_t kWordArrayStride = 2 * kDisplaySlots;

// A block of the running title's layout over bytes it owns. Every access names the
// array and the slot; a slot past 39 or a place past the block is an internal error.
class DisplayStateBlock {
public:
    // The blank block: the arrays' blank values, everything else 0.
    static DisplayStateBlock blank();
    static const DisplayStateBlock& blank_for(bool second_title);
    // A copy of `bytes`, which must be exactly one block long; none otherwise.
    static std::optional<DisplayStateBlock> from_bytes(std::span<const uint8_t> bytes);

    const DisplayBlockLayout& layout() const { return *layout_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    std::vector<uint8_t> take_bytes() && { return std::move(bytes_); }

    // Entry `slot` of the array at `base` whose entries are `entry` bytes apart, plus
    // `field` bytes into the entry.
    uint8_t u8(uint32_t base, uint32_t slot, uint32_t entry = 1, uint32_t field = 0) const;
    int16_t i16(uint32_t base, uint32_t slot, uint32_t entry = 2, uint32_t field = 0) const;
    int32_t i32(uint32_t base, uint32_t slot, uint32_t entry = 4, uint32_t field = 0) const;
    float f32(uint32_t base, uint32_t slot, uint32_t entry = 4, uint32_t field = 0) const;
    void set_u8(uint32_t base, uint32_t slot, uint8_t v, uint32_t entry = 1, uint32_t field = 0);
    void set_i16(uint32_t base, uint32_t slot, int16_t v, uint32_t entry = 2, uint32_t field = 0);
    void set_i32(uint32_t base, uint32_t slot, int32_t v, uint32_t entry = 4, uint32_t field = 0);
    void set_f32(uint32_t base, uint32_t slot, float v, uint32_t entry = 4, uint32_t field = 0);

    bool operator==(const DisplayStateBlock&) const = default;

private:
    explicit DisplayStateBlock(const DisplayBlockLayout& layout);
    DisplayStateBlock(const DisplayBlockLayout& layout, std::span<const uint8_t> bytes);
    static DisplayStateBlock build_blank(const DisplayBlockLayout& l);
    size_t place(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field, uint32_t width) const;

    const DisplayBlockLayout* layout_;
    std::vector<uint8_t> bytes_;
};

// The accessors are defined here: a block capture or rebuild makes about a thousand of
// them, and a call each cost more than the access.
inline size_t DisplayStateBlock::place(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field,
                                       uint32_t width) const {
    OSTREL_CHECK(slot < kDisplaySlots, "display block slot {} out of range", slot);
    const uint64_t at = uint64_t(base) + uint64_t(slot) * entry + field;
    OSTREL_CHECK(range_ok(bytes_.size(), at, width), "display block access at {} past its {} bytes", at,
                 bytes_.size());
    return size_t(at);
}

inline uint8_t DisplayStateBlock::u8(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field) const {
    return bytes_[place(base, slot, entry, field, 1)];
}

inline int16_t DisplayStateBlock::i16(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field) const {
    return int16_t(load_u16le(bytes_.data() + place(base, slot, entry, field, 2)));
}

inline int32_t DisplayStateBlock::i32(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field) const {
    return int32_t(load_u32le(bytes_.data() + place(base, slot, entry, field, 4)));
}

inline float DisplayStateBlock::f32(uint32_t base, uint32_t slot, uint32_t entry, uint32_t field) const {
    return std::bit_cast<float>(load_u32le(bytes_.data() + place(base, slot, entry, field, 4)));
}

inline void DisplayStateBlock::set_u8(uint32_t base, uint32_t slot, uint8_t v, uint32_t entry, uint32_t field) {
    bytes_[place(base, slot, entry, field, 1)] = v;
}

inline void DisplayStateBlock::set_i16(uint32_t base, uint32_t slot, int16_t v, uint32_t entry, uint32_t field) {
    const size_t at = place(base, slot, entry, field, 2);
    const auto u = uint16_t(v);
    bytes_[at] = uint8_t(u);
    bytes_[at + 1] = uint8_t(u >> 8);
}

inline void DisplayStateBlock::set_i32(uint32_t base, uint32_t slot, int32_t v, uint32_t entry, uint32_t field) {
    const size_t at = place(base, slot, entry, field, 4);
    const auto u = uint32_t(v);
    for (size_t k = 0; k < 4; ++k) bytes_[at + k] = uint8_t(u >> (8 * k));
}

inline void DisplayStateBlock::set_f32(uint32_t base, uint32_t slot, float v, uint32_t entry, uint32_t field) {
    set_i32(base, slot, std::bit_cast<int32_t>(v), entry, field);
}

// Second title: the scene flag of a scene number (0 for the scenes drawn without the
// stage backdrop, 1 for every other scene).
int16_t display_scene_flag(uint64_t scene_number);
// The kind code stored beside a layer's kind number.
uint8_t display_kind_code(uint32_t kind, bool second_title);

}  // namespace ostrel::savedata
