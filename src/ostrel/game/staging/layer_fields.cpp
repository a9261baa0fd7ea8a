// Stage commands that write a layer's pending fields (committed with the next layer
// reload), set its pivot, clear layers and wait for layers to come to rest.

#include <cmath>

#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// The clip angle of STRR: -100000 follows the rotation; other values fold into
// -18000..18000 hundredths of a degree.
int16_t clip_angle_of(std::optional<int32_t> v) {
    if (!v) return 0;
    if (*v == -100000) return -32768;
    // The remainder keeps its sign, so one correction is enough: 27000 becomes -9000 and -27000
    // becomes 9000. The marker -32768 lies outside this range and cannot arise from a real angle.
    int32_t r = *v % 36000;
    if (r > 18000) r -= 36000;
    if (r < -18000) r += 36000;
    return int16_t(r);
}

void set_group_alpha_only(Game& g, int32_t n, bool on) {
    if (n < 0 || size_t(n) >= stage::kLayerSlots) return;
    // A used layer takes the flag as a pending field; for an unused slot it goes into the memo
    // kept for cleared layers.
    if (stage::LayerRecord* rec = used_layer(g.layers, n)) {
        rec->pending_group_alpha_only = on;
        return;
    }
    stage::SlotMemo& memo = g.layers.cleared_memo[size_t(n)];
    if (memo.group_alpha_only == 2) {
        // A memo holding 2 is replaced as a whole when the flag is turned on, and stays untouched
        // when it is turned off.
        if (on) memo = stage::SlotMemo{0, 0, 255, 0, 1};
    } else {
        memo.group_alpha_only = on ? 1 : 0;
    }
}

void clear_layers(Game& g, int32_t n) {
    if (n >= int32_t(stage::kLayerSlots)) return;
    const auto image_size = [&g](std::string_view name) { return g.image_table_size(name); };
    // A negative n covers all slots; otherwise the range holds one slot, so 5 runs from 5 up to
    // but not including 6.
    const size_t first = n < 0 ? 0 : size_t(n);
    const size_t last = n < 0 ? stage::kLayerSlots : size_t(n) + 1;
    for (size_t slot = first; slot < last; ++slot) {
        // The snapshot reads the layer as it still stands, so it must be taken before the layers
        // are cleared below.
        g.layers.cleared_memo[slot] = stage::SlotMemo::unpack(stage::layer_snapshot_entry(g.layers, slot, image_size));
        g.layers.rule_masks[slot].first.reset();
    }
    g.layers.clear_layers(n);
    g.reload_layers = true;
}

void wait_for_layers(Game& g, int32_t n, int32_t mask) {
    // Any number outside the slots is passed on as -1.
    const int32_t slot = n >= 0 && n < int32_t(stage::kLayerSlots) ? n : -1;
    // The wait state is set only if something is busy now; otherwise g.wait is left as it was.
    if (g.layers.any_busy(slot, uint32_t(mask), [&g](uint32_t id) { return g.motion.is_looping(id); }))
        g.wait = WaitState::layer_wait(slot, mask);
}

// STPV: the pivot of used layer n, as a size override and origin.
void set_pivot(Game& g, const vm::ScriptCommand& cmd) {
    // A missing layer number becomes -1 here, not 0 as in run_layer_field_command.
    stage::LayerRecord* rec = used_layer(g.layers, CommandArgs::int_or(cmd, 0, -1));
    if (!rec) return;
    const auto [ox, oy] = g.variant_offset(rec->name);
    std::array<float, 2> size{0, 0};
    float scale = 1.0f;
    if (const stage::StageImage* image = rec->image()) {
        size = image->size;
        if (!g.second_title()) size = {std::trunc(size[0]), std::trunc(size[1])};
        scale = image->scale;
    }
    // An axis without an argument keeps this size, where a pending override wins over the image's
    // own. The variant offset is added only to an axis that is given.
    if (rec->pending_size_override) size = *rec->pending_size_override;
    const auto dx = CommandArgs::int_(cmd, 1), dy = CommandArgs::int_(cmd, 2);
    // The same conversion as for motion channels 6 and 7: 300 at scale 1 gives 399.996 plus the
    // variant offset.
    const float x = dx ? ox + float(*dx) * 1.875f / 0.46875f * scale * 0.33333f : size[0];
    const float y = dy ? oy + float(*dy) * 1.875f * 576.0f / 272.0f * scale * 362.0f / 1080.0f : size[1];
    // The size changes at once as well as at the next reload, while the origin is written only as
    // pending.
    rec->pending_size_override = rec->size_override = std::array{x, y};
    rec->pending_origin = std::array{std::trunc(-x), std::trunc(-y)};
    // The argument is in hundredths, so 4500 gives 45.
    if (const auto rot = CommandArgs::int_(cmd, 3)) rec->pending_rotation = float(*rot) / 100.0f;
}

}  // namespace

// Returns whether the code belongs to this group, not whether a layer changed: a known command on
// an unused layer still returns true.
bool run_layer_field_command(Game& g, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, 0);
    switch (cmd.code) {
    case command_code("SACL"):
        set_group_alpha_only(g, n, CommandArgs::int_or(cmd, 1, 0) != 0);
        return true;
    case command_code("STCC"):
        clear_layers(g, n);
        return true;
    case command_code("STPV"):
        set_pivot(g, cmd);
        return true;
    case command_code("STCF"):
        wait_for_layers(g, CommandArgs::int_or(cmd, 0, -1), CommandArgs::int_or(cmd, 1, 63));
        return true;
    case command_code("SBAS"):
    case command_code("STCP"):
    case command_code("STBR"):
    case command_code("STRR"):
    case command_code("SOXY"):
        // These commands share the layer lookup below and are told apart by the second switch.
        break;
    default:
        return false;
    }
    stage::LayerRecord* rec = used_layer(g.layers, n);
    if (!rec) return true;
    switch (cmd.code) {
    case command_code("SBAS"): {
        const int32_t p = CommandArgs::int_or(cmd, 1, -1);
        // A number outside the slots, or none at all, removes the base parent at the next reload.
        rec->pending_base_parent = p >= 0 && p < int32_t(stage::kLayerSlots) ? std::optional<uint64_t>(uint64_t(p))
                                                                              : std::optional<uint64_t>();
        break;
    }
    case command_code("STCP"):
        rec->pending_priority = CommandArgs::int_or(cmd, 1, 0);
        break;
    case command_code("STBR"): {
        const auto w = CommandArgs::int_(cmd, 2);
        // The third argument wins when it is zero or more, cut to its low byte, so 300 becomes 44;
        // otherwise the second argument is used whole.
        const int32_t number = w && *w >= 0 ? (*w & 0xFF) : CommandArgs::int_or(cmd, 1, 0);
        rec->pending_blend = {number, script_blend_mode(number, g.second_title())};
        break;
    }
    case command_code("STRR"):
        rec->pending_clip_angle = clip_angle_of(CommandArgs::int_(cmd, 1));
        break;
    case command_code("SOXY"):
        // The offsets are arguments 3 and 4, counted from 0, and are narrowed to 16 bits.
        rec->pending_offset = {int16_t(CommandArgs::int_or(cmd, 3, 0)), int16_t(CommandArgs::int_or(cmd, 4, 0))};
        break;
    default:
        break;
    }
    return true;
}

}  // namespace ostrel::game
