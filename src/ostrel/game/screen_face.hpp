#pragma once
// The game as the screens reach it: the calls a screen makes on the running game and the
// state it reads or sets, declared without the game's record. A screen's file that
// includes this header instead of game/game.hpp names what it may touch, and does not
// recompile when the record changes. Each call does what the member of the same name
// does (game/screen_face.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
class Backlog;
struct BacklogPage;
struct BacklogRow;
struct BacklogTextLayout;
struct BacklogTextStyle;
struct GameSnapshot;
struct ChoiceState;
struct InGameDialog;
struct MenuBackdrop;
struct PendingDash;
struct ScreenCapture;
struct SurfaceDraw;
struct TeaTimeState;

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
// The settings of a save image's configuration block become the player's.
void apply_config_block(Game& game, std::span<const uint8_t> block);

// ---- the frame: the screens' state the game's tick reads, and the tick
// The screens cover the story: the script and its timers stand still.
void set_paused(Game& game, bool paused);
// A pad button is held; an advance press was consumed until the inputs are released.
void set_input_held(Game& game, bool held);
void set_hold_consumed(Game& game, bool consumed);
// The flowchart's replay runs.
void set_flow_replay(Game& game, bool on);
// The second title's timed jump counts; the click that held it.
void set_timed_jump_armed(Game& game, bool armed);
void set_clicked_since_jump(Game& game, bool clicked);
// A screen hides the message window.
void set_ui_hides_message_window(Game& game, bool hides);
void set_message_layers_hidden(Game& game, bool hidden);
void set_choice_backdrop_hidden(Game& game, bool hidden);
// The story ended (the script ran out or the screens quit it).
bool ended(const Game& game);
void set_ended(Game& game);
// Whether the script asked to skip a seen scene, spending the request.
bool take_seen_scene_request(Game& game);
void tick(Game& game, render::Renderer& renderer, float dt_ms);
// A random seed from the game's clock (the clock tests may replace).
uint32_t clock_seed_now();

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

// ---- the fast-forward, the rewind and the mode panel's state
// Script steps run per frame (1 normally, more while fast-forwarding or rewinding).
int32_t steps_per_frame(const Game& game);
void set_steps_per_frame(Game& game, int32_t steps);
// The fast-forward runs; the player stopped it (a choice or an unread line).
bool skip(const Game& game);
void set_skip(Game& game, bool on);
bool skip_stopped(const Game& game);
void set_skip_stopped(Game& game, bool stopped);
void set_panel_locked(Game& game, bool locked);
// The game steps backwards; it holds between two steps of a held rewind.
bool rewinding(const Game& game);
void set_rewinding(Game& game, bool on);
void set_rewind_hold(Game& game, bool hold);
void set_orvain_rewinding(Game& game, bool on);
// Message lines left before the newest rewind point counts.
int32_t rewind_counter(const Game& game);
// A delayed rewind or skip ahead is counting down on the screens' side.
void set_delayed_action_pending(Game& game, bool pending);
// The second title's panel offers its back and skip buttons.
bool panel_actions(const Game& game);
// The click-wait cursor is shown.
bool click_cursor_shown(const Game& game);
// Marks the click-wait cursor once, letting a held cursor go.
void mark_click_cursor(Game& game);
// Ends a click wait and its cursor, then steps back to the previous message; false when
// there was none.
bool rewind_one_message(Game& game, render::Renderer& renderer);
bool rewind_to_previous_message(Game& game, render::Renderer& renderer);
bool rewind_to_previous_point(Game& game, render::Renderer& renderer);
void start_fast_forward(Game& game);
// A timed wait ends now.
void end_time_wait(Game& game);
void write_window_tone_vars(Game& game);
void replay_message_voice(Game& game);
void cancel_pending_sound(Game& game);

// ---- what the game draws for the screens
ScreenCapture& capture(Game& game);
MenuBackdrop& menu_backdrop(Game& game);
// The yes/no question shown over the game; null when none is.
const InGameDialog* ui_dialog(const Game& game);
// The screen whitened over everything, 0..1 and above.
float white_out(const Game& game);
// The new story's first frame starts covered (1) and uncovers.
void set_start_cover_alpha(Game& game, float alpha);
// The saving indicator shows; the selection asked the screens to shorten it (spent here).
void set_save_indicator_active(Game& game, bool active);
bool take_save_indicator_hurry(Game& game);
void clear_message_page(Game& game, bool keep);
void clear_stage_layers(Game& game);
// Switches the game's language (texts, fonts, tables); false when it did not change.
bool apply_language_change(Game& game, render::Renderer& renderer, uint64_t language);

// ---- variables, bits and the script position
int32_t var(const Game& game, std::string_view name);
void set_var(Game& game, std::string_view name, int32_t value);
// The flowchart's node, ending and edge bits.
const std::vector<uint64_t>& node_bits(const Game& game);
const std::vector<uint64_t>& ending_bits(const Game& game);
const std::vector<uint64_t>& edge_bits(const Game& game);
// The images seen, by image id.
const std::vector<uint64_t>& seen_bits(const Game& game);
// The music tracks heard, by track; `mark_heard` sets one.
const std::vector<uint64_t>& heard_bits(const Game& game);
void mark_heard(Game& game, uint64_t music);
// The extras' unlock flags the script set.
uint16_t extras_flags(const Game& game);
uint64_t scene_index(const Game& game);
// Enters scene `index` at `label` (its start without one); false when it was not entered.
bool enter_scene(Game& game, uint64_t index, std::optional<std::string_view> label);
// A script text with its "$" references replaced by the script-text lines.
std::string expand_script_text(const Game& game, std::string_view text);
void expand_script_text(const Game& game, std::string_view text, std::string& out);
// The second title's tea-time is replayed from the archive.
void set_teatime_replay(Game& game, bool replay);

// ---- sound
// The game has its sound system (a game built without one has none).
bool has_sound_system(const Game& game);
sound::SoundSystem& sound_system(Game& game);
const sound::SoundSystem& sound_system(const Game& game);
void play_system_sound(Game& game, uint64_t index);
void play_title_bgm(Game& game);
void play_bgm(Game& game, int32_t id, uint64_t start, float volume, double fade);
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
void stop_movie(Game& game);
// The player asks to skip the movie of a movie wait.
void request_movie_skip(Game& game);
// Whether the movie runs while the game is paused (a screen that shows one sets it).
void set_movie_runs_when_paused(Game& game, bool runs);
// Marks whether the first title's intro movie was started.
void set_intro_movie(Game& game, bool started);
// A movie that fails to open ends the screen's wait instead of the script's.
void set_screen_ends_failed_movie(Game& game, bool ends);
void refresh_title_screen_var(Game& game, bool reset);

// ---- saving and loading
bool can_save_now(const Game& game);
// What a save slot stores now, or none when the game cannot be saved.
std::optional<GameSnapshot> saveable_snapshot(const Game& game);
// A new game's state (the store, fonts, settings and records stay).
void reset_state(Game& game);
// The same, with the music playing on.
void reset_keeping_bgm(Game& game);
// Makes `snapshot` the game's position; `quiet` leaves the sound as it plays.
void load_snapshot(Game& game, render::Renderer& renderer, const GameSnapshot& snapshot, bool quiet);
void store_records(const Game& game, savedata::SaveImage& image);
void load_records(Game& game, const savedata::SaveImage& image);
// The save-slot picture of `id`, queued for rendering and null until it is rendered.
render::SharedTexture image_by_id(Game& game, uint64_t id, const GameSnapshot& snapshot);
// Drops the preview of `id` (`one`), or every preview.
void clear_image_cache(Game& game, bool one, uint64_t id);

// ---- drawing off the screen
// Items drawn into `target` this frame, after the screens' overlay.
SurfaceDraw& queue_surface_draw(Game& game, const render::RenderTarget& target, std::optional<render::Color> clear);
// The softness of the layer table's rule wipes.
float rule_soft(const Game& game);

// ---- choices, rewind history, backlog and flowchart
bool choice_open(const Game& game);
// The open menu and the tea-time selection; null when none is open.
ChoiceState* choice_state(Game& game);
TeaTimeState* teatime_state(Game& game);
// Pad and wheel over the open menu: up (direction < 0) or down; `clamp` stops at the ends.
void choice_cursor_step(Game& game, int32_t direction, bool clamp);
// The pad's cursor of the image menus and the panels.
void choice_move_cursor(Game& game, bool forward, bool clamp);
// Pointer hover over the menu's rows (and the tea-time rows); (x, y) in 1920x1080.
void choice_pointer_update(Game& game, bool active, float x, float y);
// The open menu shows images (the image and save-image menus).
bool image_choice_open(const Game& game);
// At a choice wait, the open menu's sheet is drawn again.
void refresh_choice_sheet(Game& game);
// The tea-time selection is open; its pad steps (-2 to 2), a click at the pointer, the
// confirm.
bool teatime_open(const Game& game);
void teatime_move_cursor(Game& game, int32_t step, bool clamp);
void teatime_pointer(Game& game);
void teatime_confirm(Game& game);
bool teatime_accepts_input(const Game& game);
// Closes the tea-time selection and its wait.
void close_teatime(Game& game);
// The backlog's entries.
size_t backlog_size(const Game& game);
// The rewind history's points.
size_t history_points(const Game& game);
// Shows backlog entry `index` again (`mode` as Game::restore_backlog_entry).
void restore_backlog_entry(Game& game, render::Renderer& renderer, uint64_t index, uint8_t mode);
// Starts the archive's scene `value`; false when it has none.
bool start_archive_scene(Game& game, int32_t value);
// The backlog's ring of entries, oldest first.
const Backlog& backlog(const Game& game);
// The message-line entries, newest first.
std::vector<BacklogRow> backlog_summary(const Game& game);
// The save-slot style picture of the entry with `id`; `clear` drops the previous one first.
render::SharedTexture backlog_entry_preview(Game& game, uint64_t id, bool clear);
// Plays a backlog row's voice when voices are on.
void play_backlog_voice(Game& game, std::string_view name);
// 2 for a text without "@z"; for a marked text 1 the first time any key of its bit shows
// one, else 0 (Game::entry_marker_state).
uint8_t entry_marker_state(Game& game, uint64_t key, std::string_view text);
// A text laid out for a backlog row at (x, y), and its glyph sprites (Game::backlog_text_draw_items).
BacklogTextLayout layout_backlog_text(const Game& game, std::string_view text, const BacklogTextStyle& style, float x,
                                      float y);
std::vector<render::DrawItem> backlog_text_draw_items(Game& game, render::Renderer& renderer,
                                                      const BacklogTextLayout& layout, bool styled,
                                                      std::string_view raw_text, float alpha, int64_t line_limit);
void append_backlog_text_draw_items(Game& game, render::Renderer& renderer, const BacklogTextLayout& layout,
                                    bool styled, std::string_view raw_text, float alpha, int64_t line_limit,
                                    std::vector<render::DrawItem>& out);
// The message pages filed for the backlog, oldest first.
const std::vector<BacklogPage>& filed_backlog_pages(const Game& game);
// The filed pages' count: the first title's backlog screen steps, draws and jumps by page.
size_t backlog_page_count(const Game& game);
// Whether the rewind history still holds the position (scene and script position) of the
// entry that starts the filed page `back` places from the newest (0 the newest); false when
// there is no such page or its entry has left the ring.
bool history_holds_backlog_page(const Game& game, uint64_t back);
// Returns to the first entry of the filed page `back` places from the newest
// (Game::restore_history_mark); false when the page or its entry is gone.
bool restore_backlog_page(Game& game, render::Renderer& renderer, uint64_t back);
// The draw items of the filed page `index` places back from the newest (0 newest).
std::vector<render::DrawItem> build_backlog_page_draw_list(Game& game, render::Renderer& renderer, uint64_t index);
// The dash piece of a glyph's run (see Game::dash_piece_item).
std::optional<render::DrawItem> dash_piece_item(const Game& game, const PendingDash& dash, bool clamp,
                                                uint64_t revealed, const render::Color& colour, uint8_t outline);
// The story entered from flowchart node position `p`; false when no scene was entered.
bool flowchart_jump(Game& game, uint64_t p, int32_t value, int32_t scene_id);

}  // namespace ostrel::game
