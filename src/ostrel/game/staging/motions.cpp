// Stage commands that bind layers to motions, release their waits and write a layer's
// current values into a motion key.

#include <algorithm>
#include <vector>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

// Three script commands meet in run_layer_motion_command: one binds a layer to a motion, one sets
// the paused flag of the bound layers, and one goes the other way and writes a layer's sampled
// values into a motion key. A command it knows answers true even when its layer or key turns out
// to be unusable, so run_stage_command does not offer it to the later groups. Binding samples the
// motion at the given time and applies the result within the same command.
constexpr std::string_view kMotionsLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// SGMA: the layer's x, y, alpha, rotation, scales and clip into key k of motion m.
void store_motion_key(Game& g, const vm::ScriptCommand& cmd) {
    const stage::LayerRecord* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 0, -1));
    if (!rec) return;
    const int32_t m = CommandArgs::int_or(cmd, 1, 0);
    const int32_t k = std::max(CommandArgs::int_or(cmd, 2, 0), 0);
    const auto range = g.motion.key_range(m);
    // The range is half open and k counts from its start: a range of 10 to 14 takes k from 0 to 3.
    // k was clamped to 0 above, so the unsigned cast cannot turn a negative number into a huge
    // one.
    if (!range || uint64_t(k) >= range->second - range->first) {
        LOG_ERROR(kMotionsLog, "motion {} key {} out of range", m, k);
        return;
    }
    // Key fields are whole numbers, so fractions are scaled first: alpha 1.0 becomes 255, a scale
    // of 1.5 becomes 1500.
    std::vector<std::pair<uint32_t, int32_t>> fields{
        {3, round_sat<int32_t>(rec->x.sample())},
        {4, round_sat<int32_t>(rec->y.sample_eased())},
        {5, round_sat<int32_t>(rec->alpha.sample_eased() * 255.0f)},
        {8, round_sat<int32_t>(rec->rotation.sample_hundredths() * 100.0f)},
        {9, round_sat<int32_t>(rec->scale_x.sample_eased() * 1000.0f)},
        {10, round_sat<int32_t>(rec->scale_y.sample_eased() * 1000.0f)},
    };
    // A clip whose last two values are both 0 is not passed on; otherwise its four values go to
    // fields 11 to 14.
    if (rec->clip && ((*rec->clip).rect[2] != 0 || (*rec->clip).rect[3] != 0)) {
        for (uint32_t i = 0; i < 4; ++i) fields.emplace_back(11 + i, trunc_sat<int32_t>((*rec->clip).rect[i]));
    }
    g.motion.set_key_fields(uint32_t(m), uint32_t(k), fields);
}

// STMA: binds used layer n to motion m at time t, or unbinds it.
void bind_motion(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, -1);
    const int32_t m = CommandArgs::int_or(cmd, 1, 0);
    const int32_t t = CommandArgs::int_or(cmd, 3, 0);
    const bool has_keys = g.motion.has_keys(m);
    motion::MotionSample defaults;
    // An absent layer number arrives as -1 and is clamped here because the values are read before
    // used_layer rejects it below.
    defaults.value = g.layer_channel_values(std::max(n, 0));
    stage::LayerRecord* rec = used_layer(g.layers, n);
    if (!rec) return;
    if (m <= 0 || !has_keys) {
        rec->motion.reset();
        return;
    }
    // The binding is built from this state only after advance_all has worked on it.
    motion::MotionState state{uint32_t(m), float(t), false, false};
    const motion::MotionSample sample = g.motion.advance_all(state, defaults, 0);
    rec->motion = stage::LayerMotion{state.id, state.finished, state.paused, trunc_sat<int16_t>(state.time)};
    g.apply_motion_sample(renderer, n, sample);
}

}  // namespace

bool run_layer_motion_command(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case command_code("STMA"):
        bind_motion(g, renderer, cmd);
        return true;
    case command_code("SPMA"): {
        // Only 1 sets paused on the bound layers; another number or no argument clears it.
        const bool release = CommandArgs::int_or(cmd, 0, 0) == 1;
        for (auto& rec : g.layers.records)
            if (rec && rec->motion) rec->motion->paused = release;
        return true;
    }
    case command_code("SGMA"):
        store_motion_key(g, cmd);
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
