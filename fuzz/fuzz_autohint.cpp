// The automatic hinter on arbitrary outlines: the bytes give the script class, the
// pixel size, the reference values, and the contours with their points (16-bit or,
// flagged, full 32-bit coordinates near the limits) and on-curve flags. Never a
// crash, a sanitizer report or a hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "itype/autohint.hpp"
#include "itype/outline.hpp"

using namespace ostrel::itype;

namespace {

struct Reader {
    std::span<const uint8_t> d;
    size_t at = 0;
    uint8_t u8() { return at < d.size() ? d[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    int32_t i32() { return int32_t(uint32_t(u16()) | (uint32_t(u16()) << 16)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{std::span<const uint8_t>(data, size)};
    const ScriptClass script = ScriptClass(r.u8() % 20);
    const uint8_t flags = r.u8();
    AutoHintState state;
    state.pixel_size = uint16_t(1 + r.u8());
    state.outline_kind_code = (flags & 1) ? 7 : 0;
    state.status = 1;
    const uint32_t code_point = (flags & 2) ? uint32_t('i') : r.u16();
    // The reference values, 16-bit by default and 32-bit when flagged.
    int32_t* values[] = {&state.cap_height,  &state.cap_overshoot,  &state.x_height,   &state.x_overshoot,
                         &state.baseline,    &state.baseline_undershoot, &state.left_bearing, &state.right_bearing,
                         &state.cjk_stem_top, &state.cjk_stem_bottom, &state.cjk_top,   &state.cjk_bottom,
                         &state.hangul_ref_top, &state.hangul_ref_bottom, &state.hangul_top, &state.hangul_bottom};
    for (int32_t* v : values) *v = (flags & 4) ? r.i32() : int16_t(r.u16());
    for (int32_t& v : state.script_values) v = int16_t(r.u16());

    GlyphOutline o;
    const size_t contours = 1 + r.u8() % 8;
    for (size_t c = 0; c < contours; ++c) {
        const size_t points = 1 + r.u8() % 48;
        o.contour_starts.push_back(uint16_t(o.cur_x.size()));
        for (size_t p = 0; p < points; ++p) {
            const uint8_t pf = r.u8();
            int32_t x = (pf & 2) ? r.i32() : int16_t(r.u16());
            int32_t y = (pf & 2) ? r.i32() : int16_t(r.u16());
            o.cur_x.push_back(x);
            o.cur_y.push_back(y);
            o.on_curve.push_back(pf & 1);
        }
        o.contour_ends.push_back(uint16_t(o.cur_x.size() - 1));
    }
    for (size_t i = 0; i < kPhantomCount; ++i) {
        o.cur_x.push_back(i == 1 ? int16_t(r.u16()) : 0);
        o.cur_y.push_back(0);
        o.on_curve.push_back(0);
    }
    o.org_x = o.orus_x = o.cur_x;
    o.org_y = o.orus_y = o.cur_y;
    o.touch.assign(o.cur_x.size(), 0);

    const size_t n = o.point_count();
    run_auto_hinter(o, script, code_point, state);
    if (o.cur_x.size() != n || o.cur_y.size() != n || o.org_x.size() != n || o.touch.size() != n) abort();
    // A second glyph on the same state: the bearings are learnt by now.
    run_auto_hinter(o, script, code_point, state);
    return 0;
}
