// Stage commands that tween a layer's scales, position, rotation and alpha.

#include <algorithm>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

using motion::Tween;
using vm::command_code;
using vm::CommandArgs;

// The ticks of a milliseconds argument; 0 when it is absent.
int32_t ticks_arg(const vm::ScriptCommand& cmd, size_t i) {
    const auto ms = CommandArgs::int_(cmd, i);
    return ms ? ms_to_ticks(*ms) : 0;
}

// Scales are given in thousandths. Start and end each fall back to the current base on their own,
// so at a base of 1.0 an end of 1500 alone animates from 1.0 to 1.5, and a start alone animates
// back to the base.
void scale_to(stage::LayerRecord& rec, const vm::ScriptCommand& cmd) {
    const int32_t ticks = ticks_arg(cmd, 5);
    const int32_t ease = CommandArgs::int_or(cmd, 6, 0);
    const int32_t cx = round_sat<int32_t>(rec.scale_x.base * 1000.0f);
    const int32_t cy = round_sat<int32_t>(rec.scale_y.base * 1000.0f);
    const float fx = float(CommandArgs::int_or(cmd, 1, cx)), fy = float(CommandArgs::int_or(cmd, 2, cy));
    const float tx = float(CommandArgs::int_or(cmd, 3, cx)), ty = float(CommandArgs::int_or(cmd, 4, cy));
    rec.scale_x = Tween::animate(fx / 1000.0f, tx / 1000.0f, ease, ticks);
    rec.scale_y = Tween::animate(fy / 1000.0f, ty / 1000.0f, ease, ticks);
}

// Drops a bound motion even if the command gives no coordinates. The base position is read before
// the tweens are replaced, since both forms below fall back on it.
void move_to(stage::LayerRecord& rec, const vm::ScriptCommand& cmd) {
    rec.motion.reset();
    const float cx = rec.x.base, cy = rec.y.base;
    const auto arg = [&](size_t i, float fallback) {
        const auto v = CommandArgs::int_(cmd, i);
        return v ? float(*v) : fallback;
    };
    float fx, fy, tx, ty;
    size_t timing;
    // A non-zero argument 0 makes the move relative: from a base x of 100, an argument 2 of 50
    // ends at 150. With only two coordinates in this form, the timing arguments sit at 4 and 5
    // instead of 6 and 7.
    if (CommandArgs::int_or(cmd, 0, 0) != 0) {
        fx = cx;
        fy = cy;
        tx = cx + arg(2, 0);
        ty = cy + arg(3, 0);
        timing = 4;
    } else {
        fx = arg(2, cx);
        fy = arg(3, cy);
        // The end falls back to the start, not to the base, so giving only arguments 2 and 3
        // places the layer there directly.
        tx = arg(4, fx);
        ty = arg(5, fy);
        timing = 6;
    }
    const int32_t ticks = ticks_arg(cmd, timing);
    const int32_t ease = CommandArgs::int_or(cmd, timing + 1, 0);
    rec.x = Tween::animate(fx, tx, ease, ticks);
    rec.y = Tween::animate(fy, ty, ease, ticks);
}

void rotate_to(stage::LayerRecord& rec, const vm::ScriptCommand& cmd) {
    const auto from = CommandArgs::int_(cmd, 1);
    // Angles are in hundredths, so 9000 is 90.0. An explicit start wins over a pending rotation,
    // which in turn wins over the base.
    const float start = from ? float(*from) / 100.0f : rec.pending_rotation.value_or(rec.rotation.base);
    const float end = float(CommandArgs::int_or(cmd, 2, 0)) / 100.0f;
    rec.rotation = Tween::animate(start, end, CommandArgs::int_or(cmd, 4, 0), ticks_arg(cmd, 3));
    // Dropped even when an explicit start was used, so it cannot affect a later rotation. It has
    // to stay below the read of start.
    rec.pending_rotation.reset();
}

void fade_to(Game& g, stage::LayerRecord& rec, const vm::ScriptCommand& cmd) {
    const int32_t ticks = ticks_arg(cmd, 3);
    const int32_t ease = CommandArgs::int_or(cmd, 4, 0);
    const auto from = CommandArgs::int_(cmd, 1);
    // Alpha runs to 255 and larger values are cut to that. An absent start is the current base,
    // whereas an absent target is 0, so a bare command fades the layer out.
    const int32_t f = std::min(from ? *from : round_sat<int32_t>(rec.alpha.base * 255.0f), 255);
    const int32_t t = std::min(CommandArgs::int_or(cmd, 2, 0), 255);
    rec.alpha = Tween::animate(float(f) / 255.0f, float(t) / 255.0f, ease, ticks);
    // The second title's commit-time fade.
    rec.fade_ease = uint8_t(ease);
    // When skipping, only the commit-time copy collapses to the target with 0 ticks; the alpha
    // tween above keeps its full length.
    const bool at_once = g.skip_mode || g.fast_forward || g.teatime_replay;
    rec.fade_from = int16_t(at_once ? t : f);
    rec.fade_ticks = int16_t(at_once ? 0 : ticks);
}

}  // namespace

bool run_tween_command(Game& g, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case command_code("STZ4"):
        if (auto* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 0, 0))) scale_to(*rec, cmd);
        return true;
    case command_code("STCL"):
        // This command carries its layer number in argument 1, because argument 0 selects the
        // relative form; the others have it in argument 0.
        if (auto* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 1, 0))) move_to(*rec, cmd);
        return true;
    case command_code("STRT"):
        if (auto* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 0, 0))) rotate_to(*rec, cmd);
        return true;
    case command_code("STGS"):
        if (auto* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 0, 0))) fade_to(g, *rec, cmd);
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
