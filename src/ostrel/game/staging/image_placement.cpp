// Placing pictures into the stage's slots: STCH and SCH2 carry what the slot (or a
// template slot) showed over into the new record, so a changed picture keeps its
// place, size, clip and running shakes; STCG only marks an image seen. CKDP builds an
// analogue clock from five layers and CKTT turns its hands.

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/ascii.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/staging/image_seen.hpp"
#include "game/staging/stage_commands.hpp"
#include "game/model/text_helpers.hpp"
#include "stage/image_adapter.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;
using stage::LayerRecord;
using stage::Tween;

// The centre of the 480x272 layout, where a layer without a position goes.
constexpr float kLayoutCentreX = 240, kLayoutCentreY = 136;
// The first title marks the seen bit of STCG's image index only below this.
constexpr uint64_t kFirstTitleSeenIndexLimit = 2701;
// The second title's STCG looks up images below this index only.
constexpr uint64_t kSecondTitleSeenIndexLimit = 2881;
// Clip angles are kept in hundredths of a degree within -180..180 degrees.
constexpr int32_t kFullTurn = 36000, kHalfTurn = 18000;
// Script alphas.
constexpr int32_t kAlphaMax = 255;

// The clock: CKDP and CKTT take a first slot below this; five slots follow it.
constexpr int32_t kClockSlotLimit = 35;
// A hand turn of CKTT: linear easing, ending after 19 animation ticks.
constexpr int32_t kHandTurnKind = 70;
// After 18 ticks 4096 - 18 * 227 leaves 10, so the nineteenth takes it past 0.
constexpr int16_t kHandTurnProgress = 4096, kHandTurnStep = -227;
// The shadows' offset factor: slightly less than 1/1024 (bit pattern 3A7FFFD5).
const float kShadowFactor = std::bit_cast<float>(uint32_t{0x3A7FFFD5});

struct ClockPart {
    const char* image;
    std::array<float, 2> pivot, origin;  // the face's come from its image
    std::array<float, 2> offset;         // 640x480 clock units; the shadows add (dx, dy)
    bool shadow;
    int32_t alpha;
    int32_t priority;
    enum { Face, Hour, Minute } angle;
};
// The position in this table is the slot offset from the clock's first slot. set_clock_time relies
// on it: 1 and 2 are the hour hand and its shadow, 3 and 4 the minute hand and its shadow. The
// priorities rank both shadows between the face and the hands.
constexpr std::array<ClockPart, 5> kClockParts{{
    {"img1242", {0, 0}, {0, 0}, {0, 0}, false, 255, 100, ClockPart::Face},
    {"img1244", {41.5f, 388.0f}, {-41.0f, -388.0f}, {0, -92}, false, 255, 103, ClockPart::Hour},
    {"img1244_02_02", {46.2f, 394.0f}, {-46.0f, -394.0f}, {0, -93}, true, 64, 101, ClockPart::Hour},
    {"img1246", {37.5f, 513.0f}, {-37.0f, -513.0f}, {0, -124}, false, 255, 104, ClockPart::Minute},
    {"img1246_02_02", {42.5f, 517.5f}, {-42.0f, -517.0f}, {0, -124}, true, 64, 102, ClockPart::Minute},
}};
// The shadows are black silhouettes: colour mode 1 with multipliers 0.
constexpr int32_t kSilhouetteMode = 1;

// Hour and minute hand angles in hundredths of a degree, in wrapping 32-bit arithmetic.
int32_t hour_angle(int32_t h, int32_t m) {
    // 30 degrees per hour and half a degree per minute, less one turn for each full six hours:
    // 7:30 gives 21000 + 1500 - 36000 = -13500, that is -135 degrees. Hours 0..11 with minutes
    // 0..59 stay within -180..180.
    return wrap_sub(wrap_add(wrap_mul(h, 3000), wrap_mul(m, 50)), wrap_mul(h / 6, kFullTurn));
}
// Six degrees per minute, less a turn from minute 30 on: 45 gives 27000 - 36000 = -9000.
int32_t minute_angle(int32_t m) { return wrap_sub(wrap_mul(m, 600), wrap_mul(m / 30, kFullTurn)); }

// Gives a copy, or none both for a slot out of range and for an empty one, so callers have a
// single case to test.
std::optional<LayerRecord> clone_of(const stage::LayerTable& table, int32_t slot) {
    if (slot < 0 || size_t(slot) >= stage::kLayerSlots) return std::nullopt;
    return table.records[size_t(slot)];
}

// A new record: the content at (x, y) with everything else at its placement default.
LayerRecord fresh_record(std::string name, stage::LayerContent content, float x, float y, int32_t priority) {
    LayerRecord r;
    r.name = std::move(name);
    r.content = std::move(content);
    r.x = Tween::at(x);
    r.y = Tween::at(y);
    r.priority = priority;
    r.blend_number = -1;
    r.blend = stage::kBlendAlpha;
    r.fade_from = kAlphaMax;
    r.pending_show = true;
    return r;
}

// Cuts toward 0, which puts origins on whole units: a size of 41.5 leads to an origin of -41.
std::array<float, 2> truncated(std::array<float, 2> v) { return {std::trunc(v[0]), std::trunc(v[1])}; }
std::array<float, 2> negated(std::array<float, 2> v) { return {-v[0], -v[1]}; }

// The sway fields the sway commands set up; the running values (count, delay) apart.
void copy_sway_setup(stage::SwayState& to, const stage::SwayState& from) {
    to.start_amp_x = from.start_amp_x;
    to.start_amp_y = from.start_amp_y;
    to.start_period = from.start_period;
    to.count_copy = from.count_copy;
    to.delay_copy = from.delay_copy;
    to.ramp = from.ramp;
    to.start_mode = from.start_mode;
}

// A hand's current angle in hundredths of a degree, as a signed 16-bit value.
int16_t hand_angle(const std::optional<LayerRecord>& r) {
    if (!r) return 0;
    // A pending rotation is newer than the stored one and wins; set_clock_time clears it for that
    // reason.
    const float degrees = r->pending_rotation.value_or(r->rotation.base);
    return static_cast<int16_t>(static_cast<uint16_t>(round_sat<int32_t>(degrees * 100.0f)));
}

}  // namespace

bool Game::run_image_command(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case command_code("STCH"):
    case command_code("SCH2"):
    case command_code("STCG"):
        place_image_layer(renderer, cmd);
        return true;
    case command_code("CKDP"):
        place_clock(renderer, cmd);
        return true;
    case command_code("CKTT"):
        set_clock_time(cmd);
        return true;
    default:
        return false;
    }
}

void Game::mark_image_seen(std::string_view name) {
    // Names without an id are passed over.
    if (const auto id = PersistentRecords::image_seen_id(*this, name)) bitset_test_and_set(seen_bits, *id);
}

void Game::place_image_layer(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    if (cmd.name == "STCG") {
        const auto name = CommandArgs::get(cmd, 0);
        if (!name) return;
        const auto index = assets->image_index_of(*name);
        if (!index) return;
        if (!second_title()) {
            // The first title uses the image index itself as the bit number, while the second goes
            // through the id looked up for the upper-case name.
            if (*index < kFirstTitleSeenIndexLimit) bitset_test_and_set(seen_bits, *index);
        } else if (*index < kSecondTitleSeenIndexLimit) {
            mark_image_seen(ascii::upper(*name));
        }
        return;
    }
    const bool stch = cmd.code == command_code("STCH");
    const int32_t slot = CommandArgs::int_or(cmd, 0, -1);
    const auto name_arg = CommandArgs::get(cmd, 1);
    if (!name_arg) return;
    const std::string name(*name_arg);
    const auto arg = [&](size_t i) { return CommandArgs::int_(cmd, i); };

    // The records to carry over from: a template slot, else what the slot holds.
    std::optional<LayerRecord> templ;
    // A missing or negative argument 18 means no template, and so does a template slot that is
    // empty.
    if (const auto t = arg(18); t && *t >= 0) templ = clone_of(layers, *t);
    const std::optional<LayerRecord> existing = clone_of(layers, std::max(slot, 0));
    // The template wins over the slot's own record. The pointer refers to the local copies above,
    // so these must stay unchanged while it is in use.
    const LayerRecord* source = templ ? &*templ : existing ? &*existing : nullptr;

    std::optional<std::string> variant;
    // Arguments 9 and 10 name a variant: "pic" with 2 and 1 gives "pic_02_01". Both must be
    // present and at least one nonzero, and an unknown variant name is dropped in favour of the
    // plain one.
    if (const auto a = arg(9), b = arg(10); a && b && (*a != 0 || *b != 0)) {
        std::string v = fmt::format("{}_{:02}_{:02}", name, *a, *b);
        if (assets->image_index_of(v)) variant = std::move(v);
    }

    // The record keeps the upper-case name, so the same-picture test further down does not depend
    // on how the script spelled it.
    std::string upper = ascii::upper(name);
    stage::LayerContent content;
    if (upper == "BLACK") {
        content = stage::LayerColour{0, 0, 0};
    } else if (upper == "WHITE") {
        content = stage::LayerColour{1, 1, 1};
    } else {
        std::shared_ptr<const stage::StageImage> image;
        if (variant) image = stage::shared_stage_image(assets->texture(renderer, *variant, {}));
        if (!image) image = stage::shared_stage_image(assets->texture(renderer, name, {}));
        // No layer has been changed yet, so a picture that fails to load leaves the slot as it
        // was.
        if (!image) return;
        content = std::move(image);
    }

    // An explicit position wins, then the source's position at this moment, even in the middle of
    // a move, then the layout centre.
    const float x = arg(2) ? float(*arg(2)) : source ? source->x.sample() : kLayoutCentreX;
    const float y = arg(3) ? float(*arg(3)) : source ? source->y.sample_eased() : kLayoutCentreY;
    // Slot 3 defaults to 30. SCH2 takes over the source's priority, a pending one first, while
    // STCH goes back to the default unless argument 6 is given.
    int32_t priority = wrap_mul(slot, 10);
    if (const auto p = arg(6)) priority = *p;
    else if (!stch && source) priority = source->pending_priority.value_or(source->priority);

    if (!second_title()) mark_image_seen(variant ? *variant : name);

    LayerRecord r = fresh_record(std::move(upper), std::move(content), x, y, priority);
    if (source) {
        const LayerRecord& s = *source;
        // Sampling into a fixed value ends a running scale, alpha or rotation tween at the point
        // it has reached.
        r.scale_x = Tween::at(s.scale_x.sample_eased());
        r.scale_y = Tween::at(s.scale_y.sample_eased());
        r.alpha = Tween::at(s.alpha.sample_eased());
        r.rotation = Tween::at(s.rotation.sample_hundredths());
        r.pending_rotation = s.pending_rotation;
        r.base_parent = s.pending_base_parent ? *s.pending_base_parent : s.base_parent;
        r.clip = s.clip;
        r.clip_soft_width = s.clip_soft_width;
        // A pending value is one the source has not taken on yet, so it goes before the current
        // one; the offset below follows the same rule.
        r.clip_angle = s.pending_clip_angle.value_or(s.clip_angle);
        r.offset = s.pending_offset.value_or(s.offset);
        r.haze.fade_in_end = s.haze.fade_in_end;
        r.haze.fade_out_total = s.haze.fade_out_total;
        r.haze.fade_out_left = s.haze.fade_out_left;
        r.haze.frame_fraction = s.haze.frame_fraction;
    }
    if (templ) {
        // The group and the quake come from a template alone; the slot's own earlier record does
        // not hand them on.
        r.group_parent = templ->group_parent;
        r.quake = templ->quake;
    }
    if (existing) {
        // The running count and delay stay those of the slot, even when a template supplies the
        // setup.
        r.sway = existing->sway;
        if (templ) {
            copy_sway_setup(r.sway, templ->sway);
        } else {
            // Without a template the slot's sway stops.
            copy_sway_setup(r.sway, stage::SwayState{});
            r.sway.count = 0;
            r.sway.delay = 0;
        }
    }
    // A picture still waiting to be shown does not count as already shown, unless its record was
    // itself shared. Marking the new record shared also makes refresh_layer_grade leave it alone.
    if (!templ && existing && existing->name == r.name && (!existing->pending_show || existing->content_shared)) {
        // The same picture already shown: keep its record, grade and tint; the texture
        // fetched above is released with the replaced content.
        r.content_shared = true;
        r.content = existing->content;
        r.tint = existing->tint;
        r.shader_kind = existing->shader_kind;
        r.grade_request = existing->grade_request;
    }
    if (templ) {
        const stage::StageImage* t_image = templ->image();
        const stage::StageImage* r_image = r.image();
        if (t_image && r_image) {
            const auto t_size = templ->pending_size_override.value_or(layer_anchor(*t_image, second_title()));
            // Carries over the template's size difference, not its size: a template anchor of 100
            // enlarged to 120 turns a new anchor of 150 into 170. The origin is then derived from
            // the result.
            const std::array<float, 2> size{r_image->anchor[0] + (t_size[0] - t_image->anchor[0]),
                                            r_image->anchor[1] + (t_size[1] - t_image->anchor[1])};
            r.pending_size_override = r.size_override = size;
            r.pending_origin = r.origin = negated(truncated(size));
        }
        r.tint = templ->tint;
        r.shader_kind = templ->shader_kind;
        r.colour_mode = templ->colour_mode;
        r.colour_mul = templ->colour_mul;
        r.grade_factors = templ->grade_factors;
        const grade::GradeRequest& g = templ->grade_request;
        // A request with preset 0 and both factors at 1 changes nothing and is not carried. Any
        // other has to be applied again, because the new picture has not been graded with it.
        if ((g.preset != 0 || g.brightness != 1.0f || g.contrast != 1.0f) && r.image()) {
            r.grade_request = g;
            r.regrade_pending = true;
        }
    }

    const int32_t default_blend = var(var_names::kDefaultBlend);
    const auto index = assets->image_index_of(name);
    const bool fixed_blend =
        index && *index < assets->exe_tables.images.size() && assets->exe_tables.images[size_t(*index)].attr_bit0;
    if (default_blend <= 0 || fixed_blend) {
        r.blend_number = -1;
        r.blend = stage::kBlendAlpha;
    } else {
        // The low byte is read as signed, so 3 stays 3 while 255 becomes -1 and selects plain
        // alpha blending.
        const auto b = static_cast<int8_t>(static_cast<uint8_t>(default_blend & 0xFF));
        r.blend_number = b;
        r.blend = b < 0 ? stage::kBlendAlpha : script_blend_mode(b, second_title());
    }

    if (const auto s = arg(4)) {
        // In thousandths: 1500 gives 1.5 on both axes. Without the argument the carried scales
        // stay.
        r.scale_x = r.scale_y = Tween::at(float(*s) / 1000.0f);
    }
    const auto alpha = arg(5);
    if (alpha) r.alpha = Tween::at(float(std::clamp(*alpha, 0, kAlphaMax)) / float(kAlphaMax));
    else if (stch) r.alpha = Tween::at(1.0f);
    // A negative argument takes the layer out of its group; a missing one keeps the template's
    // group.
    if (const auto g = arg(11)) r.group_parent = *g >= 0 ? std::optional<uint64_t>(uint64_t(*g)) : std::nullopt;
    if (arg(12) || arg(13) || arg(14) || arg(15)) {
        // Each edge can be given alone; the others keep the carried clip's values, or the defaults
        // if there was no clip.
        stage::LayerClip clip = r.clip.value_or(stage::LayerClip{});
        for (size_t i = 0; i < 4; ++i)
            if (const auto v = arg(12 + i)) clip.rect[i] = float(*v);
        r.clip = clip;
    }
    if (const auto w = arg(16)) r.clip_soft_width = static_cast<uint16_t>(*w);
    // The shape is not carried over: without argument 17 it goes back to 0.
    r.clip_shape = static_cast<uint8_t>(CommandArgs::int_or(cmd, 17, 0));
    // This comes after the clip arguments and overrides them. A layer that names its own slot as
    // group keeps its own clip, and a group slot that is empty removes the clip.
    if (r.group_parent && *r.group_parent != uint64_t(int64_t(slot)) && *r.group_parent < stage::kLayerSlots) {
        // A grouped layer is cut by its group's clip.
        const auto& group = layers.records[size_t(*r.group_parent)];
        r.clip = group ? group->clip : std::nullopt;
        r.clip_soft_width = group ? group->clip_soft_width : 0;
        r.clip_shape = group ? group->clip_shape : 0;
    }
    if (const auto a = arg(19)) {
        // After the remainder one correction is enough: 27000 becomes -9000 and -20000 becomes
        // 16000. The result fits in 16 bits.
        int32_t angle = *a % kFullTurn;
        if (angle < -kHalfTurn) angle += kFullTurn;
        if (angle > kHalfTurn) angle -= kFullTurn;
        r.clip_angle = static_cast<int16_t>(angle);
    }
    // STCH or an explicit alpha starts with no fade running; SCH2 without one carries on the fade
    // of its source.
    if (stch || alpha) {
        r.fade_from = static_cast<int16_t>(alpha ? std::clamp(*alpha, 0, kAlphaMax) : kAlphaMax);
        r.fade_ticks = 0;
        r.fade_ease = 0;
    } else if (const LayerRecord* f = templ ? &*templ : existing ? &*existing : nullptr) {
        r.fade_from = f->fade_from;
        r.fade_ticks = f->fade_ticks;
        r.fade_ease = f->fade_ease;
    }

    // Comes last because the group lookup above still reads the table, and r is given away by the
    // move.
    layers.replace_layer(slot, std::move(r));
    reload_layers = true;
}

void Game::place_clock(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    const auto first = CommandArgs::int_(cmd, 0);
    if (!first || *first < 0 || *first >= kClockSlotLimit) return;
    const int32_t h = CommandArgs::int_or(cmd, 1, 0), m = CommandArgs::int_or(cmd, 2, 0);
    const int32_t hour = hour_angle(h, m), minute = minute_angle(m);
    // The clock's centre in its 640x480 space.
    const float cx = (float(CommandArgs::int_or(cmd, 3, 0)) + 820.0f) * 640.0f / 1280.0f;
    // Takes the clock from 1280x720 to 640x480 units. With arguments of 0 the centre is (410,
    // 423.3), which the placement below turns back into (820, 635).
    const float cy = (float(CommandArgs::int_or(cmd, 4, 0)) + 635.0f) * 480.0f / 720.0f;
    const float s = float(CommandArgs::int_or(cmd, 5, 1000)) / 1000.0f;
    // At scale 1 the shadows are shifted by about 2.1 and 4.1 clock units; the shift grows with
    // the scale.
    const float dx = s * 9.0f * 480.0f * kShadowFactor * 640.0f / 1280.0f;
    const float dy = s * 13.0f * 272.0f / 576.0f * 480.0f / 720.0f;
    const int32_t colour_mode = CommandArgs::int_or(cmd, 6, 0);

    for (size_t k = 0; k < kClockParts.size(); ++k) {
        const ClockPart& part = kClockParts[k];
        const int32_t slot = *first + int32_t(k);
        auto texture = assets->texture(renderer, part.image, {});
        if (!texture) texture = assets->texture(renderer, "BG_ERROR", {});
        // A part without any texture is skipped and leaves its slot alone; the other parts are
        // still placed.
        if (!texture) continue;
        auto image = stage::shared_stage_image(texture);

        std::array<float, 2> pivot = part.pivot, origin = part.origin;
        if (part.angle == ClockPart::Face) {
            const format::ImageInfo* info = assets->image_info(part.image);
            // The face turns about the middle of its picture, using the listed size when there is
            // one and the texture's size otherwise.
            const std::array<float, 2> size = info ? info->size : image->size;
            pivot = {size[0] / 2.0f, size[1] / 2.0f};
            origin = negated(truncated(pivot));
        }

        const auto& existing = layers.records[size_t(slot)];
        LayerRecord r;
        if (existing) {
            // Starts from the whole old record, so settings not written below, such as the clip,
            // survive a new CKDP.
            r = *existing;
            r.name = part.image;
            r.pending_show = true;
            r.content_shared = existing->name == part.image && (!existing->pending_show || existing->content_shared);
            // A different picture must not keep the tint, shader or grade made for the old one.
            if (!r.content_shared) {
                r.content = image;
                r.tint.reset();
                r.shader_kind = 0;
                r.grade_request = {};
                r.regrade_pending = false;
            }
        } else {
            r = fresh_record(part.image, image, 0, 0, part.priority);
        }
        const std::array<float, 2> offset{part.offset[0] + (part.shadow ? dx : 0.0f),
                                          part.offset[1] + (part.shadow ? dy : 0.0f)};
        r.x = Tween::at((cx + offset[0]) * 2.0f);
        r.y = Tween::at((cy + offset[1]) * 1.5f);
        r.scale_x = r.scale_y = Tween::at(s);
        r.alpha = Tween::at(float(part.alpha) / float(kAlphaMax));
        r.priority = part.priority;
        r.blend_number = -1;
        r.blend = stage::kBlendAlpha;
        // A priority still waiting from an earlier command would otherwise compete with the one
        // just set.
        r.pending_priority.reset();
        r.pending_size_override = pivot;
        r.pending_origin = origin;
        const int32_t angle = part.angle == ClockPart::Hour ? hour : part.angle == ClockPart::Minute ? minute : 0;
        r.pending_rotation = float(angle) / 100.0f;
        r.colour_mode = part.shadow ? kSilhouetteMode : colour_mode;
        // Mode 1 means black for every part, so passing 1 as argument 6 turns the face and hands
        // into silhouettes too.
        r.colour_mul = r.colour_mode == kSilhouetteMode ? stage::LayerColour{0, 0, 0} : stage::LayerColour{1, 1, 1};
        layers.replace_layer(slot, std::move(r));
        // Has to follow replace_layer, because it looks the record up in the table.
        refresh_layer_grade(layers, slot);
    }
    reload_layers = true;
}

void Game::set_clock_time(const vm::ScriptCommand& cmd) {
    const auto first = CommandArgs::int_(cmd, 0);
    if (!first || *first < 0 || *first >= kClockSlotLimit) return;
    const int32_t h = CommandArgs::int_or(cmd, 1, 0), m = CommandArgs::int_or(cmd, 2, 0);
    const size_t n = size_t(*first);
    // Both angles are read before any turn overwrites them. The shadows use the angle of their
    // hand and not their own, so the pair moves together.
    const int16_t current_hour = hand_angle(layers.records[n + 1]);
    const int16_t current_minute = hand_angle(layers.records[n + 3]);
    const auto turn = [&](size_t slot, int32_t to, int16_t from) {
        auto& r = layers.records[slot];
        if (!r) return;
        const float target = float(to) / 100.0f;
        // Stores the target and the difference still to cover: from 90 to -135 degrees the
        // difference is 225, which shrinks to 0 during the turn.
        r->rotation = Tween{target, float(from) / 100.0f - target, kHandTurnKind, kHandTurnProgress, kHandTurnStep};
        // Left in place, the pending rotation would take precedence over the turn when hand_angle
        // next reads this hand.
        r->pending_rotation.reset();
    };
    const int32_t hour = hour_angle(h, m), minute = minute_angle(m);
    turn(n + 1, hour, current_hour);
    turn(n + 2, hour, current_hour);
    turn(n + 3, minute, current_minute);
    turn(n + 4, minute, current_minute);
}

}  // namespace ostrel::game
