// The scene effects' animation: focus effect, screen-effect particles, screen shake
// and stage sway, each advanced in fixed sub-steps of the scaled frame time.

#include "game/model/focus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

constexpr float kPi = 3.1415927f;

// The generator's draws: a 31-bit integer, it scaled into 0..1 and a 24-bit fraction.
uint32_t u31(uint64_t x) { return uint32_t(x >> 33); }
// The factor is slightly below 1/2^31, so the result stays under 1 even when the largest integer
// rounds up to 2^31 as a float.
float p31(uint64_t x) { return float(u31(x)) * 4.6566001e-10f; }
// A float holds 24 bits exactly, so nothing is rounded and the result stays below 1.
float u24(uint64_t x) { return float(x >> 40) * 0x1p-24f; }
// A random direction: a signed 16-bit raw angle (units of pi/32768).
int16_t raw_angle(uint64_t x) { return int16_t(int32_t(u31(x) % 65536) - 32768); }
float radians(int16_t raw) { return float(raw) * kPi / 32768.0f; }

// One keyframe of a line burst: time and interval in ms, centre in 1280x720 units,
// radius and count bounds, alpha 0..255. Time -1 marks a keyframe that does not exist.
struct BurstKey {
    int32_t time, cx, cy, r1, r2, c1, c2, alpha, interval;
    bool exists() const { return time >= 0; }
};
constexpr BurstKey kNoKey{-1, -1, -1, -1, -1, -1, -1, -1, -1};
using BurstRow = std::array<BurstKey, 4>;

// Kinds 4..33.
constexpr std::array<BurstRow, 30> kBursts{{
    {{{0, 640, 360, 600, 200, 300, 400, 255, 32}, kNoKey, kNoKey, kNoKey}},
    {{{0, 640, 360, 184, 400, 70, 90, 169, 32}, kNoKey, kNoKey, kNoKey}},
    {{{0, 806, 360, 288, 479, 40, 80, 255, 50},
      {1100, 734, 417, 323, 407, 40, 80, 255, 50},
      {1200, 734, 417, 323, 407, 40, 80, 255, 50},
      kNoKey}},
    {{{0, 817, 956, 800, 300, 60, 100, 255, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 800, 327, 300, 400, 50, 60, 255, 32}, kNoKey, kNoKey, kNoKey}},
    {{{0, 420, 360, 300, 100, 25, 50, 80, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 850, 360, 400, 100, 25, 50, 80, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 600, 360, 400, 100, 25, 50, 80, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 700, 360, 400, 100, 25, 50, 80, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 600, 360, 400, 100, 25, 50, 150, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 600, 360, 400, 100, 25, 50, 120, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 600, 360, 2000, 100, 25, 400, 255, 30}, kNoKey, kNoKey, kNoKey}},
    {{{0, 650, 360, 2000, 100, 100, 200, 255, 30}, kNoKey, kNoKey, kNoKey}},
    {{{0, 650, 360, 2000, 100, 70, 120, 255, 30}, kNoKey, kNoKey, kNoKey}},
    {{{0, 878, 279, 242, 329, 10, 15, 0, 50}, {200, 878, 279, 242, 329, 10, 15, 128, 50}, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 25, 50, 0, 20}, {200, 540, 453, 119, 324, 25, 50, 255, 20}, kNoKey, kNoKey}},
    {{{0, 428, 376, 175, 395, 25, 50, 0, 20}, {200, 428, 376, 175, 395, 25, 50, 255, 20}, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 25, 50, 0, 20}, {0, 540, 453, 119, 324, 125, 150, 255, 20}, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 25, 50, 255, 20}, {0, 540, 453, 119, 324, 25, 50, 255, 20}, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 40, 60, 0, 20}, {200, 540, 453, 119, 324, 40, 60, 255, 20}, kNoKey, kNoKey}},
    {{{0, 587, 463, 256, 423, 25, 50, 255, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 640, 487, 189, 384, 25, 50, 255, 50}, kNoKey, kNoKey, kNoKey}},
    {{{0, 256, 313, 50, 100, 25, 50, 255, 50}, {300, 256, 313, 131, 296, 10, 20, 255, 50}, kNoKey, kNoKey}},
    {{{0, 256, 313, 131, 296, 25, 50, 255, 50}, {400, 386, 390, 155, 413, 50, 60, 255, 32}, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 25, 50, 0, 20}, kNoKey, kNoKey, kNoKey}},
    {{{0, 540, 453, 119, 324, 25, 50, 0, 20}, {200, 626, 382, 228, 467, 10, 20, 255, 20}, kNoKey, kNoKey}},
    {{{0, 626, 382, 228, 467, 10, 20, 255, 20}, {100, -361, 809, 228, 467, 10, 20, 0, 20}, kNoKey, kNoKey}},
    {{{0, 441, 510, 228, 467, 50, 75, 255, 20}, kNoKey, kNoKey, kNoKey}},
    {{{0, 441, 510, 228, 467, 50, 75, 255, 20}, {150, 811, 395, 228, 467, 50, 75, 255, 20}, kNoKey, kNoKey}},
    {{{0, 640, 360, 100, 200, 10, 20, 0, 1000}, kNoKey, kNoKey, kNoKey}},
}};

// The span of a bound pair as a modulus: |b - a|, 1 below 2.
uint32_t modulus(int32_t a, int32_t b) {
    // The upper bound is left out: 300 and 400 give 100, so a draw lands in 300..399. Equal bounds
    // give 1, which fixes the draw at the lower bound and avoids a remainder by 0.
    const uint32_t m = uint32_t(std::abs(b - a));
    return m < 2 ? 1 : m;
}

// notes() indexes these slots without asking for the size, so the particle list must hold at least
// 50.
constexpr size_t kNoteSlots = 50;
constexpr size_t kFocusLineSlots = 20;
// Note kinds: strip cells and fall acceleration step.
struct NoteKind {
    int16_t cells;
    float fall;
};
// The index into this table is what a note keeps as its sub_kind.
constexpr std::array<NoteKind, 3> kNotes{{{24, 0.001f}, {20, 0.0002f}, {16, 0.0015f}}};

// A slot counts as free while sub_kind is negative, so the default record has to carry a negative
// sub_kind.
void free_slot(fx::EffectParticle& p) { p = fx::EffectParticle{}; }

// Keeps up to 20 short lines alive around the screen centre. A free slot is filled at once, and a
// line that has reached its span of 4 sub-steps is redrawn in the same slot.
void focus_lines(fx::ScreenEffect& e) {
    for (size_t i = 0; i < kFocusLineSlots && i < e.particles.size(); ++i) {
        fx::EffectParticle& p = e.particles[i];
        if (p.sub_kind >= 0) {
            p.age = wrap_add<int16_t>(p.age, 1);
            if (p.age < p.span) continue;
        }
        // The draws are taken in a fixed order for alpha, angle and radius; reordering them would
        // change the picture that a given generator state produces.
        const uint64_t x1 = e.rng.next(), x2 = e.rng.next(), x3 = e.rng.next();
        const int16_t d = raw_angle(x2);
        const float t = radians(d);
        // A radius of 40 to 50 around (320, 224), the middle of the 640x448 space. The alpha below
        // comes out between 0.10 and 0.50.
        const float r = float(u31(x3) % 11 + 40);
        p = fx::EffectParticle{};
        p.alpha = float(u31(x1) % 41 + 10) / 100.0f;
        p.x = 320.0f + r * std::cos(t);
        p.y = 224.0f + r * std::sin(t);
        p.sub_kind = 0;
        p.span = 4;
        p.frame_ticks = 4;
        p.angle = d;
    }
}

// Redraws a whole burst of lines each time the current keyframe's interval has passed; between
// bursts the lines stay where they are. The kind must be 4..33, which advance_screen_effect checks
// before calling.
void line_bursts(fx::ScreenEffect& e) {
    const int32_t kind = int32_t(e.kind);
    const BurstRow& row = kBursts[size_t(kind - 4)];
    e.elapsed_frames = wrap_add<int16_t>(e.elapsed_frames, 1);
    if (e.elapsed_frames < 0) e.elapsed_frames = 180;  // past 32767 the clock goes on from 180
    const float t = float(e.elapsed_frames) * 1000.0f / 60.0f;
    e.spawn_frames = wrap_add<int16_t>(e.spawn_frames, 1);
    // Picks the last keyframe whose time has come: for kind 6, 1150 ms selects the one at 1100.
    // Where two keyframes share time 0, the later one wins.
    size_t ki = 0;
    for (size_t i = 1; i < row.size(); ++i)
        if (row[i].exists() && float(row[i].time) <= t) ki = i;
    const BurstKey& K = row[ki];
    float A = float(K.alpha);
    if (ki + 1 < row.size() && row[ki + 1].exists()) {
        const BurstKey& N = row[ki + 1];
        // Alpha runs linearly toward the next keyframe: kind 18 goes from 0 to 128 in 200 ms, so
        // it is 64 at 100 ms. The next time lies above t and the current one does not, so the
        // divisor cannot be 0.
        A += float(N.alpha - K.alpha) * (t - float(K.time)) / float(N.time - K.time);
    }
    // Tested in whole sub-steps: an interval of 32 ms is met after 2 (33.3 ms), one of 50 ms after
    // 3.
    if (float(e.spawn_frames) * 1000.0f / 60.0f < float(K.interval)) return;
    e.spawn_frames = 0;
    int32_t n = K.c1 + int32_t(u31(e.rng.next()) % modulus(K.c1, K.c2));
    n = std::min(n, 400);
    // Kinds 4 to 8 show half the drawn count: kind 4 draws 300..399 and shows 150..199 lines, if
    // there are that many slots.
    if (kind >= 4 && kind <= 8) n /= 2;
    n = std::max(n, 0);
    const size_t count = std::min(size_t(n), e.particles.size());
    const uint32_t m = modulus(K.r1, K.r2);
    for (size_t i = 0; i < count; ++i) {
        fx::EffectParticle& p = e.particles[i];
        const int16_t d = raw_angle(e.rng.next());
        // The bounds may come in either order; 600 and 200 give 200..599.
        const float r = float(std::min(K.r1, K.r2) + int32_t(u31(e.rng.next()) % m));
        const float dir = radians(d);
        // The radius is cut to 0.7 before the point goes from 1280x720 to 640x448 units, where a
        // centre of (640, 360) becomes (320, 224).
        p.x = (float(K.cx) + 0.7f * r * std::cos(dir)) * 640.0f / 1280.0f;
        p.y = (float(K.cy) + 0.7f * r * std::sin(dir)) * 448.0f / 720.0f;
        p.keyframe = ki;
        p.sub_kind = int16_t(kind);
        p.angle = d;
        p.alpha = A / 255.0f;
    }
    // Lines left from a larger earlier burst would otherwise stay on screen.
    for (size_t i = count; i < e.particles.size(); ++i) free_slot(e.particles[i]);
}

// Starts at most one note per sub-step, with probability rate, and then moves all live notes,
// including the one just started.
void notes(fx::ScreenEffect& e) {
    if (p31(e.rng.next()) < e.rate) {
        auto slot = std::find_if(e.particles.begin(), e.particles.begin() + kNoteSlots,
                                 [](const fx::EffectParticle& p) { return p.sub_kind < 0; });
        // With all 50 slots taken no note starts, and the seven draws below are not made.
        if (slot != e.particles.begin() + kNoteSlots) {
            std::array<uint64_t, 7> x;
            for (uint64_t& v : x) v = e.rng.next();
            const int16_t k = int16_t(u31(x[0]) % 3);
            const NoteKind& nk = kNotes[size_t(k)];
            fx::EffectParticle& p = *slot;
            p = fx::EffectParticle{};
            // Each strip cell lasts 4 sub-steps, so 24 cells give a span of 96. The random start
            // age keeps notes from animating in step.
            p.span = int16_t(4 * nk.cells);
            p.age = int16_t(u31(x[1]) % uint32_t(p.span));
            // The sideways speed lies between -0.44 and -0.365 and the fall speed between 3.96 and
            // 4.035 units per sub-step.
            p.vx = float(int32_t(u31(x[2]) & 15) - 8) * 0.005f - 0.4f;
            p.vy = float(int32_t(u31(x[3]) & 15) - 8) * 0.005f + 4.0f;
            p.ay = float(int32_t(u31(x[4]) & 15) - 8) * nk.fall;
            // Notes start at x -80..720 and y -130..-30, which is above the top edge; the extra
            // width makes up for the drift to the left.
            p.x = float(int32_t(u31(x[5]) % 801) - 80);
            p.y = float(int32_t(u31(x[6]) % 101) - 130);
            p.alpha = 1.0f;
            p.sub_kind = k;
            p.frame_ticks = 4;
            p.frame = int16_t(p.age / 4);
        }
    }
    for (size_t i = 0; i < kNoteSlots; ++i) {
        fx::EffectParticle& p = e.particles[i];
        if (p.sub_kind < 0) continue;
        if (p.span > 0) {
            // The age wraps at the span, so the strip loops: with 96 the frame runs from 0 to 23
            // and starts again.
            p.age = int16_t((p.age + 1) % p.span);
            if (p.frame_ticks != 0) p.frame = int16_t(p.age / p.frame_ticks);
        }
        p.vx += p.ax;
        p.vy += p.ay;
        p.x += p.vx;
        p.y += p.vy;
        // The slot is freed just past the bottom of the 448-high space and can take a new note.
        if (p.y > 450.0f) free_slot(p);
    }
}

}  // namespace

// Reads its target and preset row from the script variables, not from the effect's own fields, so
// a script that changes those variables steers a running effect.
void Game::advance_focus_effect(float sdt) {
    fx::FocusEffect& f = focus;
    if (f.kind != 4 && f.kind != 5) {
        // Dropped while idle, so that a later start does not run through time saved up before it.
        f.accumulator = 0;
        return;
    }
    const int32_t channel = var(var_names::kFocusTarget);
    const int32_t p = var(var_names::kFocusRow);
    f.accumulator += sdt;
    // The kind is tested again because a fade-out can end inside the loop.
    while (f.accumulator >= kEffectStepMs && (f.kind == 4 || f.kind == 5)) {
        f.accumulator -= kEffectStepMs;
        if (f.kind == 4) {
            // About 1/60 per sub-step, so a full fade in or out takes around 60 of them.
            f.strength = std::min(f.strength + 0.016667f, 1.0f);
        } else {
            f.strength -= 0.016667f;
            if (f.strength <= 0) {
                f.kind = 0;
                f.strength = 0;
            }
        }
        f.counter = wrap_add<uint32_t>(f.counter, 1);
        const FocusPreset preset = focus_preset(p);
        f.preset_a = preset.a;
        f.preset_b = preset.b;
        // Undoes the bias of 127 that focus_command added.
        const int32_t base = wrap_sub<int32_t>(channel, 127);
        if (p == 16) {
            // Climbs from a negative start toward 0 by 0.1875 per sub-step.
            const int32_t climb = trunc_sat<int32_t>(float(f.counter) * 90.0f * 0.125f / 60.0f);
            f.target = float(std::min(wrap_add<int32_t>(base, climb), 0));
        } else {
            f.target = float(base);
        }
        // The pulse, offset factor and angle change on each sixth sub-step; the strength and
        // target above change on each one.
        const bool sixth = f.sub_steps == 5;
        f.sub_steps += 1;
        if (!sixth) continue;
        f.sub_steps = 0;
        // One pulse is 3333 units long, about 33 updates or 200 sub-steps. The overshoot is
        // carried over when the phase wraps, so the rhythm does not drift.
        f.phase += 100;
        if (f.phase > 3333) {
            f.phase -= 3333;
            f.wrapped = true;
        }
        const float v = float(f.phase < 1667 ? f.phase : 3333 - f.phase);
        // The folded phase gives a smooth swing from 0 at the start to 1 in the middle and back.
        f.pulse = 0.5f - 0.5f * std::cos(kPi * v / 1666.0f);
        // The first cycle alone gets an extra swell: a preset_b of 200 adds up to 2 at mid-cycle,
        // which lifts the pulse to about 3.
        if (!f.wrapped) f.pulse += std::sin(kPi * float(f.phase) / 3333.0f) * f.preset_b / 100.0f;
        // A pulse of 0 gives a fifth of preset_a and a pulse of 1 gives all of it: 0.62 and 3.1
        // for the default preset.
        f.offset_factor = f.preset_a * (f.pulse * 80.0f + 20.0f) / 100.0f;
        if (f.rising) {
            f.angle += 3;
            if (f.angle > 30) {
                // Reflects the overshoot at the limit: 33 becomes 27. The other branch does the
                // same at -30, so the angle swings between -30 and 30.
                f.angle = 60 - f.angle;
                f.rising = false;
            }
        } else {
            f.angle -= 3;
            if (f.angle < -30) {
                f.angle = -60 - f.angle;
                f.rising = true;
            }
        }
    }
}

// State 1 raises progress to 1 and passes to state 2, which holds it; state 3 lowers it and ends
// in state 0. The particles of the current kind are advanced in all three running states.
void Game::advance_screen_effect(float sdt) {
    fx::ScreenEffect& e = screen_effect;
    if (e.state == 0) {
        e.accumulator = 0;
        return;
    }
    e.accumulator += sdt;
    const bool second = second_title();
    while (e.accumulator >= kEffectStepMs) {
        e.accumulator -= kEffectStepMs;
        if (e.state == 1) {
            e.progress += e.speed;
            if (e.progress > 1) {
                e.progress = 1;
                e.state = 2;
            }
        } else if (e.state == 3) {
            e.progress -= e.speed;
            if (e.progress < 0) {
                e.progress = 0;
                e.state = 0;
                // Leaves before the particles move again; the time left over is cleared by the
                // state 0 branch at the next call.
                break;
            }
        }
        // Kind 4 means focus lines on the second title and the first burst row on the first title,
        // so this test has to come before the range test.
        if (e.kind == 4 && second) focus_lines(e);
        else if (e.kind >= 4 && e.kind <= 33) line_bursts(e);
        else if (e.kind >= 1 && e.kind <= 3) notes(e);
    }
}

// The last value of each preset is a fifth of the first, which is what the animation yields for a
// pulse of 0. Change them together, or the first update will jump.
FocusPreset focus_preset(int32_t p) {
    switch (p) {
        case 6:
        case 7:
        case 12: return {2.5f, 200, 0.5f};
        case 8: return {3.5f, 200, 0.7f};
        case 9: return {3.1f, 105, 0.62f};
        case 10: return {3.1f, 150, 0.62f};
        case 13: return {1.5f, 105, 0.3f};
        default: return {3.1f, 200, 0.62f};
    }
}

void sway_begin(StageSway& s, int32_t amp_x, int32_t amp_y, int32_t period_ms, int32_t cycles) {
    s.active = 1;
    // Milliseconds times 60 / 1000: the SHOK defaults of 300 ms and 3 cycles give 54 sub-steps,
    // with a period of 18.
    s.remaining = wrap_mul<int32_t>(wrap_mul<int32_t>(period_ms, cycles), 3) / 50;
    s.period = float(period_ms) * 3.0f / 50.0f;
    // Together with the lower bound of 1 on cycles, this keeps the divisions in advance_sway from
    // meeting 0.
    if (s.period == 0) s.period = 1.0f;
    s.cycles = float(std::max(cycles, 1));
    s.amp_x = float(amp_x);
    s.amp_y = float(amp_y);
    s.phase = 0;
    s.envelope = 1;
}

void Game::advance_shake(float sdt) {
    shake.accumulator += sdt;
    // The generator works on a local copy that is written back after the loop, so the random
    // sequence goes on across frames.
    stage::Xorshift64 gen{shake_rng};
    while (shake.accumulator >= kEffectStepMs) {
        shake.accumulator -= kEffectStepMs;
        // The accumulator is drained even with no shake running, so a new shake does not start
        // with a backlog.
        if (!(shake.duration > 0)) continue;
        shake.elapsed += kEffectStepMs;
        if (shake.elapsed >= shake.duration) {
            shake.duration = 0;
            shake.offset = {0, 0};
            continue;
        }
        const uint64_t x1 = gen.next(), x2 = gen.next();
        // Maps a fraction in 0..1 to -amplitude..+amplitude: 0.75 with an amplitude of 2.5 gives
        // 1.25.
        shake.offset = {u24(x1) * 2 * shake.amplitude[0] - shake.amplitude[0],
                        u24(x2) * 2 * shake.amplitude[1] - shake.amplitude[1]};
    }
    shake_rng = gen.state;
}

void Game::advance_sway(float sdt) {
    StageSway& s = sway;
    s.accumulator += sdt;
    while (s.accumulator >= kEffectStepMs) {
        s.accumulator -= kEffectStepMs;
        if (s.delay > 0) {
            // Each sub-step takes 16 ms off the delay, so 100 ms lasts 7 of them. At 0 the parked
            // values are started within the same sub-step.
            s.delay = std::max(s.delay - 16, 0);
            if (s.delay == 0) sway_begin(s, s.pending_amp_x, s.pending_amp_y, s.pending_period, s.pending_cycles);
        }
        if (s.remaining == 0) {
            s.offset = {0, 0};
            continue;
        }
        if (s.active != 1) continue;
        // A negative count is not counted down; such a sway fades through its envelope alone.
        if (s.remaining > 0) {
            s.remaining -= 1;
            if (s.remaining == 0) {
                s.amp_x = s.amp_y = 0;
                s.offset = {0, 0};
                s.active = 0;
                s.period = s.phase = s.envelope = 0;
                continue;
            }
        }
        s.phase += 6.2832f / s.period;
        // Falls by 1 / (period * cycles) per sub-step, 1/54 for a period of 18 and 3 cycles, so it
        // runs out together with the countdown.
        s.envelope = std::max(s.envelope - 1.0f / s.period / s.cycles, 0.0f);
        const float v = std::sin(s.phase);
        // The height is scaled by 480/720, unlike the message shake's 448/720: amplitudes of 10
        // and 10 peak at 5 and about 6.7 before the envelope.
        s.offset = {s.amp_x * v * s.envelope * 640.0f / 1280.0f, s.amp_y * v * s.envelope * 480.0f / 720.0f};
    }
    layers.stage_offset = s.offset;
}

}  // namespace ostrel::game
