#include "qvostrel/settled_frame.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "assets/asset_store.hpp"
#include "fx/screen_effect.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "globals/engine_globals.hpp"
#include "qvostrel/engine.hpp"
#include "render/renderer.hpp"

namespace qvostrel {
namespace {

namespace var_names = ostrel::game::var_names;

// The script variables the game's drawing and its text-layout publish read.
constexpr std::array<std::string_view, 14> kDrawnVariables{
    var_names::kWindowClosed,      var_names::kLineMode,            var_names::kLineModeLine,
    var_names::kWindowFramesHidden, var_names::kWindowStyle,        var_names::kEnglishWindowStyle,
    var_names::kWindowOffsetX,     var_names::kWindowOffsetY,       var_names::kBubbleLines,
    var_names::kSecondWindowStyle, var_names::kSecondWindowOffsetX, var_names::kSecondWindowOffsetY,
    var_names::kScreenEffectHidden, var_names::kFirstLineTextOrigin};

// The object representation of `count` values at `data`, appended to `out`.
template <typename T>
void append_bytes(std::vector<uint8_t>& out, const T* data, size_t count) {
    const size_t at = out.size(), size = sizeof(T) * count;
    out.resize(at + size);
    if (size > 0) std::memcpy(out.data() + at, static_cast<const void*>(data), size);
}

template <typename T>
void append_value(std::vector<uint8_t>& out, const T& value) {
    append_bytes(out, &value, 1);
}

// Zeroes the bytes of `field`, a member of `object`, in `bytes`, a copy of `object`'s.
template <typename O, typename F>
void blank(std::vector<uint8_t>& bytes, const O& object, const F& field) {
    const size_t at = size_t(reinterpret_cast<const uint8_t*>(&field) - reinterpret_cast<const uint8_t*>(&object));
    std::memset(bytes.data() + at, 0, sizeof(F));
}

bool same_mask(const std::optional<ostrel::render::SoftMask>& a, const std::optional<ostrel::render::SoftMask>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->rect == b->rect && a->center == b->center && a->angle == b->angle && a->radius == b->radius &&
           a->lut_row == b->lut_row && a->steps == b->steps && a->inner == b->inner;
}

bool same_rule(const std::optional<ostrel::render::RuleMask>& a, const std::optional<ostrel::render::RuleMask>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->image == b->image && a->progress == b->progress && a->vague == b->vague && a->flip == b->flip &&
           a->invert == b->invert;
}

}  // namespace

bool game_at_rest(const EngineInstance& instance) {
    if (!instance.game || !instance.renderer || !instance.running) return false;
    const ostrel::game::Game& g = *instance.game;
    return g.transition.state == 2 && g.capture.state == 2 && !g.capture_old_frame && g.movie == nullptr &&
           !g.screen_fade.active() && g.menu_backdrop.shown == 0 && !g.menu_backdrop.frozen && !g.choice &&
           !g.teatime && g.screen_effect.state == 0 && !ostrel::fx::focus_effect_shown(g.focus) &&
           g.surface_draws.empty() && g.previews.queue.empty() && g.message.pending_glyph_warmups.empty() &&
           g.assets->pending_images.empty() && g.assets->pending_sounds.empty() && !g.fatal_error &&
           !ostrel::fx::noise_layer_item(g.layers);
}

void frame_input_bytes(const EngineInstance& instance, std::vector<uint8_t>& out) {
    out.clear();
    const ostrel::game::Game& g = *instance.game;
    append_value(out, g);
    // The clocks every frame advances. None is read by the drawing: a click wait's time,
    // the text's time since it completed and the automatic advance's lead to a script
    // step or a command, which the game's bytes show.
    blank(out, g, g.frame_no);
    blank(out, g, g.click_wait_ms);
    blank(out, g, g.text_done_ms);
    blank(out, g, g.auto_wait_ms);
    blank(out, g, g.frame_acc_ms);
    blank(out, g, g.step_clock_ms);
    blank(out, g, g.run_clock_ms);
    blank(out, g, g.duck_acc_ms);
    blank(out, g, g.stuck_ms);
    blank(out, g, g.layers.frame_counter);
    blank(out, g, g.layers.tick_accumulator);
    for (const auto& record : g.layers.records)
        if (record) blank(out, g, record->haze.frame_fraction);
    append_bytes(out, g.message.page_glyphs.data(), g.message.page_glyphs.size());
    append_bytes(out, g.message.reveal_records.data(), g.message.reveal_records.size());
    for (std::string_view name : kDrawnVariables) append_value(out, g.vars.get(name));
    append_value(out, g.assets->language);
    append_value(out, ostrel::current_language());
    append_value(out, instance.renderer->render_scale());
    append_value(out, instance.renderer->present_nearest);
    append_value(out, instance.ui->is_on_game_screen());
    append_value(out, instance.settled.host_changes);
}

bool same_draw_items(std::span<const ostrel::render::DrawItem> a, std::span<const ostrel::render::DrawItem> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const ostrel::render::DrawItem& x = a[i];
        const ostrel::render::DrawItem& y = b[i];
        if (x.texture != y.texture || x.corners != y.corners || x.uvs != y.uvs || x.color != y.color ||
            x.hx != y.hx || x.hy != y.hy || x.clip != y.clip || x.kind != y.kind || x.blend != y.blend ||
            !same_mask(x.mask, y.mask) || !same_rule(x.rule, y.rule))
            return false;
    }
    return true;
}

}  // namespace qvostrel
