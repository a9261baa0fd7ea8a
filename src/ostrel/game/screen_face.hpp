#pragma once
// The game as the screens reach it: the calls a screen makes on the running game and the
// state it reads or sets, declared without the game's record. A screen's file that
// includes this header instead of game/game.hpp names what it may touch, and does not
// recompile when the record changes. Each call does what the member of the same name
// does (game/screen_face.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "render/types.hpp"

namespace ostrel::assets {
class AssetStore;
}
namespace ostrel::movie {
class MoviePlayer;
}
namespace ostrel::render {
class Renderer;
}
namespace ostrel::savedata {
struct GameSettings;
class SaveImage;
}
namespace ostrel::sound {
class SoundSystem;
}
namespace ostrel::text {
class FontSet;
}

namespace ostrel::game {

class Game;
enum class WaitKind : uint8_t;
struct BacklogPage;
struct GameSnapshot;
struct PendingDash;

// ---- the title being played
bool second_title(const Game& game);
bool multi_language_edition(const Game& game);
bool english_text(const Game& game);
// The game folder's store: images, part sets, tables, texts and the language.
assets::AssetStore& asset_store(Game& game);
const assets::AssetStore& asset_store(const Game& game);
// The system messages in the game's language.
std::vector<std::string> system_message_list(const Game& game);
// The main message font set.
text::FontSet& main_fonts(Game& game);

// The player's settings.
savedata::GameSettings& player_settings(Game& game);
const savedata::GameSettings& player_settings(const Game& game);

// ---- the script's wait, the advance input and the play modes
bool waiting_for(const Game& game, WaitKind kind);
// The advance input (a click, the confirm button) as the script's waits take it.
void on_advance_input(Game& game);
bool skip_mode(const Game& game);
void set_skip_mode(Game& game, bool on);
bool auto_mode(const Game& game);
void set_auto_mode(Game& game, bool on);
// The mode panel is locked (by the script or a screen).
bool panel_locked(const Game& game);
// The message window's opacity, 0..1.
float message_window_alpha(const Game& game);

// ---- variables, bits and the script position
int32_t var(const Game& game, std::string_view name);
void set_var(Game& game, std::string_view name, int32_t value);
// The flowchart's node, ending and edge bits.
const std::vector<uint64_t>& node_bits(const Game& game);
const std::vector<uint64_t>& ending_bits(const Game& game);
const std::vector<uint64_t>& edge_bits(const Game& game);
uint64_t scene_index(const Game& game);
// Enters scene `index` at `label` (its start without one); false when it was not entered.
bool enter_scene(Game& game, uint64_t index, std::optional<std::string_view> label);
// A script text with its "$" references replaced by the script-text lines.
std::string expand_script_text(const Game& game, std::string_view text);

// ---- sound
sound::SoundSystem& sound_system(Game& game);
const sound::SoundSystem& sound_system(const Game& game);
void play_system_sound(Game& game, uint64_t index);
void play_title_bgm(Game& game);
// The settings' voice-group gains into the sound system, then every playing sound
// takes the new volumes.
void apply_volume_settings(Game& game);
// The settings test of sound effects: (played, channel); (false, 20) with no free channel.
std::pair<bool, uint8_t> config_se_test(Game& game, int32_t stop_previous, uint32_t previous_channel);
void config_voice_test(Game& game, std::string_view name, uint64_t row);

// ---- movies
// The game's movie player; null when no movie is open.
movie::MoviePlayer* movie_player(Game& game);
const movie::MoviePlayer* movie_player(const Game& game);
// Opens "movie/{name}.mp4" as the game's movie; a failure is logged and the current
// movie stays.
void play_movie(Game& game, render::Renderer& renderer, std::string_view name);
void play_title_movie(Game& game, render::Renderer& renderer);
// Ends the movie and closes its sequence.
void end_movie(Game& game);
// The player asks to skip the movie of a movie wait.
void request_movie_skip(Game& game);
// Whether the movie runs while the game is paused (a screen that shows one sets it).
void set_movie_runs_when_paused(Game& game, bool runs);
// Marks whether the first title's intro movie was started.
void set_intro_movie(Game& game, bool started);
void refresh_title_screen_var(Game& game, bool reset);

// ---- saving and loading
bool can_save_now(const Game& game);
// What a save slot stores now, or none when the game cannot be saved.
std::optional<GameSnapshot> saveable_snapshot(const Game& game);
// A new game's state (the store, fonts, settings and records stay).
void reset_state(Game& game);
// Makes `snapshot` the game's position; `quiet` leaves the sound as it plays.
void load_snapshot(Game& game, render::Renderer& renderer, const GameSnapshot& snapshot, bool quiet);
void store_records(const Game& game, savedata::SaveImage& image);
// The save-slot picture of `id`, queued for rendering and null until it is rendered.
render::SharedTexture image_by_id(Game& game, uint64_t id, const GameSnapshot& snapshot);
// Drops the preview of `id` (`one`), or every preview.
void clear_image_cache(Game& game, bool one, uint64_t id);

// ---- choices, rewind history, backlog and flowchart
bool choice_open(const Game& game);
// Pad and wheel over the open menu: up (direction < 0) or down; `clamp` stops at the ends.
void choice_cursor_step(Game& game, int32_t direction, bool clamp);
// The pad's cursor of the image menus and the panels.
void choice_move_cursor(Game& game, bool forward, bool clamp);
// Pointer hover over the menu's rows (and the tea-time rows); (x, y) in 1920x1080.
void choice_pointer_update(Game& game, bool active, float x, float y);
// The tea-time selection is open; its pad steps (-2 to 2), a click at the pointer, the
// confirm.
bool teatime_open(const Game& game);
void teatime_move_cursor(Game& game, int32_t step, bool clamp);
void teatime_pointer(Game& game);
void teatime_confirm(Game& game);
// The backlog's entries.
size_t backlog_size(const Game& game);
// The rewind history's points.
size_t history_points(const Game& game);
// The message pages filed for the backlog, oldest first.
const std::vector<BacklogPage>& filed_backlog_pages(const Game& game);
// The draw items of the filed page `index` places back from the newest (0 newest).
std::vector<render::DrawItem> build_backlog_page_draw_list(Game& game, render::Renderer& renderer, uint64_t index);
// The dash piece of a glyph's run (see Game::dash_piece_item).
std::optional<render::DrawItem> dash_piece_item(const Game& game, const PendingDash& dash, bool clamp,
                                                uint64_t revealed, const render::Color& colour, uint8_t outline);
// The story entered from flowchart node position `p`; false when no scene was entered.
bool flowchart_jump(Game& game, uint64_t p, int32_t value, int32_t scene_id);

}  // namespace ostrel::game
