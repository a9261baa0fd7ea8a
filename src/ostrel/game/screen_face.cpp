#include "game/screen_face.hpp"

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {

bool second_title(const Game& game) { return game.second_title(); }
bool multi_language_edition(const Game& game) { return game.multi_language_edition(); }
bool english_text(const Game& game) { return game.english_text(); }
assets::AssetStore& asset_store(Game& game) { return *game.assets; }
const assets::AssetStore& asset_store(const Game& game) { return *game.assets; }
std::vector<std::string> system_message_list(const Game& game) {
    return game.assets->system_message_list(game.assets->language);
}
text::FontSet& main_fonts(Game& game) { return game.fonts; }
savedata::GameSettings& player_settings(Game& game) { return game.settings; }
const savedata::GameSettings& player_settings(const Game& game) { return game.settings; }

bool waiting_for(const Game& game, WaitKind kind) { return game.wait.is(kind); }
void on_advance_input(Game& game) { game.on_advance_input(); }
bool skip_mode(const Game& game) { return game.skip_mode; }
void set_skip_mode(Game& game, bool on) { game.skip_mode = on; }
bool auto_mode(const Game& game) { return game.auto_mode; }
void set_auto_mode(Game& game, bool on) { game.auto_mode = on; }
bool panel_locked(const Game& game) { return game.panel_locked; }
float message_window_alpha(const Game& game) { return game.message.window_alpha; }

int32_t var(const Game& game, std::string_view name) { return game.var(name); }
void set_var(Game& game, std::string_view name, int32_t value) { game.set_var(name, value); }
const std::vector<uint64_t>& node_bits(const Game& game) { return game.node_bits; }
const std::vector<uint64_t>& ending_bits(const Game& game) { return game.ending_bits; }
const std::vector<uint64_t>& edge_bits(const Game& game) { return game.edge_bits; }
uint64_t scene_index(const Game& game) { return game.scene_index; }
bool enter_scene(Game& game, uint64_t index, std::optional<std::string_view> label) {
    return game.enter_scene(index, label);
}
std::string expand_script_text(const Game& game, std::string_view text) { return game.expand_script_text(text); }

sound::SoundSystem& sound_system(Game& game) { return *game.sound; }
const sound::SoundSystem& sound_system(const Game& game) { return *game.sound; }
void play_system_sound(Game& game, uint64_t index) { game.play_system_sound(index); }
void play_title_bgm(Game& game) { game.play_title_bgm(); }
void apply_volume_settings(Game& game) { game.apply_volume_settings(); }
std::pair<bool, uint8_t> config_se_test(Game& game, int32_t stop_previous, uint32_t previous_channel) {
    return game.config_se_test(stop_previous, previous_channel);
}
void config_voice_test(Game& game, std::string_view name, uint64_t row) { game.config_voice_test(name, row); }

movie::MoviePlayer* movie_player(Game& game) { return game.movie.get(); }
const movie::MoviePlayer* movie_player(const Game& game) { return game.movie.get(); }
void play_movie(Game& game, render::Renderer& renderer, std::string_view name) { game.play_movie(renderer, name); }
void play_title_movie(Game& game, render::Renderer& renderer) { game.play_title_movie(renderer); }
void end_movie(Game& game) { game.end_movie(); }
void request_movie_skip(Game& game) { game.request_movie_skip(); }
void set_movie_runs_when_paused(Game& game, bool runs) { game.movie_runs_when_paused = runs; }
void set_intro_movie(Game& game, bool started) { game.intro_movie = started; }
void refresh_title_screen_var(Game& game, bool reset) { game.refresh_title_screen_var(reset); }

bool can_save_now(const Game& game) { return game.can_save_now(); }
std::optional<GameSnapshot> saveable_snapshot(const Game& game) { return game.saveable_snapshot(); }
void reset_state(Game& game) { game.reset_state(); }
void load_snapshot(Game& game, render::Renderer& renderer, const GameSnapshot& snapshot, bool quiet) {
    game.load_snapshot(renderer, snapshot, quiet);
}
void store_records(const Game& game, savedata::SaveImage& image) { game.store_records(image); }
render::SharedTexture image_by_id(Game& game, uint64_t id, const GameSnapshot& snapshot) {
    return game.image_by_id(id, snapshot);
}
void clear_image_cache(Game& game, bool one, uint64_t id) { game.clear_image_cache(one, id); }

bool choice_open(const Game& game) { return game.choice.has_value(); }
void choice_cursor_step(Game& game, int32_t direction, bool clamp) { game.choice_cursor_step(direction, clamp); }
void choice_move_cursor(Game& game, bool forward, bool clamp) { game.choice_move_cursor(forward, clamp); }
void choice_pointer_update(Game& game, bool active, float x, float y) { game.choice_pointer_update(active, x, y); }
bool teatime_open(const Game& game) { return game.teatime.has_value(); }
void teatime_move_cursor(Game& game, int32_t step, bool clamp) { game.teatime_move_cursor(step, clamp); }
void teatime_pointer(Game& game) { game.teatime_pointer(); }
void teatime_confirm(Game& game) { game.teatime_confirm(); }
size_t backlog_size(const Game& game) { return game.backlog.size(); }
size_t history_points(const Game& game) { return game.history.size(); }
const std::vector<BacklogPage>& filed_backlog_pages(const Game& game) { return game.message.backlog_pages; }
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
