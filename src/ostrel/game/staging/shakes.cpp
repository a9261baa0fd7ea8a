// Stage commands that shake layers: the first title's quake slots and the second
// title's layer sways.

#include <algorithm>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

using stage::QuakeSlot;
using stage::SwayState;
using vm::command_code;
using vm::CommandArgs;

// Ticks of a milliseconds argument, `fallback` ticks when it is absent.
int16_t shake_ticks_arg(const vm::ScriptCommand& cmd, size_t i, int32_t fallback) {
    const auto ms = CommandArgs::int_(cmd, i);
    return int16_t(ms ? ms_to_shake_ticks(*ms) : fallback);
}
// The ticks of a count argument, -1 (endless) when it is negative.
int16_t duration_of(int32_t count_ms) { return int16_t(count_ms < 0 ? -1 : ms_to_shake_ticks(count_ms)); }
// Wraps like ms_to_shake_ticks does, so a test against 50 here asks whether that function would
// give less than one tick.
int32_t times3(int32_t v) { return wrap_mul<int32_t>(v, 3); }
int16_t arg16(const vm::ScriptCommand& cmd, size_t i, int32_t fallback) {
    return int16_t(CommandArgs::int_or(cmd, i, fallback));
}

// Fills a kind-1 slot. p0 to p3 are shared storage whose meaning depends on the kind, so the
// argument order here does not carry over to wave or double_wave.
QuakeSlot random_jumps(const vm::ScriptCommand& cmd) {
    QuakeSlot q;
    q.kind = 1;
    q.amp_x = arg16(cmd, 1, 15);
    q.amp_y = arg16(cmd, 2, 15);
    const auto interval = CommandArgs::int_(cmd, 3);
    // p0 is one more than the interval's ticks: 100 ms gives 300 / 50 + 1 = 7. An absent interval,
    // or one from 0 to 16 ms, gives 2, and a negative one gives 1.
    if (!interval) q.p0 = 2;
    else if (*interval < 0) q.p0 = 1;
    else q.p0 = int16_t(times3(*interval) < 50 ? 2 : times3(*interval) / 50 + 1);
    const int32_t count = CommandArgs::int_or(cmd, 4, -1);
    const int32_t ramp_in = CommandArgs::int_or(cmd, 7, 0);
    q.p1 = shake_ticks_arg(cmd, 7, 0);
    // The count's ticks are kept here only when it is not endless and argument 7 is under one
    // tick; 1000 ms with no argument 7 gives 60.
    q.p2 = int16_t(count >= 0 && times3(ramp_in) < 50 ? ms_to_shake_ticks(count) : 0);
    q.p3 = arg16(cmd, 6, 0);
    q.delay = shake_ticks_arg(cmd, 5, 0);
    q.duration = duration_of(count);
    return q;
}

// Fills a kind-2 slot. Fallbacks for the tick fields are already ticks, so an absent argument 3
// means 18, the same as 300 ms.
QuakeSlot wave(const vm::ScriptCommand& cmd) {
    QuakeSlot q;
    q.kind = 2;
    q.amp_x = arg16(cmd, 1, 0);
    q.amp_y = arg16(cmd, 2, 15);
    q.p0 = shake_ticks_arg(cmd, 3, 18);
    q.p1 = arg16(cmd, 6, 0);
    q.p2 = shake_ticks_arg(cmd, 7, 0);
    q.p3 = arg16(cmd, 8, 1);
    q.delay = shake_ticks_arg(cmd, 5, 0);
    q.duration = duration_of(CommandArgs::int_or(cmd, 4, -1));
    return q;
}

// Fills a kind-3 slot. Arguments 3 and 4 are both times here, which moves the count to argument 6
// and the delay to 7. Their fallbacks of 60 and 120 ticks equal 1000 and 2000 ms.
QuakeSlot double_wave(const vm::ScriptCommand& cmd) {
    QuakeSlot q;
    q.kind = 3;
    q.amp_x = arg16(cmd, 1, 7);
    q.amp_y = arg16(cmd, 2, 15);
    q.p0 = shake_ticks_arg(cmd, 3, 60);
    q.p1 = shake_ticks_arg(cmd, 4, 120);
    q.p2 = arg16(cmd, 5, 1);
    q.delay = shake_ticks_arg(cmd, 7, 0);
    q.duration = duration_of(CommandArgs::int_or(cmd, 6, -1));
    return q;
}

// An endless sway in mode 1 with a period of 1 tick; the amplitudes and delay keep the defaults of
// SwayState, since its command gives only a layer.
SwayState wander() {
    SwayState s;
    s.mode = 1;
    s.start_period = 1;
    s.count_copy = -1;
    s.ramp = -1;
    s.period = 1;
    s.count = -1;
    s.start_mode = 1;
    return s;
}

void start_layer_sways(Game& g, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, 0);
    if (n >= int32_t(stage::kLayerSlots)) return;
    // The fallback is in milliseconds, unlike that of shake_ticks_arg: 34 ms becomes 102 / 50 = 2
    // ticks.
    const int32_t period = CommandArgs::int_or(cmd, 3, 34);
    const int32_t count = CommandArgs::int_or(cmd, 4, -1);
    const int16_t delay = shake_ticks_arg(cmd, 5, 0);
    const int32_t mode = CommandArgs::int_or(cmd, 6, 0);
    const SwayState s =
        build_sway_state(mode, arg16(cmd, 1, 0), arg16(cmd, 2, 0), period, count, delay);
    if (n >= 0) {
        if (auto* rec = used_layer(g.layers, n)) rec->sway = s;
        return;
    }
    // Every used layer; with the wander, the layers from slot 2 on follow slots 0 and 1.
    SwayState follower;
    // Amplitudes of -1 mark out the followers; their mode is left at its default, and only the
    // timing comes from the command.
    follower.start_amp_x = follower.start_amp_y = follower.amp_x = follower.amp_y = -1;
    follower.start_period = follower.period = int16_t(std::max(ms_to_shake_ticks(period), 0));
    follower.count_copy = follower.ramp = follower.count = duration_of(count);
    follower.delay_copy = follower.delay = delay;
    for (size_t slot = 0; slot < stage::kLayerSlots; ++slot) {
        if (auto& rec = g.layers.records[slot]) rec->sway = mode == 1 && slot >= 2 ? follower : s;
    }
}

void stop_layer_sways(Game& g, int32_t n) {
    if (n >= int32_t(stage::kLayerSlots)) return;
    // Stopping every layer also ends the stage-wide sway; stopping a single layer leaves that
    // running.
    if (n < 0) {
        g.sway.active = -1;
        g.sway.remaining = 0;
    }
    for (int32_t slot = n < 0 ? 0 : n; slot < (n < 0 ? int32_t(stage::kLayerSlots) : n + 1); ++slot) {
        stage::LayerRecord* rec = used_layer(g.layers, slot);
        if (!rec) continue;
        // The mode pair survives the reset, so a stopped layer still tells which sway it had last.
        SwayState zero;
        zero.mode = rec->sway.mode;
        zero.start_mode = rec->sway.start_mode;
        rec->sway = zero;
    }
}

}  // namespace

// Index 0 holds the random jumps. Index 1 is shared by the two wave kinds, so starting one
// replaces the other and either stop command clears both. A default QuakeSlot serves as the stop.
void set_quake_slot(stage::LayerTable& table, int32_t n, size_t index, const QuakeSlot& quake) {
    if (index > 1 || n >= int32_t(stage::kLayerSlots)) return;
    for (int32_t slot = n < 0 ? 0 : n; slot < (n < 0 ? int32_t(stage::kLayerSlots) : n + 1); ++slot)
        if (stage::LayerRecord* rec = used_layer(table, slot)) rec->quake[index] = quake;
}

SwayState build_sway_state(int32_t mode, int16_t amp_x, int16_t amp_y, int32_t period_ms, int32_t count_ms,
                           int16_t delay) {
    const int32_t d = ms_to_shake_ticks(period_ms);
    // Modes 1 (wander) to 5 are kept; any other is the jitter 0.
    if (mode < 1 || mode > 5) mode = 0;
    int32_t period;
    if (mode < 2) {
        period = std::max(d, 0);
    } else if ((mode == 2 || mode == 3) && period_ms <= count_ms) {
        // Two numbers are packed into one: whole repeats times 100, plus the ticks of one period.
        // A period of 500 ms within a count of 2000 ms gives 4 * 100 + 30 = 430. The ticks are
        // capped at 99 so they cannot spill into the repeats, and periods under 17 ms count as 1
        // tick. A period of 0 is tested first to avoid dividing by it.
        const int32_t repeats = period_ms == 0 ? 0 : count_ms / period_ms;
        const int32_t p = wrap_mul<int32_t>(period_ms, 3) < 50 ? 1 : std::min(d, 99);
        period = wrap_add<int32_t>(wrap_mul<int32_t>(repeats, 100), p);
    } else {
        // Modes 2 and 3 land here when the count is shorter than the period, which includes an
        // endless count of -1 with a positive period. Unlike modes 0 and 1, the period is at least
        // 1.
        period = std::max(d, 1);
    }
    const int16_t count = duration_of(count_ms);
    SwayState s;
    s.mode = mode;
    s.start_amp_x = s.amp_x = amp_x;
    s.start_amp_y = s.amp_y = amp_y;
    s.start_period = s.period = int16_t(period);
    // The working values and their start copies begin equal, so a new field of this kind must be
    // set in both places.
    s.count_copy = s.ramp = s.count = count;
    s.delay_copy = s.delay = delay;
    s.start_mode = uint8_t(mode);
    return s;
}

bool run_shake_command(Game& g, const vm::ScriptCommand& cmd) {
    // An absent layer number means layer 0, not all layers; that takes an explicit negative
    // number.
    const int32_t n = CommandArgs::int_or(cmd, 0, 0);
    switch (cmd.code) {
    case command_code("SQK2"):
        set_quake_slot(g.layers, n, 0, random_jumps(cmd));
        return true;
    case command_code("SHK2"):
        // Of the negative numbers only -1 reaches every layer here, while the jumps accept any of
        // them and the double wave below accepts none.
        if (n >= -1) set_quake_slot(g.layers, n, 1, wave(cmd));
        return true;
    case command_code("SSW2"):
        if (n >= 0) set_quake_slot(g.layers, n, 1, double_wave(cmd));
        return true;
    case command_code("SQS2"):
        set_quake_slot(g.layers, n, 0, QuakeSlot{});
        return true;
    case command_code("SHS2"):
    case command_code("SSS2"):
        set_quake_slot(g.layers, n, 1, QuakeSlot{});
        return true;
    case command_code("STQK"):
        start_layer_sways(g, cmd);
        return true;
    case command_code("STSW"):
        if (auto* rec = used_layer(g.layers, n)) rec->sway = wander();
        return true;
    case command_code("STQS"):
        stop_layer_sways(g, n);
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
