#pragma once
// The configuration's slider rows: which setting each row reads and writes, with its
// range and step. Page 0 holds the text rows, every other page the sound rows.

#include <cstdint>

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct ConfigValueRange {
    float value = 0;
    float maximum = 0;
    float step = 0;
    bool operator==(const ConfigValueRange&) const = default;
};

// A row's current value, its maximum and one step. Sound rows read levels as whole
// percentages; a voice row (3 and above) whose channel the settings lack reads 100.
ConfigValueRange config_value_range(bool sound_page, const game::Game& game, uint64_t row);

// Stores a whole value into the row's setting (a sound row's percentage as a fraction);
// a voice row whose channel the settings lack stores nothing.
void store_config_value(bool sound_page, game::Game& game, uint64_t row, float whole);

}  // namespace ostrel::ui
