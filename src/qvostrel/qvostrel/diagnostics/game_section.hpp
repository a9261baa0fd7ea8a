#pragma once
// The game's part of the engine-state document: where the script stands and what it
// waits for, the last commands, the variables' digest and sample, the record bit sets,
// the stage, sound, page and movie figures, the asset store's figures and the faults.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/model/wait_state.hpp"

namespace ostrel::game {
class Game;
class ScriptVars;
}  // namespace ostrel::game

namespace qvostrel {

inline constexpr size_t kGameHistoryEntries = 64;
inline constexpr size_t kGameSampleNumbers = 64;
inline constexpr size_t kGameLayerItems = 64;
inline constexpr size_t kGameMissingNames = 32;

// `redacted` removes absolute paths from the fatal-error text.
nlohmann::json build_game_state_section(const ostrel::game::Game& game, bool redacted);

// The variables in name order: the FNV-1a 64 digest over name bytes and little-endian
// value bytes, the non-zero count and the first 64 non-zero names with their values.
struct VariableSummary {
    uint64_t digest = 0;
    uint64_t non_zero = 0;
    nlohmann::json sample = nlohmann::json::object();
};
VariableSummary summarize_variables(const ostrel::game::ScriptVars& vars);
// "0x" and 16 uppercase hexadecimal digits.
std::string digest_text(uint64_t digest);
// A float widened to double; null when it is not finite.
nlohmann::json float_value(float v);
// The document's wait word; null for None.
nlohmann::json wait_word(const ostrel::game::WaitState& wait);

}  // namespace qvostrel
