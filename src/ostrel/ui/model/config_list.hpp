#pragma once
// The configuration screen's gated list: 19 entries, each offered only while its global
// variable has bit 2 set, with the two display values the screen shows for it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::game {
class Game;
}

namespace ostrel::ui {

struct ConfigListEntry {
    uint32_t index = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    bool operator==(const ConfigListEntry&) const = default;
};

// Where the walk over the entries stands.
struct ConfigListCursor {
    static constexpr uint32_t kEntries = 19;
    bool in_game = false;  // the screen was opened from a game, not from the title
    uint32_t next = 0;
    uint32_t end = kEntries;
};

// The name of the global variable that gates entry `entry` (below kEntries).
std::string_view config_list_gate(uint32_t entry);

// The next offered entry at or after `cursor.next`, moving the cursor past it; none at
// the end.
std::optional<ConfigListEntry> next_config_list_entry(const game::Game& game, ConfigListCursor& cursor);

}  // namespace ostrel::ui
