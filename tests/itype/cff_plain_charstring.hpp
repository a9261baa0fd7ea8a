/*
 * Runs a Type 2 charstring from a parsed CFF font and collects the glyph's points, giving the
 * tests a result to compare with the library's own loader. load_outline sets up one
 * CharstringState with the glyph's Font DICT, runs the program, closes the last contour, reverses
 * the contours' point order and appends eight phantom points. The state is shared by the whole
 * glyph: subroutines and the two parts of an accented character work on the same operand stack,
 * pen, stem counts and operation budget. Path operators work in whole font units and add_point
 * applies the font matrix.
 */
#pragma once
// The charstring interpreter in its plain form, for tests of the engine's against it: a
// recursive run per subroutine, the stack count and the pen kept in the state, every
// point appended to the outline's lists one at a time with its contour's end.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/numeric.hpp"
#include "itype/cff.hpp"
#include "itype/cff_index.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype::plain_cff {

inline constexpr int kStackSize = 48;
// The glyph's own charstring counts as one level, so 63 nested subroutine calls run and the 64th
// fails.
inline constexpr uint32_t kMaxDepth = 64;
// Operators and numbers one glyph may execute, subroutines and accents included.
inline constexpr uint32_t kOperationBudget = 1u << 20;

// Floor of the square root. The double estimate can be off by one for large values, which the two
// loops correct. The sqrt operator passes less than 2^47, so the squares and the 32-bit result
// fit.
inline uint32_t isqrt64(uint64_t v) {
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return uint32_t(r);
}

// Multiplies by a 2.30 factor, rounding halves away from zero because the sign is applied after
// the magnitudes are rounded: 3 times 0.5 gives 2 and -3 times 0.5 gives -2.
inline int32_t round_mul30(int32_t v, int32_t m) {
    if (v == 0 || m == 0) return 0;
    // 1.0, the usual diagonal of the font matrix: v itself, within the cap.
    if (m == int32_t(1) << 30) return v == INT32_MIN ? -kFixedMax : v;
    // Each magnitude is at most 2^31, so the product plus the rounding half stays within 64 bits.
    uint64_t p = uint64_t(abs_u32(v)) * abs_u32(m);
    return with_sign_capped((p + (uint64_t(1) << 29)) >> 30, (v < 0) != (m < 0));
}

// Ok lets the caller carry on after a subroutine, Fail abandons the glyph, and End finishes the
// glyph from whatever depth endchar was met at.
enum class Status { Ok, Fail, End };

// Whether the font matrix maps a point to itself (the usual 1/em matrix once normalised).
inline bool is_identity_matrix(const int32_t (&m)[4]) {
    return m[0] == int32_t(1) << 30 && m[1] == 0 && m[2] == 0 && m[3] == int32_t(1) << 30;
}

// A coordinate through the identity matrix: itself, within the cap (as round_mul30 by 1.0).
inline int32_t through_identity(int32_t v) { return v == INT32_MIN ? -kFixedMax : v; }

// The font and the outline are held by reference and must outlive the state. Operands are 16.16,
// while the pen is in whole font units before the font matrix.
struct CharstringState {
    const CffFont& font;
    GlyphOutline& outline;
    CffFontDict dict;
    // Must change together with dict, or add_point would skip or apply the wrong matrix; use_dict
    // sets both.
    bool identity = true;  // dict.font_matrix is the identity
    int32_t stack[kStackSize] = {};
    size_t count = 0;
    int32_t x = 0, y = 0;
    // Only the numbers of stems are kept, because they give the length of the mask that follows
    // hintmask and cntrmask.
    int32_t hstems = 0, vstems = 0;
    int32_t transient[32] = {};
    // First point of the current contour after the font matrix, so that close_contour can compare
    // it with stored points. It stays at the origin when drawing starts without a moveto.
    int32_t start_x = 0, start_y = 0;
    // Difference from nominalWidthX, meaningful only once width_seen is set.
    int32_t width = 0;
    // Pixels per font unit in 16.16; only flex uses it, to choose between curves and a line.
    int32_t outline_scale = 0;
    uint32_t depth = 0;
    bool width_seen = false;
    bool contour_open = false;
    uint32_t budget = kOperationBudget;

    CharstringState(const CffFont& f, GlyphOutline& o) : font(f), outline(o) {}

    void use_dict(const CffFontDict& d) {
        dict = d;
        identity = is_identity_matrix(dict.font_matrix);
    }

    // Integer part of an operand, rounded down: 2.5 gives 2 and -2.5 gives -3. There is no bounds
    // check, so callers test count first.
    int32_t arg(size_t i) const { return stack[i] >> 16; }

    // Stores one point through the font matrix. Returns false once the outline holds
    // kMaxContourPoints, which fails the glyph.
    [[gnu::always_inline]] bool add_point(int32_t px, int32_t py, bool on) {
        if (outline.orus_x.size() >= kMaxContourPoints) return false;
        int32_t tx, ty;
        if (identity) {
            tx = through_identity(px);
            ty = through_identity(py);
        } else {
            const int32_t* m = dict.font_matrix;
            // The two products are rounded separately before they are added, so a combined
            // rounding could differ by one unit.
            tx = wrap_add(round_mul30(px, m[0]), round_mul30(py, m[2]));
            ty = wrap_add(round_mul30(px, m[1]), round_mul30(py, m[3]));
        }
        // A drawing operator before any moveto opens the first contour here, at index 0 since no
        // point exists yet.
        if (!contour_open) {
            outline.contour_starts.push_back(0);
            outline.contour_ends.push_back(0);
            contour_open = true;
        }
        outline.orus_x.push_back(tx);
        outline.orus_y.push_back(ty);
        outline.on_curve.push_back(on ? 1 : 0);
        // Contour ends are inclusive, so the end moves along with each stored point.
        outline.contour_ends.back() = uint16_t(outline.orus_x.size() - 1);
        return true;
    }

    // Ends the contour with an on-curve copy of its start unless the last point already lies
    // there. A contour of a single point therefore gets nothing added.
    void close_contour() {
        if (outline.orus_x.empty() || !contour_open) return;
        if (outline.orus_x.back() != start_x || outline.orus_y.back() != start_y) {
            outline.orus_x.push_back(start_x);
            outline.orus_y.push_back(start_y);
            outline.on_curve.push_back(1);
            outline.contour_ends.back() = uint16_t(outline.orus_x.size() - 1);
        }
    }

    bool move_to(int32_t px, int32_t py) {
        close_contour();
        if (outline.orus_x.size() >= kMaxContourPoints) return false;
        uint16_t at = uint16_t(outline.orus_x.size());
        outline.contour_starts.push_back(at);
        outline.contour_ends.push_back(at);
        // Set before add_point, which would otherwise open a second contour for the same point.
        contour_open = true;
        if (!add_point(px, py, true)) return false;
        // Read back from the outline so that the start has the font matrix applied.
        start_x = outline.orus_x.back();
        start_y = outline.orus_y.back();
        return true;
    }

    bool line(int32_t dx, int32_t dy) {
        x = wrap_add(x, dx);
        y = wrap_add(y, dy);
        return add_point(x, y, true);
    }
    // The deltas chain from point to point: the first control point is relative to the pen, the
    // second to the first, the end to the second. The end becomes the new pen.
    bool curve(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
        int32_t x1 = wrap_add(x, dx1), y1 = wrap_add(y, dy1);
        int32_t x2 = wrap_add(x1, dx2), y2 = wrap_add(y1, dy2);
        x = wrap_add(x2, dx3);
        y = wrap_add(y2, dy3);
        return add_point(x1, y1, false) && add_point(x2, y2, false) && add_point(x, y, true);
    }

    // Takes the width when the operator got one operand more than its pattern.
    size_t width_rule(bool extra) {
        // Returns the index of the first real operand. The width stays at the bottom of the stack,
        // so operators must read from the returned index until they clear the stack.
        if (!width_seen && extra && count > 0) {
            width = arg(0);
            width_seen = true;
            return 1;
        }
        return 0;
    }

    Status run(Bytes cs);
    Status call_subr(bool global);
    Status flex(int code);
    Status accented_char();
};

// Adds the bias in 64 bits, since the operand may be negative. With 200 subroutines and a bias of
// 107, -107 is entry 0, 92 is entry 199 and 93 gives nothing.
inline std::optional<Bytes> subr_entry(const BeView& v, const CffSubrs& subrs, int32_t number) {
    if (!subrs.index) return std::nullopt;
    int64_t n = int64_t(number) + subrs.bias;
    if (n < 0 || n >= int64_t(subrs.index->count)) return std::nullopt;
    return index_entry(v, *subrs.index, uint32_t(n));
}

// Pops the subroutine number before running, leaving the remaining operands for the subroutine.
// Local subroutines come from the current dict, which can change between the components of a CID
// font's accented character.
inline Status CharstringState::call_subr(bool global) {
    if (count == 0) return Status::Fail;
    int32_t number = stack[--count] >> 16;
    BeView v{font.data};
    auto entry = subr_entry(v, global ? font.global_subrs : dict.local_subrs, number);
    if (!entry) return Status::Fail;
    return run(*entry);
}

// Builds the two curves of a flex from the pen, with px[3], py[3] as their join, then draws them
// or a single line depending on how far the join lies from the chord.
inline Status CharstringState::flex(int code) {
    size_t need = code == 0x0C22 ? 7 : code == 0x0C23 ? 13 : code == 0x0C24 ? 9 : 11;
    if (count < need) return Status::Fail;
    int32_t px[7], py[7];
    px[0] = x, py[0] = y;
    auto at = [&](size_t i) { return arg(i); };
    switch (code) {
        case 0x0C22:  // hflex
            // The ends lie on the starting height and the middle on one other: 10 10 5 10 10 10 10
            // from the origin gives y values 0 0 5 5 5 0 0.
            px[1] = wrap_add(px[0], at(0)), py[1] = py[0];
            px[2] = wrap_add(px[1], at(1)), py[2] = wrap_add(py[1], at(2));
            px[3] = wrap_add(px[2], at(3)), py[3] = py[2];
            px[4] = wrap_add(px[3], at(4)), py[4] = py[2];
            px[5] = wrap_add(px[4], at(5)), py[5] = py[0];
            px[6] = wrap_add(px[5], at(6)), py[6] = py[0];
            break;
        case 0x0C23:  // flex
            for (int k = 1; k <= 6; ++k) {
                px[k] = wrap_add(px[k - 1], at(2 * (k - 1)));
                py[k] = wrap_add(py[k - 1], at(2 * (k - 1) + 1));
            }
            break;
        case 0x0C24:  // hflex1
            px[1] = wrap_add(px[0], at(0)), py[1] = wrap_add(py[0], at(1));
            px[2] = wrap_add(px[1], at(2)), py[2] = wrap_add(py[1], at(3));
            px[3] = wrap_add(px[2], at(4)), py[3] = py[2];
            px[4] = wrap_add(px[3], at(5)), py[4] = py[2];
            px[5] = wrap_add(px[4], at(6)), py[5] = wrap_add(py[4], at(7));
            px[6] = wrap_add(px[5], at(8)), py[6] = py[0];
            break;
        default: {  // flex1
            for (int k = 1; k <= 5; ++k) {
                px[k] = wrap_add(px[k - 1], at(2 * (k - 1)));
                py[k] = wrap_add(py[k - 1], at(2 * (k - 1) + 1));
            }
            // The last operand of flex1 runs along the axis of the larger displacement so far, and
            // the other coordinate returns to the start. Equal displacements count as vertical.
            int64_t sx = int64_t(px[5]) - px[0], sy = int64_t(py[5]) - py[0];
            if (std::llabs(sx) > std::llabs(sy)) {
                px[6] = wrap_add(px[5], at(10)), py[6] = py[0];
            } else {
                py[6] = wrap_add(py[5], at(10)), px[6] = px[0];
            }
            break;
        }
    }
    // Threshold and depth in 16.16 pixels.
    int64_t threshold = code == 0x0C23 ? int64_t(at(12)) * 65536 / 100 : 32768;
    // The flex operator carries its threshold in hundredths of a pixel, 50 giving 32768; the other
    // three use half a pixel.
    int64_t depth16;
    int64_t scale = outline_scale;
    // With equal ends there is no chord direction, so the horizontal distance of the join from the
    // start is the depth.
    if (px[6] == px[0] && py[6] == py[0]) {
        depth16 = std::llabs(int64_t(px[3]) - px[0]) * scale;
    } else {
        auto [ux, uy] = unit_vector(wrap_sub(px[6], px[0]), wrap_sub(py[6], py[0]));
        int64_t wx = int64_t(px[3]) - px[0], wy = int64_t(py[3]) - py[0];
        // The cross product with the unit chord is the join's distance from it. For a chord along
        // x and a join 5 units off it is 327680 in magnitude; at scale 6554 the depth is 32770,
        // just over half a pixel. The scaled product can exceed 64 bits.
        __int128 cross = static_cast<__int128>(wx) * uy - static_cast<__int128>(wy) * ux;  // font units, 16.16
        if (cross < 0) cross = -cross;
        __int128 d = (cross * (scale < 0 ? -scale : scale)) >> 16;
        depth16 = d > INT64_MAX ? INT64_MAX : int64_t(d);
    }
    bool ok;
    // Reaching the threshold is enough for curves, so a threshold of 0 keeps even a flat flex as
    // curves.
    if (depth16 >= threshold) {
        ok = add_point(px[1], py[1], false) && add_point(px[2], py[2], false) && add_point(px[3], py[3], true) &&
             add_point(px[4], py[4], false) && add_point(px[5], py[5], false) && add_point(px[6], py[6], true);
    } else {
        ok = add_point(px[6], py[6], true);
    }
    x = px[6], y = py[6];
    count = 0;
    return ok ? Status::Ok : Status::Fail;
}

// Handles endchar with at least four operands, which the caller has checked: an optional width,
// the accent's offset, then the standard codes of base and accent. Both run as full charstrings in
// this state, under the same depth limit and budget.
inline Status CharstringState::accented_char() {
    bool five = count >= 5;
    size_t b = five ? 1 : 0;
    int32_t first = arg(0);
    int32_t adx = arg(b), ady = arg(b + 1), bchar = arg(b + 2), achar = arg(b + 3);
    // The operands are copied out first, because the base charstring starts on an emptied stack.
    count = 0;
    auto base = font.standard_code_charstring(bchar);
    if (!base) return Status::End;
    if (font.is_cid) use_dict(font.font_dict_for_glyph(base->first));
    Status s = run(base->second);
    if (s == Status::Fail) return Status::Fail;
    int32_t saved_width = width;
    bool saved_seen = width_seen;
    // Cleared so that a width operand on the accent's first operator is taken as a width and not
    // as a coordinate; the base's width is put back afterwards.
    width = 0;
    width_seen = false;
    // The accent's origin is set outright, not added to where the base left the pen.
    x = adx, y = ady;
    // The accent's masks are sized by its own stems, so the base's must not count.
    hstems = vstems = 0;
    auto accent = font.standard_code_charstring(achar);
    if (!accent) {
        width = saved_width;
        width_seen = saved_seen;
        return Status::End;
    }
    if (font.is_cid) use_dict(font.font_dict_for_glyph(accent->first));
    s = run(accent->second);
    width = saved_width;
    width_seen = saved_seen;
    if (s == Status::Fail) return Status::Fail;
    // A width given to the endchar itself wins over those of the components.
    if (five) {
        width = first;
        width_seen = true;
    }
    return Status::End;
}

// Executes one charstring or subroutine. Numbers are pushed and operators consume them; reaching
// the end of the bytes counts as a return.
inline Status CharstringState::run(Bytes cs) {
    if (depth + 1 > kMaxDepth) return Status::Fail;
    ++depth;
    // Restores the depth on each of the many ways out of the loop.
    struct Guard {
        uint32_t& d;
        ~Guard() { --d; }
    } guard{depth};
    size_t i = 0, n = cs.size();
    auto push = [&](int32_t v) {
        if (count >= kStackSize) return false;
        stack[count++] = v;
        return true;
    };
    while (i < n) {
        // The budget is shared with nested runs, so subroutines that call each other repeatedly
        // stop even when their depth stays small.
        if (budget == 0) return Status::Fail;
        --budget;
        uint8_t b = cs[i];
        if (b >= 32) {
            int32_t v;
            if (b <= 246) {
                v = int32_t(b) - 139;
                i += 1;
                // Shifted as unsigned, because v may be negative.
                v = int32_t(uint32_t(v) << 16);
            } else if (b <= 254) {
                if (i + 1 >= n) return Status::Fail;
                // Two-byte numbers continue where one byte stops: 247 0 is 108, 250 255 is 1131
                // and 251 0 is -108.
                int32_t w = (int32_t(b >= 251 ? b - 251 : b - 247) << 8) + cs[i + 1] + 108;
                v = (b >= 251 ? -w : w) * 65536;
                i += 2;
            } else {
                if (i + 4 >= n) return Status::Fail;
                // Already 16.16, so it is pushed unshifted.
                v = int32_t(load_u32be(cs.data() + i + 1));
                i += 5;
            }
            if (!push(v)) return Status::Fail;
            continue;
        }
        if (b == 28) {
            if (i + 2 >= n) return Status::Fail;
            if (!push(int32_t(uint32_t(int32_t(int16_t(load_u16be(cs.data() + i + 1)))) << 16))) return Status::Fail;
            i += 3;
            continue;
        }
        int code = b;
        if (b == 12) {
            if (i + 1 >= n) return Status::Fail;
            // Two-byte operators get codes of their own: 12 34 becomes 0x0C22.
            code = 0x0C00 | cs[i + 1];
            i += 2;
        } else {
            i += 1;
        }
        switch (code) {
            case 1: case 18: case 3: case 23: {
                // Stems come in pairs, so an odd count means a width in front: 5 operands give k =
                // 1 and 2 stems.
                size_t k = width_rule(count % 2 == 1);
                int32_t pairs = int32_t((count - k) / 2);
                if (code == 1 || code == 18) hstems = wrap_add(hstems, pairs);
                else vstems = wrap_add(vstems, pairs);
                count = 0;
                break;
            }
            case 19: case 20: {
                size_t k = width_rule(count % 2 == 1);
                // Operands left before a mask are vertical stems whose operator was omitted.
                vstems = wrap_add(vstems, int32_t((count - k) / 2));
                int64_t bytes = (int64_t(hstems) + vstems + 7) / 8;
                // One bit per stem, rounded up to bytes: 10 stems skip 2. A mask running past the
                // data ends the run without failing.
                if (bytes > 0) i = size_t(std::min<int64_t>(int64_t(i) + bytes, int64_t(n)));
                count = 0;
                break;
            }
            case 21: {
                size_t k = width_rule(count == 3);
                if (count < k + 2) return Status::Fail;
                x = wrap_add(x, arg(k));
                y = wrap_add(y, arg(k + 1));
                if (!move_to(x, y)) return Status::Fail;
                count = 0;
                break;
            }
            case 22: case 4: {
                size_t k = width_rule(count == 2);
                if (count < k + 1) return Status::Fail;
                if (code == 22) x = wrap_add(x, arg(k));
                else y = wrap_add(y, arg(k));
                if (!move_to(x, y)) return Status::Fail;
                count = 0;
                break;
            }
            case 5:
                for (size_t k = 0; k + 1 < count; k += 2)
                    if (!line(arg(k), arg(k + 1))) return Status::Fail;
                count = 0;
                break;
            case 6: case 7: {
                bool horizontal = code == 6;
                for (size_t k = 0; k < count; ++k, horizontal = !horizontal)
                    if (!(horizontal ? line(arg(k), 0) : line(0, arg(k)))) return Status::Fail;
                count = 0;
                break;
            }
            case 8:
                for (size_t k = 0; k + 5 < count; k += 6)
                    if (!curve(arg(k), arg(k + 1), arg(k + 2), arg(k + 3), arg(k + 4), arg(k + 5))) return Status::Fail;
                count = 0;
                break;
            case 24: {  // rcurveline
                if (count < 8) return Status::Fail;
                size_t k = 0;
                // The last two operands are kept for the line. With 14 operands, curves start at 0
                // and 6 and the line at 12.
                for (; k + 5 < count - 2; k += 6)
                    if (!curve(arg(k), arg(k + 1), arg(k + 2), arg(k + 3), arg(k + 4), arg(k + 5))) return Status::Fail;
                if (!line(arg(k), arg(k + 1))) return Status::Fail;
                count = 0;
                break;
            }
            case 25: {  // rlinecurve
                if (count < 8) return Status::Fail;
                size_t k = 0;
                // The last six operands are kept for the curve: with 10, lines start at 0 and 2
                // and the curve at 4.
                for (; k + 1 < count - 6; k += 2)
                    if (!line(arg(k), arg(k + 1))) return Status::Fail;
                if (!curve(arg(k), arg(k + 1), arg(k + 2), arg(k + 3), arg(k + 4), arg(k + 5))) return Status::Fail;
                count = 0;
                break;
            }
            case 26: case 27: {  // vvcurveto, hhcurveto
                if (count < 4) return Status::Fail;
                size_t k = 0;
                int32_t d1 = 0;
                // An odd operand is the first curve's offset across the main direction; later
                // curves start with 0.
                if (count % 2 == 1) d1 = arg(k++);
                for (; k + 3 < count; k += 4) {
                    bool ok = code == 26 ? curve(d1, arg(k), arg(k + 1), arg(k + 2), 0, arg(k + 3))
                                         : curve(arg(k), d1, arg(k + 1), arg(k + 2), arg(k + 3), 0);
                    if (!ok) return Status::Fail;
                    d1 = 0;
                }
                count = 0;
                break;
            }
            case 30: case 31: {  // vhcurveto, hvcurveto
                if (count < 4) return Status::Fail;
                bool vertical = code == 30;
                for (size_t k = 0; k + 3 < count; k += 4, vertical = !vertical) {
                    // Only a final curve with five operands left has an end off its axis: with 9
                    // operands the curve at 4 takes operand 8.
                    int32_t last = (count - k == 5) ? arg(k + 4) : 0;
                    bool ok = vertical ? curve(0, arg(k), arg(k + 1), arg(k + 2), arg(k + 3), last)
                                       : curve(arg(k), 0, arg(k + 1), arg(k + 2), last, arg(k + 3));
                    if (!ok) return Status::Fail;
                }
                count = 0;
                break;
            }
            case 10: case 29: {
                Status s = call_subr(code == 29);
                // End must travel up through the callers too, or they would go on drawing after
                // endchar.
                if (s != Status::Ok) return s;
                break;
            }
            case 11: return Status::Ok;
            case 14: {
                width_rule(count == 1 || count == 5);
                if (count >= 4) return accented_char();
                count = 0;
                return Status::End;
            }
            case 0x0C03: case 0x0C04: case 0x0C0F: {
                if (count < 2) return Status::Fail;
                int32_t a = stack[count - 2], bb = stack[count - 1];
                bool r = code == 0x0C03 ? (a != 0 && bb != 0) : code == 0x0C04 ? (a != 0 || bb != 0) : a == bb;
                // Truth values are 1.0 and 0 in 16.16.
                stack[count - 2] = r ? 65536 : 0;
                --count;
                break;
            }
            case 0x0C05:
                if (count < 1) return Status::Fail;
                stack[count - 1] = stack[count - 1] == 0 ? 65536 : 0;
                break;
            case 0x0C09:
                if (count < 1) return Status::Fail;
                stack[count - 1] = with_sign_capped(abs_u32(stack[count - 1]), false);
                break;
            case 0x0C0E:
                if (count < 1) return Status::Fail;
                stack[count - 1] = wrap_neg(stack[count - 1]);
                break;
            case 0x0C0A: case 0x0C0B: case 0x0C18: case 0x0C0C: {
                if (count < 2) return Status::Fail;
                int32_t a = stack[count - 2], bb = stack[count - 1], r;
                if (code == 0x0C0A) r = wrap_add(a, bb);
                else if (code == 0x0C0B) r = wrap_sub(a, bb);
                else if (code == 0x0C18) r = mul16(a, bb);
                else r = div_shift(a, bb, 16);
                stack[count - 2] = r;
                --count;
                break;
            }
            case 0x0C1A:
                if (count < 1) return Status::Fail;
                // The extra shift keeps the root in 16.16: 16.0 is 2^20, shifted 2^36, whose root
                // 2^18 is 4.0.
                stack[count - 1] = stack[count - 1] <= 0 ? 0 : int32_t(isqrt64(uint64_t(stack[count - 1]) << 16));
                break;
            case 0x0C12:
                if (count < 1) return Status::Fail;
                --count;
                break;
            case 0x0C1B:
                if (count < 1) return Status::Fail;
                // On a full stack dup does nothing, whereas pushing a number there fails.
                if (count < kStackSize) {
                    stack[count] = stack[count - 1];
                    ++count;
                }
                break;
            case 0x0C1C:
                if (count < 2) return Status::Fail;
                std::swap(stack[count - 1], stack[count - 2]);
                break;
            case 0x0C1D: {
                if (count < 1) return Status::Fail;
                int32_t d = std::max(stack[count - 1] >> 16, 0);
                int64_t from = int64_t(count) - 2 - d;
                // Counts down from below the index operand: for 5 6 1, from is 3 - 2 - 1 = 0,
                // giving 5. A negative index reads the top, and one beyond the stack gives 0.
                stack[count - 1] = from >= 0 ? stack[from] : 0;
                break;
            }
            case 0x0C1E: {
                if (count < 2) return Status::Fail;
                int32_t nn = stack[count - 2] >> 16, j = stack[count - 1] >> 16;
                count -= 2;
                if (nn >= 1 && size_t(nn) <= count) {
                    // Reduces j to 0..nn-1, so negative rolls work; the top shift values move
                    // below the rest of the group. Rolling 1 2 3 with 3 1 gives 3 1 2.
                    int32_t shift = rem_euclid(j, nn);
                    std::rotate(stack + count - nn, stack + count - shift, stack + count);
                }
                break;
            }
            case 0x0C14: {
                if (count < 2) return Status::Fail;
                int32_t value = stack[count - 2], idx = stack[count - 1];
                // The bound is checked on the 16.16 value; a store outside the 32 slots is
                // dropped, and a load there gives 0.
                if (idx >= 0 && idx < 32 * 65536) transient[idx >> 16] = value;
                count -= 2;
                break;
            }
            case 0x0C15: {
                if (count < 1) return Status::Fail;
                int32_t idx = stack[count - 1];
                stack[count - 1] = (idx >= 0 && idx < 32 * 65536) ? transient[idx >> 16] : 0;
                break;
            }
            case 0x0C16: {
                if (count < 4) return Status::Fail;
                int32_t s1 = stack[count - 4], s2 = stack[count - 3], c1 = stack[count - 2], c2 = stack[count - 1];
                stack[count - 4] = c1 <= c2 ? s1 : s2;
                count -= 3;
                break;
            }
            case 0x0C22: case 0x0C23: case 0x0C24: case 0x0C25: {
                Status s = flex(code);
                if (s != Status::Ok) return s;
                break;
            }
            default: break;  // reserved and hint-only operators leave the stack alone
        }
    }
    return Status::Ok;
}

// The glyph in font units with its phantom points, as CffFont::load_outline.
inline bool load_outline(const CffFont& font, uint16_t glyph, int32_t outline_scale, GlyphOutline& o) {
    // The caller may pass an outline still filled by an earlier glyph.
    o.clear();
    CharstringState st(font, o);
    st.outline_scale = outline_scale;
    st.use_dict(font.font_dict_for_glyph(glyph));
    Bytes cs = font.charstring(glyph);
    int32_t advance = 0;
    if (!cs.empty()) {
        // A charstring that ends without endchar returns Ok and is accepted. On failure the
        // outline is left partly filled.
        if (st.run(cs) == Status::Fail) return false;
        // Has to come before the reversal, since it looks at the last stored point.
        st.close_contour();
        for (size_t c = 0; c < o.contour_count(); ++c) {
            size_t s = o.contour_starts[c], e = o.contour_ends[c];
            if (s >= e) continue;
            // Reverses the direction but keeps a contour closed on its start beginning at the same
            // point: (0,0) (100,0) (100,100) (0,0) becomes (0,0) (100,100) (100,0) (0,0).
            std::reverse(o.orus_x.begin() + s, o.orus_x.begin() + e + 1);
            std::reverse(o.orus_y.begin() + s, o.orus_y.begin() + e + 1);
            std::reverse(o.on_curve.begin() + s, o.on_curve.begin() + e + 1);
        }
        advance = st.width_seen ? wrap_add(st.dict.nominal_width_x, st.width) : st.dict.default_width_x;
    }
    // The second phantom point carries the advance; the other seven stay at the origin.
    const int32_t xs[8] = {0, advance, 0, 0, 0, 0, 0, 0};
    o.orus_x.insert(o.orus_x.end(), xs, xs + 8);
    o.orus_y.insert(o.orus_y.end(), 8, 0);
    o.on_curve.resize(o.orus_x.size(), 0);
    o.touch.assign(o.orus_x.size(), 0);
    return true;
}

}  // namespace ostrel::itype::plain_cff
