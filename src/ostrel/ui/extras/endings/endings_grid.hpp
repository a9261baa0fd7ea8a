#pragma once
// The endings screen's grid for the direction keys: the three main endings on the first
// line, then lines of up to eight entries (3..10, 11..18, 19..24).

#include <bitset>
#include <cstdint>

#include "ui/extras/endings/endings.hpp"

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct EndingsMove {
    enum Kind : uint8_t { kLeave = 0, kMove = 1, kNothing = 2 };
    Kind kind = kNothing;
    uint64_t position = 0;  // the entry moved to, for kMove
};

// Which positions the grid may stop on: bit p for ending p seen, bit 24 when all are.
using SeenEndings = std::bitset<kEndingRows>;
SeenEndings seen_endings(const game::Game& game);

// One step from position p (0..24; more is an internal failure): left and right stay on
// p's line (left past its first entry leaves for the tab column); up and down take the
// nearest line holding a seen entry and, on it, the entry nearest p's column (the larger
// column on a tie).
EndingsMove endings_move(const SeenEndings& seen, uint64_t p, int32_t dx, int32_t dy);
EndingsMove endings_move(const game::Game& game, uint64_t p, int32_t dx, int32_t dy);

}  // namespace ostrel::ui
