// The stage fade (FADS): hold the old frame while the new images load, wait one run,
// start the transition and release it, one step per run of the script.

#include <algorithm>

#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

bool any_layer_pending(const stage::LayerTable& table) {
    return std::any_of(table.records.begin(), table.records.end(),
                       [](const auto& rec) { return rec && rec->pending_show; });
}

// Runs the same FADS again at the next run.
void repeat(Game& g) {
    if (g.pc > 0) g.pc -= 1;
    g.stop_after_command = true;
}

}  // namespace

bool run_stage_fade_command(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    if (cmd.code != vm::command_code("FADS")) return false;
    if (g.fast_forward || g.rewinding) {
        g.stage_fade_phase = 2;
        g.start_stage_transition(renderer, cmd);
        if (!g.second_title() && g.fast_forward) g.stop_after_command = true;
        return true;
    }
    switch (g.stage_fade_phase) {
    case 2:
        g.capture_old_frame = true;
        if (any_layer_pending(g.layers)) {
            g.reload_layer_images(renderer);
            g.reload_layers = false;
            g.transition = TransitionState{nullptr, 1.0f, 0.0f, 1};  // held, no rule
            g.stage_fade_phase = 0;
            g.stage_fade_delay = 1;
            repeat(g);
            return true;
        }
        g.stage_fade_delay = 0;
        [[fallthrough]];
    case 0:
        if (g.stage_fade_delay > 0) {
            g.stage_fade_delay -= 1;
            repeat(g);
            return true;
        }
        g.start_stage_transition(renderer, cmd);
        if (g.stage_fade_phase != 2) repeat(g);
        return true;
    default:
        g.stage_fade_phase = 2;
        if (g.transition.state == 1) g.transition.release();
        g.stop_after_command = true;
        return true;
    }
}

}  // namespace ostrel::game
