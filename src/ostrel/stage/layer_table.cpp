/*
 * Holds the stage's layers in numbered slots, moves them over time and works out where each one
 * stands. Requested changes wait in pending fields until commit_pending() takes them over.
 * tick_effects() turns frame time into fixed ticks, which advance the tweens and then the shakes:
 * quakes for the first title, sways for the second. The shakes draw from one shared random
 * generator, so the order of slots and draws decides the result. resolve_transform() changes
 * nothing: it samples the tweens and combines a layer with its parents by recursion. The busy test
 * and the snapshot entry read the same records for callers that wait on or save them.
 */
#include "stage/layer_table.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::stage {
namespace {

// The 480 x 272 layout grid on the 1920 x 1080 logical screen: 1920 / 480 and 1080 / 272.
constexpr float kLayoutToLogicalX = 4.0f;
constexpr float kLayoutToLogicalY = 3.9705882f;
// The 640 x 362 image space on the layout grid.
constexpr float kImageToLayoutX = 480.0f / 640.0f;
constexpr float kImageToLayoutY = 272.0f / 362.0f;
// pi / 180, cut to nine decimals.
constexpr float kDegToRad = 0.017453292f;
// 2 pi to four decimals: the shakes' phase uses this rounded value.
constexpr float kTwoPiShake = 6.2832f;
// The sways' scales: 640 x 0.00097656 (1/1024 to eight decimals) and 448 / 576.
constexpr float kSwayX = 0.6249984f;
constexpr float kSwayY = 0.7777778f;

// Keeps the low 16 bits, so 40000 becomes -25536. The packed counters rely on this wrap; clamp_i16
// is the separate conversion for floats.
int16_t as_i16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
int16_t clamp_i16(float v) { return trunc_sat<int16_t>(v); }
float nan0(float v) { return std::isnan(v) ? 0.0f : v; }

// -32768 follows the rotation: whole hundredths wrapped into -180..180 degrees.
float clip_angle_for(int16_t rule, float rotation) {
    if (rule == 0) return 0.0f;
    if (rule == -32768) {
        // The remainder keeps the sign of the rotation, so it lies within one turn either way and
        // a single correction is enough: 270 degrees is 27000, then -9000, so -90.
        int32_t h = trunc_sat<int32_t>(rotation * 100.0f) % 36000;
        if (h > 18000) h -= 36000;
        if (h < -18000) h += 36000;
        return static_cast<float>(h) / 100.0f;
    }
    // Other rules are a fixed angle in hundredths: 4500 is 45 degrees, whatever the layer's
    // rotation.
    return static_cast<float>(rule) / 100.0f;
}

uint32_t clip_bits_of(const LayerRecord& r, uint8_t extra) {
    // The extra byte sits in the top eight bits, where resolve_transform() reads it back with a
    // shift by 24.
    return (uint32_t{extra} << 24) | (uint32_t{r.clip_shape} << 16) | r.clip_soft_width;
}

}  // namespace

const StageImage* LayerRecord::image() const {
    const auto* img = std::get_if<std::shared_ptr<const StageImage>>(&content);
    // Null means either content of another kind or an empty image pointer; callers need not tell
    // them apart.
    return img ? img->get() : nullptr;
}

uint64_t SlotMemo::pack() const {
    // The coordinates go through uint16_t first: an x of -1 widened directly would set all the
    // higher bits and overwrite the other fields.
    return uint64_t{static_cast<uint16_t>(x)} | (uint64_t{static_cast<uint16_t>(y)} << 16) |
           (uint64_t{blend_code} << 32) | (uint64_t{blend_present} << 40) | (uint64_t{group_alpha_only} << 48);
}

SlotMemo SlotMemo::unpack(uint64_t v) {
    // The shifts must mirror pack(): y at 16, blend code at 32, presence at 40 and the group flag
    // at 48.
    return SlotMemo{static_cast<int16_t>(static_cast<uint16_t>(v)), static_cast<int16_t>(static_cast<uint16_t>(v >> 16)),
                    static_cast<uint8_t>(v >> 32), static_cast<uint8_t>(v >> 40), static_cast<uint8_t>(v >> 48)};
}

// Rebuilds a fade so that it goes on from the alpha now shown. Progress is the part still to go,
// in 4096ths, and steps down. With base 1, fade_from 0, current 128 and 30 ticks it is 127/255 of
// 4096, so 2039, with a step of -136. fade_ticks must not be zero, because the step is an integer
// division by it; commit_pending() checks that first.
Tween restarted_alpha_fade(const LayerRecord& r, float base, int16_t current) {
    const float b = static_cast<float>(round_sat<int32_t>(base * 255.0f)) / 255.0f;
    const float h = static_cast<float>(r.fade_from) / 255.0f;
    const float frac = std::fabs((b - static_cast<float>(current) / 255.0f) / (b - h));
    return Tween{b, h - b, r.fade_ease, as_i16(trunc_sat<int32_t>(frac * 4096.0f)),
                 static_cast<int16_t>(-4096 / r.fade_ticks)};
}

LayerTable::LayerTable() : rule_soft(is_second_title() ? 64.0f : 128.0f) {}

void LayerTable::replace_layer(int32_t slot, LayerRecord record) {
    if (slot < 0 || static_cast<size_t>(slot) >= kLayerSlots) return;  // the new record is dropped
    records[static_cast<size_t>(slot)] = std::move(record);
}

// A negative slot empties the whole table; a slot past the end is ignored.
void LayerTable::clear_layers(int32_t slot) {
    if (slot < 0) {
        for (auto& r : records) r.reset();
    } else if (static_cast<size_t>(slot) < kLayerSlots) {
        records[static_cast<size_t>(slot)].reset();
    }
}

void LayerTable::commit_pending() {
    const bool second = is_second_title();
    // Occupancy is recorded as of this commit; layers added or cleared afterwards show in
    // slot_used only at the next one.
    for (size_t i = 0; i < std::min(slot_used.size(), records.size()); ++i) slot_used[i] = records[i].has_value();
    for (auto& slot : records) {
        if (!slot) continue;
        LayerRecord& r = *slot;
        r.pending_show = false;
        // The exchange empties the pending value as it is read, so a request is applied once and
        // cannot undo a later direct change.
        if (r.pending_priority) r.priority = *std::exchange(r.pending_priority, std::nullopt);
        // Mode 0 marks that no blend is waiting; the number alone cannot tell.
        if (r.pending_blend.mode != 0) {
            r.blend_number = r.pending_blend.number;
            r.blend = r.pending_blend.mode;
            r.pending_blend = {};
        }
        if (r.pending_clip_angle) r.clip_angle = *std::exchange(r.pending_clip_angle, std::nullopt);
        if (r.pending_group_alpha_only) r.group_alpha_only = *std::exchange(r.pending_group_alpha_only, std::nullopt);
        if (r.pending_base_parent) r.base_parent = *std::exchange(r.pending_base_parent, std::nullopt);
        if (r.pending_offset) r.offset = *std::exchange(r.pending_offset, std::nullopt);
        if (r.pending_rotation) r.rotation.base = *std::exchange(r.pending_rotation, std::nullopt);
        // Comes after the pending blend is taken, so it sees the new number. For number 8 the mode
        // is chosen again at each commit, from the base alpha and not from the faded one.
        if (!second && r.blend_number == 8) r.blend = r.alpha.base < 1.0f ? kBlendAlpha : kBlendPsNoAlpha;
        // Size and origin are copied and stay pending, unlike the values above: an empty one
        // removes the override, and resolve_transform() and the snapshot read the pending copies.
        r.size_override = r.pending_size_override;
        r.origin = r.pending_origin;
        r.scale_x = Tween::at(r.scale_x.base);
        r.scale_y = Tween::at(r.scale_y.base);
        if (second && r.fade_ticks > 0) {
            // The small addition keeps float error from losing a step when the fraction is cut:
            // 127.9999 becomes 128, not 127.
            const int16_t v = as_i16(trunc_sat<int32_t>(r.alpha.sample_eased() * 255.0f + 0.001f));
            r.alpha = restarted_alpha_fade(r, r.alpha.base, v);
        }
    }
}

void LayerTable::tick_effects(float dt) {
    frame_counter += 1;
    for (auto& slot : records) {
        if (!slot) continue;
        HazeState& h = slot->haze;
        h.frame_fraction += 0.06f * dt;  // 60 frames a second, dt in milliseconds
        // As for the tick accumulator: a non-finite frame time advances nothing.
        if (!std::isfinite(h.frame_fraction)) h.frame_fraction = 0;
        // Only whole frames advance the haze, and the rest is carried over: 20 ms is 1.2 frames,
        // so one now and 0.2 kept.
        const int32_t n = trunc_sat<int32_t>(std::floor(h.frame_fraction));
        h.frame_fraction -= static_cast<float>(n);
        if (n == 0) continue;
        if (h.active < 1) {
            h.phase = 0;
        } else {
            // The sum is made in 64 bits so that a huge frame count cannot overflow before the
            // remainder brings it back to 0 to 31415.
            h.phase = static_cast<int32_t>((int64_t{h.phase} + n) % 31416);
        }
        // Cleared once passed, so that the fade-in does not begin again when the phase wraps to
        // zero.
        if (h.fade_in_end > 0 && h.phase >= h.fade_in_end) h.fade_in_end = 0;
        if (h.fade_out_total >= 1) {
            h.fade_out_left = static_cast<int32_t>(std::max<int64_t>(int64_t{h.fade_out_left} - n, INT32_MIN));
            if (h.fade_out_left <= 0) {
                h.active = 0;
                h.on = 0;
                h.fade_out_total = 0;
                h.fade_out_left = 0;
            }
        }
    }
    tick_accumulator += dt;
    // A non-finite frame time would never drain; it runs no ticks.
    if (!std::isfinite(tick_accumulator)) tick_accumulator = 0;
    // A long frame runs several ticks and a short one perhaps none; the remainder waits for the
    // next frame, so motion does not depend on the frame rate.
    while (tick_accumulator >= kTickMs) {
        tick_accumulator -= kTickMs;
        animation_tick();
    }
}

void LayerTable::animation_tick() {
    for (auto& slot : records) {
        if (!slot) continue;
        for (Tween* t : {&slot->x, &slot->y, &slot->scale_x, &slot->scale_y, &slot->alpha, &slot->rotation}) t->tick();
    }
    // Only one of the two shake systems runs, so quake fields stay untouched under the second
    // title and sway fields under the first.
    if (is_second_title()) tick_sways();
    else tick_quakes();
}

void LayerTable::tick_quakes() {
    auto visible = [&](size_t i) { return records[i] && !records[i]->pending_show; };
    for (size_t index = 0; index < kLayerSlots; ++index) {
        if (!records[index]) continue;
        for (size_t qi = 0; qi < 2; ++qi) {
            QuakeSlot& q = records[index]->quake[qi];
            if (q.kind == 0) continue;
            // The start delay is used up before elapsed begins to count, so it does not shorten
            // the shake.
            if (q.delay > 0) {
                q.delay -= 1;
                continue;
            }
            if (q.duration == 0) continue;
            // A negative duration never ends, so elapsed is held at 30000 to stay within 16 bits.
            q.elapsed = static_cast<int16_t>(std::min(q.elapsed + 1, 30000));
            // A duration of 5 moves on elapsed 1 to 5 and is cleared on the sixth tick. The reset
            // also puts the offset back to zero.
            if (q.duration >= 1 && q.elapsed > q.duration) {
                q = QuakeSlot{};
                continue;
            }
            switch (q.kind) {
            case 1: {
                q.counter_a = as_i16(q.counter_a + 1);
                // A new offset comes every p0 + 1 ticks: with p0 at 2 the layer jumps on each
                // third tick and holds still between.
                if (q.counter_a <= q.p0) break;
                q.counter_a = 0;
                // Slots 0 and 1 draw their own offsets. Later slots with p3 set copy one of them,
                // so the layers shake as one; the loop has already updated slots 0 and 1 in this
                // tick.
                if (index < 2 || q.p3 == 0) {
                    float e = 1.0f;
                    // Strength rises over p1 ticks and falls over the last p2. With duration 100,
                    // p1 10 and p2 20 it is 0.5 at elapsed 5 and again at elapsed 90.
                    if (q.elapsed < q.p1) {
                        e = static_cast<float>(q.elapsed) / static_cast<float>(q.p1);
                    } else if (q.duration > 0 && q.elapsed > q.duration - q.p2) {
                        e = 1.0f - static_cast<float>(q.elapsed - (q.duration - q.p2)) / static_cast<float>(q.p2);
                    }
                    const float dx = 2.0f * rng.u24() - 1.0f;
                    const float dy = 2.0f * rng.u24() - 1.0f;
                    q.offset = {dx * e * q.amp_x, dy * e * q.amp_y};
                } else if (visible(1)) {
                    q.offset = records[1]->quake[qi].offset;
                } else if (visible(0)) {
                    q.offset = records[0]->quake[qi].offset;
                } else {
                    q.offset = {0, 0};
                }
                break;
            }
            case 2: {
                const int32_t period = q.p0 == 0 ? 60 : q.p0;
                // The remainder uses the size of the period, while the sine below keeps its sign,
                // so a negative period runs the same wave reversed. Zero was replaced by 60 above,
                // so there is no division by zero.
                q.counter_a = static_cast<int16_t>((q.counter_a + 1) % std::abs(period));
                const float s = std::sin(static_cast<float>(q.counter_a) * kTwoPiShake / static_cast<float>(period));
                float v = (q.p2 >= 1 && q.elapsed < q.p2) ? s * static_cast<float>(q.elapsed) / static_cast<float>(q.p2) : s;
                if (q.duration > 0 && q.p1 != 0) {
                    // With p1 set the swing shrinks evenly to zero at the end: duration 60 at
                    // elapsed 45 leaves a quarter.
                    v *= static_cast<float>(q.duration - std::min(q.elapsed, q.duration)) / static_cast<float>(q.duration);
                }
                // With p3 above 1 only about one tick in five moves the layer, by the wave divided
                // by p3; the others put it back at rest.
                if (q.p3 > 1) v = ((rng.next() >> 33) % 5 == 0) ? v / static_cast<float>(q.p3) : 0.0f;
                q.offset = {v * q.amp_x, v * q.amp_y};
                break;
            }
            case 3: {
                // One axis of the wave. When the counter passes the period, a new amplitude and
                // period are drawn between their two limits and the offset is zero for that tick.
                // A period still at 0 is passed at once, so a fresh shake draws its values on its
                // first tick. The sign is drawn once and then kept.
                auto wave = [&](int16_t& counter, int16_t& amp, int16_t& period, int16_t& sign) {
                    counter = as_i16(counter + 1);
                    if (counter > period) {
                        counter = 0;
                        amp = clamp_i16(static_cast<float>(q.amp_x) + static_cast<float>(q.amp_y - q.amp_x) * rng.u31());
                        period = clamp_i16(static_cast<float>(q.p0) + static_cast<float>(q.p1 - q.p0) * rng.u31());
                        if (sign == 0) sign = rng.u31() < 0.5f ? 1 : -1;
                        return 0.0f;
                    }
                    return std::sin(static_cast<float>(counter) * kTwoPiShake / static_cast<float>(period));
                };
                const float a = wave(q.counter_a, q.cur_amp_a, q.cur_period_a, q.sign_a);
                const float b = wave(q.counter_b, q.cur_amp_b, q.cur_period_b, q.sign_b);
                q.offset = {nan0(a * q.cur_amp_a * q.sign_a * q.p2), nan0(b * q.cur_amp_b * q.sign_b * q.p2)};
                break;
            }
            default: q.offset = {0, 0};
            }
        }
    }
}

void LayerTable::tick_sways() {
    auto offset_of = [&](size_t i) -> std::optional<std::array<float, 2>> {
        if (records[i] && !records[i]->pending_show) return records[i]->sway.offset;
        return std::nullopt;
    };
    // Ends a sway but keeps its ramp, the one setting that outlives it.
    auto zero = [](SwayState& s) {
        const int16_t ramp = s.ramp;
        s = SwayState{};
        s.ramp = ramp;
    };
    for (size_t index = 0; index < kLayerSlots; ++index) {
        if (!records[index]) continue;
        // Read again for each slot, so slots after 1 follow the offsets of this tick, while slot 0
        // still sees slot 1 as the last tick left it.
        const auto r0 = offset_of(0);
        const auto r1 = offset_of(1);
        SwayState& s = records[index]->sway;
        if (s.delay > 0) {
            s.delay -= 1;
            s.delay_copy = s.delay;
            continue;
        }
        if (s.count == 0) continue;
        // A negative count runs without end. A positive one is lowered first and cleared on
        // reaching zero, so a count of 3 gives two moving ticks.
        if (s.count > 0) {
            s.count -= 1;
            if (s.count == 0) {
                zero(s);
                continue;
            }
        }
        s.count_copy = s.count;
        s.tick = as_i16(s.tick - 1);

        if (s.mode == 2 || s.mode == 3) {
            // The period packs two numbers: 320 is a wave of 20 ticks and a fade length of 3
            // waves.
            const int16_t p = static_cast<int16_t>(s.period % 100);
            const int16_t c = static_cast<int16_t>(s.period / 100);
            if (s.tick <= 0) s.tick = p;
            // pi to four decimals, like kTwoPiShake.
            const float theta = static_cast<float>(p - s.tick) * 3.1416f / static_cast<float>(p);
            float sv, env = 1.0f;
            if (s.mode == 2) {
                sv = std::sin(2.0f * theta);
                const int16_t cp = as_i16(c * p);
                // Strength follows the ticks left: with 3 waves of 20 ticks, a count of 30 gives
                // half.
                if (cp > 0) env = static_cast<float>(s.count) / static_cast<float>(static_cast<uint16_t>(cp));
            } else {
                // Mode 3 switches instead of swinging: zero for about the first half of the
                // period, then nearly full amplitude to one side.
                sv = theta < 1.5708f ? std::sin(0.0f) : std::sin(2.0f * 0.7854f);
            }
            // A zero period gives no angle; the layer then stays put.
            s.offset = {nan0(s.amp_x * env * sv * kSwayX), nan0(s.amp_y * env * sv * kSwayY)};
        } else if (s.mode == 1) {
            const bool first_run = s.tick <= 0;
            // The high value marks the generators as running. It is lowered by one on entry and
            // set again here, so first_run holds only when a sway begins.
            s.tick = 10000;
            struct Gen {
                int32_t amp, phase, period;
            };
            // In this mode the amplitude fields carry running state: -7085 is amplitude -7 at
            // phase 85. Both periods share one field: 3025 is 25 + 60 = 85 for x and 30 + 60 = 90
            // for y.
            auto unpack = [](int16_t packed, int32_t period) {
                Gen g{packed / 1000, std::abs(int32_t{packed}) % 1000, period};
                if (g.phase == 0) g.phase = 1;
                return g;
            };
            Gen gx = unpack(s.amp_x, s.period % 100 + 60);
            Gen gy = unpack(s.amp_y, s.period / 100 + 60);
            auto restart = [&](Gen& g, int32_t sign) {
                // The ranges must fit the packing: a period less its 60 has to stay within two
                // digits, and a phase, which starts at the period, below 1000.
                g.period = 60 + static_cast<int32_t>(60.0f * rng.u31());
                g.amp = (5 + static_cast<int32_t>(5.0f * rng.u31())) * sign;
                g.phase = g.period;
            };
            if (first_run) {
                const int32_t sx = rng.u31() < 0.5f ? 1 : -1;
                const int32_t sy = rng.u31() < 0.5f ? 1 : -1;
                restart(gx, sx);
                restart(gy, sy);
            } else {
                gx.phase -= 1;
                gy.phase -= 1;
                // A finished wave restarts with new values but keeps its side; only the first run
                // draws the signs.
                if (gx.phase <= 0) restart(gx, gx.amp < 0 ? -1 : 1);
                if (gy.phase <= 0) restart(gy, gy.amp < 0 ? -1 : 1);
            }
            const float sy = std::sin(static_cast<float>(gy.phase) * kTwoPiShake / static_cast<float>(gy.period));
            const float a = std::fabs(sy);
            // The offset is refreshed more often the further the vertical wave is from its centre:
            // at 0.6 on each third phase, above 0.96 on every tick. Between refreshes the layer
            // holds its last offset.
            bool update;
            if (a < 0.5f) update = gy.phase % 4 == 0;
            else if (a < 0.8f) update = gy.phase % 3 == 0;
            else update = gy.phase % 2 == 0 || a > 0.96f;
            if (update) {
                const float sx = std::sin(static_cast<float>(gx.phase) * kTwoPiShake / static_cast<float>(gx.period));
                s.offset = {sx * static_cast<float>(gx.amp) * 640.0f * 0.00097656f,
                            sy * 0.3f * static_cast<float>(gy.amp) * 448.0f / 576.0f};
            }
            auto pack = [](const Gen& g) { return as_i16(g.amp * 1000 + (g.amp < 0 ? -g.phase : g.phase)); };
            s.amp_x = pack(gx);
            s.amp_y = pack(gy);
            // Reverses the unpacking above: 90 * 100 + 85 - 6060 is 3025 again.
            s.period = as_i16(gy.period * 100 + gx.period - 6060);
        } else if (s.mode == 4 && voice_flag) {
            // The voice flag ends a mode 4 sway outright: its count is cleared too, so it does not
            // resume when the flag drops.
            zero(s);
        } else if (s.tick <= 0) {
            s.tick = s.period;
            // A negative amplitude means following another layer: slot 1 first, then slot 0. If
            // neither is visible, the amplitudes themselves become a fixed offset.
            if (s.amp_x < 0) {
                if (r1) s.offset = *r1;
                else if (r0) s.offset = *r0;
                else s.offset = {static_cast<float>(s.amp_x), static_cast<float>(s.amp_y)};
            } else {
                float x = s.amp_x != 0 ? s.amp_x * (2.0f * rng.u24() - 1.0f) * kSwayX : 0.0f;
                float y = s.amp_y != 0 ? s.amp_y * (2.0f * rng.u24() - 1.0f) * kSwayY : 0.0f;
                if (s.mode != 5 && s.ramp > 0) {
                    const float count = s.count, ramp = s.ramp;
                    // Longer ramps hold full strength before fading: 200 gives max(100, 140), so
                    // strength is 1 down to a count of 140 and 0.5 at 70. A ramp of 60 at count 30
                    // gives 0.5.
                    const float f = s.ramp <= 120 ? count / ramp
                                                  : std::min(1.0f, count / std::max(ramp * 0.5f, ramp - 60.0f));
                    x *= f;
                    y *= f;
                }
                s.offset = {x, y};
            }
        }
    }
}

// Works on the 480 x 272 layout grid. The layer's own values come first, then the base parent's
// transform, then the group, since each step builds on the one before. An empty slot gives the
// default result. The caller starts with depth d, and each parent adds one.
ResolvedLayer LayerTable::resolve_transform(size_t s, uint32_t d) const {
    ResolvedLayer out;
    if (s >= kLayerSlots || !records[s]) return out;
    const LayerRecord& r = *records[s];
    const bool second = is_second_title();
    out.x = r.x.sample();
    out.y = r.y.sample_eased();
    out.scale_x = r.scale_x.sample_eased() * r.scale_factor_x;
    out.scale_y = r.scale_y.sample_eased() * r.scale_factor_y;
    out.alpha = r.alpha.sample_eased() * r.alpha_factor;
    out.rotation = r.rotation.sample_hundredths();
    if (r.clip) {
        out.clip_present = 1;
        out.clip_rect = r.clip->rect;
        out.clip_bits = clip_bits_of(r, r.clip->extra_byte);
    }
    // The depth limit ends chains in which layers are each other's parents; past it a layer is
    // resolved as if it had none. A layer naming itself or an empty slot is treated the same way.
    auto usable_parent = [&](const std::optional<uint64_t>& p) {
        return p && *p != s && *p < kLayerSlots && d < 8 && records[*p].has_value();
    };
    if (usable_parent(r.base_parent)) {
        const size_t ps = static_cast<size_t>(*r.base_parent);
        const ResolvedLayer P = resolve_transform(ps, d + 1);
        const LayerRecord& pr = *records[ps];
        std::array<float, 2> anchor{240.0f, 136.0f};  // the centre of the 480 x 272 layout grid
        float g = 1.0f;
        if (const StageImage* img = pr.image()) {
            float w = img->size[0], h = img->size[1];
            if (!second) {
                w = std::trunc(w);
                h = std::trunc(h);
            }
            // The pending size is read, so a new override moves the children before the next
            // commit. It replaces the image's size but not its scale.
            if (pr.pending_size_override) {
                w = (*pr.pending_size_override)[0];
                h = (*pr.pending_size_override)[1];
            }
            anchor = {w * kImageToLayoutX, h * kImageToLayoutY};
            g = img->scale;
        }
        const float rad = P.rotation * kDegToRad;
        // Rotation is done in logical pixels because a grid unit is 4 pixels wide but about 3.97
        // high, and turning on the grid would skew the result. An x of 300 against anchor 240 is
        // 240 pixels, which without rotation comes back as 60 units from the parent.
        const float ox = (out.x * g - anchor[0]) * P.scale_x * kLayoutToLogicalX;
        const float oy = (out.y * g - anchor[1]) * P.scale_y * kLayoutToLogicalY;
        out.x = P.x + (std::cos(rad) * ox - std::sin(rad) * oy) * 0.25f;
        out.y = P.y + (std::sin(rad) * ox + std::cos(rad) * oy) / kLayoutToLogicalY;
        out.scale_x = out.scale_x * g * P.scale_x;
        out.scale_y = out.scale_y * g * P.scale_y;
        out.rotation = out.rotation + P.rotation;
        // A layer's own clip wins; the parent's is inherited only when it has none.
        if (!r.clip) {
            out.clip_present = P.clip_present;
            out.clip_rect = P.clip_rect;
            out.clip_bits = P.clip_bits;
        }
    }
    // Must follow the base parent step, since the rule that tracks rotation needs the sum of both
    // rotations.
    if (out.clip_present) out.clip_angle = clip_angle_for(r.clip_angle, out.rotation);
    if (usable_parent(r.group_parent)) {
        const size_t gs = static_cast<size_t>(*r.group_parent);
        const ResolvedLayer G = resolve_transform(gs, d + 1);
        const LayerRecord& gr = *records[gs];
        if (r.group_alpha_only) {
            out.alpha *= G.alpha;
        } else {
            if (gr.clip) {
                // With a clip, the group's rectangle is the origin of its members, turned from
                // logical pixels to grid units: 192 pixels is 48 units.
                out.x += gr.clip->rect[0] * (480.0f / 1920.0f);
                out.y += gr.clip->rect[1] * (272.0f / 1080.0f);
            } else {
                // Without a clip, members move by the group's distance from the grid centre, so a
                // group at 240, 136 leaves them in place.
                out.x += G.x - 240.0f;
                out.y += G.y - 136.0f;
            }
            out.alpha *= G.alpha;
            // The group's clip replaces whatever the layer had, and a group without one removes
            // even the layer's own. The rectangle may be inherited by the group, but shape, soft
            // width and angle rule are the group record's own.
            if (G.clip_present) {
                out.clip_present = 1;
                out.clip_rect = G.clip_rect;
                out.clip_bits = clip_bits_of(gr, static_cast<uint8_t>(G.clip_bits >> 24));
                out.clip_angle = clip_angle_for(gr.clip_angle, out.rotation);
            } else {
                out.clip_present = 0;
                out.clip_rect = {};
                out.clip_bits = 0;
                out.clip_angle = 0;
            }
        }
    }
    return out;
}

bool LayerTable::any_busy(int32_t slot, uint32_t flags, MotionLoopQuery is_looping) const {
    auto busy = [&](const LayerRecord& r) {
        // A motion that the query reports as looping does not count, since waiting for its end
        // would never finish. Without a query it counts like any other.
        if ((flags & kBusyMotion) && r.motion && !r.motion->finished && !r.motion->paused &&
            !(is_looping && is_looping(r.motion->id)))
            return true;
        if ((flags & kBusyPosition) && (r.x.progress > 0 || r.y.progress > 0)) return true;
        if ((flags & kBusyRotation) && r.rotation.progress > 0) return true;
        if ((flags & kBusyAlpha) && r.alpha.progress > 0) return true;
        return false;
    };
    if (slot < 0) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r && busy(*r); });
    }
    // An empty or invalid slot is not busy, so a caller waiting on it goes on at once.
    if (static_cast<size_t>(slot) >= kLayerSlots || !records[static_cast<size_t>(slot)]) return false;
    return busy(*records[static_cast<size_t>(slot)]);
}

uint64_t layer_snapshot_entry(const LayerTable& table, size_t slot, ImageSizeLookup image_size) {
    constexpr uint64_t kPresent = uint64_t{1} << 40;
    // The same bit that pack() uses for blend_present, together with blend code 255, answers for a
    // slot outside the table.
    if (slot >= kLayerSlots) return kPresent | (uint64_t{255} << 32);
    const auto& rec = table.records[slot];
    if (!rec) {
        // An empty slot answers from what was remembered for it, not with zeros.
        SlotMemo memo = table.cleared_memo[slot];
        if (memo.group_alpha_only == 2) memo.blend_code = 255;
        return memo.pack();
    }
    SlotMemo m;
    // Pending values come first here and below, so the entry shows the layer as the next commit
    // will leave it.
    if (rec->pending_origin) {
        m.x = clamp_i16((*rec->pending_origin)[0]);
        m.y = clamp_i16((*rec->pending_origin)[1]);
    } else if (!is_second_title() && image_size) {
        // Without an origin, the first title falls back to the looked-up size negated; if the
        // lookup finds nothing, both stay at their defaults.
        if (const auto size = image_size(rec->name)) {
            m.x = clamp_i16(-(*size)[0]);
            m.y = clamp_i16(-(*size)[1]);
        }
    }
    m.blend_code = static_cast<uint8_t>(rec->pending_blend.mode != 0 ? rec->pending_blend.number : rec->blend_number);
    m.blend_present = 1;
    m.group_alpha_only = rec->pending_group_alpha_only ? *rec->pending_group_alpha_only : rec->group_alpha_only;
    return m.pack();
}

}  // namespace ostrel::stage
