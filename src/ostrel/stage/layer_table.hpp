#pragma once
// The stage's 40 layer slots: each used slot holds an image or a flat colour with its
// animated position, scales, alpha and rotation, its parents, blend, clip, heat haze,
// shake state and motion binding. Commands write pending fields that commit_pending
// applies together; tick_effects advances the animations once per frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/query_ref.hpp"
#include "grade/grade.hpp"
#include "motion/easing.hpp"
#include "stage/stage_image.hpp"

namespace ostrel::stage {

inline constexpr size_t kLayerSlots = 40;
inline constexpr uint64_t kXorshiftSeed = 0x9E3779B97F4A7C15ull;
// One animation tick, in milliseconds: 1000 / 60 cut to eight digits.
inline constexpr float kTickMs = 16.666666f;
// Blend mode bytes the table itself chooses.
inline constexpr uint8_t kBlendAlpha = 25;
inline constexpr uint8_t kBlendPsNoAlpha = 18;

// The shared xorshift64 generator of the shakes.
struct Xorshift64 {
    uint64_t state = kXorshiftSeed;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Uniform in [0, 1) from the top 24 bits.
    float u24() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
    // Uniform from the top 31 bits; the factor is 2^-31 to five digits, so the top value is
    // slightly below 1.
    float u31() { return static_cast<float>(next() >> 33) * 4.6566e-10f; }
};

using motion::Tween;

struct LayerColour {
    float r = 0, g = 0, b = 0;
    bool operator==(const LayerColour&) const = default;
};
using LayerContent = std::variant<std::shared_ptr<const StageImage>, LayerColour>;

// Shake of the first title; two per record, their offsets add up.
struct QuakeSlot {
    std::array<float, 2> offset{};  // 640x448 units
    int16_t amp_x = 0, amp_y = 0, p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    int16_t cur_amp_a = 0, cur_amp_b = 0, cur_period_a = 0, cur_period_b = 0, sign_a = 0, sign_b = 0;
    int16_t delay = 0;     // ticks before the start
    int16_t duration = 0;  // 0 idle, below 1 endless
    int16_t elapsed = 0;   // capped at 30000
    int16_t counter_a = 0, counter_b = 0;
    uint8_t kind = 0;      // 0 none, 1 random jumps, 2 wave, 3 double random wave
    bool operator==(const QuakeSlot&) const = default;
};

// Shake of the second title.
struct SwayState {
    std::array<float, 2> offset{};  // 640x448 units
    int32_t mode = 0;  // 0, 4, 5 jitter; 1 wander; 2 decaying wave; 3 pulse
    int16_t start_amp_x = 0, start_amp_y = 0, start_period = 0;
    int16_t count_copy = 0, delay_copy = 0;
    int16_t ramp = 0;
    int16_t amp_x = 0, amp_y = 0;
    int16_t period = 0;
    int16_t count = 0;  // remaining ticks; 0 off, negative endless
    int16_t delay = 0;
    int16_t tick = 0;   // countdown to the next refresh
    uint8_t start_mode = 0;
    bool operator==(const SwayState&) const = default;
};

struct HazeState {
    uint32_t on = 0;
    std::array<float, 9> params{};  // x freq add, x phase, x amp, y freq add, y phase, y amp, amp factor, freq factor, speed
    float fade_in_ms = 0;
    int32_t active = 0;
    int32_t phase = 0;  // whole frames modulo 31416
    int32_t fade_in_end = 0;
    int32_t fade_out_total = 0;
    int32_t fade_out_left = 0;
    float frame_fraction = 0;
    bool operator==(const HazeState&) const = default;
};

struct LayerClip {
    std::array<float, 4> rect{};  // 1920x1080 units: x, y, width, height
    float angle = 0;              // degrees, derived
    uint16_t extra_u16 = 0;
    uint8_t extra_byte_a = 0;
    uint8_t extra_byte = 0;       // passed on in bits 24..31 of clip_bits
    bool operator==(const LayerClip&) const = default;
};

// A layer's motion binding. The two flags mirror the motion state the game advances:
// either one set means that waits do not wait for the motion, so a motion that ends
// (every motion not known to loop ends at its duration) releases a waiting script.
struct LayerMotion {
    uint32_t id = 0;
    bool finished = false;
    bool paused = false;
    int16_t value = 0;
    bool operator==(const LayerMotion&) const = default;
};

struct PendingBlend {
    int32_t number = 0;
    uint8_t mode = 0;  // 0 = unchanged
    bool operator==(const PendingBlend&) const = default;
};

struct LayerRecord {
    std::optional<uint64_t> group_parent;
    std::optional<uint64_t> base_parent;
    // Outer none: unchanged; inner none: remove the parent.
    std::optional<std::optional<uint64_t>> pending_base_parent;
    std::optional<int32_t> pending_priority;
    PendingBlend pending_blend;
    std::optional<int16_t> pending_clip_angle;
    std::optional<std::pair<int16_t, int16_t>> pending_offset;
    std::optional<bool> pending_group_alpha_only;
    std::string name;
    LayerContent content = LayerColour{};
    std::optional<LayerColour> tint;
    std::optional<float> pending_rotation;
    uint32_t rule_on = 0;
    int32_t rule_number = 0;
    uint32_t layer_kind = 0;
    int32_t noise_variant = 0;
    grade::GradeRequest grade_request;
    Tween x, y, scale_x = Tween::at(1), scale_y = Tween::at(1), alpha = Tween::at(1), rotation;
    float scale_factor_x = 1, scale_factor_y = 1;
    std::array<QuakeSlot, 2> quake{};
    SwayState sway;
    // Brightness and contrast factors, then two values the grade commands keep.
    std::array<float, 4> grade_factors{1, 1, 0, 0};
    std::optional<std::array<float, 2>> size_override, origin;
    std::optional<std::array<float, 2>> pending_size_override, pending_origin;
    HazeState haze;
    std::optional<LayerClip> clip;
    std::optional<LayerMotion> motion;
    int32_t priority = 0;
    int32_t blend_number = 0;
    int32_t colour_mode = 0;
    LayerColour colour_mul{1, 1, 1};
    float alpha_factor = 1;
    std::pair<int16_t, int16_t> offset{};
    int16_t fade_from = 0;
    int16_t fade_ticks = 0;
    int16_t clip_angle = 0;  // 0 none, -32768 follow the rotation, else hundredths of a degree
    uint16_t clip_soft_width = 0;
    bool pending_show = false;
    bool content_shared = false;
    bool regrade_pending = false;
    bool group_alpha_only = false;
    uint8_t shader_kind = 0;
    uint8_t blend = kBlendAlpha;
    uint8_t clip_shape = 0;
    uint8_t fade_ease = 0;
    uint8_t rule_flip = 0;

    const StageImage* image() const;
};

// The alpha fade a layer starts again from `current` (its alpha x 255 now) towards
// `base`: from the record's fade start, with its easing, over its fade ticks (which
// must be positive).
Tween restarted_alpha_fade(const LayerRecord& r, float base, int16_t current);

// What a stage-clear command remembered of a slot, packed as layer_snapshot_entry.
struct SlotMemo {
    int16_t x = 0, y = 0;
    uint8_t blend_code = 0;
    uint8_t blend_present = 0;
    uint8_t group_alpha_only = 2;  // 2: memo unset
    uint64_t pack() const;
    static SlotMemo unpack(uint64_t v);
    bool operator==(const SlotMemo&) const = default;
};

struct ResolvedLayer {
    uint32_t clip_present = 0;
    std::array<float, 4> clip_rect{};
    float clip_angle = 0;
    uint32_t clip_bits = 0;
    float x = 0, y = 0, alpha = 0, scale_x = 0, scale_y = 0, rotation = 0;
};

// Busy flags of any_busy.
inline constexpr uint32_t kBusyPosition = 0x01;
inline constexpr uint32_t kBusyRotation = 0x04;
inline constexpr uint32_t kBusyAlpha = 0x08;
inline constexpr uint32_t kBusyMotion = 0x20;

// Answers whether a motion id loops.
using MotionLoopQuery = QueryRef<bool(uint32_t motion_id)>;
// The image-table size (width, height) of an image name, none when not found.
using ImageSizeLookup = QueryRef<std::optional<std::array<float, 2>>(std::string_view name)>;

struct LayerTable {
    std::array<std::optional<LayerRecord>, kLayerSlots> records;
    std::array<SlotMemo, kLayerSlots> cleared_memo{};
    std::array<std::pair<SharedTexture, uint8_t>, kLayerSlots> rule_masks{};
    std::array<bool, kLayerSlots> slot_used{};
    std::string group_log;
    uint8_t group_flag = 0;
    uint8_t group_blend = kBlendAlpha;
    uint8_t group_state = 0;
    uint8_t group_alpha = 0;
    std::array<float, 2> stage_offset{};
    std::optional<std::pair<SharedTexture, SharedTexture>> noise_textures;
    SharedTexture noise_slot;
    Xorshift64 rng;
    uint32_t frame_counter = 0;
    float rule_soft = 128.0f;
    float tick_accumulator = 0;
    bool voice_flag = false;
    bool backdrop = false;

    // Empty slots; the rule softness follows the current title.
    LayerTable();

    void replace_layer(int32_t slot, LayerRecord record);
    // One slot, or all of them when negative; out of range does nothing.
    void clear_layers(int32_t slot);
    void commit_pending();
    void tick_effects(float dt_ms);
    ResolvedLayer resolve_transform(size_t slot, uint32_t depth = 0) const;
    bool any_busy(int32_t slot, uint32_t flags, MotionLoopQuery is_looping) const;

private:
    void animation_tick();
    void tick_quakes();
    void tick_sways();
};

// Position, blend code and group flag of a slot for the state capture, packed as
// x bits 0..15, y 16..31, blend code 32..39, bit 40, group flag 48..55.
uint64_t layer_snapshot_entry(const LayerTable& table, size_t slot, ImageSizeLookup image_size);

}  // namespace ostrel::stage
