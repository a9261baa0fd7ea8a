// The stage commands: layers, images, tweens, grades, shakes, sways and effects. The
// dispatch hands each code to the image placement or to its group; the codes accepted
// without work end here.

#include "game/staging/stage_commands.hpp"

#include "base/numeric.hpp"
#include "game/game.hpp"

namespace ostrel::game {

int32_t ms_to_ticks(int32_t ms) { return wrap_mul<int32_t>(ms, 60) / 1000; }
int32_t ms_to_shake_ticks(int32_t ms) { return wrap_mul<int32_t>(ms, 3) / 50; }

stage::LayerRecord* used_layer(stage::LayerTable& table, int32_t n) {
    if (n < 0 || size_t(n) >= stage::kLayerSlots) return nullptr;
    auto& slot = table.records[size_t(n)];
    return slot ? &*slot : nullptr;
}

bool Game::run_stage_command(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    // Accepted and ignored beyond the executor's preamble.
    case vm::command_code("SPRC"):
    case vm::command_code("FANX"):
    case vm::command_code("TRPY"):
    case vm::command_code("SPIA"):
    case vm::command_code("SPAB"):
        return true;
    default:
        break;
    }
    return run_image_command(renderer, cmd) || run_layer_field_command(*this, cmd) || run_tween_command(*this, cmd) ||
           run_grade_command(*this, cmd) || run_rule_command(*this, renderer, cmd) ||
           run_layer_motion_command(*this, renderer, cmd) || run_shake_command(*this, cmd) ||
           run_effect_command(*this, cmd) || run_stage_fade_command(*this, renderer, cmd) ||
           run_prefetch_command(*this, cmd);
}

}  // namespace ostrel::game
