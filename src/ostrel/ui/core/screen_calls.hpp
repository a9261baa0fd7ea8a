#pragma once
// The calls the core's frame, lists, fades and input make on the first title's screens,
// each defined in the screen's folder: the extras (ui/extras/extras_entry_points.cpp),
// the configuration (ui/config/config_entry_points.cpp), the save and load screen
// (ui/save_load/save_load_entry_points.cpp), the in-game menu
// (ui/menu/menu_entry_points.cpp), the mode panel and the flowchart
// (ui/flowchart/flowchart_screen.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/model/screens_forward.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

struct ConfigPaging;
struct GalleryState;
struct MusicRoom;

// The extras: the per-frame steps, the current screen's list state anew, the gallery
// shown again after a replay, the CG viewer's shown image size (0 x 0 while unknown),
// the gallery's open page, the gallery's or music room's scroll, and the two screens'
// records.
void step_extras_frame(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms);
void step_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms);
void reset_extras_screen(Ui& ui, game::Game& game);
void gallery_after_replay(Ui& ui);
Point2 cg_shown_image_size(const Ui& ui, const game::Game& game);
std::span<const uint64_t> gallery_index_list(const Ui& ui);
float& extras_scroll_value(Ui& ui);
float extras_scroll_value(const Ui& ui);
float extras_scroll_maximum(const Ui& ui);
void start_extras_scroll(Ui& ui, float target, bool animate);
GalleryState& gallery_state(Ui& ui);
const GalleryState& gallery_state(const Ui& ui);
MusicRoom& music_room(Ui& ui);
const MusicRoom& music_room(const Ui& ui);

// The configuration: its page, whether a page change or fade-in runs, a page scroll by
// a drag or wheel, the sound tests stopped when it is left, its per-frame steps, its
// paging record, and the held controls' repeat (run by the UI step).
uint64_t config_page(const Ui& ui);
bool config_page_changing(const Ui& ui);
void scroll_config_page(Ui& ui, const game::Game& game, float drag);
void stop_config_test_sounds(Ui& ui, game::Game& game);
void step_config_screen(Ui& ui, game::Game& game, float tf);
ConfigPaging& config_paging(Ui& ui);
void step_config_repeat(Ui& ui, game::Game& game);

// The save and load screen: paging by a drag or wheel, the focused tile's preview, and
// the completions after a save or a delete.
void step_save_load_paging(Ui& ui, game::Game& game, int32_t drag);
void refresh_slot_preview(Ui& ui, game::Game& game);
void step_save_load_completions(Ui& ui, game::Game& game, float frames);

// The in-game menu: the tab cross-fade started anew on entering, and the tab light's
// 60 Hz step.
void restart_menu_tab_fade(Ui& ui);
void step_menu_tab_light(Ui& ui);

// The mode panel: a press of its button k on the game screen (ui/mode/mode_panel.cpp).
void press_mode_panel_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t button);

// The flowchart: how far it scrolls (0 without a chart), its input bits (five lists of
// 0 or 1), the screen opened at a node (none: its default node), and the scroll target
// following a fling.
float flowchart_max_scroll(const Ui& ui);
std::array<std::vector<uint8_t>, 5> flow_input_bits(const Ui& ui, const game::Game& game);
void open_flowchart(Ui& ui, game::Game& game, bool replay, std::optional<int32_t> node);
void flowchart_follow_scroll(Ui& ui, game::Game& game);

}  // namespace ostrel::ui
