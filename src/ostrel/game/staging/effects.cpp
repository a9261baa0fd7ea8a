// Stage commands that drive the game's own effects: the stage sway, the message
// shake, the particle screen effect and the focus effect.

#include <algorithm>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// Ends a running sway after the given time, counted in sub-steps at 60 per second: 500 ms gives
// 30000 / 1000 = 30. Without a time, or when the product is 999 or less (16 ms and below),
// remaining becomes 0 and advance_sway zeroes the offset at its next sub-step.
void after_shock(StageSway& s, std::optional<int32_t> ms) {
    const int32_t scaled = ms ? wrap_mul<int32_t>(*ms, 60) : 0;
    if (ms) s.remaining = scaled / 1000;
    if (ms && scaled > 999) {
        s.phase = -s.amp_x / float(s.remaining);
        s.envelope = -s.amp_y / float(s.remaining);
    } else {
        s.active = -1;
        s.remaining = 0;
    }
}

void message_shake(ShakeState& shake, const vm::ScriptCommand& cmd) {
    const int32_t ms = CommandArgs::int_or(cmd, 0, 1000);
    const int32_t x = CommandArgs::int_or(cmd, 1, 5), y = CommandArgs::int_or(cmd, 2, 5);
    // The arguments are in 1280x720 units and the offset in 640x448 units, so the default 5 and 5
    // become 2.5 and about 3.1.
    shake.amplitude = {float(x) * 640.0f / 1280.0f, float(y) * 448.0f / 720.0f};
    shake.offset = {0, 0};
    // A duration outside 0..10000 falls back to 1000 ms. Zero is accepted and leaves the message
    // still, because advance_shake skips a shake whose duration is not above 0.
    shake.duration = ms >= 0 && ms <= 10000 ? float(ms) : 1000.0f;
    shake.elapsed = 0;
}

void start_screen_effect(Game& g, int32_t kind) {
    g.effect_request = uint8_t(kind);
    fx::screen_effect_set_kind(g.screen_effect, kind, 0);
}

void stop_screen_effect(Game& g, float speed) {
    g.effect_request = 0;
    // State 3 makes advance_screen_effect take speed off progress at each sub-step and switch the
    // effect off once progress falls below 0.
    g.screen_effect.state = 3;
    g.screen_effect.speed = speed;
}

// FCSP on the first title: off at once below a second of ticks, else over whole seconds.
void first_title_effect_stop(Game& g, int32_t ms) {
    // Whole ticks at 60 per second: 16 ms gives 960 and switches off at once, 17 ms gives 1020 and
    // one tick. The test below also keeps the later division from meeting 0.
    const int32_t t = wrap_mul<int32_t>(ms, 60);
    if (t < 1000) {
        g.effect_request = 0;
        g.screen_effect.turn_off();
    } else {
        stop_screen_effect(g, 1.0f / float(t / 1000));
    }
}

void focus_command(Game& g, const vm::ScriptCommand& cmd) {
    switch (CommandArgs::int_or(cmd, 0, 0)) {
    case 40: {
        // Must be read before the variable is set to 4 below, or a restart could not be told from
        // a first start.
        const bool first = g.var(var_names::kFocusKind) == 0;
        const int32_t c = CommandArgs::int_or(cmd, 1, 0);
        const int32_t r = CommandArgs::int_or(cmd, 2, 0);
        g.assign_var(var_names::kFocusKind, 4);
        // Stored with a bias of 127, which advance_focus_effect subtracts again at each sub-step.
        g.assign_var(var_names::kFocusTarget, wrap_add<int32_t>(c, 127));
        g.assign_var(var_names::kFocusRow, r);
        focus_effect_start(g.focus, c, r, first);
        break;
    }
    case 41:
        g.assign_var(var_names::kFocusKind, 0);
        // Kind 5 fades the strength out before the effect ends. The variable is already 0, so a
        // new start during the fade counts as a first one.
        g.focus.kind = 5;
        break;
    default:
        break;
    }
}

}  // namespace

void sway_start(StageSway& sway, int32_t amp_x, int32_t amp_y, int32_t period_ms, int32_t cycles, int32_t delay_ms) {
    // Stored even when it is 0 or negative, which cancels a start that was still waiting. With a
    // positive delay the running sway goes on until advance_sway has counted it down.
    sway.delay = delay_ms;
    if (delay_ms > 0) {
        sway.pending_amp_x = amp_x;
        sway.pending_amp_y = amp_y;
        sway.pending_period = period_ms;
        sway.pending_cycles = cycles;
        return;
    }
    sway_begin(sway, amp_x, amp_y, period_ms, cycles);
}

void focus_effect_start(fx::FocusEffect& f, int32_t c, int32_t r, bool first) {
    f.kind = 4;
    const FocusPreset preset = focus_preset(r);
    f.preset_a = preset.a;
    f.preset_b = preset.b;
    if (r == 16 && !first) {
        // A restart of row 16 resumes the climb from the kept counter: after 160 sub-steps it is
        // 30, so c = -100 gives -70. The target stops at 0.
        const int32_t climb = trunc_sat<int32_t>(double(f.counter) * 90.0 * 0.125 / 60.0);
        f.target = float(std::min(wrap_add<int32_t>(c, climb), 0));
    } else {
        f.target = float(c);
    }
    if (first) {
        f.counter = 0;
        f.sub_steps = 0;
        f.phase = 0;
        f.pulse = 0;
        f.wrapped = false;
        f.rising = false;
        f.offset_factor = preset.start_offset_factor;
        f.angle = 30.0f;
    }
    // A nonzero c starts at full strength; with c = 0 the strength builds up in
    // advance_focus_effect.
    if (c != 0) f.strength = 1.0f;
}

bool run_effect_command(Game& g, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case command_code("SHOK"):
        sway_start(g.sway, CommandArgs::int_or(cmd, 0, 0), CommandArgs::int_or(cmd, 1, 0),
                   CommandArgs::int_or(cmd, 2, 300), CommandArgs::int_or(cmd, 3, 3), CommandArgs::int_or(cmd, 4, 0));
        return true;
    case command_code("SHAF"):
        after_shock(g.sway, CommandArgs::int_(cmd, 0));
        return true;
    case command_code("MSQK"):
        message_shake(g.shake, cmd);
        return true;
    case command_code("FLNT"):
        start_screen_effect(g, 1);
        return true;
    case command_code("FLOP"):
        start_screen_effect(g, CommandArgs::int_(cmd, 0) == 5 ? 2 : 3);
        return true;
    case command_code("FCLN"):
        // On the first title argument 5 picks the kind directly, where 4 to 33 select a row of
        // line bursts.
        start_screen_effect(g, g.second_title() ? 4 : CommandArgs::int_or(cmd, 5, 0));
        return true;
    case command_code("FLSP"):
        stop_screen_effect(g, 1.0f / 48.0f);
        return true;
    case command_code("FCSP"):
        if (g.second_title()) stop_screen_effect(g, 1.0f / 24.0f);
        else first_title_effect_stop(g, CommandArgs::int_or(cmd, 0, 0));
        return true;
    case command_code("FADE"):
        focus_command(g, cmd);
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
