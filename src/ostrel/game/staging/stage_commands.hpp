#pragma once
// The stage commands' shared helpers and the command groups that run_stage_command
// hands a command to. Each group answers false for a code it does not take.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fx/screen_effect.hpp"
#include "game/model/focus.hpp"
#include "stage/layer_table.hpp"
#include "vm/scene_script.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::game {

class Game;

// Script milliseconds as animation ticks (ms x 60 / 1000) and as shake and sway ticks
// (ms x 3 / 50), in wrapping 32-bit arithmetic truncated toward zero.
int32_t ms_to_ticks(int32_t ms);
int32_t ms_to_shake_ticks(int32_t ms);

// The record in slot n when 0 <= n < 40 and the slot holds one.
stage::LayerRecord* used_layer(stage::LayerTable& table, int32_t n);

// Recomputes the grade request of used layer n from its colour mode and grade
// factors; marks an image layer for a new request when the grade changed.
void refresh_layer_grade(stage::LayerTable& table, int32_t n);

// Copies `quake` into quake slot `index` (0 or 1) of used layer n, or of every used
// layer when n < 0; n of 40 or more does nothing.
void set_quake_slot(stage::LayerTable& table, int32_t n, size_t index, const stage::QuakeSlot& quake);

// The second title's layer sway from the script's mode, amplitudes, period and count
// (ms) and delay (ticks).
stage::SwayState build_sway_state(int32_t mode, int16_t amp_x, int16_t amp_y, int32_t period_ms, int32_t count_ms,
                                  int16_t delay);

// Starts the stage sway, or keeps it pending while `delay_ms` is positive.
void sway_start(StageSway& sway, int32_t amp_x, int32_t amp_y, int32_t period_ms, int32_t cycles, int32_t delay_ms);

// Starts or re-targets the focus effect on channel value c with preset row r.
void focus_effect_start(fx::FocusEffect& focus, int32_t c, int32_t r, bool first);

// The names SPRD prefetches for a range: the corners when it spans two or more in a
// direction, every value otherwise; the plain name at (0, 0) or when it is 30 bytes or
// longer, else "{name}_{x mod 100:02}_{y mod 100:02}". Empty for a reversed range.
std::vector<std::string> range_prefetch_names(std::string_view name, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ---- the command groups, one file each
bool run_layer_field_command(Game& game, const vm::ScriptCommand& cmd);                            // stage_layer_fields
bool run_tween_command(Game& game, const vm::ScriptCommand& cmd);                                  // stage_tweens
bool run_grade_command(Game& game, const vm::ScriptCommand& cmd);                                  // stage_grade
bool run_rule_command(Game& game, render::Renderer& renderer, const vm::ScriptCommand& cmd);       // stage_rules
bool run_layer_motion_command(Game& game, render::Renderer& renderer, const vm::ScriptCommand& cmd);  // stage_motions
bool run_shake_command(Game& game, const vm::ScriptCommand& cmd);                                  // stage_shakes
bool run_effect_command(Game& game, const vm::ScriptCommand& cmd);                                 // stage_effects
bool run_stage_fade_command(Game& game, render::Renderer& renderer, const vm::ScriptCommand& cmd);  // stage_fade
bool run_prefetch_command(Game& game, const vm::ScriptCommand& cmd);                               // stage_prefetch

}  // namespace ostrel::game
