#include "qvostrel/settled_frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "assets/asset_store.hpp"
#include "fx/screen_effect.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "movie/player.hpp"
#include "qvostrel/engine.hpp"
#include "render/renderer.hpp"

namespace qvostrel {
namespace {

// The frame's inputs are read as runs of bytes; a sink takes each run in order and
// answers false to stop. What no drawing reads is left out of the runs.
using Gap = InputGap;
constexpr size_t kClockGaps = kMaxInputGaps - ostrel::stage::kLayerSlots;
static_assert(ostrel::stage::kLayerSlots <= 64, "the used slots are one word's bits");

template <typename O, typename F>
Gap gap_of(const O& object, const F& field) {
    return {size_t(reinterpret_cast<const uint8_t*>(&field) - reinterpret_cast<const uint8_t*>(&object)), sizeof(F)};
}

constexpr auto gap_before = [](const Gap& a, const Gap& b) { return a.at < b.at; };

template <typename T, typename Sink>
bool value_run(Sink& sink, const T& value) {
    return sink.bytes(reinterpret_cast<const uint8_t*>(&value), sizeof(T));
}

template <typename T, typename Sink>
bool list_run(Sink& sink, const std::vector<T>& list) {
    return sink.bytes(reinterpret_cast<const uint8_t*>(list.data()), sizeof(T) * list.size());
}

}  // namespace

// The slots' gaps lie in slot order, each inside its own slot (or a run of them); the
// clocks' gaps, listed in the order the game declares them, need no moving by the sort.
// The two lists are merged.
void frame_input_gaps(const ostrel::game::Game& g, InputGaps& out) {
    std::array<Gap, ostrel::stage::kLayerSlots> slots;
    size_t slot_gaps = 0;
    out.used_slots = 0;
    for (size_t slot = 0; slot < ostrel::stage::kLayerSlots; ++slot) {
        const std::optional<ostrel::stage::LayerRecord>& record = g.layers.records[slot];
        if (record) {
            out.used_slots |= uint64_t{1} << slot;
            slots[slot_gaps++] = gap_of(g, record->haze.frame_fraction);
            continue;
        }
        // Most slots hold no layer: their storage is read by nothing, and a run of such
        // slots is one gap.
        const Gap whole = gap_of(g, record);
        if (slot_gaps > 0 && slots[slot_gaps - 1].at + slots[slot_gaps - 1].size == whole.at)
            slots[slot_gaps - 1].size += whole.size;
        else
            slots[slot_gaps++] = whole;
    }
    // The clocks every frame advances. None is read by the drawing: a click wait's time,
    // the text's time since it completed and the automatic advance's lead to a script
    // step or a command, which the game's bytes show. Their places are the same in every
    // game: sorted once.
    static const std::array<Gap, kClockGaps> clocks = [&g] {
        std::array<Gap, kClockGaps> c{gap_of(g, g.layers.frame_counter), gap_of(g, g.layers.tick_accumulator),
                                      gap_of(g, g.frame_no),             gap_of(g, g.step_clock_ms),
                                      gap_of(g, g.run_clock_ms),         gap_of(g, g.frame_acc_ms),
                                      gap_of(g, g.stuck_ms),             gap_of(g, g.click_wait_ms),
                                      gap_of(g, g.auto_wait_ms),         gap_of(g, g.text_done_ms),
                                      gap_of(g, g.duck_acc_ms)};
        std::sort(c.begin(), c.end(), gap_before);
        return c;
    }();
    std::merge(slots.begin(), slots.begin() + slot_gaps, clocks.begin(), clocks.end(), out.list.begin(),
               gap_before);
    out.count = slot_gaps + kClockGaps;
}

namespace {

template <typename Sink>
bool visit_frame_inputs(const EngineInstance& instance, Sink& sink) {
    const ostrel::game::Game& g = *instance.game;
    InputGaps gaps;
    frame_input_gaps(g, gaps);
    // The used slots come first: two lists that agree on them are cut into the same runs.
    if (!value_run(sink, gaps.used_slots)) return false;
    // The game's own bytes, its variables' change count among them: a variable the
    // drawing reads, or any other, changed since shows there.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&g);
    size_t at = 0;
    for (size_t i = 0; i < gaps.count; ++i) {
        const Gap& gap = gaps.list[i];
        if (!sink.bytes(base + at, gap.at - at)) return false;
        at = gap.at + gap.size;
    }
    if (!sink.bytes(base + at, sizeof(g) - at)) return false;
    const auto language = ostrel::current_language();
    const auto render_scale = instance.renderer->render_scale();
    const bool on_game_screen = instance.ui->is_on_game_screen();
    // A playing movie's picture and its fade: a picture uploaded since shows as a
    // count of its own, the texture's bytes being the GPU's.
    // (Each value a run of its own: a record of them would carry padding.)
    const uint64_t pictures = g.movie ? g.movie->pictures_written : 0;
    const float movie_alpha = g.movie ? g.movie->alpha : 0.0f;
    const bool movie_shown = g.movie && g.movie->frame_shown;
    return value_run(sink, pictures) && value_run(sink, movie_alpha) && value_run(sink, movie_shown) &&
           list_run(sink, g.message.page_glyphs) && list_run(sink, g.message.reveal_records) &&
           value_run(sink, g.assets->language) && value_run(sink, language) && value_run(sink, render_scale) &&
           value_run(sink, instance.renderer->present_nearest) && value_run(sink, on_game_screen) &&
           value_run(sink, instance.settled.host_changes);
}

// Appends the runs to a list.
struct AppendRuns {
    std::vector<uint8_t>& out;
    bool bytes(const uint8_t* data, size_t size) {
        const size_t at = out.size();
        out.resize(at + size);
        if (size > 0) std::memcpy(out.data() + at, data, size);
        return true;
    }
};

// Compares the runs with a list, up to the first difference.
struct CompareRuns {
    std::span<const uint8_t> list;
    size_t at = 0;
    bool bytes(const uint8_t* data, size_t size) {
        if (list.size() - at < size || (size > 0 && std::memcmp(list.data() + at, data, size) != 0)) return false;
        at += size;
        return true;
    }
};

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
    return g.transition.state == 2 && g.capture.state == 2 && !g.capture_old_frame &&
           !g.screen_fade.active() && g.menu_backdrop.shown == 0 && !g.menu_backdrop.frozen && !g.choice &&
           !g.teatime && g.screen_effect.state == 0 && !ostrel::fx::focus_effect_shown(g.focus) &&
           g.surface_draws.empty() && g.previews.queue.empty() && g.message.pending_glyph_warmups.empty() &&
           g.assets->pending_images.empty() && g.assets->pending_sounds.empty() && !g.fatal_error &&
           !ostrel::fx::noise_layer_item(g.layers);
}

void frame_input_bytes(const EngineInstance& instance, std::vector<uint8_t>& out) {
    out.clear();
    AppendRuns runs{out};
    (void)visit_frame_inputs(instance, runs);
}

bool same_frame_inputs(const EngineInstance& instance, std::span<const uint8_t> recorded) {
    CompareRuns runs{recorded};
    return visit_frame_inputs(instance, runs) && runs.at == recorded.size();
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
