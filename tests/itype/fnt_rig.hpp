#pragma once
// A machine around a hand-made hinting state for the interpreter's tests: a 10-point
// ppem instance of 1000 units per em, a small twilight zone, a square glyph zone,
// and a little assembler for pushes.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "itype/fnt.hpp"

namespace ostrel::itype::fntrig {

using Code = std::vector<uint8_t>;

// NPUSHW of the values (each taken as signed 16-bit).
inline Code pushw(std::initializer_list<int32_t> values) {
    Code c{0x41, uint8_t(values.size())};
    for (int32_t v : values) {
        c.push_back(uint8_t(uint32_t(v) >> 8));
        c.push_back(uint8_t(v));
    }
    return c;
}

inline Code cat(std::initializer_list<Code> parts) {
    Code c;
    for (const auto& p : parts) c.insert(c.end(), p.begin(), p.end());
    return c;
}

inline SharedBytes share(const Code& c) { return std::make_shared<const std::vector<uint8_t>>(c); }

// n points with their positions in 26.6 (font units equal to them), the last eight
// being phantom points, and the given contours.
inline GlyphOutline zone_of(const std::vector<std::pair<int32_t, int32_t>>& pts,
                            const std::vector<std::pair<uint16_t, uint16_t>>& contours) {
    GlyphOutline o;
    for (auto [x, y] : pts) {
        o.cur_x.push_back(x);
        o.cur_y.push_back(y);
        o.on_curve.push_back(1);
    }
    o.org_x = o.orus_x = o.cur_x;
    o.org_y = o.orus_y = o.cur_y;
    o.touch.assign(pts.size(), 0);
    for (auto [s, e] : contours) {
        o.contour_starts.push_back(s);
        o.contour_ends.push_back(e);
    }
    return o;
}

// A square of side 640 with its phantom points (advance 704).
inline GlyphOutline square_zone() {
    return zone_of({{0, 0}, {0, 640}, {640, 640}, {640, 0}, {0, 0}, {704, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                    {0, 0}},
                   {{0, 3}});
}

struct Rig {
    HintingState hs;
    explicit Rig(uint16_t ppem = 9, bool prep_begun = true) {
        hs.pixel_size = ppem;
        hs.prep_begun = prep_begun ? 1 : 0;
        hs.scale = *FUnitScale::make(ppem, 1000);
        hs.cvt = {0, 64, 100, -128};
        hs.storage.assign(8, 0);
        hs.functions.assign(8, FunctionDef{});
        hs.max_instruction_defs = 2;
        hs.graphics_state = GraphicsState{};
        hs.twilight = zone_of({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 3}});
    }
    // A machine over `code` with the square as the glyph zone and the given stack.
    std::unique_ptr<FntMachine> machine(const Code& code, std::vector<int32_t> stack = {}) {
        auto m = std::make_unique<FntMachine>(hs, share(code), nullptr);
        *m->zone[0] = hs.twilight;
        *m->zone[1] = square_zone();
        m->stack = std::move(stack);
        return m;
    }
};

}  // namespace ostrel::itype::fntrig
