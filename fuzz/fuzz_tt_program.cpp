// TrueType programs: the input is split into small table sizes, a font program, a
// control value program and one glyph program, run in that order over a fixed
// outline as the glyph pipeline runs them. Never a crash, a sanitizer report or a
// hang: the instruction budget is lowered at run time so every input ends quickly.
//
// Layout: pixel size, control values, storage, functions, twilight points,
// instruction definitions (one byte each), three big-endian 16-bit program lengths,
// then the control values (16-bit each) and the three programs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "itype/glyph.hpp"

using namespace ostrel::itype;

namespace {

// Instructions per run (and per glyph load) while fuzzing.
constexpr uint32_t kFuzzBudget = 200000;

struct Reader {
    std::span<const uint8_t> d;
    size_t at = 0;
    uint8_t u8() { return at < d.size() ? d[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
    SharedBytes take(size_t n) {
        n = std::min(n, d.size() - std::min(at, d.size()));
        auto bytes = std::make_shared<const std::vector<uint8_t>>(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + n));
        at += n;
        return bytes;
    }
};

GlyphOutline fixed_outline() {
    // Two contours (a square and a triangle) and the eight phantom points, in font
    // units of a 1000-unit em, scaled to 26.6 by the instance.
    const int32_t xs[] = {0, 0, 500, 500, 100, 250, 400, 0, 550, 0, 0, 0, 0, 0, 0};
    const int32_t ys[] = {0, 700, 700, 0, 100, 400, 100, 0, 0, 800, 0, 0, 0, 0, 0};
    GlyphOutline o;
    o.orus_x.assign(std::begin(xs), std::end(xs));
    o.orus_y.assign(std::begin(ys), std::end(ys));
    o.on_curve = {1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    o.touch.assign(o.orus_x.size(), 0);
    o.contour_starts = {0, 4};
    o.contour_ends = {3, 6};
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{std::span<const uint8_t>(data, size)};
    const uint16_t pixel_size = uint16_t(r.u8() % 100);
    const uint8_t cvt_count = r.u8() % 32, storage = r.u8() % 32, functions = r.u8() % 32;
    const uint8_t twilight = r.u8() % 16, idefs = r.u8() % 4;
    const uint16_t fpgm_len = r.u16(), prep_len = r.u16(), glyph_len = r.u16();

    HintingState hs;
    hs.run_budget = kFuzzBudget;
    hs.pixel_size = pixel_size;
    hs.scale = *FUnitScale::make(pixel_size, 1000);
    for (uint8_t i = 0; i < cvt_count; ++i) hs.cvt_units.push_back(int16_t(r.u16()));
    hs.cvt.assign(hs.cvt_units.size(), 0);
    hs.storage.assign(std::max<uint8_t>(storage, 4), 0);
    hs.functions.assign(functions, FunctionDef{});
    hs.max_instruction_defs = idefs;
    GlyphOutline& t = hs.twilight;
    for (auto* v : {&t.cur_x, &t.cur_y, &t.org_x, &t.org_y, &t.orus_x, &t.orus_y}) v->assign(twilight, 0);
    t.on_curve.assign(twilight, 0);
    t.touch.assign(twilight, 0);
    if (twilight > 0) {
        t.contour_starts = {0};
        t.contour_ends = {uint16_t(twilight - 1)};
    }
    hs.font_program = r.take(fpgm_len);
    hs.control_value_program = r.take(prep_len);
    SharedBytes glyph_program = r.take(glyph_len);

    GlyphOutline empty;
    if (run_program(hs, hs.font_program, true, empty, nullptr)) return 0;
    if (hs.run_control_value_program()) return 0;
    AutoHintState auto_hint_state;
    const AutoHintHook hook{&auto_hint_state, 1, 1, 'A'};
    for (int load = 0; load < 2; ++load) {
        GlyphOutline glyph = fixed_outline();
        scale_outline(glyph, hs.scale);
        hs.graphics_state = hs.stored_graphics_state;
        hs.load_budget = hs.run_budget;
        (void)run_program(hs, glyph_program, false, glyph, &hook);
        hs.load_budget.reset();
        if (glyph.point_count() != 15 || glyph.cur_x.size() != 15) abort();
    }
    return 0;
}
