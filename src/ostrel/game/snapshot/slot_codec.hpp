#pragma once
// A game position in a save slot record, and back: the main blob of the position, the
// nested position as the second blob, and the save time.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/model/snapshot.hpp"

namespace ostrel::game {

// The record of a position; none when the position cannot be stored. A nested
// position that cannot be stored leaves the record without a second blob.
std::optional<std::vector<uint8_t>> encode_save_slot(Game& game, const GameSnapshot& snapshot);
// The position of a record this title accepts, with its save time and, when the
// second blob decodes, its nested position; none otherwise. Never reopens a choice.
std::optional<GameSnapshot> decode_save_slot(Game& game, std::span<const uint8_t> record);

}  // namespace ostrel::game
