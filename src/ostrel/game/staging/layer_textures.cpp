// A saved layer made a layer record again, its graded image taken from the asset
// store: what a restored position and the save-slot previews show. The record comes
// back at rest (tweens finished, nothing pending) except for a fade of the second
// title that was running, which starts again from the alpha it had.

#include "game/staging/layer_textures.hpp"

#include <bit>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "stage/image_adapter.hpp"

namespace ostrel::game {
namespace {

using stage::LayerColour;
using stage::LayerRecord;
using stage::Tween;

// Shader codes a saved layer may carry over; any other draws as a sprite.
constexpr uint8_t kShaderMono = 3, kShaderNega = 4;
// Blend codes below this are the hardware blends after `Alpha` (Add .. Opaque).
constexpr uint8_t kBlendCodeLimit = 6;

LayerColour colour_of(const Rgb& c) { return {c[0], c[1], c[2]}; }

void restore_shakes(LayerRecord& r, const SavedLayer& s, bool second_title) {
    if (!second_title) {
        for (size_t q = 0; q < 2; ++q) {
            const SavedShake& k = s.shake[q];
            stage::QuakeSlot& slot = r.quake[q];
            slot.kind = k.kind;
            slot.delay = k.delay;
            slot.duration = k.duration;
            std::tie(slot.amp_x, slot.amp_y, slot.p0, slot.p1, slot.p2, slot.p3) =
                std::tuple{k.words[0], k.words[1], k.words[2], k.words[3], k.words[4], k.words[5]};
        }
        return;
    }
    // The second title keeps its sway in the first shake record: kind = mode + 1.
    const SavedShake& k = s.shake[0];
    if (k.kind == 0) return;
    stage::SwayState& w = r.sway;
    w.mode = int32_t(k.kind) - 1;
    w.start_mode = uint8_t(k.kind - 1);
    w.amp_x = w.start_amp_x = k.words[0];
    w.amp_y = w.start_amp_y = k.words[1];
    w.period = w.start_period = k.words[2];
    w.ramp = k.words[3];
    w.count = w.count_copy = k.duration;
    w.delay = w.delay_copy = k.delay;
}

}  // namespace

grade::GradeRequest saved_layer_grade(const SavedLayer& s) {
    grade::GradeRequest g;
    if (s.grade_preset >= 2 && grade::grade_preset_lookup(uint32_t(s.grade_preset))) g.preset = s.grade_preset;
    if (s.brightness.present()) g.brightness = s.brightness.value;
    if (s.contrast.present()) g.contrast = s.contrast.value;
    return g;
}

std::optional<stage::LayerRecord> Game::prepare_layer_textures(render::Renderer& renderer, const SavedLayer& s) {
    if (s.empty) return std::nullopt;
    const grade::GradeRequest g = saved_layer_grade(s);
    LayerRecord r;
    if (!s.name) {
        if (!s.fill.present()) return std::nullopt;
        r.content = colour_of(s.fill.value);
    } else {
        const assets::SharedImage image = assets->texture(renderer, *s.name, g);
        if (!image) return std::nullopt;
        r.content = stage::shared_stage_image(image);
        r.name = *s.name;
    }
    r.grade_request = g;
    r.grade_factors = {g.brightness, g.contrast, std::bit_cast<float>(uint32_t(s.stage_extra)),
                       std::bit_cast<float>(uint32_t(s.stage_extra >> 32))};
    if ((s.layer_kind & 0xFF) != 0) load_noise_textures(renderer);

    r.group_parent = s.group_parent;
    r.base_parent = s.base_parent;
    r.rule_on = s.stage_words[0];
    r.rule_number = int32_t(s.stage_words[1]);
    if (s.tint.present()) r.tint = colour_of(grade::grade_levels_pair(g, s.tint.value));
    r.layer_kind = s.layer_kind;
    r.noise_variant = s.noise_variant;
    r.x = Tween::at(s.x);
    r.y = Tween::at(s.y);
    r.scale_x = Tween::at(s.scale_x);
    r.scale_y = Tween::at(s.scale_y);
    r.alpha = Tween::at(s.alpha);
    r.rotation = Tween::at(s.rotation);
    restore_shakes(r, s, second_title());
    r.size_override = r.pending_size_override = s.size_override;
    r.origin = r.pending_origin = s.origin;
    if (s.clip.present()) {
        r.clip = stage::LayerClip{};
        r.clip->rect = s.clip.value.rect;
        r.clip_soft_width = uint16_t(trunc_sat<int16_t>(s.clip.value.soft_width));
    }
    if (s.motion.present())
        r.motion = stage::LayerMotion{s.motion.value.id, false, false, int16_t(uint16_t(s.motion.value.value))};
    r.priority = s.priority;
    r.blend_number = s.blend.present() ? s.blend.value : -1;
    r.colour_mode = s.tint.present() ? 1 : s.grade_preset;
    if (s.tint.present()) r.colour_mul = colour_of(s.tint.value);
    else if (s.colour_mul.present()) r.colour_mul = colour_of(s.colour_mul.value);
    r.offset = s.offset;
    if (s.fade_saved == 1) {
        r.fade_from = int16_t(uint16_t(s.fade));
        r.fade_ticks = int16_t(uint16_t(s.fade >> 32));
        r.fade_ease = uint8_t(s.fade >> 48);
    } else {
        r.fade_from = round_sat<int16_t>(s.alpha * 255.0f);
    }
    r.clip_angle = s.clip_angle;
    r.group_alpha_only = s.group_alpha_only != 0;
    r.shader_kind = s.shader_kind == kShaderMono || s.shader_kind == kShaderNega ? s.shader_kind : 0;
    if (s.blend.present() && s.blend.value >= 0)
        r.blend = script_blend_mode(s.blend.value, second_title());
    else
        r.blend = s.blend_code < kBlendCodeLimit ? uint8_t(stage::kBlendAlpha + s.blend_code) : stage::kBlendAlpha;
    r.clip_shape = s.clip_shape;
    r.rule_flip = s.tail_byte;

    // A fade that was running goes on from the alpha it had when it was saved.
    if (s.fade_saved == 1 && r.fade_ticks > 0)
        r.alpha = stage::restarted_alpha_fade(r, s.alpha, int16_t(uint16_t(s.fade >> 16)));
    return r;
}

}  // namespace ostrel::game
