#pragma once
// The game's part of the engine-state document: where the script stands and what it
// waits for, the last commands, the variables' digest and sample, the record bit sets,
// the stage, sound, page and movie figures, the asset store's figures and the faults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/model/wait_state.hpp"
#include "qvostrel/diagnostics/json_writer.hpp"

namespace ostrel::game {
class Game;
class ScriptVars;
}  // namespace ostrel::game

namespace qvostrel {

inline constexpr size_t kGameHistoryEntries = 64;
inline constexpr size_t kGameSampleNumbers = 64;
inline constexpr size_t kGameLayerItems = 64;
inline constexpr size_t kGameMissingNames = 32;

// The variables in name order: the FNV-1a 64 digest over name bytes and little-endian
// value bytes, the non-zero count and the first 64 non-zero names with their values
// (the names point into the variables).
struct VariableSummary {
    uint64_t digest = 0;
    uint64_t non_zero = 0;
    std::vector<std::pair<std::string_view, int32_t>> sample;
};
VariableSummary summarize_variables(const ostrel::game::ScriptVars& vars);
// The last `last` sampled names with their values, as an object.
void write_sample_numbers(JsonWriter& w, const VariableSummary& vars, size_t last);

// What the document shows of the game in more than one place, gathered once.
struct GameFigures {
    VariableSummary vars;
    uint64_t read_non_zero = 0;
    uint64_t nodes_set = 0, endings_set = 0, edges_set = 0, seen_set = 0, heard_set = 0;
    uint64_t active_layers = 0;
    uint64_t loaded_textures = 0;
    uint64_t voices_loaded = 0, voices_playing = 0;
    bool movie_playing = false;
    std::vector<std::string> archives, missing_images, missing_sounds;
};
GameFigures gather_game_figures(const ostrel::game::Game& game);

// How much of the long lists a size-limited document keeps.
struct GameSectionCut {
    size_t layers = kGameLayerItems;
    bool history = true;
};

// `redacted` removes absolute paths from the fatal-error text.
void write_game_state_section(JsonWriter& w, const ostrel::game::Game& game, const GameFigures& figures,
                              bool redacted, GameSectionCut cut = {});
// The section alone, as text.
std::string game_state_section_text(const ostrel::game::Game& game, bool redacted);

// The newest `count` logged commands (at most 64), oldest first, each with its scene's
// name; the section's entries also carry the scene index.
void write_command_history(JsonWriter& w, const ostrel::game::Game& game, bool scene_index, size_t count);

// "0x" and 16 uppercase hexadecimal digits.
std::string digest_text(uint64_t digest);
// The document's wait word; none for None.
std::optional<std::string_view> wait_word(const ostrel::game::WaitState& wait);

}  // namespace qvostrel
