#pragma once
// The whole state of one running title: script position and variables, the wait, the
// message page, the sound system, the asset store, the layer table, the render targets
// of the frame and every timer and flag the commands, the tick and the screens use.
// One per engine instance, owned and used by the session's worker thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fx/screen_effect.hpp"
#include "game/model/backlog.hpp"
#include "game/model/backlog_draw.hpp"
#include "game/model/choice.hpp"
#include "game/model/focus.hpp"
#include "game/model/history.hpp"
#include "game/model/layer_channels.hpp"
#include "game/model/message_layers.hpp"
#include "game/model/message_page.hpp"
#include "game/model/movie_sequence.hpp"
#include "game/model/preload_window.hpp"
#include "game/model/prepared_command.hpp"
#include "game/model/previews.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/model/script_vars.hpp"
#include "game/model/snapshot.hpp"
#include "game/model/sound_commands.hpp"
#include "game/model/teatime.hpp"
#include "game/model/tinymt.hpp"
#include "game/model/wait_state.hpp"
#include "game/model/window_metrics.hpp"
#include "motion/motion_tables.hpp"
#include "render/types.hpp"
#include "savedata/settings.hpp"
#include "stage/layer_table.hpp"
#include "text/markup.hpp"
#include "vm/scene_script.hpp"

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
class SaveImage;
}
namespace ostrel::sound {
class SoundSystem;
}
namespace ostrel::text {
class FontSet;
class TextLayoutStore;
struct TextLayoutBlock;
}

namespace ostrel::game {

struct MessageFonts;

// State shared with the session: the text-layout store the game publishes into.
struct SessionShared {
    std::shared_ptr<text::TextLayoutStore> text_layout;
    bool publish_enabled = true;
};

// The stage transition: rule texture, duration and elapsed (ms), state 0 running,
// 1 held, 2 none.
struct TransitionState {
    stage::SharedTexture rule;
    float duration = 0;
    float elapsed = 0;
    uint8_t state = 2;

    void release() {
        rule.reset();
        state = 2;
    }
};

// One executed command as the diagnostics read it.
struct CommandLogEntry {
    uint64_t scene = 0;
    uint64_t pc = 0;
    std::string text;
};

// The newest 64 executed commands. Entries keep their text buffers when they are
// reused, so logging a command allocates nothing once the ring is warm.
class CommandLogRing {
public:
    static constexpr size_t kCapacity = 64;
    // The slot the next command writes; the oldest entry is dropped when full.
    CommandLogEntry& push();
    size_t size() const { return count_; }
    // Oldest first.
    const CommandLogEntry& at(size_t i) const { return entries_[(head_ + i) % kCapacity]; }

private:
    std::array<CommandLogEntry, kCapacity> entries_;
    size_t head_ = 0;
    size_t count_ = 0;
};

// Whether a sound-effect command records a backlog point (SEPL only in some forms).
bool sound_command_marks_backlog(int32_t mode, const vm::ScriptCommand& cmd);

// A layer image to request again with the layer's new grade.
struct LayerImageReload {
    std::string name;
    grade::GradeRequest grade;
    size_t slot = 0;
};

class Game {
public:
    // Creates the sound system, then the game around it. Never fails: missing part sets
    // give empty lists.
    static std::unique_ptr<Game> create(std::unique_ptr<assets::AssetStore> assets, motion::MotionTables motion,
                                        MessageFonts fonts, render::Renderer& renderer);
    // The same around an existing sound system (the rebuild after a device loss keeps
    // what plays).
    static std::unique_ptr<Game> from_parts(std::unique_ptr<assets::AssetStore> assets, motion::MotionTables motion,
                                            MessageFonts fonts, render::Renderer& renderer,
                                            std::unique_ptr<sound::SoundSystem> sound);
    // Out of line: the owned asset store, sound system and movie player are incomplete here.
    ~Game();
    // The wall clock the generator seed is taken from, in nanoseconds since 1970 (tests
    // replace it).
    static inline int64_t (*clock_now)() = &wall_clock_ns;

    // Installs the bubble font set (marking it as the game's message font set).
    void set_message_fonts(text::FontSet set);
    void attach_session_shared(std::shared_ptr<SessionShared> shared);
    // The device-loss rebuild's return to its resume point: the quiet load.
    void reload_snapshot(render::Renderer& renderer, const GameSnapshot& s) { load_snapshot(renderer, s, true); }

    // ---- per frame
    // A surface draw for this frame into `target`, its item list empty; the storage of
    // earlier frames' draws is reused, so a screen that queues one every frame does not
    // allocate once warm (game/frame/compose.cpp).
    SurfaceDraw& queue_surface_draw(const render::RenderTarget& target, std::optional<render::Color> clear);
    void tick(render::Renderer& renderer, float dt_ms);
    void run_pending_se_commands(float elapsed_ms);
    void script_step(render::Renderer& renderer, float dt_ms, bool first);
    std::vector<CommandLogEntry> recent_command_log(size_t count) const;
    // F824: the baseline depth of a page's first line in the 640x448 layout space, which
    // the step writes every frame.
    int32_t first_line_text_origin() const;
    void fast_forward_animations(render::Renderer& renderer);
    // The scene effects, each on fixed sub-steps of the scaled frame time.
    void advance_focus_effect(float sdt_ms);
    void advance_screen_effect(float sdt_ms);
    void advance_shake(float sdt_ms);
    void advance_sway(float sdt_ms);
    // The layer-group targets "group pixel", "group mask" and "group composite", made
    // (transparent black) on the first group operation.
    std::array<render::RenderTarget, 3>& ensure_group_targets(render::Renderer& renderer);

    // ---- sound levels and options (game/sound/config_block.cpp)
    // The second title's options block: the settings, the sound levels by the block's
    // curves and the music gain under the current ducking, then the volumes applied.
    void apply_config_block(savedata::ConstConfigBlock block);
    // The 19 voice-group gains from the settings into the sound system, then every
    // playing sound takes the new volumes.
    void apply_volume_settings();

    // ---- sound, music and voices (game/sound_*.cpp)
    // SEPL, SEFD, SESP, SEVL, SEPN and SEAC, at once or queued by their delay.
    void run_se_command(const vm::ScriptCommand& cmd);
    // One due delayed sound-effect command.
    void apply_se_command(const PendingSeCommand& c);
    // Music `id` (an item of the sound archive, counted from 1) from a start frame; an id
    // below 1 stops the music with the fade.
    void play_bgm(int32_t id, uint64_t start, float volume, double fade);
    void play_voice(std::string_view name, bool remember);
    // Whether the player muted the voice group of a voice name.
    bool voice_group_muted(std::string_view name) const;
    void play_voice_stream(std::string_view name, uint32_t option_bit);
    void replay_message_voice();
    void play_system_sound(uint64_t index);
    // The settings test of sound effects: (played, channel); (false, 20) with no free
    // channel.
    std::pair<bool, uint8_t> config_se_test(int32_t stop_previous, uint32_t previous_channel);
    void config_voice_test(std::string_view name, uint64_t row);
    // Fast-forwarding holds the music and loops and silences them; its end plays what is
    // still held when `restore`, else drops it.
    void start_fast_forward();
    // Drops the voices queued to start but not yet sounding; what sounds plays on, and
    // the script's delayed sound effects keep their timing.
    void cancel_pending_sound();
    void end_fast_forward(bool restore);
    void replay_held_audio(const HeldAudio& held);

    // ---- movies (game/movie/commands.cpp, game/movie/sequence.cpp)
    // Opens "movie/{name}.mp4" and makes it the game's movie; a failure is logged and
    // the current movie stays.
    void play_movie(render::Renderer& renderer, std::string_view name);
    // Ends the movie and closes its sequence (marks, F36, movie mode, auto and skip).
    void end_movie();
    // Stops the player and its sound; the player stays until the step ends it.
    void stop_movie();
    void play_opening_movie(render::Renderer& renderer);
    void play_title_movie(render::Renderer& renderer);
    void play_title_bgm();
    void refresh_title_screen_var(bool reset);
    // The player's tick, its failure and the movie sequence of the screen fade; true
    // when a failure of the player ends the step (its text is in fatal_error).
    bool advance_movie(render::Renderer& renderer, float dt);
    // The player asks to skip the movie of a Movie wait: the sequence skips at its next
    // step, unless no sequence runs.
    void request_movie_skip();

    // ---- waits and advance input
    void apply_wait_rules(float dt_ms, float sdt_ms, bool fast_skip);
    void run_timed_jump(float dt_ms);
    void on_advance_input();
    bool can_save_now() const;
    void finish_click_wait();

    // ---- executor
    void execute_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    int32_t operand_value(std::optional<std::string_view> arg) const;
    // The same for an operand worked out beforehand; and the assignment to a variable
    // name worked out beforehand (nothing for an absent name).
    int32_t prepared_value(const PreparedValue& v) const;
    void assign_prepared(const PreparedValue& name, int32_t value);
    void record_backlog_point(uint16_t kind);
    void finish_stage_mark();
    // The current stage as a save file's display block (game/snapshot/display_state.cpp).
    std::vector<uint8_t> capture_display_state() const;
    // The saved form of the 40 layer slots, in slot order.
    std::vector<SavedLayer> capture_layer_states() const;

    // ---- snapshots (game/snapshot/capture.cpp, game/snapshot/restore.cpp)
    // The running game as a position that resumes at `at_pc`, with the caller's message
    // lines: kind 0, no choice, no parent, no message text.
    GameSnapshot capture_snapshot(uint64_t at_pc, std::vector<std::string> message_lines) const;
    // What a save slot stores now, or none when the game cannot be saved.
    std::optional<GameSnapshot> saveable_snapshot() const;
    // Makes `s` the game's position: backlog and rewind history start again around it,
    // then the restore. `quiet` leaves the sound as it plays (the device-loss rebuild).
    void load_snapshot(render::Renderer& renderer, const GameSnapshot& s, bool quiet);
    // The restore proper: stage, variables, sound, scene, message page, voices, choice.
    // `keep_music` keeps the music running when the snapshot plays the same one.
    void restore_snapshot(render::Renderer& renderer, const GameSnapshot& s, bool keep_music, bool quiet);
    // Makes a copy of `s`, chained to the newest rewind point, the current snapshot;
    // nothing with `skip`, kinds 11 and 12, an open choice or F823 above 1.
    void refresh_current_snapshot(const GameSnapshot& s, uint32_t skip, uint16_t kind);
    // `s` with the newest rewind point's snapshot as its parent (none when the history
    // is empty); s's own parent is dropped.
    static GameSnapshot chain_to_history(std::span<const HistoryPoint> history, GameSnapshot s);

    // ---- backlog and rewind history (game/backlog/backlog.cpp, game/backlog/refresh.cpp)
    // Appends an entry (evicting the oldest at 800, or replacing the newest after a
    // load) and returns its id.
    uint64_t push_backlog_entry(GameSnapshot s, BacklogPosition position, bool movie_or_staff, uint16_t kind);
    // Restores ring entry `index` (0 = oldest): mode 0 steps back to a message, 1 is the
    // backlog page's jump, 2 steps back to a point (the music restarts). An index outside
    // the ring is refused with a logged error.
    void restore_backlog_entry(render::Renderer& renderer, uint64_t index, uint8_t mode);
    // The message-line entries, newest first.
    std::vector<BacklogRow> backlog_summary() const;
    // The save-slot style picture of the entry with `id` (kept under the reserved id -2);
    // `clear` drops the previous one first. Null until it is rendered or without entry.
    render::SharedTexture backlog_entry_preview(uint64_t id, bool clear);
    // After a message line: the newest entry takes the message text and last line, and
    // the current snapshot follows it.
    void refresh_backlog_message();
    // A message line's backlog entry and current snapshot (once per line and page size).
    void record_message_line();
    // ATSV's save point with its kind (6, or 7 with text): the backlog point, the
    // current snapshot and the rewind history point (unless `with_history` is clear).
    void record_auto_save_point(uint16_t kind, bool with_history);
    // ATSV with text while fast-forwarding: the message's first line onto an empty page;
    // returns the page metric it copies.
    float prepare_auto_save_message();

    // ---- control flow
    bool goto_label(std::string_view label);
    bool enter_scene(uint64_t index, std::optional<std::string_view> label);
    void end_script();
    void read_mark_step(std::string_view name);
    void end_staff_sequence();
    void set_scene_flag_bit(char kind, uint32_t bit);
    bool scene_flag_bit(char kind, uint32_t bit) const;

    // ---- variables
    int32_t var(std::string_view name) const { return vars.var(name); }
    void assign_var(std::string_view name, int32_t value) { vars.assign(name, value); }
    void set_var(std::string_view name, int32_t value) { vars.assign(name, value); }
    std::string resolve_var_name(std::string_view name) const { return vars.resolve(name); }
    void record_voice_group(std::string_view voice_name);
    void mark_voice_group(std::string_view voice_name);

    // ---- host queries
    // Publishes the visible text (nothing without `content`) when the session reads it.
    void text_layout_snapshot(bool content) const;
    MessageRevealStatus message_reveal_status() const;
    // The plain texts of the revealed page lines from line `skip` on.
    std::vector<std::string> current_message_text(uint64_t skip) const;
    // Per page line, how much its text is dimmed (1 undimmed): a line that goes on with
    // "@k" dims with the line that ends its sentence.
    std::vector<float> line_dim_factors() const;
    // The same into `out` (its capacity is kept).
    void line_dim_factors(std::vector<float>& out) const;

    // ---- message page (game/message/page.cpp, line.cpp, animation.cpp)
    // Starts a new page; `keep` files the old page (when it has lines) for the backlog.
    void clear_message_page(bool keep);
    // A message line of the script (cut at its first marker); `wait` starts a click wait.
    void add_message_line(std::string_view text, bool wait);
    // MSAD: the text joined to the last line (a new line on an empty page).
    void append_message_text(std::string_view text, bool wait);
    // False (logged, kept in `last_error_text`) for text that must not be shown.
    bool check_message_text(std::span<const text::MarkupToken> tokens, std::string_view text);
    // The font request kind a new or re-laid line starts with; queues its glyph warm-up.
    uint8_t line_style(std::span<const text::MarkupToken> tokens, bool replacing_last);
    void seed_glyph_motion(std::span<text::LaidGlyph> fresh, std::span<const text::LaidGlyph> previous);
    // The page's glyphs marked drawn or hidden after a line changed.
    void refresh_page_fonts(float font_size);
    // The markup reading of every page line (see MessagePage::parsed_lines).
    const std::vector<ParsedLine>& parse_page_lines();
    // The space after the last line's last character.
    float last_line_extent(float gap);
    // The font set message text is laid out and drawn with.
    const text::FontSet& message_font_set() const;
    // A script text with its "$" references replaced by the script-text lines.
    std::string expand_script_text(std::string_view text) const;
    // The same into `out`, whose storage a caller keeps.
    void expand_script_text(std::string_view text, std::string& out) const;
    // The window's opacity and hide fade; true while the window's opening holds the reveal.
    bool advance_message_window(float dt_ms, bool skip_now);
    void advance_glyph_motion(float dt_ms);
    void advance_reveal(float dt_ms, bool hold);
    // Lays the page out again in a new language; true when the page was laid out again.
    bool apply_language_change(render::Renderer& renderer, uint64_t language);

    // ---- message window metrics and styles (game/message/window_metrics.cpp)
    // The style the scripts chose: F1109 for English text when above 0, else F1105.
    int32_t window_style() const;
    WindowStyleSource window_style_source() const;
    // The metrics of the message box for lines of the page's current line kind, or of
    // `line_kind` (2 ordinary lines; 1 and 0 the second title's "@z" lines).
    MessageBoxMetrics message_layout_metrics() const;
    MessageBoxMetrics message_layout_metrics(uint8_t line_kind) const;
    // The window offset (x, y) the scripts chose with F1106 and F1107.
    std::pair<float, float> message_window_offset() const;
    // The text origin (x, y) of a valid framed style with the given window offset.
    std::pair<float, float> window_text_origin(int32_t style, float x_offset, float y_offset) const;
    // The first title's second window: its style (F1111), and the offset of its text
    // from the message text.
    std::optional<int32_t> second_window_style() const;
    std::optional<std::pair<float, float>> second_window_offset() const;
    // The second title's default line colours into F800..F821.
    void write_window_tone_vars();

    // ---- message layers (game/message/layers.cpp)
    // The dash piece of a glyph's run: `revealed` units of it when `clamp` is set, all
    // of them otherwise; none for a glyph without a run or a missing dash atlas.
    std::optional<render::DrawItem> dash_piece_item(const PendingDash& dash, bool clamp, uint64_t revealed,
                                                    const render::Color& colour, uint8_t outline) const;

    // ---- image placement, clocks, stage transitions, layer images and motion bindings
    // (game/staging/image_placement.cpp, transitions.cpp, layer_channels.cpp)
    // STCH, SCH2, STCG, CKDP and CKTT; false for any other code.
    bool run_image_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    // STCH and SCH2 place an image or a flat colour into a slot; STCG marks an image seen.
    void place_image_layer(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    // CKDP: the clock face, its two hands and their shadows in five slots from argument 0.
    void place_clock(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    // CKTT: turns the hands of the clock in slots from argument 0 to a new time.
    void set_clock_time(const vm::ScriptCommand& cmd);
    // FADS's transition start: commits the stage, captures the display state, picks the
    // rule image and sets the transition with its wait.
    void start_stage_transition(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    // Requests every image whose grade changed before it waits for any, puts the new
    // images in place and commits the pending layer changes.
    void reload_layer_images(render::Renderer& renderer);
    // Its two halves: start the decodes of the layers marked for a new grade (so they
    // run side by side), then take each result in slot order and commit.
    std::vector<LayerImageReload> request_layer_image_reloads();
    void finish_layer_image_reloads(render::Renderer& renderer, const std::vector<LayerImageReload>& reloads);
    // The noise layer's two textures from "NOISE_PARTS", once.
    void load_noise_textures(render::Renderer& renderer);
    // A slot's current values as the defaults of a motion evaluation; zeros for an
    // empty or out-of-range slot.
    LayerChannelValues layer_channel_values(int64_t slot) const;
    // Writes an evaluated motion sample into the layer of a slot.
    void apply_motion_sample(render::Renderer& renderer, int64_t slot, const motion::MotionSample& sample);
    // Moves every bound layer motion on by `dt_ms`, in slot order, and writes each
    // sample into its layer (script_step.cpp).
    void advance_layer_motions(render::Renderer& renderer, float dt_ms);
    // The numbered variant of `name` that the sample's channels 22 and 23 select, when
    // it differs from `name` and the image table has it.
    std::optional<std::string> motion_image_name(std::string_view name, const motion::MotionSample& sample) const;
    // The placement offset of a numbered variant relative to its base image.
    std::array<float, 2> variant_offset(std::string_view name) const;
    // Sets the seen-image bit of an image, when it has one.
    void mark_image_seen(std::string_view name);
    // ---- choices (game/choice/choice.cpp, game/choice/choice_draw.cpp)
    // SELR: one pending option; the first title puts its row label in front of the text.
    void add_choice_option(int32_t value, std::string text, bool disabled);
    // SELD, SELS, SELA or SEWI (any other code opens like SELD) with the target variable.
    void open_choice(std::string_view code, std::string target);
    // Lays out a text list's options, makes the menu the open one and waits for it.
    void install_choice(ChoiceState state);
    void layout_choice_texts(ChoiceState& state) const;
    // The open menu's animation and phases, once per tick (the first step call).
    void advance_choice(float dt_ms);
    // Confirms option `index` (nothing for a disabled option or without a menu).
    void confirm_choice(uint64_t index);
    // Pad and wheel: up (direction < 0) or down; `clamp` stops at the ends.
    void choice_cursor_step(int32_t direction, bool clamp);
    // The pad's cursor of the image menus and the panels.
    void choice_move_cursor(bool forward, bool clamp);
    // Pointer hover over the menu's rows (and the tea-time rows); (x, y) in 1920x1080.
    void choice_pointer_update(bool active, float x, float y);
    // The option under a point of the 1920x1080 space, by the menu's hit rectangles.
    std::optional<uint64_t> choice_option_at(float x, float y) const;
    // "SELECT_PARTS_JA", loaded once (empty after a failed load).
    std::vector<render::SharedTexture> choice_part_textures(render::Renderer& renderer);
    std::optional<render::DrawItem> choice_backdrop_item(render::Renderer& renderer, float alpha);
    // The text list's items at the message window's alpha.
    void layout_choice_menu(render::Renderer& renderer, std::vector<render::DrawItem>& list, float alpha);

    // ---- the tea-time selection (game/choice/teatime.cpp)
    // TTCT: opens the selection; `kind` is the first operand when it is a number.
    void open_teatime(std::optional<int32_t> kind);
    // Pad input: step -2 to 2 (2 and -2 jump to the last and first row); `clamp` stops
    // at the ends instead of wrapping.
    void teatime_move_cursor(int32_t step, bool clamp);
    // A click at (`pointer_x`, `pointer_y`): moves the cursor to the row or confirms it.
    void teatime_pointer();
    void teatime_confirm();
    // The selection's states, once per tick (the first step call).
    void advance_teatime(float dt_ms);

    // ---- flowchart marks of a jump (game/control/flow_jump.cpp; the first title's tables)
    void mark_jump(uint64_t from_scene_index, int32_t scene_id);
    void mark_edges(int32_t from, int32_t to);
    void mark_bits(uint64_t var_index, uint16_t mask);
    void or_flag_word(uint64_t var_index, uint16_t mask);
    // Flag byte i: byte i mod 2 of F(i / 2), low byte first; the word: F(i / 2).
    uint8_t flag_byte(uint64_t var_index) const;
    int32_t flag_word(uint64_t var_index) const;
    void set_current_node(int32_t node);

    // ---- game operations of the screens (game/game_ops*.cpp)
    // A new game's state; the asset store, fonts, settings, render targets, G variables
    // and persistent bit sets stay.
    void reset_state();
    // The archive scene (id 3000) from a reset game with G008 = `value`; false without it.
    bool start_archive_scene(int32_t value);
    // reset_state while the music plays on.
    void reset_keeping_bgm();
    // The story entered from flowchart node position `p`: later nodes' flags cleared,
    // F110 = `value`, then scene id `scene_id` from a reset game that keeps the
    // flowchart's variables; false when no scene was entered.
    bool flowchart_jump(uint64_t p, int32_t value, int32_t scene_id);
    void clear_stage_layers();
    // Drops the save-slot preview of `id` and its queued requests (`one`), or every
    // preview and request.
    void clear_image_cache(bool one, uint64_t id);
    void cancel_held_transition();
    // The mode panel's rewind to an earlier automatic save point; false when the history
    // has none to go back to.
    bool rewind_to_previous_point(render::Renderer& renderer);
    // One message back in the backlog; false when there was none to step back to.
    bool rewind_to_previous_message(render::Renderer& renderer);
    // The message shown waits for a click: the wait, its mark and a new click-wait cursor.
    void start_click_wait();
    // The first message of the filed page `n` places back from the newest; false
    // without such a page or entry.
    bool restore_history_mark(render::Renderer& renderer, uint64_t n);
    // The image-table size of an image name, for the slot memos; none when the table
    // does not know it.
    std::optional<std::array<float, 2>> image_table_size(std::string_view name) const;

    // ---- backlog drawing (game/backlog/backlog_draw.cpp)
    // 2 for a text without "@z"; for a marked text 1 the first time any key of its bit
    // shows one, else 0. Cached per key while the text stays the same.
    uint8_t entry_marker_state(uint64_t key, std::string_view text);
    // The draw items of one second-title backlog row at (x, y) of the 640x448 space;
    // `row_index` is its place on the page.
    std::vector<render::DrawItem> backlog_row_draw_items(render::Renderer& renderer, const BacklogRow& row,
                                                         uint64_t row_index, float x, float y, float alpha);
    // The same appended to `out`.
    void append_backlog_row_draw_items(render::Renderer& renderer, const BacklogRow& row, uint64_t row_index, float x,
                                       float y, float alpha, std::vector<render::DrawItem>& out);
    // A text laid out for a backlog row at (x, y) of the 640x448 space.
    BacklogTextLayout layout_backlog_text(std::string_view text, const BacklogTextStyle& style, float x,
                                          float y) const;
    // The glyph sprites and dash pieces of a laid-out backlog text: the lines below
    // `line_limit` (every line when negative), the outline colour from `raw_text`'s markup.
    std::vector<render::DrawItem> backlog_text_draw_items(render::Renderer& renderer, const BacklogTextLayout& layout,
                                                          bool styled, std::string_view raw_text, float alpha,
                                                          int64_t line_limit);
    // The same, appended to `out` (a page drawn every frame fills its kept list).
    void append_backlog_text_draw_items(render::Renderer& renderer, const BacklogTextLayout& layout, bool styled,
                                        std::string_view raw_text, float alpha, int64_t line_limit,
                                        std::vector<render::DrawItem>& out);
    // Plays a backlog row's voice when voices are on.
    void play_backlog_voice(std::string_view name);
    // The draw items of the filed page `index` places back from the newest (0 newest).
    std::vector<render::DrawItem> build_backlog_page_draw_list(render::Renderer& renderer, uint64_t index);
    // Pushes the bordered sprite of one laid glyph in its glyph colour into `out`.
    void glyph_sprite(render::Renderer& renderer, text::FontSet& set, const text::LaidGlyph& glyph,
                      render::DrawLists& out, uint32_t border, float alpha) const;
    // The default message box (no framed window style) with the main font metrics.
    MessageBoxMetrics default_message_box() const;


    bool second_title() const;
    bool multi_language_edition() const;
    bool english_text() const;
    // The scene's name; "?" beyond the scene table.
    std::string_view scene_name() const { return scene_name_of(scene_index); }
    std::string_view scene_name_of(uint64_t index) const;

    // ======== owned fields; the destructor releases the asset store, the layer records
    // and the sound system first, in this order, the others in reverse
    std::unique_ptr<assets::AssetStore> assets;
    motion::MotionTables motion;
    stage::LayerTable layers;
    std::unique_ptr<sound::SoundSystem> sound;
    // The main message font set, never null; the bubble windows' set, null without a
    // bubble font. Held apart so that the model's readers need not see the font code.
    std::unique_ptr<text::FontSet> fonts;
    std::unique_ptr<text::FontSet> bubble_fonts;
    savedata::GameSettings settings;
    std::shared_ptr<const vm::ParsedScene> scene;
    ScriptVars vars;
    MessagePage message;
    std::vector<ChoiceOption> choice_options;
    std::optional<ChoiceState> choice;
    TransitionState transition;
    std::vector<uint8_t> read_marks;
    std::vector<uint64_t> node_bits, ending_bits, edge_bits, seen_bits, heard_bits;
    std::vector<PendingSeCommand> pending_se;
    HeldAudio held_audio;
    std::set<std::string, std::less<>> unimplemented_ops;
    CommandLogRing command_log;
    std::shared_ptr<SessionShared> session_shared;
    std::optional<std::vector<uint8_t>> display_state;
    std::string scratch_text;
    std::optional<std::string> message_voice, voice_name, pending_voice, line_voice_name;
    std::unique_ptr<movie::MoviePlayer> movie;
    std::vector<stage::SharedTexture> window_parts;
    std::vector<stage::SharedTexture> rule_images;
    render::RenderTarget stage_target;
    render::RenderTarget scene_target, old_frame_target, blur_target;
    fx::ScreenEffect screen_effect;
    fx::FocusEffect focus;
    render::RenderTarget canvas_target;
    render::RenderTarget screen_capture_target;  // made on the first capture
    std::vector<SurfaceDraw> surface_draws;        // queued for this frame
    std::vector<SurfaceDraw> spare_surface_draws;  // drawn entries, lists emptied with their storage kept
    // Made on first use by the frame composition.
    render::RenderTarget menu_blur_target, noise_target;
    std::optional<std::array<render::RenderTarget, 2>> defocus_targets;        // 960x540, first title
    std::optional<std::array<render::RenderTarget, 2>> small_defocus_targets;  // 480x270, second title
    std::optional<std::array<render::RenderTarget, 2>> ghost_targets;          // the focus effect's
    std::optional<std::array<render::RenderTarget, 3>> group_targets;          // pixel, mask, composite
    render::RenderTarget group_spare_target;  // a third group picture, while two are read at once
    bool capture_old_frame = false;  // copy "scene" into "old frame" at the next frame's start
    std::optional<std::string> fatal_error;

    // ======== script position and run control
    uint64_t scene_index = 0;
    uint64_t pc = 0;
    WaitState wait;  // Halt
    float delay_ms = 0;
    int32_t steps_per_frame = 1;
    bool stop_after_command = false;
    bool ended = false;
    bool paused = false;
    bool rewinding = false;
    bool fast_forward = false;
    bool skip = false;
    bool skip_mode = false;
    bool auto_mode = false;
    bool saved_skip_mode = false;
    bool saved_auto = false;
    std::array<bool, 2> end_at_halt{};  // halt flags that stop a run besides `ended` and `rewinding`
    bool halt_pending = false;
    uint64_t frame_no = 0;
    uint64_t reveal_hold_frame = 0;
    float step_clock_ms = 0;
    float run_clock_ms = 0;
    float frame_acc_ms = 0;
    uint64_t stuck_pc = 0;
    float stuck_ms = 0;
    std::optional<uint64_t> pending_jump;
    float pending_jump_frames = 0;
    int32_t pending_jump_arg = -1;
    bool refresh_after_run = false;
    bool refresh_next_step = false;
    bool regrade_layers = false;
    bool reload_layers = false;
    bool movie_runs_when_paused = false;
    // Set by the screen that shows a movie while the game is paused and ends it itself: a
    // failure of its player is left on the player for that screen instead of stopping
    // the game.
    bool screen_ends_failed_movie = false;

    // ======== waits and advance
    float click_wait_ms = 0;
    // The click-wait cursor the game takes at each click wait: its state (0 none, 1 held,
    // 2 let go by a mode panel action) and whether its handle is held; it stays after the
    // wait until a rewind step or a reset clears it. The mode panel's back and skip
    // buttons leave the pending-cursor mark (2) on it; a new click wait clears the mark.
    struct ClickWaitCursor {
        uint8_t state = 0;
        bool held = false;
    };
    ClickWaitCursor click_cursor;
    uint8_t pending_cursor_mark = 0;
    float auto_wait_ms = 0;
    float text_done_ms = 0;
    float click_icon_alpha = 0;
    bool message_read = false;
    bool reveal_paused = false;
    float start_cover_alpha = 0;
    float last_dt_ms = 0;
    bool clicked_since_jump = false;
    bool timed_jump_armed = false;
    uint8_t movie_skip_setting = 0;  // 1: advance input may skip a story movie
    bool input_held = false;         // a pad button is held (set by the session each frame)
    bool hold_consumed = false;      // an advance press was consumed until the inputs are released

    // ======== control flow
    bool return_to_menu = false;
    bool keep_music = false;
    bool skip_stopped = false;
    bool panel_locked = false;
    // Set by the mode panel's controller from the held controls; nothing in the game reads
    // them yet: a rewind held between its steps, a delayed panel action counting down, a
    // rewind of the second title, and the second title's leave for its panel's actions.
    bool rewind_hold = false;
    bool delayed_action_pending = false;
    bool orvain_rewinding = false;
    bool panel_actions = false;
    bool saved_panel_locked = false;
    bool staff_sequence = false;
    bool archive_scene = false;
    bool flow_replay = false;
    bool teatime_replay = false;
    bool held_skip = false;
    bool no_click = false;
    int32_t save_point_countdown = 0;
    int32_t replay_section = 0;
    bool seen_scene_request = false;
    bool seen_scene_answer = false;
    bool seen_scene_skip = false;
    bool message_continues = false;
    // The current read mark: present, block position and level.
    std::optional<std::pair<uint32_t, uint32_t>> read_mark;

    // ======== sound ducking
    int32_t duck_level = 256;
    int32_t duck_applied = 256;
    float duck_acc_ms = 0;
    int32_t duck_factor = 0;

    // ======== effects and overlays
    ScreenCapture capture;
    ScreenFade screen_fade;
    MenuBackdrop menu_backdrop;
    ShakeState shake;
    uint64_t shake_rng = stage::kXorshiftSeed;
    StageSway sway;
    TinyMT32State rng;
    float pointer_x = 0, pointer_y = 0;
    int32_t last_pick = 0;
    int32_t transition_variant = -1;
    uint16_t movie_flags = 0;
    bool intro_movie = false;  // the first title's intro movie was started
    // A yes/no question the screens show over the game.
    using InGameDialog = game::InGameDialog;
    std::optional<InGameDialog> ui_dialog;
    float white_out = 0;  // the screen whitened over everything, 0..1 and above
    uint8_t stage_fade_phase = 2;
    int32_t stage_fade_delay = 0;
    std::array<uint8_t, 2> window_line_kind{2, 2};
    bool message_layers_hidden = false;
    bool choice_backdrop_hidden = false;
    bool ui_hides_message_window = false;
    bool click_seen = false;

    // ======== sound, voice and movie commands
    bool log_voice = false;         // the current voice is only logged (VLOG)
    bool voice_dropped = false;     // a voice command came while fast-forwarding
    bool movie_mode = false;        // a story movie or the opening plays
    bool saved_movie_mode = false;
    bool hide_movie = false;        // the screens hide the movie picture

    // ======== stage commands
    // The screen-effect kind last requested by an effect command (0 after a stop);
    // captures keep it and a restore requests it again.
    uint8_t effect_request = 0;

    // ======== message layers: the click-wait icon's animation phase
    float click_icon_phase = 0;

    // ======== message lines: the line on screen and the first message after a reset
    uint16_t line_voice_code = 0;  // voice-name group of the line's voice, 0 without one
    bool awaiting_first_message = false;
    int32_t rewind_counter = 0;  // lowered by each message line while positive

    // ======== layer motions (script_step.cpp): each slot's motion time in ms with its
    // fraction. The layer's binding keeps it whole; a binding whose whole time differs
    // (a new STMA, a restore) starts the slot's clock again from it.
    std::array<float, stage::kLayerSlots> motion_clock_ms{};

    // ======== save data and records (game/snapshot/records.cpp, game/snapshot/display_state.cpp)
    // The first title's extras flag word, kept in the save file in the word of G005.
    uint16_t extras_flags = 0;
    // The system area's records into the game (settings and volumes, G variables, seen
    // images and heard music, read marks, the first title's flag sets), and back.
    void load_records(const savedata::SaveImage& image);
    void store_records(savedata::SaveImage& image) const;

    // ======== save-slot previews (game/snapshot/previews.cpp) and saved layers made records again
    // (game/staging/layer_textures.cpp)
    SlotPreviews previews;
    // The picture of `id` when it is rendered; otherwise queues the rendering of the
    // position's stage (or of its scene's fixed picture) once and answers null until the
    // frame composition has rendered it. Asked every frame for each visible slot.
    render::SharedTexture image_by_id(uint64_t id, const GameSnapshot& snapshot);
    // The record a saved layer shows, its graded image taken from the asset store; none
    // for a saved layer that shows nothing or whose image cannot be had.
    std::optional<stage::LayerRecord> prepare_layer_textures(render::Renderer& renderer, const SavedLayer& saved);

    // ======== the tea-time selection
    std::optional<TeaTimeState> teatime;
    bool save_indicator_active = false;  // set by the selection, kept by the screens while they save
    bool save_indicator_hurry = false;   // asks the screens to shorten their saving indicator

    // ======== backlog drawing: the "@z" state of each row key and the text it was taken for
    std::map<uint64_t, std::pair<std::string, uint8_t>> marker_cache;

    // ======== snapshots, backlog and rewind history
    std::optional<GameSnapshot> snapshot;  // the current position: what a save stores
    Backlog backlog;                       // "historyLen" in the engine-state document
    uint64_t backlog_next_id = 0;
    std::vector<HistoryPoint> history;     // oldest first, at most kHistoryCapacity
    bool backlog_restored = false;         // a backlog restore showed a message again; cleared by a push
    bool replace_next_backlog_point = false;  // after a load: the next push replaces the newest entry

    // ======== choices: the part sets and the glow sheet of the option texts
    std::optional<std::vector<render::SharedTexture>> choice_parts;        // "SELECT_PARTS_JA"
    std::optional<std::vector<render::SharedTexture>> choice_sheet_parts;  // "WIK_SEL_PARTS" of the panels
    std::optional<std::vector<std::string>> option_label_texts;  // the first title's row labels
    render::RenderTarget choice_text_target, choice_glow_target;   // made by the first sheet

    // ======== frame composition: lists a steady frame refills without touching the heap:
    // the message layers' per-line tables, and the overlay items of a frame (emptied,
    // textures released, once the frame is recorded).
    MessageLayerScratch message_layer_scratch;
    std::vector<render::DrawItem> overlay_scratch;

    // Fast-forward runs have no budget; this many commands without a wait end the run
    // as a spent budget would, so a script loop cannot hang the worker.
    static constexpr uint64_t kFastForwardCap = 1000000;
    static constexpr int32_t kRunBudget = 20000;

private:
    // An empty main font set.
    Game();
    void run_commands(render::Renderer& renderer, bool fast_skip);
    // Asks the loaders for what the next commands show (game/preload_ahead.cpp).
    void preload_ahead();
    PreloadWindow preload_window_;
    // The layer records of the last capture, shared by the positions taken since.
    mutable SavedLayerList captured_layers_;
    void regrade_visible_layers();
    // The prepared commands of the scene the script step runs.
    PreparedScript prepared_script_;
    void execute_prepared(render::Renderer& renderer, const vm::ScriptCommand& cmd, const PreparedCommand& prepared);
    // The command families, one file each; each answers false for a code of another
    // family, and the executor reports a code no family takes as unimplemented.
    bool run_control_command(const vm::ScriptCommand& cmd, const PreparedCommand& prepared);
    bool run_message_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    bool run_stage_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    bool run_sound_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    bool run_music_command(const vm::ScriptCommand& cmd);
    bool run_voice_command(const vm::ScriptCommand& cmd);
    bool run_movie_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    bool run_choice_command(render::Renderer& renderer, const vm::ScriptCommand& cmd);
    bool condition_holds(const vm::ScriptCommand& cmd, const PreparedCommand& prepared);
    // Moves to the prepared label target of a jump or condition (label argument `arg`).
    void jump_to_prepared_label(const vm::ScriptCommand& cmd, const PreparedCommand& prepared, size_t arg);
    // The message family's helpers.
    void run_message_reference(const vm::ScriptCommand& cmd);
    void write_line_mode_vars();
    // The voice waiting for a message line: played, or only logged; true when played.
    bool start_line_voice();
    std::vector<text::MarkupToken> parse_message_text(std::string_view expanded) const;
    // The same written over `out`, whose storage a caller keeps.
    void parse_message_text(std::string_view expanded, std::vector<text::MarkupToken>& out) const;
    void relay_page();
    // The open menu's options laid out again in a new language.
    void relay_choice();
    size_t revealed_line_count() const;
    void append_dialogue_blocks(std::vector<text::TextLayoutBlock>& blocks) const;
    void unimplemented(std::string_view name);
    bool stall_warned_ = false;  // the fast-forward cap warned for the current stall
};

}  // namespace ostrel::game
