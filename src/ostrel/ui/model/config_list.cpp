/*
 * Walks the configuration entries in order and returns one offered entry per call, with its two
 * display values. The caller's cursor holds the whole position, so calls repeated with it continue
 * the walk until nothing is returned. Entry 0 takes its values from the node set outside a game,
 * and from F023 and the scene index inside one.
 */
#include "ui/model/config_list.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/error.hpp"
#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"

namespace ostrel::ui {
namespace {

// The gate variable of each entry.
constexpr std::array<std::string_view, ConfigListCursor::kEntries> kGates = {
    "G011", "G012", "G013", "G014", "G015", "G016", "G027", "G017", "G029", "G018",
    "G023", "G026", "G019", "G024", "G025", "G020", "G021", "G022", "G030",
};
constexpr int32_t kOffered = 4;     // bit 2: the entry is offered
constexpr int32_t kOwnFirst = 1;    // bit 0: entries 15 and 16 show their own first value
constexpr int32_t kOwnSecond = 2;   // bit 1: the entry shows its own second value
constexpr uint32_t kNoValue = 19;
// Also the last entry's own value, so only the index tells the two apart.
constexpr uint32_t kLockedValue = 18;
// Entries whose second value is blank unless bit 1 says otherwise.
constexpr uint32_t kBlankSecondEntries = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 8) | (1u << 9) |
                                         (1u << 10) | (1u << 11) | (1u << 14) | (1u << 15) | (1u << 16) | (1u << 17);
// Entry 0 outside a game follows the known-node set.
constexpr uint64_t kPrologueNode = 485;
constexpr uint64_t kFirstNode = 1;
// Bit 485 lies in the eighth 64-bit word (485 / 64 = 7), so a shorter set is not tested.
constexpr size_t kPrologueNodeWords = 8;

std::optional<ConfigListEntry> first_entry(const game::Game& game, bool in_game) {
    if (!in_game) {
        const std::vector<uint64_t>& nodes = game::node_bits(game);
        if (nodes.size() >= kPrologueNodeWords && game::bitset_test(nodes, kPrologueNode))
            return ConfigListEntry{0, game::bitset_test(nodes, kFirstNode) ? 0u : kNoValue, 0};
        return ConfigListEntry{0, kLockedValue, kNoValue};
    }
    // No value here drops entry 0 even though its gate offers it; the walk goes on to entry 1.
    if (game::var(game, "F023") == 0) return std::nullopt;
    switch (game::scene_index(game)) {
        case 1: return ConfigListEntry{0, kNoValue, 0};
        case 2:
        case 3: return ConfigListEntry{0, kLockedValue, kNoValue};
        default: return ConfigListEntry{0, 0, 0};
    }
}

}  // namespace

std::string_view config_list_gate(uint32_t entry) {
    OSTREL_CHECK(entry < kGates.size(), "configuration list entry {}", entry);
    return kGates[entry];
}

std::optional<ConfigListEntry> next_config_list_entry(const game::Game& game, ConfigListCursor& cursor) {
    const uint32_t end = std::min(cursor.end, ConfigListCursor::kEntries);
    while (cursor.next < end) {
        // Advances before the gate test, so skipped entries are not visited again.
        const uint32_t i = cursor.next++;
        const int32_t gate = game::var(game, kGates[i]);
        if ((gate & kOffered) == 0) continue;
        if (i == 0) {
            if (auto entry = first_entry(game, cursor.in_game)) return entry;
            continue;
        }
        // For entry 15, gate 4 gives the values 18 and 19, and gate 7 gives 15 and 15.
        const uint32_t first = (i == 15 || i == 16) && (gate & kOwnFirst) == 0 ? kLockedValue : i;
        const uint32_t second = (gate & kOwnSecond) != 0 || (kBlankSecondEntries & (1u << i)) == 0 ? i : kNoValue;
        return ConfigListEntry{i, first, second};
    }
    return std::nullopt;
}

}  // namespace ostrel::ui
