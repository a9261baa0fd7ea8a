#pragma once
// The three scene effects drawn over the stage: the screen effect's particles (falling
// notes, focus lines, line bursts), the focus effect's split of the scene into three
// shifted colour channels, and the noise layer's film grain. The game owns the state;
// the script step animates it and the frame composition draws it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"
#include "stage/layer_table.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::fx {

// One particle slot; all zero with sub-kind -1 when free.
struct EffectParticle {
    uint64_t keyframe = 0;  // keyframe that placed a line particle
    float x = 0, y = 0;     // 640x448 layout space
    float alpha = 0;
    float vx = 0, vy = 0;  // per sub-step
    float ax = 0, ay = 0;  // per sub-step
    int16_t sub_kind = -1;  // -1 free; 0..2 note kind; 0 focus line; the effect kind for a line
    int16_t age = 0;
    int16_t span = 0;         // animation length or lifetime, sub-steps
    int16_t frame_ticks = 0;  // sub-steps per strip cell
    int16_t frame = 0;        // strip cell shown
    int16_t angle = 0;        // units of pi/32768
};

// The parts "FallNote0", "FallNote1", "FallNote2" and "FocusLine" of "EFFECT_PARTS".
using EffectParts = std::array<render::SharedTexture, 4>;

struct ScreenEffect {
    static constexpr size_t kSlots = 400;
    static constexpr uint64_t kSeed = 0x5CAC1D;

    std::vector<EffectParticle> particles = std::vector<EffectParticle>(kSlots);
    stage::Xorshift64 rng{kSeed};
    uint32_t kind = 0;  // 1..3 notes, 4..33 line effects
    float progress = 0;  // global alpha, 0..1
    float speed = 1.0f;  // progress change per sub-step
    float rate = 0.05f;  // chance per sub-step that a note spawns
    float accumulator = 0;
    int16_t elapsed_frames = 0;
    int16_t spawn_frames = 0;
    uint8_t state = 0;  // 0 off, 1 starting, 2 running, 3 stopping
    std::optional<EffectParts> parts;  // loaded on first draw

    // Off at once: state 0, progress 0, speed 1.
    void turn_off() {
        state = 0;
        progress = 0;
        speed = 1.0f;
    }
};

// The chromatic focus effect. All zero with the game; the focus command starts it.
struct FocusEffect {
    uint32_t kind = 0;  // 0 none, 4 on, 5 fading out
    float strength = 0;
    float target = 0, previous = 0;  // channel value
    float preset_a = 0, preset_b = 0;
    uint32_t counter = 0;
    int32_t sub_steps = 0;  // 0..5
    int32_t phase = 0;      // 0..3333
    float pulse = 0;
    float offset_factor = 0;
    float angle = 0;  // degrees, -30..30
    float accumulator = 0;
    bool wrapped = false;
    bool rising = false;
};

// Starts, restarts or stops the screen effect (the effect commands and a resume).
void screen_effect_set_kind(ScreenEffect& effect, int32_t kind, int32_t frames);

// The particle records of one frame (the state and the part textures are the caller's
// to check).
std::vector<render::DrawItem> screen_effect_items(const ScreenEffect& effect, const EffectParts& parts);

// The noise layer's image this frame: the grain texture at a hashed offset.
std::optional<render::DrawItem> noise_layer_item(const stage::LayerTable& table);

// The three channel tints of a channel value, red, green, blue.
std::array<render::Color, 3> focus_tints(float value);

// The transition as the focus effect reads it.
struct TransitionClock {
    float duration = 0;
    float elapsed = 0;
    uint8_t state = 2;  // 0 running, 1 held, 2 none
};

// True while the focus effect shows: on or fading out, with a strength above 0.
bool focus_effect_shown(const FocusEffect& focus);

// The record that lays the focus effect's channels over the scene: a layer-blend record
// over the whole target, reading what lies under it, the colour map it reads its source
// through, when it needs one, and the moves of its source's colour channels, when it
// reads them moved (see Renderer::draw_items).
struct FocusOverlay {
    render::DrawItem record;
    const render::GpuTexture* colour_map = nullptr;
    std::optional<render::ChannelShifts> shifts;
};

// The focus effect's channel split of `scene` into the ghost channels target (the ghost
// pair is made on first use), and the overlay. None while the effect is not shown. Each
// channel's picture is drawn into a scratch target and from there into the channels. Without `spare` the scratch is `blur` for each channel in
// turn; `spare` is a target of the scene's size whose pixels the caller does not need
// until it draws them anew: the three pictures then go into `blur`, "ghost frame" and
// `spare`, and join the channels in one pass. With `spare`, a scene of alpha 1 in every
// pixel (`scene_opaque`) and tints that each keep a colour channel of their own (red,
// green, blue) at full alpha, the pictures touch none of each other's channels: they are
// drawn into `blur` as one, and the overlay reads `blur` through the map of the tinted
// draw that would lay it into the channels: the same pixels without the channels' pass.
// When moreover every channel moves by whole pixels, nothing is drawn: the overlay reads
// the scene itself, its colour channels moved, through the map of both tinted draws.
std::optional<FocusOverlay> draw_focus_channels(FocusEffect& focus, const TransitionClock& transition,
                                                render::Renderer& renderer, render::FrameEncoder& encoder,
                                                const render::RenderTarget& scene, const render::RenderTarget& blur,
                                                std::optional<std::array<render::RenderTarget, 2>>& ghosts,
                                                const render::RenderTarget* spare, bool scene_opaque);

}  // namespace ostrel::fx
