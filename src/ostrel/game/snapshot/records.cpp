/*
 * Carries the player-wide records between the running game and the system area of a save image.
 * Game::store_records and Game::load_records pass through the same areas, namely config block, G
 * words, record bits and read marks, so a change to one side needs its counterpart in the other.
 * In the first title some G words hold packed flag sets; the number pass skips them, and the pack
 * and unpack helpers move them separately. Offsets, sizes and the choice of title come from the
 * image's own layout, not from the running game.
 */
#include "game/snapshot/records.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "savedata/layout.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Heard tracks the file keeps: the first title writes and reads 1,048; the second title
// reads 992 and writes the same 992, so that loading and saving a file never drops bits.
constexpr uint32_t kFirstTitleHeardTracks = 1'048;
// With the 3,200 seen-image bits in front, 992 tracks end at bit 4,192, which is 524 full bytes;
// the first title's 1,048 tracks end at bit 4,248, or 531 bytes. Storing needs a record area of at
// least that size.
constexpr uint32_t kSecondTitleHeardTracks = 992;
// The first title's config block keeps the two sound levels x 100.
constexpr uint32_t kFirstLevelWord = 4, kFirstLevelCopyWord = 48, kSecondLevelWord = 8;

uint64_t global_word_offset(const savedata::SaveLayout& l, uint32_t k) { return l.global_vars_offset + 2ull * k; }

// Pads to at least three digits, so word 5 is "G005". Storing and loading must build the same key,
// or a variable would not find its word again.
std::string global_name(uint32_t k) { return fmt::format("G{:03}", k); }

// Clamps instead of casting: 40000 is stored as 32767, where a plain cast would wrap it to -25536.
int16_t clamp_i16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// Both directions ask this before touching a word as a number. Without it, loading would turn
// packed flags into G variables.
bool global_word_holds_number(uint32_t k, bool second_title) {
    if (second_title) return true;
    const auto inside = [k](const FlagWords& w) { return k >= w.first_g && k < w.first_g + w.word_count; };
    return k != kExtrasFlagsWord && !inside(kFirstFlagWords) && !inside(kSecondFlagWords) && !inside(kThirdFlagWords);
}

void pack_flag_words(savedata::SaveImage& image, uint32_t first_g, uint32_t word_count,
                     const std::vector<uint64_t>& bits) {
    const savedata::SaveLayout& l = image.layout();
    for (uint32_t w = 0; w < word_count; ++w) {
        // 16 divides 64, so a G word never straddles two elements. Word 5 starts at bit 80 and
        // comes from bits[1] shifted right by 16.
        const uint64_t bit = 16ull * w;
        const size_t word = size_t(bit / 64);
        const uint64_t value = word < bits.size() ? bits[word] >> (bit % 64) : 0;
        image.set_u16(global_word_offset(l, first_g + w), uint16_t(value & 0xFFFF));
    }
}

std::vector<uint64_t> unpack_flag_words(const savedata::SaveImage& image, uint32_t first_g, uint32_t word_count) {
    const savedata::SaveLayout& l = image.layout();
    // Rounds up to whole 64-bit elements: 36 words are 576 bits in 9 elements, 44 words are 704
    // bits in 11. The result has this full size even when the set that was packed was shorter.
    std::vector<uint64_t> bits((size_t(word_count) * 16 + 63) / 64, 0);
    for (uint32_t w = 0; w < word_count; ++w) {
        const uint64_t bit = 16ull * w;
        // The word is widened before the shift, which reaches 48 and would not fit a 32-bit int.
        bits[size_t(bit / 64)] |= uint64_t(image.u16_at(global_word_offset(l, first_g + w))) << (bit % 64);
    }
    return bits;
}

int16_t lookup_numbered_variable(const ScriptVars& vars, uint32_t n) {
    return clamp_i16(vars.get(fmt::format("F{:03}", n)));
}

void Game::store_records(savedata::SaveImage& image) const {
    const savedata::SaveLayout& l = image.layout();
    const bool second = l.second_title;

    // 1. Settings, and the first title's two sound levels.
    settings.to_config_block(image.config_block());
    if (!second) {
        const uint64_t block = l.config_block_offset;
        // Rounded because 0.29f times 100 is slightly below 29 and truncation would save 28.
        const auto first_level = round_sat<int16_t>(double(sound->bgm_volume) * 100.0);
        image.set_i16(block + kFirstLevelWord, first_level);
        // The music level is written to two words, while load_records reads it back from the first
        // one only.
        image.set_i16(block + kFirstLevelCopyWord, first_level);
        image.set_i16(block + kSecondLevelWord, round_sat<int16_t>(double(sound->se_volume_setting) * 100.0));
    }

    // 2. and 3. The G words.
    for (uint32_t k = 0; k < l.global_var_count; ++k)
        if (global_word_holds_number(k, second))
            image.set_i16(global_word_offset(l, k), clamp_i16(vars.get(global_name(k))));
    if (!second) {
        image.set_u16(global_word_offset(l, kExtrasFlagsWord), extras_flags);
        pack_flag_words(image, kFirstFlagWords.first_g, kFirstFlagWords.word_count, node_bits);
        pack_flag_words(image, kSecondFlagWords.first_g, kSecondFlagWords.word_count, ending_bits);
        pack_flag_words(image, kThirdFlagWords.first_g, kThirdFlagWords.word_count, edge_bits);
    }

    // 4. Record bits: seen images, then heard tracks.
    auto area = image.bytes().subspan(l.record_bits_offset, l.record_bits_size);
    // set_bit can only turn bits on, so bits left from the image's earlier contents have to be
    // wiped first.
    std::ranges::fill(area, uint8_t(0));
    const auto set_bit = [&](uint64_t b) { area[size_t(b / 8)] |= uint8_t(1u << (b % 8)); };
    for (uint64_t i = 0; i < kSeenImageBits; ++i)
        if (bitset_test(seen_bits, i)) set_bit(i);
    const uint32_t tracks = second ? kSecondTitleHeardTracks : kFirstTitleHeardTracks;
    for (uint64_t t = 0; t < tracks; ++t)
        if (bitset_test(heard_bits, t)) set_bit(kSeenImageBits + t);

    // 5. Read marks.
    OSTREL_CHECK(read_marks.size() == l.read_marks_size, "read marks hold {} bytes, expected {}", read_marks.size(),
                 l.read_marks_size);
    // Copies as many bytes as read_marks holds; the check above ties that number to the section's
    // size, so the copy cannot run into what follows.
    std::ranges::copy(read_marks, image.bytes().begin() + l.read_marks_offset);

    // 6. The system area is now the engine's.
    image.set_u16(savedata::kInitialisedMarkerOffset, 1);
}

void Game::load_records(const savedata::SaveImage& image) {
    const savedata::SaveLayout& l = image.layout();
    const bool second = l.second_title;

    // 1. Settings and volumes. The first title's two sound levels are the music and
    // sound-effect volumes, its two option flags their mutes.
    if (second) {
        apply_config_block(image.config_block());
    } else {
        settings = savedata::GameSettings::from_config_block(image.config_block());
        const uint64_t block = l.config_block_offset;
        // A damaged file's level must not turn into a gain above full.
        const auto level = [&](uint64_t word) {
            // Clamped as an integer before the division: 80 gives 0.8, 250 gives 1.0 and -5 gives
            // 0.
            return float(std::clamp<int16_t>(image.i16_at(block + word), 0, 100)) / 100.0f;
        };
        sound->bgm_volume = level(kFirstLevelWord);
        sound->se_volume_setting = level(kSecondLevelWord);
        sound->bgm_mute = (settings.option_bits & 1) != 0;
        sound->se_mute = (settings.option_bits & 2) != 0;
        // Comes last, once both levels and both mutes are in place.
        apply_volume_settings();
    }

    // 2. and 3. The file's G variables replace the running game's.
    vars.clear_globals();
    // Zero words create no variable, since an absent one reads as 0. Old values cannot linger
    // because the globals were cleared just before.
    for (uint32_t k = 0; k < l.global_var_count; ++k)
        if (global_word_holds_number(k, second))
            if (const int16_t v = image.i16_at(global_word_offset(l, k)); v != 0) vars.set(global_name(k), v);

    // 4. Record bits.
    seen_bits.clear();
    heard_bits.clear();
    const auto area = image.bytes().subspan(l.record_bits_offset, l.record_bits_size);
    const uint32_t tracks = second ? kSecondTitleHeardTracks : kFirstTitleHeardTracks;
    // The size test ends the loop early when the area is shorter than the title's bit count; the
    // remaining images or tracks then count as not seen or not heard.
    for (uint64_t b = 0; b < kSeenImageBits + tracks && b / 8 < area.size(); ++b) {
        if ((area[size_t(b / 8)] & (1u << (b % 8))) == 0) continue;
        if (b < kSeenImageBits)
            bitset_test_and_set(seen_bits, b);
        else
            bitset_test_and_set(heard_bits, b - kSeenImageBits);
    }

    // 5. Read marks.
    const auto marks = image.bytes().subspan(l.read_marks_offset, l.read_marks_size);
    // Takes the section's exact size, which the check in store_records relies on.
    read_marks.assign(marks.begin(), marks.end());

    // 6. The first title's records in G words.
    if (!second) {
        extras_flags = image.u16_at(global_word_offset(l, kExtrasFlagsWord));
        node_bits = unpack_flag_words(image, kFirstFlagWords.first_g, kFirstFlagWords.word_count);
        ending_bits = unpack_flag_words(image, kSecondFlagWords.first_g, kSecondFlagWords.word_count);
        edge_bits = unpack_flag_words(image, kThirdFlagWords.first_g, kThirdFlagWords.word_count);
    }
}

}  // namespace ostrel::game
