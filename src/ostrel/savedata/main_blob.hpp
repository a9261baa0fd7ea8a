#pragma once
// The saved position in a slot as the console form keeps it: a fixed-size main blob
// (15,016 bytes first title, 14,528 second) with the command's byte offsets, the
// message reference, music, the sound-effect channels and records, two display
// blocks, fixed lists of flag variables, the voice id and the message text. This file
// holds the console form only (places, blank blob, code tables, checked access); the
// conversion from and to a game position is game/snapshot/slot_codec.cpp.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/error.hpp"

namespace ostrel::savedata {

inline constexpr uint32_t kSeChannelCount = 20;
inline constexpr uint32_t kSoundRecordCount = 20;
inline constexpr uint32_t kSoundRecordSize = 20;
inline constexpr uint32_t kBlobTextField = 512;
// At most this many text bytes are written; a zero byte always follows them.
inline constexpr uint32_t kBlobTextLimit = 510;
inline constexpr uint32_t kBitVariableBytes = 7;

// Places of the main blob's fields.
struct MainBlobLayout {
    bool second_title;
    uint32_t size;
    uint32_t command_offset;   // int64: byte offset of the saved command, minus 1
    uint32_t next_offset;      // int64
    uint32_t scene_number;     // int16
    uint32_t message_number;   // int16
    uint32_t message_sub;      // int16
    uint32_t scene_code_byte;  // byte, then the copy written only with wait field 0
    uint32_t wait_field;       // int16: 0, 6, 7 or 12
    uint32_t music_number;     // int16; negative: no music
    uint32_t music_volume;     // int16: x 100 first title, x 255 second title
    uint32_t se_codes;         // 20 x int16; -1: none
    uint32_t display_first;
    uint32_t display_second;
    uint32_t value_variables;  // int16 per value code
    uint32_t bit_variables;    // 7 bytes
    uint32_t byte_variables;   // byte per byte code
    uint32_t voice_id;         // int32; -1: none
    uint32_t scene_code_word;  // int16
    uint32_t text;             // 512 bytes
    uint32_t se_volumes;       // 20 bytes, percent
    uint32_t se_flags;         // 20 bytes, non-zero: active
    uint32_t se_extra;         // 20 x int16
    uint32_t sound_records;    // 20 records of 20 bytes
    double music_scale;        // the music volume's factor
};

inline constexpr MainBlobLayout kFirstTitleMainBlob{
    .second_title = false, .size = 15'016, .command_offset = 8, .next_offset = 16, .scene_number = 24,
    .message_number = 26, .message_sub = 28, .scene_code_byte = 30, .wait_field = 32, .music_number = 34,
    .music_volume = 36, .se_codes = 38, .display_first = 80, .display_second = 6'664, .value_variables = 13'314,
    .bit_variables = 13'442, .byte_variables = 13'449, .voice_id = 13'752, .scene_code_word = 13'756,
    .text = 13'956, .se_volumes = 14'468, .se_flags = 14'489, .se_extra = 14'510, .sound_records = 14'612,
    .music_scale = 100.0,
};

inline constexpr MainBlobLayout kSecondTitleMainBlob{
    .second_title = true, .size = 14'528, .command_offset = 8, .next_offset = 16, .scene_number = 24,
    .message_number = 26, .message_sub = 28, .scene_code_byte = 30, .wait_field = 36, .music_number = 38,
    .music_volume = 13'276, .se_codes = 40, .display_first = 84, .display_second = 6'420,
    .value_variables = 12'826, .bit_variables = 12'954, .byte_variables = 12'961, .voice_id = 13'264,
    .scene_code_word = 13'268, .text = 14'016, .se_volumes = 13'282, .se_flags = 13'303, .se_extra = 13'324,
    .sound_records = 13'424, .music_scale = 255.0,
};

constexpr const MainBlobLayout& main_blob_layout_for(bool second_title) {
    return second_title ? kSecondTitleMainBlob : kFirstTitleMainBlob;
}
const MainBlobLayout& main_blob_layout();

// Fields of a sound record, offsets inside its 20 bytes.
struct SoundRecordField {
    static constexpr uint32_t count_word = 0;   // int16
    static constexpr uint32_t name_code = 2;    // int16; -1: no name
    static constexpr uint32_t first_value = 4;  // 32 bits
    static constexpr uint32_t kind = 8;         // byte; 0: unused
    static constexpr uint32_t byte_a = 9;
    static constexpr uint32_t byte_b = 10;      // kind 4 only
    static constexpr uint32_t flag = 11;        // 1: set (kinds 1 and 4)
    static constexpr uint32_t word_a = 12;      // int16
    static constexpr uint32_t word_b = 14;      // int16, kind 4 only
    static constexpr uint32_t second_value = 16;  // 32 bits
};

// The three tables of flag-variable codes (numbers n of variables Fn) of the running
// title, in blob order: value codes (int16), bit codes (one bit), byte codes (one byte).
struct FlagCodeTables {
    std::vector<int16_t> values;
    std::vector<int16_t> bits;
    std::vector<int16_t> bytes;
    // Derived once from the three lists, so reading a blob finds no code by search: every
    // code once in the order of its first entry (values, bytes, bits), the place in that
    // order of each list's entries, and the largest code.
    std::vector<int16_t> distinct{};
    std::vector<uint16_t> value_places{}, byte_places{}, bit_places{};
    int16_t max_code = 0;
};
const FlagCodeTables& flag_code_tables();
const FlagCodeTables& flag_code_tables_for(bool second_title);

// The code the slot encoder marks in the bit table (the first title's table has it).
inline constexpr int16_t kSavedFromSlotCode = 1118;

// A main blob of the running title over bytes it owns. Reads and writes name a place
// of the layout; a place past the blob is an internal error.
class MainBlob {
public:
    // The start of every encoding and the filler of a second blob: music number -1
    // (second title: music volume 255), sound-effect codes -1 and volumes 100, blank
    // sound records, two blank display blocks, voice id -1.
    static MainBlob blank();
    // The bytes of that blob, without a copy.
    static std::span<const uint8_t> blank_bytes();
    // A copy of `bytes`, which must be exactly one blob long; none otherwise.
    static std::optional<MainBlob> from_bytes(std::span<const uint8_t> bytes);
    // The same over `bytes` itself, without a copy.
    static std::optional<MainBlob> from_bytes(std::vector<uint8_t>&& bytes);

    const MainBlobLayout& layout() const { return *layout_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    std::span<uint8_t> bytes() { return bytes_; }
    std::vector<uint8_t> take_bytes() && { return std::move(bytes_); }

    uint8_t u8(uint32_t at) const;
    int16_t i16(uint32_t at) const;
    int32_t i32(uint32_t at) const;
    int64_t i64(uint32_t at) const;
    void set_u8(uint32_t at, uint8_t v);
    void set_i16(uint32_t at, int16_t v);
    void set_i32(uint32_t at, int32_t v);
    void set_i64(uint32_t at, int64_t v);
    // `size` bytes at `at`.
    std::span<const uint8_t> span(uint32_t at, uint32_t size) const;
    std::span<uint8_t> span(uint32_t at, uint32_t size);

    // Place of field `field` of sound record `n`.
    uint32_t sound_record(uint32_t n, uint32_t field) const;

    // Every code of the three tables with its stored value: first the value table,
    // then the byte table (0..255), then the bit table (0 or 1); a code met again takes
    // the later value, so a bit wins over a byte and a byte over a value.
    std::vector<std::pair<int16_t, int16_t>> read_code_values() const;
    // The same values without a list: `values[k]` takes the value of the tables'
    // `distinct[k]`; `values` holds exactly one entry per distinct code.
    void read_code_values(std::span<int16_t> values) const;

    // Sets the bit of `code` in the bit table; false when the table has no such code.
    bool set_code_bit(int16_t code);

private:
    explicit MainBlob(const MainBlobLayout& layout);
    MainBlob(const MainBlobLayout& layout, std::span<const uint8_t> bytes);
    MainBlob(const MainBlobLayout& layout, std::vector<uint8_t>&& bytes);
    static MainBlob build_blank(bool second_title);
    static const MainBlob& blank_of_title();
    size_t place(uint64_t at, uint32_t width) const;

    const MainBlobLayout* layout_;
    std::vector<uint8_t> bytes_;
};

// The field accessors are defined here: encoding or decoding a position makes hundreds.
inline size_t MainBlob::place(uint64_t at, uint32_t width) const {
    OSTREL_CHECK(range_ok(bytes_.size(), at, width), "main blob access at {} past its {} bytes", at, bytes_.size());
    return size_t(at);
}

inline uint8_t MainBlob::u8(uint32_t at) const { return bytes_[place(at, 1)]; }
inline int16_t MainBlob::i16(uint32_t at) const { return int16_t(load_u16le(bytes_.data() + place(at, 2))); }
inline int32_t MainBlob::i32(uint32_t at) const { return int32_t(load_u32le(bytes_.data() + place(at, 4))); }
inline int64_t MainBlob::i64(uint32_t at) const { return int64_t(load_u64le(bytes_.data() + place(at, 8))); }

inline void MainBlob::set_u8(uint32_t at, uint8_t v) { bytes_[place(at, 1)] = v; }

inline void MainBlob::set_i16(uint32_t at, int16_t v) {
    const size_t p = place(at, 2);
    bytes_[p] = uint8_t(uint16_t(v));
    bytes_[p + 1] = uint8_t(uint16_t(v) >> 8);
}

inline void MainBlob::set_i32(uint32_t at, int32_t v) {
    const size_t p = place(at, 4);
    for (size_t k = 0; k < 4; ++k) bytes_[p + k] = uint8_t(uint32_t(v) >> (8 * k));
}

inline void MainBlob::set_i64(uint32_t at, int64_t v) {
    const size_t p = place(at, 8);
    for (size_t k = 0; k < 8; ++k) bytes_[p + k] = uint8_t(uint64_t(v) >> (8 * k));
}

// The code of a sound-effect name in the title's sound name table: the first name
// equal to it ignoring ASCII case; none when absent.
std::optional<int16_t> sound_name_code(std::span<const std::string> table, std::string_view name);
// The same answer through an index of the table by name, built at the first look-up in
// a table and kept (one per thread) while look-ups name the same table. A table is known
// by its address and size: it must not change in place while it is looked up in (the
// title's table is loaded once and only read). The entry the index gives is still
// checked against the name (a failed check builds the index again), and a name the
// index lacks is searched for as above.
std::optional<int16_t> sound_name_code_indexed(std::span<const std::string> table, std::string_view name);
// The name of a code; none for a negative code or one past the table.
std::optional<std::string_view> sound_name_of(std::span<const std::string> table, int32_t code);

}  // namespace ostrel::savedata
