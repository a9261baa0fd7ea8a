// The game's stage in the display block, and back.
//
// Where each saved-layer field goes (both titles unless noted; "slot" is the layer slot):
//   image              the image table index of the name; a colour fill is "WHITE" when
//                      all three colours are exactly 1.0, else "BLACK"
//   layer bits, bit 6  group_alpha_only
//   layer byte         blend_code
//   x, y               x * 0.5, y * 2 / 3
//   opacity            alpha * 255 + 0.001, truncated; a layer with a motion takes the
//                      motion's alpha at its clock rounded to whole frames instead, where
//                      the motion has alpha keys there
//   number             priority
//   rotation           rotation * 100, rounded
//   width, height      size_override, else the image table's size (first title: truncated)
//   scales             scale * 1000, rounded
//   parent link        base_parent (-1: none)
//   second link        group_parent (-1: none); the second title, which has no second
//                      link, keeps it in the third word of its own group (2404)
//   motion word        motion id - 1, clamped to int16, with the motion kind in bits
//                      12..14 (only ids up to 4096 come back whole); timed motion: the
//                      value as int16, the clock rounded to milliseconds, the value as
//                      int32 (where slots written before the clock was kept hold it)
//   word A, word B     offset
//   rectangle (+extra) clip rectangle (and soft width), rounded; byte C = clip_shape + 1
//                      when a clip is set, else 0; word D = clip_angle
//   first-title group  the two quake slots: kinds (low and high byte of one word),
//                      delays, durations, and per slot a 24-byte record of the six words
//   second-title group the sway: its kind in the second-title byte, then delay, count,
//                      start amplitudes x and y, start period and ramp in the six arrays
//   kind byte, code    noise_variant of a noise layer (layer kind 1); the second title
//                      also keeps that number - 1 in its own kind byte (4564), which
//                      the rebuild leaves unread: the kind byte holds the number whole
//   word E             grade_preset
//   factor pair        brightness and contrast (1.0 when absent), then stage_words
//   layer record       byte 0 tail_byte, byte 1 shader_kind, bytes 2..5 the origin,
//                      bytes 6..8 the tint, bytes 9..16 stage_extra, byte 17 the blend
//                      number + 1 when a blend number is set
// A slot without a saved layer takes the side list's entry: flag byte set -> opacity 255
// and the layer byte (second title: its first two group words 255); state bit 0 -> layer
// bit 6; the entry's x and y -> bytes 2..5 of the layer record.
//
// What does not come back: colour fills (they return as the images "WHITE" and
// "BLACK"), colour_mul, fade and fade_saved, zero origins and
// rectangles, a tint of exactly white, a size equal to the image's own, the blend code
// of a side-list entry whose flag byte is clear, and side-list entries of slots that
// hold a layer. Values come back within their stored precision.

#include "assets/asset_store.hpp"
#include "game/snapshot/display_state.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"

namespace ostrel::game {
namespace {

using savedata::DisplayBlockLayout;
using savedata::DisplayStateBlock;
using savedata::kDisplaySlots;

constexpr uint8_t kFirstFlagBit = 0x40;
constexpr uint32_t kNoiseLayerKind = 1;
constexpr int16_t kNoLink = -1;
constexpr uint32_t kMotionIdBits = 0x0FFF;
constexpr uint32_t kMotionKindShift = 12;
constexpr uint32_t kMotionKindBits = 0x7000;
constexpr uint8_t kFullOpacity = 255;
constexpr int16_t kSideListGroupWord = 255;
// Layer record bytes.
constexpr uint32_t kRecTail = 0, kRecShader = 1, kRecX = 2, kRecY = 4, kRecTint = 6, kRecExtra = 9, kRecBlend = 17;
// Timed motion: the places in the 12-byte entry.
constexpr uint32_t kTimedMotionValue16 = 0, kTimedMotionTime = 4, kTimedMotionValue = 8;
constexpr double kFramesPerMs = 60.0 / 1000.0;

int16_t link_of(const std::optional<uint64_t>& slot) {
    return slot && *slot < kDisplaySlots ? int16_t(*slot) : kNoLink;
}

std::optional<uint64_t> link_from(int16_t v) {
    if (v < 0 || uint32_t(v) >= kDisplaySlots) return std::nullopt;
    return uint64_t(v);
}

// The group word of the second title that keeps group_parent.
uint32_t second_title_link(const DisplayBlockLayout& l) { return l.title2_words + 2 * savedata::kWordArrayStride; }

void put_side_list_entry(DisplayStateBlock& b, uint32_t i, const stage::SlotMemo& memo) {
    const DisplayBlockLayout& l = b.layout();
    if (memo.group_alpha_only == 2) return;  // unset
    if (memo.blend_present != 0) {
        b.set_i16(l.opacity, i, kFullOpacity);
        b.set_u8(l.layer_byte, i, memo.blend_code);
        if (l.second_title) {
            b.set_i16(l.title2_words, i, kSideListGroupWord);
            b.set_i16(l.title2_words + savedata::kWordArrayStride, i, kSideListGroupWord);
        }
    }
    if ((memo.group_alpha_only & 1) != 0) b.set_u8(l.layer_bits, i, uint8_t(b.u8(l.layer_bits, i) | kFirstFlagBit));
    b.set_i16(l.layer_record, i, memo.x, savedata::kLayerRecordEntry, kRecX);
    b.set_i16(l.layer_record, i, memo.y, savedata::kLayerRecordEntry, kRecY);
}

std::optional<std::array<float, 2>> image_size(const Game& game, int64_t index) {
    if (index < 0 || uint64_t(index) >= game.assets->exe_tables.images.size()) return std::nullopt;
    std::array<float, 2> size = game.assets->exe_tables.images[size_t(index)].size;
    if (!game.second_title())
        for (float& v : size) v = std::trunc(v);
    return size;
}

// The stored opacity: the layer's own, or for a layer with a motion the motion's alpha
// at its clock rounded to whole frames, where the motion's keys give one.
int16_t opacity_of(const Game& game, const SavedLayer& s) {
    const int16_t own = trunc_sat<int16_t>(double(s.alpha) * 255.0 + 0.001);
    if (!s.motion.present()) return own;
    const SavedMotion& m = s.motion.value;
    const double frames = std::round(double(m.time_ms) * kFramesPerMs);
    const auto [valid, alpha] = game.motion.sample_key_at(m.id, float(frames / kFramesPerMs), float(own));
    // The alpha channel counts 0..255, as the stage applies it.
    return valid ? trunc_sat<int16_t>(std::clamp(double(alpha), 0.0, 255.0)) : own;
}

int16_t motion_word_of(const SavedMotion& m) {
    const auto id = uint16_t(std::clamp<int64_t>(int64_t(m.id) - 1, INT16_MIN, INT16_MAX));
    return int16_t((id & ~kMotionKindBits) | ((uint32_t(m.kind) << kMotionKindShift) & kMotionKindBits));
}

void display_state_put_layer(const Game& game, DisplayStateBlock& b, uint32_t i, const SavedLayer& s) {
    const DisplayBlockLayout& l = b.layout();
    using savedata::kLayerRecordEntry;
    std::string name;
    if (s.name)
        name = *s.name;
    else if (s.fill.present())
        name = s.fill.value == Rgb{1.0f, 1.0f, 1.0f} ? "WHITE" : "BLACK";
    const auto index = game.assets->image_index_of(name);
    const int64_t image = index && *index <= uint64_t(INT16_MAX) ? int64_t(*index) : -1;
    b.set_i16(l.image, i, int16_t(image));
    b.set_u8(l.layer_bits, i, (s.group_alpha_only & 1) != 0 ? kFirstFlagBit : 0);
    b.set_u8(l.layer_byte, i, s.blend_code);
    b.set_f32(l.x, i, float(double(s.x) * 0.5));
    b.set_f32(l.y, i, float(double(s.y) * 2.0 / 3.0));
    b.set_i16(l.opacity, i, opacity_of(game, s));
    b.set_i16(l.number, i, int16_t(std::clamp<int32_t>(s.priority, INT16_MIN, INT16_MAX)));
    b.set_i32(l.rotation, i, round_sat<int32_t>(double(s.rotation) * 100.0));
    const auto size = s.size_override ? s.size_override : image_size(game, image);
    if (size) {
        b.set_f32(l.width, i, (*size)[0]);
        b.set_f32(l.height, i, (*size)[1]);
    }
    b.set_i16(l.first_scale, i, round_sat<int16_t>(double(s.scale_x) * 1000.0));
    b.set_i16(l.second_scale, i, round_sat<int16_t>(double(s.scale_y) * 1000.0));
    b.set_i16(l.parent_link, i, link_of(s.base_parent));
    b.set_i16(l.second_title ? second_title_link(l) : l.second_link, i, link_of(s.group_parent));
    if (s.motion.present()) {
        const SavedMotion& m = s.motion.value;
        using savedata::kTimedMotionEntry;
        b.set_i16(l.motion_word, i, motion_word_of(m));
        b.set_i16(l.timed_motion, i, int16_t(uint16_t(m.value)), kTimedMotionEntry, kTimedMotionValue16);
        b.set_i32(l.timed_motion, i, round_sat<int32_t>(m.time_ms), kTimedMotionEntry, kTimedMotionTime);
        b.set_i32(l.timed_motion, i, int32_t(m.value), kTimedMotionEntry, kTimedMotionValue);
    }
    b.set_i16(l.word_a, i, s.offset.first);
    b.set_i16(l.word_b, i, s.offset.second);
    if (s.clip.present()) {
        for (uint32_t k = 0; k < 4; ++k)
            b.set_i16(l.rectangle, i, round_sat<int16_t>(s.clip.value.rect[k]), savedata::kRectangleEntry, 2 * k);
        b.set_i16(l.rectangle_extra, i, round_sat<int16_t>(s.clip.value.soft_width));
        b.set_u8(l.byte_c, i, uint8_t(std::min<uint32_t>(s.clip_shape + 1u, 255u)));
    }
    b.set_i16(l.word_d, i, s.clip_angle);
    if (!l.second_title) {
        b.set_i16(l.title1_kinds, i, int16_t(s.shake[0].kind | (s.shake[1].kind << 8)));
        for (uint32_t q = 0; q < 2; ++q) {
            b.set_i16(l.title1_delays + q * savedata::kWordArrayStride, i, s.shake[q].delay);
            b.set_i16(l.title1_durations + q * savedata::kWordArrayStride, i, s.shake[q].duration);
            for (uint32_t w = 0; w < 6; ++w)
                b.set_i16(l.title1_records, i, s.shake[q].words[w], savedata::kTitle1RecordEntry, 12 * q + 2 * w);
        }
    } else {
        const SavedShake& sway = s.shake[0];
        b.set_u8(l.title2_byte, i, sway.kind);
        const int16_t words[6] = {sway.delay, sway.duration, sway.words[0], sway.words[1], sway.words[2],
                                  sway.words[3]};
        for (uint32_t w = 0; w < 6; ++w) b.set_i16(l.title2_sway + w * savedata::kWordArrayStride, i, words[w]);
    }
    if (s.layer_kind == kNoiseLayerKind) {
        const auto variant = uint8_t(std::clamp<int32_t>(s.noise_variant, 0, 255));
        b.set_u8(l.kind_byte, i, variant);
        b.set_u8(l.kind_code, i, savedata::display_kind_code(variant, l.second_title));
        if (l.second_title) b.set_u8(l.title2_kind, i, uint8_t(variant - 1));
    }
    if (s.grade_preset != 0) b.set_i16(l.word_e, i, int16_t(std::clamp<int32_t>(s.grade_preset, INT16_MIN, INT16_MAX)));
    b.set_f32(l.factor_pair, i, s.brightness.present() ? s.brightness.value : 1.0f, savedata::kFactorPairEntry, 0);
    b.set_f32(l.factor_pair, i, s.contrast.present() ? s.contrast.value : 1.0f, savedata::kFactorPairEntry, 4);
    b.set_i32(l.factor_pair, i, int32_t(s.stage_words[0]), savedata::kFactorPairEntry, 8);
    b.set_i32(l.factor_pair, i, int32_t(s.stage_words[1]), savedata::kFactorPairEntry, 12);
    b.set_u8(l.layer_record, i, s.tail_byte, kLayerRecordEntry, kRecTail);
    b.set_u8(l.layer_record, i, s.shader_kind, kLayerRecordEntry, kRecShader);
    if (s.origin) {
        b.set_i16(l.layer_record, i, round_sat<int16_t>((*s.origin)[0]), kLayerRecordEntry, kRecX);
        b.set_i16(l.layer_record, i, round_sat<int16_t>((*s.origin)[1]), kLayerRecordEntry, kRecY);
    }
    if (s.tint.present())
        for (uint32_t c = 0; c < 3; ++c)
            b.set_u8(l.layer_record, i, uint8_t(std::clamp(round_sat<int32_t>(double(s.tint.value[c]) * 255.0), 0, 255)),
                     kLayerRecordEntry, kRecTint + c);
    for (uint32_t k = 0; k < 8; ++k)
        b.set_u8(l.layer_record, i, uint8_t(s.stage_extra >> (8 * k)), kLayerRecordEntry, kRecExtra + k);
    if (s.blend.present())
        b.set_u8(l.layer_record, i, uint8_t(std::clamp<int32_t>(s.blend.value, 0, 254) + 1), kLayerRecordEntry,
                 kRecBlend);
}

SavedLayer take_layer(const Game& game, const DisplayStateBlock& b, uint32_t i, const std::string& name,
                      int64_t image) {
    const DisplayBlockLayout& l = b.layout();
    using savedata::kLayerRecordEntry;
    SavedLayer s;
    s.empty = false;
    s.name = name;
    s.group_alpha_only = (b.u8(l.layer_bits, i) & kFirstFlagBit) != 0 ? 1 : 0;
    s.blend_code = b.u8(l.layer_byte, i);
    s.x = float(double(b.f32(l.x, i)) * 2.0);
    s.y = float(double(b.f32(l.y, i)) * 3.0 / 2.0);
    s.alpha = float(double(b.i16(l.opacity, i)) / 255.0);
    s.priority = b.i16(l.number, i);
    s.rotation = float(double(b.i32(l.rotation, i)) / 100.0);
    const std::array<float, 2> size{b.f32(l.width, i), b.f32(l.height, i)};
    if (size != image_size(game, image)) s.size_override = size;
    s.scale_x = float(double(b.i16(l.first_scale, i)) / 1000.0);
    s.scale_y = float(double(b.i16(l.second_scale, i)) / 1000.0);
    s.base_parent = link_from(b.i16(l.parent_link, i));
    s.group_parent = link_from(b.i16(l.second_title ? second_title_link(l) : l.second_link, i));
    if (const int16_t word = b.i16(l.motion_word, i); word != kNoLink) {
        using savedata::kTimedMotionEntry;
        const uint32_t id = (uint32_t(uint16_t(word)) & kMotionIdBits) + 1;
        const auto value = uint32_t(b.i32(l.timed_motion, i, kTimedMotionEntry, kTimedMotionValue));
        const auto value16 = int16_t(uint16_t(value));
        float time = float(b.i32(l.timed_motion, i, kTimedMotionEntry, kTimedMotionTime));
        // A slot written before the clock was kept has no 16-bit copy of the value; its
        // clock is the value.
        if (b.i16(l.timed_motion, i, kTimedMotionEntry, kTimedMotionValue16) != value16) time = float(value16);
        const auto kind = uint8_t((uint32_t(uint16_t(word)) & kMotionKindBits) >> kMotionKindShift);
        if (game.motion.has_keys(id)) s.motion = {1, SavedMotion{id, value, kind, time}};
    }
    s.offset = {b.i16(l.word_a, i), b.i16(l.word_b, i)};
    if (const uint8_t c = b.u8(l.byte_c, i); c != 0) {
        s.clip.flag = 1;
        for (uint32_t k = 0; k < 4; ++k)
            s.clip.value.rect[k] = b.i16(l.rectangle, i, savedata::kRectangleEntry, 2 * k);
        s.clip.value.soft_width = b.i16(l.rectangle_extra, i);
        s.clip_shape = uint8_t(c - 1);
    }
    s.clip_angle = b.i16(l.word_d, i);
    if (!l.second_title) {
        const auto kinds = uint16_t(b.i16(l.title1_kinds, i));
        for (uint32_t q = 0; q < 2; ++q) {
            SavedShake& shake = s.shake[q];
            shake.kind = uint8_t(kinds >> (8 * q));
            shake.delay = b.i16(l.title1_delays + q * savedata::kWordArrayStride, i);
            shake.duration = b.i16(l.title1_durations + q * savedata::kWordArrayStride, i);
            for (uint32_t w = 0; w < 6; ++w)
                shake.words[w] = b.i16(l.title1_records, i, savedata::kTitle1RecordEntry, 12 * q + 2 * w);
        }
    } else {
        SavedShake& sway = s.shake[0];
        sway.kind = b.u8(l.title2_byte, i);
        const auto word = [&](uint32_t w) { return b.i16(l.title2_sway + w * savedata::kWordArrayStride, i); };
        sway.delay = word(0);
        sway.duration = word(1);
        for (uint32_t w = 0; w < 4; ++w) sway.words[w] = word(2 + w);
        s.fade_saved = 1;
    }
    if (b.u8(l.kind_code, i) != 0) {
        s.layer_kind = kNoiseLayerKind;
        s.noise_variant = b.u8(l.kind_byte, i);
    }
    s.grade_preset = b.i16(l.word_e, i);
    s.brightness = {1, b.f32(l.factor_pair, i, savedata::kFactorPairEntry, 0)};
    s.contrast = {1, b.f32(l.factor_pair, i, savedata::kFactorPairEntry, 4)};
    s.stage_words = {uint32_t(b.i32(l.factor_pair, i, savedata::kFactorPairEntry, 8)),
                     uint32_t(b.i32(l.factor_pair, i, savedata::kFactorPairEntry, 12))};
    s.tail_byte = b.u8(l.layer_record, i, kLayerRecordEntry, kRecTail);
    s.shader_kind = b.u8(l.layer_record, i, kLayerRecordEntry, kRecShader);
    const int16_t ox = b.i16(l.layer_record, i, kLayerRecordEntry, kRecX);
    const int16_t oy = b.i16(l.layer_record, i, kLayerRecordEntry, kRecY);
    if (ox != 0 || oy != 0) s.origin = std::array<float, 2>{float(ox), float(oy)};
    const std::array<uint8_t, 3> tint{b.u8(l.layer_record, i, kLayerRecordEntry, kRecTint),
                                      b.u8(l.layer_record, i, kLayerRecordEntry, kRecTint + 1),
                                      b.u8(l.layer_record, i, kLayerRecordEntry, kRecTint + 2)};
    if (tint != std::array<uint8_t, 3>{255, 255, 255})
        s.tint = {1, Rgb{float(tint[0] / 255.0), float(tint[1] / 255.0), float(tint[2] / 255.0)}};
    for (uint32_t k = 0; k < 8; ++k)
        s.stage_extra |= uint64_t(b.u8(l.layer_record, i, kLayerRecordEntry, kRecExtra + k)) << (8 * k);
    if (const uint8_t blend = b.u8(l.layer_record, i, kLayerRecordEntry, kRecBlend); blend != 0)
        s.blend = {1, int32_t(blend) - 1};
    return s;
}

stage::SlotMemo take_side_list_entry(const DisplayStateBlock& b, uint32_t i) {
    const DisplayBlockLayout& l = b.layout();
    const bool flag = b.i16(l.opacity, i) == kFullOpacity;
    const bool first = (b.u8(l.layer_bits, i) & kFirstFlagBit) != 0;
    const int16_t x = b.i16(l.layer_record, i, savedata::kLayerRecordEntry, kRecX);
    const int16_t y = b.i16(l.layer_record, i, savedata::kLayerRecordEntry, kRecY);
    stage::SlotMemo memo;
    if (!flag && !first && x == 0 && y == 0) return memo;  // unset
    memo.x = x;
    memo.y = y;
    memo.blend_present = flag ? 1 : 0;
    memo.blend_code = flag ? b.u8(l.layer_byte, i) : 0;
    memo.group_alpha_only = first ? 1 : 0;
    return memo;
}

}  // namespace

DisplayStateBlock capture_display_block(const Game& game, std::span<const SavedLayer> layers,
                                        std::span<const stage::SlotMemo> memos, uint8_t display_value,
                                        uint64_t scene_number) {
    DisplayStateBlock b = DisplayStateBlock::blank();
    const DisplayBlockLayout& l = b.layout();
    if (l.second_title) b.set_i16(l.scene_flag, 0, savedata::display_scene_flag(scene_number));
    b.set_u8(l.display_value, 0, display_value);
    for (uint32_t i = 0; i < kDisplaySlots; ++i) {
        if (i < layers.size() && !layers[i].empty)
            display_state_put_layer(game, b, i, layers[i]);
        else if (i < memos.size())
            put_side_list_entry(b, i, memos[i]);
    }
    return b;
}

RebuiltStage rebuild_stage(const Game& game, const DisplayStateBlock& block) {
    const DisplayBlockLayout& l = block.layout();
    const auto& images = game.assets->exe_tables.images;
    RebuiltStage out;
    out.layers.resize(kDisplaySlots);
    out.slot_memos.resize(kDisplaySlots);
    out.display_value = block.u8(l.display_value, 0);
    for (uint32_t i = 0; i < kDisplaySlots; ++i) {
        const int16_t image = block.i16(l.image, i);
        if (image >= 0 && size_t(image) < images.size())
            out.layers[i] = take_layer(game, block, i, images[size_t(image)].name, image);
        else
            out.slot_memos[i] = take_side_list_entry(block, i);
    }
    return out;
}

// ---- the game's own stage

namespace {

uint8_t blend_code_of(uint8_t mode) {
    switch (render::BlendMode(mode)) {
    case render::BlendMode::Add: return 1;
    case render::BlendMode::Sub: return 2;
    case render::BlendMode::Multiply: return 3;
    case render::BlendMode::Screen: return 4;
    case render::BlendMode::Opaque: return 5;
    default: return 0;
    }
}

// `clock_ms`: the game's motion clock of the slot.
SavedLayer saved_layer_of(const stage::LayerRecord& r, bool second_title, float clock_ms) {
    SavedLayer s;
    if (r.pending_show) return s;
    s.empty = false;
    s.group_parent = r.group_parent;
    s.base_parent = r.pending_base_parent ? *r.pending_base_parent : r.base_parent;
    if (const auto* colour = std::get_if<stage::LayerColour>(&r.content)) {
        s.fill = {1, Rgb{colour->r, colour->g, colour->b}};
    } else {
        s.name = r.name;
    }
    s.stage_words = {r.rule_on, uint32_t(r.rule_number)};
    s.layer_kind = r.layer_kind;
    s.noise_variant = r.noise_variant;
    const Rgb mul{r.colour_mul.r, r.colour_mul.g, r.colour_mul.b};
    if (r.colour_mode == 1)
        s.tint = {1, mul};
    else if (mul != Rgb{1, 1, 1})
        s.colour_mul = {1, mul};
    if (r.clip) s.clip = {1, SavedClip{r.clip->rect, float(r.clip_soft_width)}};
    s.brightness = {1, r.grade_factors[0]};
    s.contrast = {1, r.grade_factors[1]};
    s.blend = {1, r.pending_blend.mode != 0 ? r.pending_blend.number : r.blend_number};
    s.stage_extra = uint64_t(std::bit_cast<uint32_t>(r.grade_factors[2])) |
                    (uint64_t(std::bit_cast<uint32_t>(r.grade_factors[3])) << 32);
    if (r.motion) {
        const stage::LayerMotion& m = *r.motion;
        // The game moves its clock back to the binding's value when they disagree (a
        // command rebound the motion), so the value wins then.
        const float time = trunc_sat<int16_t>(clock_ms) == m.value ? clock_ms : float(m.value);
        const auto kind = uint8_t((m.finished ? SavedMotion::kFinished : 0) | (m.paused ? SavedMotion::kPaused : 0));
        s.motion = {1, SavedMotion{m.id, uint32_t(uint16_t(m.value)), kind, time}};
    }
    s.size_override = r.pending_size_override;
    s.origin = r.pending_origin;
    s.x = r.x.base;
    s.y = r.y.base;
    s.scale_x = r.scale_x.base;
    s.scale_y = r.scale_y.base;
    s.alpha = r.alpha.base;
    s.rotation = r.pending_rotation ? *r.pending_rotation : r.rotation.base;
    s.priority = r.pending_priority ? *r.pending_priority : r.priority;
    if (!second_title) {
        for (size_t q = 0; q < 2; ++q) {
            const stage::QuakeSlot& k = r.quake[q];
            s.shake[q] = SavedShake{k.delay, k.duration, k.kind, {k.amp_x, k.amp_y, k.p0, k.p1, k.p2, k.p3}};
        }
    } else {
        const stage::SwayState& w = r.sway;
        const bool idle = w.start_mode == 0 && w.start_amp_x == 0 && w.start_amp_y == 0 && w.start_period == 0 &&
                          w.delay_copy == 0 && w.count_copy == 0 && w.ramp == 0 && w.amp_x == 0 && w.amp_y == 0;
        s.shake[0] = SavedShake{w.delay_copy, w.count_copy, uint8_t(idle ? 0 : w.start_mode + 1),
                                {w.start_amp_x, w.start_amp_y, w.start_period, w.ramp, 0, 0}};
        s.fade_saved = 1;
        const auto alpha_now = uint64_t(uint16_t(trunc_sat<int16_t>(double(r.alpha.sample()) * 255.0 + 0.001)));
        s.fade = uint64_t(uint16_t(r.fade_from)) | (alpha_now << 16) | (uint64_t(uint16_t(r.fade_ticks)) << 32) |
                 (uint64_t(r.fade_ease) << 48);
    }
    s.grade_preset = r.colour_mode >= 2 ? r.colour_mode : 0;
    s.offset = r.pending_offset ? *r.pending_offset : r.offset;
    s.clip_angle = r.pending_clip_angle ? *r.pending_clip_angle : r.clip_angle;
    s.group_alpha_only = (r.pending_group_alpha_only ? *r.pending_group_alpha_only : r.group_alpha_only) ? 1 : 0;
    s.tail_byte = r.rule_flip;
    s.blend_code = blend_code_of(r.pending_blend.mode != 0 ? r.pending_blend.mode : r.blend);
    s.shader_kind = r.shader_kind;
    s.clip_shape = r.clip_shape;
    return s;
}

}  // namespace

std::vector<SavedLayer> Game::capture_layer_states() const {
    std::vector<SavedLayer> out(stage::kLayerSlots);
    for (size_t i = 0; i < stage::kLayerSlots; ++i)
        if (layers.records[i]) out[i] = saved_layer_of(*layers.records[i], second_title(), motion_clock_ms[i]);
    return out;
}

std::vector<uint8_t> Game::capture_display_state() const {
    const std::vector<SavedLayer> saved = capture_layer_states();
    return capture_display_block(*this, saved, layers.cleared_memo, effect_request, scene_index).take_bytes();
}

}  // namespace ostrel::game
