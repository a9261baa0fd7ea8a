// Stage commands that give layers a rule mask, the noise layer and heat haze.

#include <bit>
#include <fmt/core.h>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// Works out the mask code first, then updates up to three things in turn: the second title's
// softness, the layer's record, and the slot's mask texture. A slot number outside the table ends
// the command before any of them changes.
void set_rule_mask(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, 0);
    if (n < 0 || n >= int32_t(stage::kLayerSlots)) return;
    const int32_t a = CommandArgs::int_or(cmd, 1, 0);
    const int32_t b = CommandArgs::int_or(cmd, 2, 0);
    // The low 12 bits hold a - 1 and the top 4 hold b, so a = 5 with b = 2 gives 0x2004, which
    // loads RULE_05 with flip 2. Read as a signed number, a negative code means no rule: that
    // covers 0xFFFF and also a b with bit 3 set.
    const uint16_t code = a > 0 ? uint16_t((uint32_t(b) << 12) | uint32_t(a - 1)) : uint16_t(0xFFFF);
    // While skipping, the layer keeps the rule it had.
    if (g.fast_forward || g.skip) return;
    if (g.second_title()) {
        const int32_t soft = CommandArgs::int_or(cmd, 3, 64);
        g.layers.rule_soft = soft >= 1 && soft <= 254 ? float(soft) : 64.0f;
    }
    const int16_t signed_code = int16_t(code);
    if (stage::LayerRecord* rec = used_layer(g.layers, n)) {
        rec->rule_on = signed_code >= 0 ? 1 : 0;
        rec->rule_number = a;
        rec->rule_flip = signed_code > 0 ? uint8_t(code >> 12) : 0;
    }
    // slot_used is tested apart from the record, so the record may have changed above while the
    // mask stays as it was.
    if (!g.layers.slot_used[size_t(n)]) return;
    auto& mask = g.layers.rule_masks[size_t(n)];
    // Cleared before the lookup, so a texture that cannot be had leaves no mask instead of the
    // previous one.
    mask = {};
    if (signed_code < 0) return;
    const std::string name = fmt::format("RULE_{:02}", (code & 0xFFF) + 1);
    if (const assets::SharedImage image = g.assets->texture(renderer, name, grade::GradeRequest{}))
        mask = {image->texture, uint8_t((code >> 12) & 7)};
}

// Heat haze on used layer n, or on every used layer when n is -1; colour layers keep
// theirs.
void set_haze(Game& g, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, -1);
    const int16_t m = int16_t(CommandArgs::int_or(cmd, 1, 0));
    const int16_t k = int16_t(CommandArgs::int_or(cmd, 2, 0));
    if (n < -1 || n >= int32_t(stage::kLayerSlots)) return;
    stage::HazeState source;
    // Without a record for m, source keeps its defaults, and those are what an immediate change
    // copies. The record's words are float bit patterns, hence bit_cast and not a numeric
    // conversion.
    if (const format::ParamRecord* record = g.assets->exe_tables.record_by_number(m)) {
        source.on = 1;
        for (size_t i = 0; i < source.params.size(); ++i) source.params[i] = std::bit_cast<float>((*record)[i]);
        source.fade_in_ms = std::bit_cast<float>((*record)[9]);
    }
    const int32_t ticks = ms_to_ticks(k);
    for (int32_t slot = n < 0 ? 0 : n; slot < (n < 0 ? int32_t(stage::kLayerSlots) : n + 1); ++slot) {
        stage::LayerRecord* rec = used_layer(g.layers, slot);
        if (!rec || std::holds_alternative<stage::LayerColour>(rec->content)) continue;
        stage::HazeState& h = rec->haze;
        // A time of 0 replaces the whole effect at once. Any other time touches only the fade
        // counters: 1000 ms gives 60 ticks, while 10 ms still takes the timed path but truncates
        // to 0 ticks.
        if (k == 0) {
            h.on = source.on;
            h.params = source.params;
            h.fade_in_ms = source.fade_in_ms;
            h.active = m;
            h.phase = 0;
            if (m != 0) h.fade_in_end = 0;
            else h.fade_out_total = h.fade_out_left = 0;
        } else if (m != 0) {
            h.fade_in_end = ticks;
        } else {
            h.fade_out_total = h.fade_out_left = ticks;
        }
    }
}

// STNS: the noise layer's textures, and the noise variant of used layer n.
void set_noise(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, 0);
    const int32_t v = CommandArgs::int_or(cmd, 1, 0);
    // Loaded before the layer is looked up, so the textures are fetched even when n names no used
    // layer. Later calls return at once when they are already there.
    g.load_noise_textures(renderer);
    if (stage::LayerRecord* rec = used_layer(g.layers, n)) {
        rec->layer_kind = v > 0 ? 1 : 0;
        rec->noise_variant = v;
    }
    // Asks for a layer reload for a slot number in the table, even if that slot is empty.
    if (n >= 0 && n < int32_t(stage::kLayerSlots)) g.reload_layers = true;
}

}  // namespace

bool run_rule_command(Game& g, render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    switch (cmd.code) {
    case command_code("STTR"):
        set_rule_mask(g, renderer, cmd);
        return true;
    case command_code("STRA"):
        set_haze(g, cmd);
        return true;
    case command_code("STNS"):
        set_noise(g, renderer, cmd);
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
