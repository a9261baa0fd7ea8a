/*
 * Gives free functions over a Game reference, so callers can read and change the game through
 * plain calls. Most read or write one field or forward to a Game method; a few add a guard, change
 * two fields together or search the history. All state stays in the Game. Getters that return a
 * reference dereference without a check, while those that return a pointer give null when there is
 * nothing to point at. What either returns still belongs to the game, so it must not be kept past
 * a call that may replace it.
 */
#include "game/screen_face.hpp"

#include <utility>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/tinymt.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {

bool second_title(const Game& game) { return game.second_title(); }
bool multi_language_edition(const Game& game) { return game.multi_language_edition(); }
bool english_text(const Game& game) { return game.english_text(); }
// The asset store must already be set: the pointer is dereferenced unchecked, in the const
// overload too.
assets::AssetStore& asset_store(Game& game) { return *game.assets; }
const assets::AssetStore& asset_store(const Game& game) { return *game.assets; }
// Looks the list up in the store's current language at the time of the call and returns it by
// value, so a list kept across a language change stays in the old language.
std::vector<std::string> system_message_list(const Game& game) {
    return game.assets->system_message_list(game.assets->language);
}
text::FontSet& main_fonts(Game& game) { return *game.fonts; }
savedata::GameSettings& player_settings(Game& game) { return game.settings; }
const savedata::GameSettings& player_settings(const Game& game) { return game.settings; }
void apply_config_block(Game& game, std::span<const uint8_t> block) { game.apply_config_block(block); }

// This and the flag setters below only store the value. Nothing reacts during the call; the effect
// comes when the game next reads the flag.
void set_paused(Game& game, bool paused) { game.paused = paused; }
void set_input_held(Game& game, bool held) { game.input_held = held; }
void set_hold_consumed(Game& game, bool consumed) { game.hold_consumed = consumed; }
void set_flow_replay(Game& game, bool on) { game.flow_replay = on; }
void set_timed_jump_armed(Game& game, bool armed) { game.timed_jump_armed = armed; }
void set_clicked_since_jump(Game& game, bool clicked) { game.clicked_since_jump = clicked; }
void set_ui_hides_message_window(Game& game, bool hides) { game.ui_hides_message_window = hides; }
void set_message_layers_hidden(Game& game, bool hidden) { game.message_layers_hidden = hidden; }
void set_choice_backdrop_hidden(Game& game, bool hidden) { game.choice_backdrop_hidden = hidden; }
bool ended(const Game& game) { return game.ended; }
void set_ended(Game& game) { game.ended = true; }
// Reads and clears in one step: with the request raised, the first call returns true and the next
// returns false until it is raised again. Only one caller can therefore act on each request, and a
// caller that ignores the result loses it.
bool take_seen_scene_request(Game& game) { return std::exchange(game.seen_scene_request, false); }
void tick(Game& game, render::Renderer& renderer, float dt_ms) { game.tick(renderer, dt_ms); }
// Takes no Game, since the seed comes from the static clock; two calls at different times can give
// different seeds.
uint32_t clock_seed_now() { return clock_seed(Game::clock_now()); }

ScreenCapture& capture(Game& game) { return game.capture; }
MenuBackdrop& menu_backdrop(Game& game) { return game.menu_backdrop; }
// Null when no dialog is open. The pointer leads into the optional's own storage, so fetch it
// again after anything that may close or replace the dialog.
const InGameDialog* ui_dialog(const Game& game) { return game.ui_dialog ? &*game.ui_dialog : nullptr; }
float white_out(const Game& game) { return game.white_out; }
void set_start_cover_alpha(Game& game, float alpha) { game.start_cover_alpha = alpha; }
void set_save_indicator_active(Game& game, bool active) { game.save_indicator_active = active; }
// Taking the flag also clears it, as with take_seen_scene_request, so one hurry request is
// answered once.
bool take_save_indicator_hurry(Game& game) { return std::exchange(game.save_indicator_hurry, false); }
void clear_message_page(Game& game, bool keep) { game.clear_message_page(keep); }
void clear_stage_layers(Game& game) { game.clear_stage_layers(); }
bool apply_language_change(Game& game, render::Renderer& renderer, uint64_t language) {
    return game.apply_language_change(renderer, language);
}

bool waiting_for(const Game& game, WaitKind kind) { return game.wait.is(kind); }
void on_advance_input(Game& game) { game.on_advance_input(); }
bool skip_mode(const Game& game) { return game.skip_mode; }
void set_skip_mode(Game& game, bool on) { game.skip_mode = on; }
bool auto_mode(const Game& game) { return game.auto_mode; }
void set_auto_mode(Game& game, bool on) { game.auto_mode = on; }
bool panel_locked(const Game& game) { return game.panel_locked; }
float message_window_alpha(const Game& game) { return game.message.window_alpha; }

int32_t steps_per_frame(const Game& game) { return game.steps_per_frame; }
void set_steps_per_frame(Game& game, int32_t steps) { game.steps_per_frame = steps; }
// A separate field from skip_mode: setting either leaves the other alone. This is the one the
// look-ahead preloader reads; while it is on, the walk does not stop at the third message and asks
// only for sounds marked as always played.
bool skip(const Game& game) { return game.skip; }
// A change here also makes the next preload walk run again at the same command, because the walk
// remembers the skip value it last ran with.
void set_skip(Game& game, bool on) { game.skip = on; }
bool skip_stopped(const Game& game) { return game.skip_stopped; }
void set_skip_stopped(Game& game, bool stopped) { game.skip_stopped = stopped; }
void set_panel_locked(Game& game, bool locked) { game.panel_locked = locked; }
bool rewinding(const Game& game) { return game.rewinding; }
// Sets this flag alone; rewind_hold and orvain_rewinding have setters of their own and do not
// follow it.
void set_rewinding(Game& game, bool on) { game.rewinding = on; }
void set_rewind_hold(Game& game, bool hold) { game.rewind_hold = hold; }
void set_orvain_rewinding(Game& game, bool on) { game.orvain_rewinding = on; }
int32_t rewind_counter(const Game& game) { return game.rewind_counter; }
void set_delayed_action_pending(Game& game, bool pending) { game.delayed_action_pending = pending; }
bool panel_actions(const Game& game) { return game.panel_actions; }
// Every nonzero state counts as shown, including the 2 that mark_click_cursor writes.
bool click_cursor_shown(const Game& game) { return game.click_cursor.state != 0; }
// The exchange stands first so that the mark becomes 2 on every call, even when the cursor is not
// held. The cursor itself changes only if the mark was 0 before: with mark 0 and a held cursor,
// the mark becomes 2 and the cursor becomes state 2, not held. A second call finds the mark at 2
// and leaves the cursor alone.
void mark_click_cursor(Game& game) {
    if (std::exchange(game.pending_cursor_mark, uint8_t(2)) == 0 && game.click_cursor.held) game.click_cursor = {2, false};
}
// A wait for a click is dropped together with the message's waiting flag, so the two never
// disagree when the rewind starts. Other kinds of wait are left for the rewind itself. The click
// cursor is reset in both cases, even if the rewind then returns false.
bool rewind_one_message(Game& game, render::Renderer& renderer) {
    if (game.wait.is(WaitKind::Click)) {
        game.wait = WaitState::none();
        game.message.message_waiting = false;
    }
    game.click_cursor = {};
    return game.rewind_to_previous_message(renderer);
}
// The bare rewind: unlike rewind_one_message, it does not touch the wait or the click cursor
// beforehand.
bool rewind_to_previous_message(Game& game, render::Renderer& renderer) { return game.rewind_to_previous_message(renderer); }
bool rewind_to_previous_point(Game& game, render::Renderer& renderer) { return game.rewind_to_previous_point(renderer); }
void start_fast_forward(Game& game) { game.start_fast_forward(); }
// Ends a time wait only. A click or choice wait stays in place, so calling this at the wrong
// moment cannot let the script run past one.
void end_time_wait(Game& game) {
    if (game.wait.is(WaitKind::Time)) game.wait = WaitState::none();
}
void write_window_tone_vars(Game& game) { game.write_window_tone_vars(); }
void replay_message_voice(Game& game) { game.replay_message_voice(); }
void cancel_pending_sound(Game& game) { game.cancel_pending_sound(); }

int32_t var(const Game& game, std::string_view name) { return game.var(name); }
void set_var(Game& game, std::string_view name, int32_t value) { game.set_var(name, value); }
// This and the bit getters below return the live vectors, not copies: a caller comparing before
// and after must copy first.
const std::vector<uint64_t>& node_bits(const Game& game) { return game.node_bits; }
const std::vector<uint64_t>& ending_bits(const Game& game) { return game.ending_bits; }
const std::vector<uint64_t>& edge_bits(const Game& game) { return game.edge_bits; }
const std::vector<uint64_t>& seen_bits(const Game& game) { return game.seen_bits; }
const std::vector<uint64_t>& heard_bits(const Game& game) { return game.heard_bits; }
// The helper's result is dropped, so the caller does not learn whether the music was already
// marked.
void mark_heard(Game& game, uint64_t music) { bitset_test_and_set(game.heard_bits, music); }
uint16_t extras_flags(const Game& game) { return game.extras_flags; }
uint64_t scene_index(const Game& game) { return game.scene_index; }
bool enter_scene(Game& game, uint64_t index, std::optional<std::string_view> label) {
    return game.enter_scene(index, label);
}
std::string expand_script_text(const Game& game, std::string_view text) { return game.expand_script_text(text); }
void expand_script_text(const Game& game, std::string_view text, std::string& out) { game.expand_script_text(text, out); }
void set_teatime_replay(Game& game, bool replay) { game.teatime_replay = replay; }

// Ask this before calling sound_system, which dereferences the pointer in both overloads and needs
// it to be non-null.
bool has_sound_system(const Game& game) { return game.sound != nullptr; }
sound::SoundSystem& sound_system(Game& game) { return *game.sound; }
const sound::SoundSystem& sound_system(const Game& game) { return *game.sound; }
void play_system_sound(Game& game, uint64_t index) { game.play_system_sound(index); }
void play_title_bgm(Game& game) { game.play_title_bgm(); }
void play_bgm(Game& game, int32_t id, uint64_t start, float volume, double fade) {
    game.play_bgm(id, start, volume, fade);
}
void apply_volume_settings(Game& game) { game.apply_volume_settings(); }
std::pair<bool, uint8_t> config_se_test(Game& game, int32_t stop_previous, uint32_t previous_channel) {
    return game.config_se_test(stop_previous, previous_channel);
}
void config_voice_test(Game& game, std::string_view name, uint64_t row) { game.config_voice_test(name, row); }

// Null when the game holds no player. The game keeps ownership, so the caller must not delete the
// pointer or keep it once the movie may have been replaced.
movie::MoviePlayer* movie_player(Game& game) { return game.movie.get(); }
const movie::MoviePlayer* movie_player(const Game& game) { return game.movie.get(); }
void play_movie(Game& game, render::Renderer& renderer, std::string_view name) { game.play_movie(renderer, name); }
void play_title_movie(Game& game, render::Renderer& renderer) { game.play_title_movie(renderer); }
void end_movie(Game& game) { game.end_movie(); }
void stop_movie(Game& game) { game.stop_movie(); }
void request_movie_skip(Game& game) { game.request_movie_skip(); }
void set_movie_runs_when_paused(Game& game, bool runs) { game.movie_runs_when_paused = runs; }
void set_intro_movie(Game& game, bool started) { game.intro_movie = started; }
void set_screen_ends_failed_movie(Game& game, bool ends) { game.screen_ends_failed_movie = ends; }
void refresh_title_screen_var(Game& game, bool reset) { game.refresh_title_screen_var(reset); }

bool can_save_now(const Game& game) { return game.can_save_now(); }
std::optional<GameSnapshot> saveable_snapshot(const Game& game) { return game.saveable_snapshot(); }
void reset_state(Game& game) { game.reset_state(); }
void reset_keeping_bgm(Game& game) { game.reset_keeping_bgm(); }
void load_snapshot(Game& game, render::Renderer& renderer, const GameSnapshot& snapshot, bool quiet) {
    game.load_snapshot(renderer, snapshot, quiet);
}
void load_records(Game& game, const savedata::SaveImage& image) { game.load_records(image); }
void store_records(const Game& game, savedata::SaveImage& image) { game.store_records(image); }
render::SharedTexture image_by_id(Game& game, uint64_t id, const GameSnapshot& snapshot) {
    return game.image_by_id(id, snapshot);
}
void clear_image_cache(Game& game, bool one, uint64_t id) { game.clear_image_cache(one, id); }

SurfaceDraw& queue_surface_draw(Game& game, const render::RenderTarget& target, std::optional<render::Color> clear) {
    return game.queue_surface_draw(target, clear);
}
float rule_soft(const Game& game) { return game.layers.rule_soft; }

bool choice_open(const Game& game) { return game.choice.has_value(); }
// Null when no choice is open; otherwise the caller edits the game's own state in place. The
// pointer goes stale when the choice is closed.
ChoiceState* choice_state(Game& game) { return game.choice ? &*game.choice : nullptr; }
TeaTimeState* teatime_state(Game& game) { return game.teatime ? &*game.teatime : nullptr; }
// The test for an open choice comes first because the kind can be read only when the optional
// holds a value. Choices of other kinds give false.
bool image_choice_open(const Game& game) {
    return game.choice && (game.choice->kind == ChoiceKind::Images || game.choice->kind == ChoiceKind::SaveImages);
}
// Marks the sheet dirty only while the game is waiting on a choice that has options. With another
// wait, no choice or an empty option list, nothing changes.
void refresh_choice_sheet(Game& game) {
    if (game.wait.is(WaitKind::Choice) && game.choice && !game.choice->options.empty()) game.choice->sheet_dirty = true;
}
void choice_cursor_step(Game& game, int32_t direction, bool clamp) { game.choice_cursor_step(direction, clamp); }
void choice_move_cursor(Game& game, bool forward, bool clamp) { game.choice_move_cursor(forward, clamp); }
void choice_pointer_update(Game& game, bool active, float x, float y) { game.choice_pointer_update(active, x, y); }
bool teatime_open(const Game& game) { return game.teatime.has_value(); }
void teatime_move_cursor(Game& game, int32_t step, bool clamp) { game.teatime_move_cursor(step, clamp); }
void teatime_pointer(Game& game) { game.teatime_pointer(); }
void teatime_confirm(Game& game) { game.teatime_confirm(); }
// With no tea time open the answer is false, so callers need not test teatime_open first.
bool teatime_accepts_input(const Game& game) { return game.teatime && game.teatime->accepts_input(); }
// Clears the wait whatever its kind, even if no tea time was open. Call it only when tea time is
// what the game waits on, or a click or time wait is lost too. Pointers from teatime_state are
// stale afterwards.
void close_teatime(Game& game) {
    game.teatime.reset();
    game.wait = WaitState::none();
}
size_t backlog_size(const Game& game) { return game.backlog.size(); }
// Counts the saved points that history_holds_backlog_page searches. This is a different list from
// the backlog, so the number need not match backlog_size.
size_t history_points(const Game& game) { return game.history.size(); }
void restore_backlog_entry(Game& game, render::Renderer& renderer, uint64_t index, uint8_t mode) {
    game.restore_backlog_entry(renderer, index, mode);
}
bool start_archive_scene(Game& game, int32_t value) { return game.start_archive_scene(value); }
const Backlog& backlog(const Game& game) { return game.backlog; }
std::vector<BacklogRow> backlog_summary(const Game& game) { return game.backlog_summary(); }
render::SharedTexture backlog_entry_preview(Game& game, uint64_t id, bool clear) {
    return game.backlog_entry_preview(id, clear);
}
void play_backlog_voice(Game& game, std::string_view name) { game.play_backlog_voice(name); }
uint8_t entry_marker_state(Game& game, uint64_t key, std::string_view text) { return game.entry_marker_state(key, text); }
BacklogTextLayout layout_backlog_text(const Game& game, std::string_view text, const BacklogTextStyle& style, float x,
                                      float y) {
    return game.layout_backlog_text(text, style, x, y);
}
std::vector<render::DrawItem> backlog_text_draw_items(Game& game, render::Renderer& renderer,
                                                      const BacklogTextLayout& layout, bool styled,
                                                      std::string_view raw_text, float alpha, int64_t line_limit) {
    return game.backlog_text_draw_items(renderer, layout, styled, raw_text, alpha, line_limit);
}
void append_backlog_text_draw_items(Game& game, render::Renderer& renderer, const BacklogTextLayout& layout,
                                    bool styled, std::string_view raw_text, float alpha, int64_t line_limit,
                                    std::vector<render::DrawItem>& out) {
    game.append_backlog_text_draw_items(renderer, layout, styled, raw_text, alpha, line_limit, out);
}
const std::vector<BacklogPage>& filed_backlog_pages(const Game& game) { return game.message.backlog_pages; }
size_t backlog_page_count(const Game& game) { return game.message.backlog_pages.size(); }
// Tells whether the history has a point at the place where a page begins. The page leads to its
// first backlog entry, and that entry's scene and command position are looked for among the
// points. A page without an entry, or whose entry the backlog cannot find, gives false.
bool history_holds_backlog_page(const Game& game, uint64_t back) {
    const auto& pages = game.message.backlog_pages;
    // Must come before the subtraction below, which would wrap around for a count past the oldest
    // page. It also covers an empty list, where every count is too large.
    if (back >= pages.size()) return false;
    // Counts back from the end of the list: with 5 pages, 0 picks index 4 and 1 picks index 3.
    const std::optional<uint64_t> first = pages[pages.size() - 1 - size_t(back)].first_backlog_id;
    const BacklogEntry* entry = first ? game.backlog.find(*first) : nullptr;
    if (entry == nullptr) return false;
    // Scene and position must both match, since a position is only an index into one scene's
    // commands: an entry at scene 3, command 40 is not matched by a point at scene 4, command 40.
    for (const HistoryPoint& point : game.history)
        if (point.snapshot.scene_index == entry->scene_index && point.snapshot.pc == entry->pc) return true;
    return false;
}
// Goes straight to restore_history_mark without asking history_holds_backlog_page, so the caller
// should look at the returned result.
bool restore_backlog_page(Game& game, render::Renderer& renderer, uint64_t back) {
    return game.restore_history_mark(renderer, back);
}
std::vector<render::DrawItem> build_backlog_page_draw_list(Game& game, render::Renderer& renderer, uint64_t index) {
    return game.build_backlog_page_draw_list(renderer, index);
}
std::optional<render::DrawItem> dash_piece_item(const Game& game, const PendingDash& dash, bool clamp,
                                                uint64_t revealed, const render::Color& colour, uint8_t outline) {
    return game.dash_piece_item(dash, clamp, revealed, colour, outline);
}
bool flowchart_jump(Game& game, uint64_t p, int32_t value, int32_t scene_id) {
    return game.flowchart_jump(p, value, scene_id);
}

}  // namespace ostrel::game
