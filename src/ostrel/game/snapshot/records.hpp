#pragma once
// The records the save file keeps for the player rather than for one position: the
// global G variables, the first title's flag sets packed into G words, seen images,
// heard music and read marks (Game::load_records and Game::store_records carry them
// between the game and the save image's system area).

#include <cstdint>
#include <vector>

#include "game/model/script_vars.hpp"
#include "savedata/layout.hpp"

namespace ostrel::game {

// Seen images take record bits 0..3199; heard track t takes bit 3200 + t.
inline constexpr uint32_t kSeenImageBits = 3'200;

// The first title's G words that hold records instead of numbers.
inline constexpr uint32_t kExtrasFlagsWord = 5;
struct FlagWords {
    uint32_t first_g;
    uint32_t word_count;
};
inline constexpr FlagWords kFirstFlagWords{110, 36};   // node bits, 576
inline constexpr FlagWords kSecondFlagWords{300, 36};  // ending bits, 576
inline constexpr FlagWords kThirdFlagWords{400, 44};   // edge bits, 704

// Whether G word k of the running title holds a number (the first title keeps other
// records in G005, G110..G145, G300..G335 and G400..G443).
bool global_word_holds_number(uint32_t k, bool second_title);

// Word w of the G words from `first_g` holds bits 16w .. 16w + 15 of `bits`, bit 16w + k
// as bit k; bits past the set's end are 0.
void pack_flag_words(savedata::SaveImage& image, uint32_t first_g, uint32_t word_count,
                     const std::vector<uint64_t>& bits);
std::vector<uint64_t> unpack_flag_words(const savedata::SaveImage& image, uint32_t first_g, uint32_t word_count);

// The value of variable "F" + n, clamped to the int16 range; 0 when absent.
int16_t lookup_numbered_variable(const ScriptVars& vars, uint32_t n);

}  // namespace ostrel::game
