// The instruction set: the instruction loop `FntMachine::execute` and the
// instructions too long to live inside it. Every pop is checked, every point, zone, control value,
// storage and function number is checked at its use.

#include <algorithm>

#include "base/numeric.hpp"
#include "itype/fnt.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

namespace {

// Range offsets of the three forms of the delta instructions.
constexpr int32_t kDeltaRange[3] = {0, 16, 32};

// The step of a delta argument in 26.6: selectors 0-7 give -8..-1, 8-15 give +1..+8
// steps of 1/2^shift pixel.
int32_t delta_step(int32_t argument, uint16_t shift) {
    // Adding bit 3 back in skips the zero step, so the sixteen selectors map to sixteen non-zero
    // steps. Selector 0 gives 0 * 64 - 512 = -512 (-8 pixels), 7 gives -64, 8 gives 9 * 64 - 512 =
    // 64 and 15 gives 512. With a shift of 3, selector 8 then becomes 64 >> 3 = 8, an eighth of a
    // pixel.
    int32_t a = int32_t((uint32_t(argument) & 15) + ((uint32_t(argument) >> 3) & 1)) * 64 - 512;
    // A shift as wide as the type is undefined in C++, and the shift comes from the font program
    // as any 16-bit value. From 31 up the result is therefore written out as what an arithmetic
    // shift tends to: -1 for negative steps, 0 for positive ones.
    return shift >= 31 ? (a < 0 ? -1 : 0) : a >> shift;
}

}  // namespace

// Reads the repeat count for one looping instruction and resets it, so that the next such
// instruction runs once unless SLOOP is given again. The reset happens even when the instruction
// then fails.
int64_t FntMachine::take_loop_count() {
    // The field holds the count minus one, so its resting value 0 means one pass. The sum is
    // 64-bit because SLOOP can leave INT32_MAX here, and a count of zero or less is possible:
    // SLOOP with 0 stores -1 and gives 0.
    int64_t count = int64_t(loop) + 1;
    loop = 0;
    return count;
}

// Shared by the PUSHB, PUSHW, NPUSHB and NPUSHW handlers. Like the other op_ methods it returns
// true on failure. Both limits are tested before anything is read, so a failed push leaves the
// stack and ip as they were.
bool FntMachine::op_push_inline(uint32_t count, bool words) {
    uint64_t bytes = uint64_t(count) * (words ? 2 : 1);
    // The sum is made in 64 bits, so a large count cannot wrap around and slip past the end of the
    // program.
    if (uint64_t(ip) + bytes > program_length) return true;
    if (stack.size() + count > kStackLimit) return true;
    const uint8_t* p = code + ip;
    if (words) {
        // Words are stored high byte first and are sign-extended: the bytes FF FE push -2. The
        // byte form below has no sign, so FE pushes 254.
        for (uint32_t i = 0; i < count; ++i) stack.push_back(int16_t(uint16_t(p[2 * i] << 8 | p[2 * i + 1])));
    } else {
        stack.insert(stack.end(), p, p + count);
    }
    // The instruction pointer has to step over the inline data, or the loop would run the pushed
    // bytes as opcodes.
    ip += uint32_t(bytes);
    return false;
}

// Points the projection or the freedom vector along the line from p2 to p1, or at right angles to
// it. The top of the stack is p2, looked up in zp2, and the entry below is p1, looked up in zp1.
bool FntMachine::op_set_vector_to_line(bool to_projection, bool with_dual) {
    if (stack.size() < 2) return true;
    int32_t p2 = stack.back();
    int32_t p1 = stack[stack.size() - 2];
    stack.resize(stack.size() - 2);
    if (!point_ok(zp[1], p1) || !point_ok(zp[2], p2)) return true;
    const GlyphOutline &a = *zone[zp[1]], &b = *zone[zp[2]];
    // Odd opcodes turn the line by a quarter turn counterclockwise, (dx, dy) becoming (-dy, dx): a
    // line along (64, 0) gives a vector along (0, 64).
    const bool rotate = (opcode & 1) != 0;
    auto line = [&](int32_t dx, int32_t dy) {
        return rotate ? normalize_vector(wrap_neg(dy), dx) : normalize_vector(dx, dy);
    };
    FntVector v = line(wrap_sub(a.cur_x[p1], b.cur_x[p2]), wrap_sub(a.cur_y[p1], b.cur_y[p2]));
    if (to_projection) {
        projection = v;
        // The dual vector is taken from the original outline just for SDPVTL. For SPVTL it equals
        // the projection vector, so that original distances are measured along the same direction
        // as current ones.
        dual = with_dual ? line(wrap_sub(a.org_x[p1], b.org_x[p2]), wrap_sub(a.org_y[p1], b.org_y[p2])) : v;
    } else {
        freedom = v;
    }
    // Must follow the assignments above. Each handler that writes a vector ends with this call
    // before the next instruction is fetched.
    vectors_changed();
    return false;
}

// Moves point p to where line a (a0 to a1) crosses line b (b0 to b1). It sets the current position
// outright, without using the freedom or projection vector, and leaves the original position
// alone.
bool FntMachine::op_isect() {
    if (stack.size() < 5) return true;
    const size_t n = stack.size();
    // From the deepest entry up the operands are p, a0, a1, b0, b1. The b points belong to zp0,
    // the a points to zp1 and p to zp2, which the checks below follow.
    int32_t b1 = stack[n - 1], b0 = stack[n - 2], a1 = stack[n - 3], a0 = stack[n - 4], p = stack[n - 5];
    stack.resize(n - 5);
    if (!point_ok(zp[0], b0) || !point_ok(zp[0], b1) || !point_ok(zp[1], a0) || !point_ok(zp[1], a1) ||
        !point_ok(zp[2], p))
        return true;
    const GlyphOutline &zb = *zone[zp[0]], &za = *zone[zp[1]];
    GlyphOutline& zpt = *zone[zp[2]];
    // The coordinates are copied before anything is written, because p may itself be one of the
    // four line points. In 64 bits the differences of two 32-bit coordinates cannot overflow.
    int64_t ax0 = za.cur_x[a0], ay0 = za.cur_y[a0], ax1 = za.cur_x[a1], ay1 = za.cur_y[a1];
    int64_t bx0 = zb.cur_x[b0], by0 = zb.cur_y[b0], bx1 = zb.cur_x[b1], by1 = zb.cur_y[b1];
    int64_t dax = ax1 - ax0, day = ay1 - ay0, dbx = bx1 - bx0, dby = by1 - by0;
    int64_t x, y;
    // Marks both axes, bit 1 for x and bit 2 for y, the same bits that UTP clears. Both
    // coordinates are replaced here whatever the freedom vector is.
    zpt.touch[p] |= 3;
    // Lines along the axes need no division: the crossing takes x from the vertical line and y
    // from the horizontal one, so the result is exact.
    if (by0 == by1 && ax0 == ax1) {  // b horizontal, a vertical
        x = ax0;
        y = by0;
    } else if (bx0 == bx1 && ay0 == ay1) {  // b vertical, a horizontal
        x = bx0;
        y = ay0;
    } else {
        using Wide = __int128;
        // The cross product of the two directions. It is zero for parallel lines and also when one
        // segment has no length. The differences can need 33 bits and their products more than 64,
        // hence the wide type.
        Wide den = Wide(dax) * dby - Wide(day) * dbx;
        if (den == 0) {
            // Parallel lines: the middle of the two segments' middles.
            x = (((bx1 - bx0) >> 1) + bx0 + ax0 + ((ax1 - ax0) >> 1)) >> 1;
            // For b running from 0 to 64 and a from 128 to 192 on one axis, this is (32 + 0 + 128
            // + 32) >> 1 = 96, halfway between the middles 32 and 160.
            y = (((by1 - by0) >> 1) + by0 + ay0 + ((ay1 - ay0) >> 1)) >> 1;
        } else {
            // The crossing lies at a0 + t * (a1 - a0). For a from (0, 0) to (64, 64) and b from
            // (0, 64) to (64, 0), num is -4096 and den is -8192, so t is one half and p lands on
            // (32, 32).
            Wide num = Wide(bx0 - ax0) * dby - Wide(by0 - ay0) * dbx;
            // t = num / den in 2.30, with both scaled into 32 bits for the shared divide.
            Wide big = std::max(num < 0 ? -num : num, den < 0 ? -den : den);
            // Both values are shifted by the same amount, the smallest that makes the larger one
            // fit, so their ratio changes no more than the dropped low bits allow.
            int shift = 0;
            while ((big >> shift) > Wide(kFixedMax)) ++shift;
            int32_t t = div_shift(int32_t(num >> shift), int32_t(den >> shift), 30);
            // A quotient at either limit means t did not fit 2.30, and a small positive den may
            // have been shifted down to 0. Either way t can't be used and the exact path takes
            // over.
            if (t != kFixedMax && t != -kFixedMax && int32_t(den >> shift) != 0) {
                // The difference is clamped before the cast because two far coordinates may lie
                // more than 32 bits apart.
                x = ax0 + mul_shift(int32_t(std::clamp<int64_t>(dax, -kFixedMax, kFixedMax)), t, 30);
                y = ay0 + mul_shift(int32_t(std::clamp<int64_t>(day, -kFixedMax, kFixedMax)), t, 30);
            } else {
                // Crossings beyond twice the segment: the exact quotient, rounded.
                auto exact = [&](int64_t base, int64_t d) {
                    // d * num needs fewer than 100 bits, so the product is still exact in 128.
                    // Moving the sign of den into n keeps q positive, which the rounding below
                    // relies on.
                    Wide n = Wide(d) * num, q = den;
                    if (q < 0) {
                        n = -n;
                        q = -q;
                    }
                    // Rounds to nearest with halves going away from zero on both sides: 7 / 2
                    // gives 4 and -7 / 2 gives -4. C++ division alone would cut both toward zero.
                    Wide r = n >= 0 ? (n + q / 2) / q : -((-n + q / 2) / q);
                    // The sum is clamped while still wide, since nearly parallel lines can meet
                    // far outside the coordinate range.
                    return int64_t(std::clamp<Wide>(Wide(base) + r, -Wide(kFixedMax), Wide(kFixedMax)));
                };
                x = exact(ax0, dax);
                y = exact(ay0, day);
            }
        }
    }
    // The 2.30 path adds a 32-bit product to a 32-bit base without a clamp of its own, so the
    // narrowing is guarded here for all paths.
    zpt.cur_x[p] = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    zpt.cur_y[p] = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return false;
}

// Used by SHP, SHC and SHZ to find how far the reference point has moved from its original place.
// The callers run it once before they shift anything, so a reference point that is shifted later
// does not change the amount. On failure dx and dy are not set.
bool FntMachine::reference_shift(uint8_t& rz, int32_t& r, int32_t& dx, int32_t& dy) const {
    // The reference is rp2 in zp1 for [0], rp1 in zp0 for [1].
    const bool second = (opcode & 1) != 0;
    rz = second ? zp[0] : zp[1];
    r = second ? rp[1] : rp[2];
    if (!point_ok(rz, r)) return true;
    const GlyphOutline& ro = *zone[rz];
    // The movement is measured along the projection vector, so a reference that moved at right
    // angles to it gives 0.
    int32_t d = project(projection_kind, wrap_sub(ro.cur_x[r], ro.org_x[r]), wrap_sub(ro.cur_y[r], ro.org_y[r]));
    displacement(d, dx, dy);
    return false;
}

// Gives all points of a contour (SHC) or of a zone's contours (SHZ) the reference point's
// displacement. The operand is a contour number in zp2 for kind 1, and for kind 2 the zone number
// itself, regardless of zp2.
bool FntMachine::op_shift(int kind) {
    // kind 1 SHC, 2 SHZ.
    if (stack.empty()) return true;
    uint8_t rz;
    int32_t r, dx, dy;
    if (reference_shift(rz, r, dx, dy)) return true;
    int32_t v = stack.back();
    stack.pop_back();
    uint8_t z;
    size_t first, last;
    if (kind == 1) {
        z = zp[2];
        const GlyphOutline& o = *zone[z];
        if (v < 0 || size_t(v) >= o.contour_count()) return true;
        first = o.contour_starts[size_t(v)];
        last = o.contour_ends[size_t(v)];
    } else {
        if (v != 0 && v != 1) return true;
        z = uint8_t(v);
        const GlyphOutline& o = *zone[z];
        // A zone without contours has no range to take and fails, because the two lines below
        // index the first and the last contour.
        if (o.contour_count() == 0) return true;
        first = o.contour_starts[0];
        // The range stops at the end of the last contour, so points stored after it, such as the
        // phantom points, are left where they are.
        last = o.contour_ends[o.contour_count() - 1];
    }
    for (size_t i = first; i <= last; ++i) {
        // The reference already stands at its displaced position; shifting it as well would move
        // it twice. The zone is compared too, because the same number in another zone is a
        // different point.
        if (z == rz && int64_t(i) == r) continue;
        // The contour ends come from the outline data, so each index is checked against the zone's
        // points. Points already shifted stay shifted when this fails.
        if (i >= zone[z]->point_count()) return true;
        shift_point(z, int32_t(i), dx, dy);
    }
    return false;
}

// Moves each listed point so that its place between the two reference points, rp1 in zp0 and rp2
// in zp1, is in the same proportion as in the original outline.
bool FntMachine::op_ip() {
    const int64_t count = take_loop_count();
    // SLOOP with zero or a negative value makes the instruction do nothing. The reference points
    // are then not checked, and the listed points stay on the stack.
    if (count <= 0) return false;
    const int32_t r1 = rp[1], r2 = rp[2];
    if (!point_ok(zp[0], r1) || !point_ok(zp[1], r2)) return true;
    const GlyphOutline &z0 = *zone[zp[0]], &z1 = *zone[zp[1]];
    // With all three zone pointers on the glyph zone the original distances are taken from the
    // unscaled font units, which have not lost precision to scaling. This works because org_dist
    // and orig_range are divided by each other, so their unit cancels.
    const bool units = zp[0] == 1 && zp[1] == 1 && zp[2] == 1;
    auto org_x = [&](const GlyphOutline& o, int32_t p) { return units ? o.orus_x[p] : o.org_x[p]; };
    auto org_y = [&](const GlyphOutline& o, int32_t p) { return units ? o.orus_y[p] : o.org_y[p]; };
    const int32_t bx = org_x(z0, r1), by = org_y(z0, r1);
    // Original distances go along the dual vector and current ones along the projection vector.
    // Both ranges are fixed before the loop, so moving a reference point in the list does not
    // change the ratio.
    int32_t orig_range = project(dual_kind, wrap_sub(org_x(z1, r2), bx), wrap_sub(org_y(z1, r2), by));
    int32_t cur_range = project(projection_kind, wrap_sub(z1.cur_x[r2], z0.cur_x[r1]), wrap_sub(z1.cur_y[r2], z0.cur_y[r1]));
    GlyphOutline& z2 = *zone[zp[2]];
    for (int64_t i = 0; i < count; ++i) {
        if (stack.empty()) return false;  // ends quietly
        int32_t p = stack.back();
        stack.pop_back();
        if (!point_ok(zp[2], p)) return true;
        int32_t org_dist = project(dual_kind, wrap_sub(org_x(z2, p), bx), wrap_sub(org_y(z2, p), by));
        int32_t cur_dist = project(projection_kind, wrap_sub(z2.cur_x[p], z0.cur_x[r1]), wrap_sub(z2.cur_y[p], z0.cur_y[r1]));
        int32_t new_dist;
        if (orig_range == 0) {
            // Keeps the original distance, in pixels also when it was measured in font units.
            new_dist = units ? owner.scale.scale(org_dist) : org_dist;
        } else {
            // With an original range of 200 and a current one of 128, a point at original distance
            // 100 gets 100 * 128 / 200 = 64, still halfway.
            new_dist = mul_div(org_dist, cur_range, orig_range);
        }
        // move_point takes a difference along the projection vector, not a target, hence the
        // subtraction of the current distance.
        move_point(zp[2], p, wrap_sub(new_dist, cur_dist));
    }
    return false;
}

// The common end of MDRP and MIRP: puts p at distance d from r0 along the projection vector, then
// updates the reference points. The original argument serves only for its sign.
void FntMachine::place_relative(int32_t p, int32_t r0, int32_t original, int32_t d) {
    if (opcode & 0x08) {
        // The sign of the original distance decides the side of the minimum.
        int32_t m = owner.graphics_state.minimum_distance;
        // With a minimum of 64, an original distance of 40 rounded to 0 becomes 64, and one of -40
        // rounded to 0 becomes min(0, -64) = -64. Using the sign of d instead would lose the side
        // once d is 0. An original distance of 0 counts as positive.
        d = original >= 0 ? std::max(d, m) : std::min(d, wrap_neg(m));
    }
    move_point(zp[1], p, wrap_sub(d, project_cur(zp[1], p, zp[0], r0)));
    // The old reference becomes rp1 and the moved point rp2. rp0 changes last and only with bit
    // 0x10 set, which lets a chain of moves use each point as the reference for the next.
    rp[1] = r0;
    rp[2] = p;
    if (opcode & 0x10) rp[0] = p;
}

// Places p relative to rp0 at the distance it had in the original outline, optionally rounded and
// held to the minimum distance.
bool FntMachine::op_mdrp() {
    if (stack.empty()) return true;
    int32_t p = stack.back();
    stack.pop_back();
    const int32_t r0 = rp[0];
    if (!point_ok(zp[1], p) || !point_ok(zp[0], r0)) return true;
    const GlyphOutline &zr = *zone[zp[0]], &zpnt = *zone[zp[1]];
    const GraphicsState& gs = owner.graphics_state;
    int32_t o;
    // When both points are in the glyph zone the distance is measured in font units and scaled
    // afterwards, so the rounding of two scaled coordinates does not add up in it.
    if (zp[0] == 1 && zp[1] == 1) {
        int32_t ux = wrap_sub(zpnt.orus_x[p], zr.orus_x[r0]), uy = wrap_sub(zpnt.orus_y[p], zr.orus_y[r0]);
        if (projection.x != 0 && projection.y != 0) {
            const FntVector& v = dual_kind == kDual ? dual : projection;
            // For a slanted projection the two components are scaled one at a time and then added.
            // Each rounds on its own, so the result can differ in the last unit from scaling the
            // sum.
            o = wrap_add(owner.scale.scale(mul14(ux, v.x)), owner.scale.scale(mul14(uy, v.y)));
        } else {
            o = owner.scale.scale(project(dual_kind, ux, uy));
        }
    } else {
        // With a twilight point involved the original positions in pixels are used, as MIRP and
        // MSIRP set those for twilight points.
        o = project(dual_kind, wrap_sub(zpnt.org_x[p], zr.org_x[r0]), wrap_sub(zpnt.org_y[p], zr.org_y[r0]));
    }
    // A cut-in of zero turns the single width off. The replacement comes before rounding, and the
    // replaced value is also what decides the sign in place_relative.
    if (gs.single_width_cut_in != 0) o = single_width(o);
    // The unrounded distance is passed on beside the rounded one, because rounding to 0 would
    // erase the side the point was on.
    place_relative(p, r0, o, (opcode & 0x04) ? gs.round(o) : o);
    return false;
}

// Places p relative to rp0 at a distance from the control value table. The steps are ordered:
// single width, twilight set-up, sign flip, cut-in test, rounding, then the minimum distance in
// place_relative.
bool FntMachine::op_mirp() {
    if (stack.size() < 2) return true;
    int32_t n = stack.back();
    int32_t p = stack[stack.size() - 2];
    stack.resize(stack.size() - 2);
    if (n < 0 || size_t(n) >= owner.cvt.size()) return true;
    const int32_t r0 = rp[0];
    if (!point_ok(zp[1], p) || !point_ok(zp[0], r0)) return true;
    const GraphicsState& gs = owner.graphics_state;
    int32_t c = read_cvt(n);
    if (gs.single_width_cut_in != 0) c = single_width(c);
    GlyphOutline& zpnt = *zone[zp[1]];
    const GlyphOutline& zr = *zone[zp[0]];
    // A twilight point gets its original position here, c away from the reference along the
    // projection vector, and starts from it. This must come before o is measured, since o reads
    // that original position.
    if (zp[1] == 0) {
        zpnt.org_x[p] = wrap_add(zr.org_x[r0], mul14(c, projection.x));
        zpnt.org_y[p] = wrap_add(zr.org_y[r0], mul14(c, projection.y));
        zpnt.cur_x[p] = zpnt.org_x[p];
        zpnt.cur_y[p] = zpnt.org_y[p];
    }
    int32_t o = project(dual_kind, wrap_sub(zpnt.org_x[p], zr.org_x[r0]), wrap_sub(zpnt.org_y[p], zr.org_y[r0]));
    // The exclusive or is negative exactly when the signs differ, so one table entry serves both
    // directions: c = 64 with o = -70 becomes -64. Zero counts as positive.
    if (gs.auto_flip && (c ^ o) < 0) c = wrap_neg(c);
    if (opcode & 0x04) {
        int64_t diff = int64_t(c) - o;
        // A table value too far from the outline's own distance is dropped. With a cut-in of 68, c
        // = 100 and o = 60 differ by 40 and c stays; c = 200 differs by 140 and becomes 60. The
        // 64-bit difference keeps extreme values from overflowing. Without bit 0x04 there is
        // neither test nor rounding.
        if ((diff < 0 ? -diff : diff) > gs.control_value_cut_in) c = o;
        c = gs.round(c);
    }
    place_relative(p, r0, o, c);
    return false;
}

// Runs the six delta instructions: applies small corrections to points or control values at chosen
// sizes. Each pair names a size and a step in its argument and a point or table index as its
// target.
bool FntMachine::op_delta(int32_t range, bool points) {
    if (stack.empty()) return true;
    int32_t n = stack.back();
    stack.pop_back();
    // Each entry takes two stack slots. The doubling is done in 64 bits so that a huge count
    // cannot wrap and pass.
    if (n < 0 || uint64_t(n) * 2 > stack.size()) return true;
    const size_t base = stack.size() - size_t(n) * 2;
    const GraphicsState& gs = owner.graphics_state;
    // Puts the current size where arguments carry theirs, above the low four bits. At 12 pixels
    // per em with a base of 9 and range 0, h is 3 * 16 = 48 (0x30), so argument 0x38 matches and
    // its selector 8 gives one positive step.
    const int32_t h = (int32_t(measure_ppem()) - (int32_t(gs.delta_base) + range)) * 16;
    bool failed = false;
    // Outside this span the instruction has no effect at this size, and the pairs are just
    // dropped.
    if (h >= 0 && h <= 255) {
        // Pairs (argument, target) from the deepest; the arguments' upper bits are
        // taken to ascend, so the first larger one ends the search.
        auto argument = [&](size_t i) { return stack[base + 2 * i]; };
        auto upper = [&](size_t i) { return int32_t(uint32_t(argument(i)) & ~15u); };
        size_t i = 0;
        // Short lists are scanned directly; from four pairs on, a binary search finds the first
        // argument whose upper part is not below h. It relies on ascending order, so in an
        // unsorted list matching pairs can be passed over.
        if (n >= 4) {
            size_t lo = 0, hi = size_t(n);
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (upper(mid) < h) lo = mid + 1;
                else hi = mid;
            }
            i = lo;
        }
        // Goes on through all pairs of equal size, so several targets can change at one size, and
        // a target listed twice gets both steps.
        for (; i < size_t(n); ++i) {
            int32_t u = upper(i);
            if (u > h) break;
            if (u < h) continue;
            int32_t target = stack[base + 2 * i + 1];
            int32_t step = delta_step(argument(i), gs.delta_shift);
            if (points) {
                // A bad target ends the loop but not the method, so the stack is still cut back
                // below. Changes made by earlier pairs stay.
                if (!point_ok(zp[0], target)) {
                    failed = true;
                    break;
                }
                move_point(zp[0], target, step);
            } else {
                if (target < 0 || size_t(target) >= owner.cvt.size()) {
                    failed = true;
                    break;
                }
                // The step is in pixels along the projection vector, while the table slot is held
                // before projection_factor is applied. Dividing converts it: a step of 64 with a
                // factor of one half (0x8000 in 16.16) adds 128.
                int32_t add = projection_factor == kOne16 ? step : div_shift(step, projection_factor, 16);
                int32_t& slot = owner.cvt[size_t(target)];
                if (trace) {
                    // The trace has to see the old value, so the read is recorded before the slot
                    // changes. The slot counts as both read and written because the new value
                    // depends on the old.
                    trace->read(uint32_t(target), slot);
                    trace->wrote(uint32_t(target));
                }
                slot = wrap_add(slot, add);
            }
        }
    }
    // Drops the pairs on every path that reaches this point, including when the size did not match
    // or a target was bad.
    stack.resize(base);
    return failed;
}

// Applies one delta step to a group of points: the contours of the listed points, the run of
// aligned points around b, or all on-curve points aligned with b. Operands are popped in full
// before the size is tested, so the stack ends the same at every size.
bool FntMachine::op_engine_delta(int32_t range, int kind) {
    // kind 0 contour, 1 run, 2 edge.
    std::vector<int32_t> listed;
    // Pops a count and then that many values, keeping them in stack order with the deepest first.
    // Returns true when the count is negative or larger than what is left.
    auto pop_count_list = [&](std::vector<int32_t>& out) {
        if (stack.empty()) return true;
        int32_t k = stack.back();
        stack.pop_back();
        if (k < 0 || size_t(k) > stack.size()) return true;
        out.assign(stack.end() - k, stack.end());
        stack.resize(stack.size() - size_t(k));
        return false;
    };
    int32_t b = 0;
    if (kind == 0) {
        if (pop_count_list(listed)) return true;
    } else {
        if (stack.empty()) return true;
        b = stack.back();
        stack.pop_back();
    }
    std::vector<int32_t> arguments;
    if (pop_count_list(arguments)) return true;
    const uint8_t z = zp[0];
    GlyphOutline& o = *zone[z];
    if (kind == 1) {
        // The point number is the low 16 bits read as signed, so 65535 becomes -1 and fails.
        b = int16_t(b);
        if (b < 0 || size_t(b) >= o.point_count()) return true;
    } else if (kind == 2) {
        // Here the value is not cut to 16 bits: one with bit 15 set fails outright, and anything
        // else is tested against the point count as it stands.
        if ((uint32_t(b) & 0x8000) != 0 || b < 0 || size_t(b) >= o.point_count()) return true;
    }
    const GraphicsState& gs = owner.graphics_state;
    const int32_t h = (int32_t(measure_ppem()) - (int32_t(gs.delta_base) + range)) * 16;
    // No effect at this size, which is success. For kind 0 the listed points have not been checked
    // by then.
    if (h < 0 || h > 255) return false;
    int32_t step = 0;
    bool found = false;
    for (int32_t a : arguments) {
        int32_t u = int32_t(uint32_t(a) & ~15u);
        // Arguments are expected in ascending order, as in op_delta, but just the first match
        // counts; a second argument for the same size is ignored.
        if (u > h) break;
        if (u == h) {
            step = delta_step(a, gs.delta_shift);
            found = true;
            break;
        }
    }
    if (!found) return false;
    // The step is laid along the freedom vector directly, as SHPIX does, and not corrected for the
    // angle to the projection vector.
    const int32_t dx = mul14(step, freedom.x), dy = mul14(step, freedom.y);
    auto shift_range = [&](size_t first, size_t last) {
        for (size_t i = first; i <= last; ++i) {
            if (i >= o.point_count()) return true;
            shift_point(z, int32_t(i), dx, dy);
        }
        return false;
    };
    if (kind == 0) {
        for (int32_t v : listed) {
            int32_t p = int16_t(v);
            if (p < 0) return true;
            // Looks for the first contour that does not end before p. A point past the last
            // contour, such as a phantom point, has none and fails.
            size_t c = 0;
            while (c < o.contour_count() && o.contour_ends[c] < p) ++c;
            if (c == o.contour_count()) return true;
            // Two listed points on the same contour shift it twice, as contours already moved are
            // not remembered. A contour whose end lies before its start is passed over.
            if (o.contour_starts[c] <= o.contour_ends[c] && shift_range(o.contour_starts[c], o.contour_ends[c])) return true;
        }
        return false;
    }
    // Runs and edges consist of on-curve points, so an off-curve b selects nothing.
    if (!o.on_curve[size_t(b)]) return false;
    // Alignment is judged on the original outline, so hinting already done to the points does not
    // break up an edge. The comparison with target is exact, with no tolerance.
    auto projected = [&](size_t i) { return project(projection_kind, o.org_x[i], o.org_y[i]); };
    const int32_t target = projected(size_t(b));
    if (kind == 1) {
        size_t c = 0;
        while (c < o.contour_count() && o.contour_ends[c] < b) ++c;
        // A point outside the contours leaves the run empty and succeeds, unlike kind 0, where it
        // is a failure.
        if (c == o.contour_count() || o.contour_starts[c] > b) return false;
        const size_t first = o.contour_starts[c], last = std::min<size_t>(o.contour_ends[c], o.point_count() - 1);
        auto same = [&](size_t i) { return o.on_curve[i] && projected(i) == target; };
        // The run around b within its (closed) contour.
        size_t len = last - first + 1, fwd = 0, back = 0;
        while (fwd + 1 < len && same(first + (size_t(b) - first + fwd + 1) % len)) ++fwd;
        while (back + fwd + 1 < len && same(first + (size_t(b) - first + len - back - 1) % len)) ++back;
        // Walks the run from its back end through b to its front end. The searches above keep fwd
        // + back below len, so a contour that is aligned all the way round still has each point
        // shifted once.
        for (size_t k = 0; k <= fwd + back; ++k) {
            // Adding len before subtracting back keeps the unsigned value from going below zero.
            // For a contour of points 4 to 9 with b = 4, back = 1 and fwd = 1, the visits are 9, 4
            // and 5.
            size_t i = first + (size_t(b) - first + len - back + k) % len;
            shift_point(z, int32_t(i), dx, dy);
        }
        return false;
    }
    if (o.contour_count() == 0) return false;
    size_t last = o.contour_ends[o.contour_count() - 1];
    if (last >= o.point_count()) return true;
    // The decrement in the test makes the body see last down to 0, b included, without an unsigned
    // index ever being compared below zero.
    for (size_t i = last + 1; i-- > 0;)
        if (o.on_curve[i] && projected(i) == target) shift_point(z, int32_t(i), dx, dy);
    return false;
}

bool FntMachine::op_iup(bool x_axis) {
    interpolate_untouched_points(*zone[zp[2]], x_axis);
    return false;
}

// Moves the listed zp2 points by a pixel amount along the freedom vector; the projection vector
// plays no part. The amount is on top of the stack, above the points.
bool FntMachine::op_shpix() {
    if (stack.empty()) return true;
    int32_t d = stack.back();
    stack.pop_back();
    const int64_t count = take_loop_count();
    const int32_t dx = mul14(d, freedom.x), dy = mul14(d, freedom.y);
    for (int64_t i = 0; i < count; ++i) {
        // Too few points is a failure here, whereas op_ip stops quietly in the same case.
        if (stack.empty()) return true;
        int32_t p = stack.back();
        stack.pop_back();
        if (!point_ok(zp[2], p)) return true;
        shift_point(zp[2], p, dx, dy);
    }
    return false;
}

// The instruction loop. Each handler ends in FNT_NEXT (go on with the next
// instruction), FNT_FAIL (the run fails) or FNT_DONE (fails when its argument is
// true). Under GCC and Clang the handlers are labels reached through a table, each
// fetching and jumping to the next on its own, so that every handler's jump learns
// what tends to follow it; elsewhere (or with OSTREL_FNT_SWITCH defined) the same
// handlers are the cases of a switch.
#if defined(__GNUC__) && !defined(OSTREL_FNT_SWITCH)
#define FNT_THREADED 1
// The label is built from the opcode exactly as spelled, so FNT_OP(0x0A) matches L_0x0A in the
// table and 0x0a or 10 would not compile.
#define FNT_OP(x) L_##x:
#define FNT_DEFAULT L_default:
// The three limits are tested before every fetch. Reaching the end or using up the budget returns
// false, the same as a normal finish, so running out of budget isn't reported as a failure here.
#define FNT_NEXT()                                                                  \
    do {                                                                            \
        if (uint64_t(ip) >= end || ip >= program_length || budget == 0) return false; \
        --budget;                                                                   \
        opcode = code[ip++];                                                        \
        goto *kTargets[opcode];                                                     \
    } while (0)
#else
#define FNT_THREADED 0
#define FNT_OP(x) case x:
#define FNT_DEFAULT default:
#define FNT_NEXT() goto next
#endif
#define FNT_FAIL() return true
// The argument is evaluated once, which matters because it is usually a call that pops the stack
// or moves ip.
#define FNT_DONE(failed)          \
    do {                          \
        if (failed) FNT_FAIL();   \
        FNT_NEXT();               \
    } while (0)

// Runs from ip until it reaches end, the program's last byte or the budget's end; true means
// failure. The opcode is kept in a member because the op_ methods read their flag bits from it.
bool FntMachine::execute(uint64_t end) {
    std::vector<int32_t>& s = stack;
    GraphicsState& gs = owner.graphics_state;
    // True when the stack holds fewer than k values. top and pop below don't check, so a handler
    // has to ask this first.
    auto need = [&](size_t k) { return s.size() < k; };
    auto top = [&]() -> int32_t& { return s.back(); };
    auto pop = [&]() {
        int32_t v = s.back();
        s.pop_back();
        return v;
    };
    // The axis opcodes come in pairs where the odd one selects x and the even one y.
    auto set_axis = [&](FntVector& v, bool x) { v = x ? FntVector{kOne14, 0} : FntVector{0, kOne14}; };

#if FNT_THREADED
    // The handler of each opcode: its case, the pushes (one byte on its own), the
    // relative moves, or the instruction definitions' lookup.
    static const void* const kTargets[256] = {
        &&L_0x00, &&L_0x01, &&L_0x02, &&L_0x03, &&L_0x04, &&L_0x05, &&L_0x06, &&L_0x07,  // 00
        &&L_0x08, &&L_0x09, &&L_0x0A, &&L_0x0B, &&L_0x0C, &&L_0x0D, &&L_0x0E, &&L_0x0F,  // 08
        &&L_0x10, &&L_0x11, &&L_0x12, &&L_0x13, &&L_0x14, &&L_0x15, &&L_0x16, &&L_0x17,  // 10
        &&L_0x18, &&L_0x19, &&L_0x1A, &&L_0x1B, &&L_0x1C, &&L_0x1D, &&L_0x1E, &&L_0x1F,  // 18
        &&L_0x20, &&L_0x21, &&L_0x22, &&L_0x23, &&L_0x24, &&L_0x25, &&L_0x26, &&L_0x27,  // 20
        &&L_0x28, &&L_0x29, &&L_0x2A, &&L_0x2B, &&L_0x2C, &&L_0x2D, &&L_0x2E, &&L_0x2F,  // 28
        &&L_0x30, &&L_0x31, &&L_0x32, &&L_0x33, &&L_0x34, &&L_0x35, &&L_0x36, &&L_0x37,  // 30
        &&L_0x38, &&L_0x39, &&L_0x3A, &&L_0x3B, &&L_0x3C, &&L_0x3D, &&L_0x3E, &&L_0x3F,  // 38
        &&L_0x40, &&L_0x41, &&L_0x42, &&L_0x43, &&L_0x44, &&L_0x45, &&L_0x46, &&L_0x47,  // 40
        &&L_0x48, &&L_0x49, &&L_0x4A, &&L_0x4B, &&L_0x4C, &&L_0x4D, &&L_0x4E, &&L_0x4F,  // 48
        &&L_0x50, &&L_0x51, &&L_0x52, &&L_0x53, &&L_0x54, &&L_0x55, &&L_0x56, &&L_0x57,  // 50
        &&L_0x58, &&L_0x59, &&L_0x5A, &&L_0x5B, &&L_0x5C, &&L_0x5D, &&L_0x5E, &&L_0x5F,  // 58
        &&L_0x60, &&L_0x61, &&L_0x62, &&L_0x63, &&L_0x64, &&L_0x65, &&L_0x66, &&L_0x67,  // 60
        &&L_0x68, &&L_0x69, &&L_0x6A, &&L_0x6B, &&L_0x6C, &&L_0x6D, &&L_0x6E, &&L_0x6F,  // 68
        &&L_0x70, &&L_0x71, &&L_0x72, &&L_0x73, &&L_0x74, &&L_0x75, &&L_0x76, &&L_0x77,  // 70
        &&L_0x78, &&L_0x79, &&L_0x7A, &&L_0x7B, &&L_0x7C, &&L_0x7D, &&L_0x7E, &&L_0x7F,  // 78
        &&L_0x80, &&L_0x81, &&L_0x82, &&L_default, &&L_default, &&L_0x85, &&L_0x86, &&L_0x87,  // 80
        &&L_0x88, &&L_0x89, &&L_0x8A, &&L_0x8B, &&L_0x8C, &&L_0x8D, &&L_0x8E, &&L_default,  // 88
        &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default,  // 90
        &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default, &&L_default,  // 98
        &&L_default, &&L_default, &&L_0xA2, &&L_0xA3, &&L_0xA4, &&L_0xA5, &&L_0xA6, &&L_0xA7,  // A0
        &&L_0xA8, &&L_0xA9, &&L_0xAA, &&L_0xAB, &&L_0xAC, &&L_0xAD, &&L_0xAE, &&L_0xAF,  // A8
        &&L_pushb1, &&L_pushb, &&L_pushb, &&L_pushb, &&L_pushb, &&L_pushb, &&L_pushb, &&L_pushb,  // B0
        &&L_pushw, &&L_pushw, &&L_pushw, &&L_pushw, &&L_pushw, &&L_pushw, &&L_pushw, &&L_pushw,  // B8
        &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp,  // C0
        &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp,  // C8
        &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp,  // D0
        &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp, &&L_mdrp,  // D8
        &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp,  // E0
        &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp,  // E8
        &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp,  // F0
        &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp, &&L_mirp,  // F8
    };
    FNT_NEXT();
#else
next:
    if (uint64_t(ip) >= end || ip >= program_length || budget == 0) return false;
    --budget;
    opcode = code[ip++];
    // The two ranges of relative moves and the pushes are sent off before the switch, since their
    // bodies are plain labels after it.
    if (opcode >= 0xC0) {
        if (opcode >= 0xE0) goto L_mirp;
        goto L_mdrp;
    }
    if (opcode >= 0xB0) {
        if (opcode >= 0xB8) goto L_pushw;
        if (opcode == 0xB0) goto L_pushb1;
        goto L_pushb;
    }
    switch (opcode) {
#endif
        FNT_OP(0x00) FNT_OP(0x01)  // SVTCA
            set_axis(projection, opcode & 1);
            dual = projection;
            freedom = projection;
            // The two vectors are now the same unit axis, so their dot product is one and is set
            // directly; passing true goes with having set fdotp here. SFVTPV does the same.
            fdotp = kOne14;
            vectors_changed(true);
            FNT_NEXT();
        FNT_OP(0x02) FNT_OP(0x03)  // SPVTCA
            set_axis(projection, opcode & 1);
            dual = projection;
            vectors_changed();
            FNT_NEXT();
        FNT_OP(0x04) FNT_OP(0x05)  // SFVTCA
            set_axis(freedom, opcode & 1);
            vectors_changed();
            FNT_NEXT();
        FNT_OP(0x06) FNT_OP(0x07) FNT_DONE(op_set_vector_to_line(true, false));   // SPVTL
        FNT_OP(0x08) FNT_OP(0x09) FNT_DONE(op_set_vector_to_line(false, false));  // SFVTL
        FNT_OP(0x0A) FNT_OP(0x0B) {  // SPVFS, SFVFS
            if (need(2)) FNT_FAIL();
            // y is on top and x below it. The low 16 bits are taken as signed 2.14 numbers and
            // stored as given, without bringing the vector to unit length.
            int32_t y = int16_t(pop()), x = int16_t(pop());
            if (opcode == 0x0A) projection = dual = FntVector{x, y};
            else freedom = FntVector{x, y};
            vectors_changed();
            FNT_NEXT();
        }
        FNT_OP(0x0C) FNT_DONE(push(projection.x) || push(projection.y));  // GPV
        FNT_OP(0x0D) FNT_DONE(push(freedom.x) || push(freedom.y));        // GFV
        FNT_OP(0x0E)  // SFVTPV
            freedom = projection;
            fdotp = kOne14;
            vectors_changed(true);
            FNT_NEXT();
        FNT_OP(0x0F) FNT_DONE(op_isect());
        FNT_OP(0x10) FNT_OP(0x11) FNT_OP(0x12)  // SRP0-2
            if (need(1)) FNT_FAIL();
            // No check on the value here: a reference point is tested against its zone when an
            // instruction uses it, as the zone pointers may change in between.
            rp[opcode - 0x10] = pop();
            FNT_NEXT();
        FNT_OP(0x13) FNT_OP(0x14) FNT_OP(0x15) FNT_OP(0x16) {  // SZP0-2, SZPS
            if (need(1)) FNT_FAIL();
            int32_t n = pop();
            if (n != 0 && n != 1) FNT_FAIL();
            // The twilight zone is not traced.
            if (n == 0 && trace) trace->repeatable = false;
            if (opcode == 0x16) zp[0] = zp[1] = zp[2] = uint8_t(n);
            else zp[opcode - 0x13] = uint8_t(n);
            FNT_NEXT();
        }
        FNT_OP(0x17)  // SLOOP
            if (need(1)) FNT_FAIL();
            // Stored less one, to match take_loop_count. The wrapping subtraction keeps INT32_MIN
            // from being undefined.
            loop = wrap_sub(pop(), 1);
            FNT_NEXT();
        FNT_OP(0x18) gs.round_mode = 2; FNT_NEXT();  // RTG
        FNT_OP(0x19) gs.round_mode = 3; FNT_NEXT();  // RTHG
        FNT_OP(0x1A)  // SMD
            if (need(1)) FNT_FAIL();
            gs.minimum_distance = pop();
            FNT_NEXT();
        // Arriving here means the true branch of an IF has just run, so the ELSE part has to be
        // skipped.
        FNT_OP(0x1B) FNT_DONE(skip_branch(false));  // ELSE
        FNT_OP(0x1C)  // JMPR
            if (need(1)) FNT_FAIL();
            // Offsets count from the jump instruction itself. ip has already moved past the
            // opcode, hence ip - 1.
            FNT_DONE(jump(pop(), (ip - 1)));
        FNT_OP(0x1D)  // SCVTCI
            if (need(1)) FNT_FAIL();
            gs.control_value_cut_in = pop();
            FNT_NEXT();
        FNT_OP(0x1E)  // SSWCI
            if (need(1)) FNT_FAIL();
            gs.single_width_cut_in = pop();
            FNT_NEXT();
        FNT_OP(0x1F)  // SSW
            if (need(1)) FNT_FAIL();
            gs.single_width_value_units = int16_t(pop());
            gs.single_width_value = owner.scale.scale(gs.single_width_value_units);
            FNT_NEXT();
        FNT_OP(0x20)  // DUP
            if (need(1)) FNT_FAIL();
            FNT_DONE(push(top()));
        FNT_OP(0x21)  // POP
            if (need(1)) FNT_FAIL();
            s.pop_back();
            FNT_NEXT();
        FNT_OP(0x22) s.clear(); FNT_NEXT();  // CLEAR
        FNT_OP(0x23)                           // SWAP
            if (need(2)) FNT_FAIL();
            std::swap(s[s.size() - 1], s[s.size() - 2]);
            FNT_NEXT();
        FNT_OP(0x24) FNT_DONE(push(int32_t(s.size())));  // DEPTH
        FNT_OP(0x25) {                                // CINDEX
            if (need(1)) FNT_FAIL();
            int32_t k = top();
            // k is still on the stack, so it must be smaller than the size. With 10, 20, 30, 2 the
            // index is 4 - 1 - 2 = 1 and the 2 is replaced by 20. A k of 0 selects its own slot
            // and leaves 0.
            if (k < 0 || size_t(k) >= s.size()) FNT_FAIL();
            top() = s[s.size() - 1 - size_t(k)];
            FNT_NEXT();
        }
        FNT_OP(0x26) {  // MINDEX
            if (need(1)) FNT_FAIL();
            int32_t k = pop();
            // An index of 0 puts the 0 back, so the stack is unchanged, which agrees with what
            // CINDEX does for 0.
            if (k == 0) FNT_DONE(push(0));
            if (k < 0 || size_t(k) > s.size()) FNT_FAIL();
            // k has been popped, so 1 means the top entry. With 10, 20, 30 and k = 3 the 10 is
            // taken out and put on top, giving 20, 30, 10.
            size_t at = s.size() - size_t(k);
            int32_t v = s[at];
            s.erase(s.begin() + ptrdiff_t(at));
            s.push_back(v);
            FNT_NEXT();
        }
        FNT_OP(0x27) {  // ALIGNPTS
            if (need(2)) FNT_FAIL();
            int32_t p2 = pop(), p1 = pop();
            if (!point_ok(zp[0], p2) || !point_ok(zp[1], p1)) FNT_FAIL();
            int32_t d = project_cur(zp[0], p2, zp[1], p1);
            move_point(zp[1], p1, d >> 1);
            // The second point takes the remainder rather than another half, so an odd distance
            // closes fully: for d = 5, p1 moves by 2 and p2 by -3.
            move_point(zp[0], p2, wrap_sub(d >> 1, d));
            FNT_NEXT();
        }
        FNT_OP(0x28) {  // advance width of the glyph zone, from its phantom points
            const GlyphOutline& g = *zone[1];
            if (g.contour_count() == 0) FNT_FAIL();
            // The phantom points follow the last contour's end: last + 1 is the origin and last +
            // 2 the advance. Both must exist before their original x positions are subtracted.
            size_t last = g.contour_ends[g.contour_count() - 1];
            if (last + 2 >= g.point_count()) FNT_FAIL();
            FNT_DONE(push(wrap_sub(g.org_x[last + 2], g.org_x[last + 1])));
        }
        FNT_OP(0x29) {  // UTP
            if (need(1)) FNT_FAIL();
            int32_t p = pop();
            if (!point_ok(zp[0], p)) FNT_FAIL();
            uint8_t& t = zone[zp[0]]->touch[size_t(p)];
            // Only the axes the freedom vector has a component in are released; with freedom along
            // x the y mark stays.
            if (freedom.x != 0) t &= uint8_t(~1);
            if (freedom.y != 0) t &= uint8_t(~2);
            FNT_NEXT();
        }
        FNT_OP(0x2A) {  // LOOPCALL
            if (need(2)) FNT_FAIL();
            int32_t f = pop(), count = pop();
            if (f < 0 || size_t(f) >= owner.functions.size()) FNT_FAIL();
            const FunctionDef& def = owner.functions[size_t(f)];
            // Nothing to repeat is success, even for a function that was never defined. An empty
            // body is skipped here, so a large count costs no turns of the loop.
            if (count <= 0 || !def.program || def.body_length == 0) FNT_NEXT();
            for (int32_t i = 0; i < count; ++i)
                if (call(owner.functions[size_t(f)])) FNT_FAIL();
            FNT_NEXT();
        }
        FNT_OP(0x2B) {  // CALL
            if (need(1)) FNT_FAIL();
            int32_t f = pop();
            if (f < 0 || size_t(f) >= owner.functions.size()) FNT_FAIL();
            FNT_DONE(call(owner.functions[size_t(f)]));
        }
        FNT_OP(0x2C) {  // FDEF
            if (need(1)) FNT_FAIL();
            int32_t f = pop();
            if (f < 0 || size_t(f) >= owner.functions.size()) FNT_FAIL();
            if (define_function(size_t(f))) FNT_FAIL();
            FNT_NEXT();
        }
        FNT_OP(0x2D) FNT_FAIL();  // ENDF outside a definition
        FNT_OP(0x2E) FNT_OP(0x2F) {  // MDAP
            if (need(1)) FNT_FAIL();
            int32_t p = pop();
            if (!point_ok(zp[0], p)) FNT_FAIL();
            int32_t d = 0;
            if (opcode & 1) {
                const GlyphOutline& o = *zone[zp[0]];
                int32_t c = project(projection_kind, o.cur_x[p], o.cur_y[p]);
                // The move is the difference between the rounded and the present coordinate: 70
                // rounds to 64 on the grid and gives -6. The even opcode keeps d at 0 but still
                // goes through move_point, as MDAP touches the point either way.
                d = wrap_sub(gs.round(c), c);
            }
            move_point(zp[0], p, d);
            rp[0] = rp[1] = p;
            FNT_NEXT();
        }
        FNT_OP(0x30) FNT_OP(0x31) FNT_DONE(op_iup(opcode & 1));  // IUP
        FNT_OP(0x32) FNT_OP(0x33) {                        // SHP
            const int64_t count = take_loop_count();
            // With no passes the reference point isn't looked at, so an invalid one does not fail.
            if (count <= 0) FNT_NEXT();
            uint8_t rz;
            int32_t r, dx, dy;
            if (reference_shift(rz, r, dx, dy)) FNT_FAIL();
            for (int64_t i = 0; i < count; ++i) {
                if (need(1)) FNT_FAIL();
                int32_t p = pop();
                if (!point_ok(zp[2], p)) FNT_FAIL();
                shift_point(zp[2], p, dx, dy);
            }
            FNT_NEXT();
        }
        FNT_OP(0x34) FNT_OP(0x35) FNT_DONE(op_shift(1));  // SHC
        FNT_OP(0x36) FNT_OP(0x37) FNT_DONE(op_shift(2));  // SHZ
        FNT_OP(0x38) FNT_DONE(op_shpix());  // SHPIX
        FNT_OP(0x39) FNT_DONE(op_ip());
        FNT_OP(0x3A) FNT_OP(0x3B) {  // MSIRP
            if (need(2)) FNT_FAIL();
            int32_t d = pop(), p = pop();
            const int32_t r0 = rp[0];
            if (!point_ok(zp[1], p) || !point_ok(zp[0], r0)) FNT_FAIL();
            // A twilight point has no outline behind it, so its original position is laid down
            // here, d from the reference along the projection vector, before the move settles the
            // current one.
            if (zp[1] == 0) {
                GlyphOutline& z = *zone[0];
                const GlyphOutline& zr = *zone[zp[0]];
                z.org_x[p] = wrap_add(zr.org_x[r0], mul14(d, projection.x));
                z.org_y[p] = wrap_add(zr.org_y[r0], mul14(d, projection.y));
                z.cur_x[p] = z.org_x[p];
                z.cur_y[p] = z.org_y[p];
            }
            move_point(zp[1], p, wrap_sub(d, project_cur(zp[1], p, zp[0], r0)));
            rp[1] = r0;
            rp[2] = p;
            if (opcode & 1) rp[0] = p;
            FNT_NEXT();
        }
        FNT_OP(0x3C) {  // ALIGNRP
            const int64_t count = take_loop_count();
            for (int64_t i = 0; i < count; ++i) {
                if (need(1)) FNT_FAIL();
                int32_t p = pop();
                if (!point_ok(zp[1], p) || !point_ok(zp[0], rp[0])) FNT_FAIL();
                // Moving by the negated distance leaves p at distance 0 from rp0 along the
                // projection vector.
                move_point(zp[1], p, wrap_neg(project_cur(zp[1], p, zp[0], rp[0])));
            }
            FNT_NEXT();
        }
        FNT_OP(0x3D) gs.round_mode = 4; FNT_NEXT();  // RTDG
        FNT_OP(0x3E) FNT_OP(0x3F) {                        // MIAP
            if (need(2)) FNT_FAIL();
            int32_t n = pop(), p = pop();
            if (n < 0 || size_t(n) >= owner.cvt.size() || !point_ok(zp[0], p)) FNT_FAIL();
            int32_t v = read_cvt(n);
            GlyphOutline& z = *zone[zp[0]];
            // In the twilight zone the table value itself fixes the point, measured from the
            // origin along the projection vector, for both the original and the current position.
            if (zp[0] == 0) {
                z.org_x[p] = z.cur_x[p] = mul14(v, projection.x);
                z.org_y[p] = z.cur_y[p] = mul14(v, projection.y);
            }
            int32_t d = project(projection_kind, z.cur_x[p], z.cur_y[p]);
            // The odd opcode compares the table value with the point's own coordinate and keeps
            // the coordinate when they differ by more than the cut-in. The even one uses the table
            // value unrounded.
            if (opcode & 1) {
                int64_t diff = int64_t(v) - d;
                if ((diff < 0 ? -diff : diff) > gs.control_value_cut_in) v = d;
                v = gs.round(v);
            }
            move_point(zp[0], p, wrap_sub(v, d));
            rp[0] = rp[1] = p;
            FNT_NEXT();
        }
        FNT_OP(0x40) FNT_OP(0x41) {  // NPUSHB, NPUSHW
            if (ip >= program_length) FNT_FAIL();
            // The count byte comes first and is consumed here, so op_push_inline starts at the
            // data.
            uint32_t n = code[ip++];
            FNT_DONE(op_push_inline(n, opcode == 0x41));
        }
        FNT_OP(0x42) {  // WS
            if (need(2)) FNT_FAIL();
            int32_t v = pop(), n = pop();
            if (n < 0 || size_t(n) >= owner.storage.size()) FNT_FAIL();
            // The kStorage flag keeps storage numbers apart from control value numbers, which the
            // trace records without it.
            if (trace) trace->wrote(ProgramTrace::kStorage | uint32_t(n));
            owner.storage[size_t(n)] = v;
            FNT_NEXT();
        }
        FNT_OP(0x43) {  // RS
            if (need(1)) FNT_FAIL();
            int32_t n = top();
            if (n < 0 || size_t(n) >= owner.storage.size()) FNT_FAIL();
            top() = owner.storage[size_t(n)];
            if (trace) trace->read(ProgramTrace::kStorage | uint32_t(n), top());
            FNT_NEXT();
        }
        FNT_OP(0x44) FNT_OP(0x70) {  // WCVTP, WCVTF
            if (need(2)) FNT_FAIL();
            int32_t v = pop(), n = pop();
            if (n < 0 || size_t(n) >= owner.cvt.size()) FNT_FAIL();
            if (opcode == 0x44) {
                write_cvt_pixels(n, v);
            } else {
                if (trace) trace->wrote(uint32_t(n));
                // WCVTF takes font units and stores them scaled, whereas WCVTP's pixel value goes
                // through write_cvt_pixels.
                owner.cvt[size_t(n)] = owner.scale.scale(v);
            }
            FNT_NEXT();
        }
        FNT_OP(0x45) {  // RCVT
            if (need(1)) FNT_FAIL();
            int32_t n = top();
            if (n < 0 || size_t(n) >= owner.cvt.size()) FNT_FAIL();
            top() = read_cvt(n);
            FNT_NEXT();
        }
        FNT_OP(0x46) FNT_OP(0x47) {  // GC
            if (need(1)) FNT_FAIL();
            int32_t p = top();
            if (!point_ok(zp[2], p)) FNT_FAIL();
            const GlyphOutline& o = *zone[zp[2]];
            // The even opcode reads the current position along the projection vector, the odd one
            // the original position along the dual vector.
            top() = opcode == 0x46 ? project(projection_kind, o.cur_x[p], o.cur_y[p]) : project(dual_kind, o.org_x[p], o.org_y[p]);
            FNT_NEXT();
        }
        FNT_OP(0x48) {  // SCFS
            if (need(2)) FNT_FAIL();
            int32_t v = pop(), p = pop();
            if (!point_ok(zp[2], p)) FNT_FAIL();
            GlyphOutline& o = *zone[zp[2]];
            move_point(zp[2], p, wrap_sub(v, project(projection_kind, o.cur_x[p], o.cur_y[p])));
            // Setting a twilight point also resets its original position, so later original
            // distances start from where it was put.
            if (zp[2] == 0) {
                o.org_x[p] = o.cur_x[p];
                o.org_y[p] = o.cur_y[p];
            }
            FNT_NEXT();
        }
        FNT_OP(0x49) FNT_OP(0x4A) {  // MD
            if (need(2)) FNT_FAIL();
            int32_t p2 = pop(), p1 = pop();
            if (!point_ok(zp[0], p1) || !point_ok(zp[1], p2)) FNT_FAIL();
            const GlyphOutline &a = *zone[zp[0]], &b = *zone[zp[1]];
            if (opcode == 0x4A) FNT_DONE(push(project_cur(zp[0], p1, zp[1], p2)));
            int32_t d = project(dual_kind, wrap_sub(a.orus_x[p1], b.orus_x[p2]), wrap_sub(a.orus_y[p1], b.orus_y[p2]));
            FNT_DONE(push(owner.scale.scale(d)));
        }
        FNT_OP(0x4B) FNT_OP(0x4C) FNT_DONE(push(measure_ppem()));  // MPPEM, MPS
        FNT_OP(0x4D) gs.auto_flip = 1; FNT_NEXT();          // FLIPON
        FNT_OP(0x4E) gs.auto_flip = 0; FNT_NEXT();          // FLIPOFF
        FNT_OP(0x4F) FNT_OP(0x7E)                               // DEBUG, SANGW
            if (need(1)) FNT_FAIL();
            s.pop_back();
            FNT_NEXT();
        FNT_OP(0x50) FNT_OP(0x51) FNT_OP(0x52) FNT_OP(0x53) FNT_OP(0x54) FNT_OP(0x55) FNT_OP(0x5A) FNT_OP(0x5B) FNT_OP(0x8B) FNT_OP(0x8C) {
            if (need(2)) FNT_FAIL();
            int32_t b = pop();
            int32_t& a = top();
            // The result overwrites the lower operand in place, 1 or 0 for the tests. The
            // reference a is taken after the pop, so it already names the new top.
            switch (opcode) {
                case 0x50: a = a < b; break;
                case 0x51: a = a <= b; break;
                case 0x52: a = a > b; break;
                case 0x53: a = a >= b; break;
                case 0x54: a = a == b; break;
                case 0x55: a = a != b; break;
                case 0x5A: a = (a != 0) && (b != 0); break;
                case 0x5B: a = (a != 0) || (b != 0); break;
                case 0x8B: a = std::max(a, b); break;
                default: a = std::min(a, b); break;
            }
            FNT_NEXT();
        }
        FNT_OP(0x56) FNT_OP(0x57) {  // ODD, EVEN: rounded to grid whatever the round mode
            if (need(1)) FNT_FAIL();
            GraphicsState grid;
            grid.round_mode = 2;
            // In 26.6 bit 64 is the lowest bit of the whole pixels. 70 rounds to 64 and is odd; 96
            // rounds to 128 and is even. A local state is used so that the program's own round
            // mode stays untouched.
            bool odd = (grid.round(top()) & 64) != 0;
            top() = opcode == 0x56 ? odd : !odd;
            FNT_NEXT();
        }
        FNT_OP(0x58) {  // IF
            if (need(1)) FNT_FAIL();
            if (pop() != 0) FNT_NEXT();
            FNT_DONE(skip_branch(true));
        }
        FNT_OP(0x59) FNT_NEXT();  // EIF
        FNT_OP(0x5C)                // NOT
            if (need(1)) FNT_FAIL();
            top() = top() == 0;
            FNT_NEXT();
        FNT_OP(0x5D) FNT_DONE(op_delta(kDeltaRange[0], true));
        // Subtracting 0x70 gives indexes 1 and 2, the ranges 16 and 32; the first form, 0x5D,
        // stands apart from them in the opcode order.
        FNT_OP(0x71) FNT_OP(0x72) FNT_DONE(op_delta(kDeltaRange[opcode - 0x70], true));
        FNT_OP(0x73) FNT_OP(0x74) FNT_OP(0x75) FNT_DONE(op_delta(kDeltaRange[opcode - 0x73], false));
        FNT_OP(0x5E)  // SDB
            if (need(1)) FNT_FAIL();
            gs.delta_base = uint16_t(pop());
            FNT_NEXT();
        FNT_OP(0x5F)  // SDS
            if (need(1)) FNT_FAIL();
            gs.delta_shift = uint16_t(pop());
            FNT_NEXT();
        FNT_OP(0x60) FNT_OP(0x61) FNT_OP(0x62) FNT_OP(0x63) {  // ADD, SUB, DIV, MUL
            if (need(2)) FNT_FAIL();
            int32_t b = pop();
            int32_t& a = top();
            switch (opcode) {
                case 0x60: a = wrap_add(a, b); break;
                case 0x61: a = wrap_sub(a, b); break;
                // Both operands are 26.6, so the shift of 6 restores the scale: 64 / 128 gives 32,
                // a half, and in the line below 96 * 128 gives 192, which is 1.5 * 2 = 3 pixels.
                case 0x62: a = div_shift(a, b, 6); break;
                default: a = mul_shift(a, b, 6); break;
            }
            FNT_NEXT();
        }
        FNT_OP(0x64) FNT_OP(0x65) FNT_OP(0x66) FNT_OP(0x67) {  // ABS, NEG, FLOOR, CEILING
            if (need(1)) FNT_FAIL();
            int32_t& a = top();
            switch (opcode) {
                case 0x64: a = a < 0 ? wrap_neg(a) : a; break;
                case 0x65: a = wrap_neg(a); break;
                // Clearing the low six bits rounds down for negative values too: -1 becomes -64.
                // CEILING adds 63 first, so 65 becomes 128 and 64 stays 64.
                case 0x66: a = int32_t(uint32_t(a) & ~63u); break;
                default: a = int32_t(uint32_t(wrap_add(a, 63)) & ~63u); break;
            }
            FNT_NEXT();
        }
        FNT_OP(0x68) FNT_OP(0x69) FNT_OP(0x6A) FNT_OP(0x6B)  // ROUND
            if (need(1)) FNT_FAIL();
            top() = gs.round(top());
            FNT_NEXT();
        // No compensation is applied, so the value stays as it is and the handler just requires
        // that one is there.
        FNT_OP(0x6C) FNT_OP(0x6D) FNT_OP(0x6E) FNT_OP(0x6F)  // NROUND
            FNT_DONE(need(1));
        FNT_OP(0x76) FNT_OP(0x77)  // SROUND, S45ROUND
            if (need(1)) FNT_FAIL();
            gs.set_super_round(pop(), opcode == 0x77);
            FNT_NEXT();
        FNT_OP(0x78) FNT_OP(0x79) {  // JROT, JROF
            if (need(2)) FNT_FAIL();
            int32_t condition = pop(), offset = pop();
            // JROT jumps on a non-zero condition and JROF on zero, so the jump is taken when the
            // two comparisons agree. The offset counts from this instruction.
            if ((condition != 0) == (opcode == 0x78)) FNT_DONE(jump(offset, (ip - 1)));
            FNT_NEXT();
        }
        FNT_OP(0x7A) gs.round_mode = 5; FNT_NEXT();  // ROFF
        FNT_OP(0x7B) FNT_FAIL();
        FNT_OP(0x7C) gs.round_mode = 7; FNT_NEXT();  // RUTG
        FNT_OP(0x7D) gs.round_mode = 6; FNT_NEXT();  // RDTG
        FNT_OP(0x7F) FNT_DONE(extension_call());
        FNT_OP(0x80) {  // FLIPPT
            const int64_t count = take_loop_count();
            for (int64_t i = 0; i < count; ++i) {
                if (need(1)) FNT_FAIL();
                int32_t p = pop();
                if (!point_ok(zp[0], p)) FNT_FAIL();
                uint8_t& on = zone[zp[0]]->on_curve[size_t(p)];
                on = on ? 0 : 1;
            }
            FNT_NEXT();
        }
        FNT_OP(0x81) FNT_OP(0x82) {  // FLIPRGON, FLIPRGOFF
            if (need(2)) FNT_FAIL();
            int32_t hi = pop(), lo = pop();
            // The 64-bit counter lets the loop end when hi is INT32_MAX, where a 32-bit one would
            // overflow. A lo above hi changes nothing and succeeds.
            for (int64_t p = lo; p <= hi; ++p) {
                if (!point_ok(zp[0], int32_t(p))) FNT_FAIL();
                zone[zp[0]]->on_curve[size_t(p)] = opcode == 0x81 ? 1 : 0;
            }
            FNT_NEXT();
        }
        FNT_OP(0x85) {  // SCANCTRL: stored only
            if (need(1)) FNT_FAIL();
            uint32_t v = uint32_t(pop());
            gs.scan_control = uint16_t(v);
            // The upper half is merged into scan_type without clearing earlier bits, whereas
            // SCANTYPE replaces the value.
            gs.scan_type = uint16_t(gs.scan_type | (v >> 16));
            FNT_NEXT();
        }
        FNT_OP(0x86) FNT_OP(0x87) FNT_DONE(op_set_vector_to_line(true, true));  // SDPVTL
        FNT_OP(0x88)                                                      // GETINFO: engine version 1 only
            if (need(1)) FNT_FAIL();
            top() = top() & 1;
            FNT_NEXT();
        FNT_OP(0x89) {  // IDEF
            if (need(1)) FNT_FAIL();
            // The low byte alone is the opcode being defined, so 0x190 defines 0x90.
            uint8_t n = uint8_t(pop());
            if (define_instruction(n)) FNT_FAIL();
            FNT_NEXT();
        }
        FNT_OP(0x8A) {  // ROLL
            if (need(3)) FNT_FAIL();
            size_t n = s.size();
            // The third entry comes to the top and the other two move down: 1, 2, 3 becomes 2, 3,
            // 1.
            int32_t a = s[n - 3];
            s[n - 3] = s[n - 2];
            s[n - 2] = s[n - 1];
            s[n - 1] = a;
            FNT_NEXT();
        }
        FNT_OP(0x8D) {  // SCANTYPE: stored only
            if (need(1)) FNT_FAIL();
            int32_t n = pop();
            // Other values are popped and ignored; they do not fail the run.
            if (n >= 0 && n <= 2) gs.scan_type = uint16_t(n);
            FNT_NEXT();
        }
        FNT_OP(0x8E) {  // INSTCTRL: only once the control value program has begun
            if (need(2)) FNT_FAIL();
            int32_t selector = pop(), v = pop();
            // Both operands are gone by now, so the stack ends the same whether or not the
            // instruction takes effect.
            if (!owner.prep_begun) FNT_NEXT();
            if (selector == 1) gs.instruction_control = (gs.instruction_control & ~1u) | (uint32_t(v) & 1);
            else if (selector == 2) gs.instruction_control = (gs.instruction_control & ~2u) | (uint32_t(v) & 2);
            FNT_NEXT();
        }
        FNT_OP(0xA2) FNT_OP(0xA3) FNT_OP(0xA4) {  // engine operand drop
            if (need(2)) FNT_FAIL();
            s.pop_back();
            // Below the dropped top value lies a count, and that many entries beneath it go as
            // well. The count is checked against what remains after both pops.
            int32_t n = pop();
            if (n < 0 || size_t(n) > s.size()) FNT_FAIL();
            s.resize(s.size() - size_t(n));
            FNT_NEXT();
        }
        FNT_OP(0xA5) FNT_OP(0xA6)  // engine three-value drop
            if (need(3)) FNT_FAIL();
            s.resize(s.size() - 3);
            FNT_NEXT();
        FNT_OP(0xA7) FNT_OP(0xA8) FNT_OP(0xA9) FNT_DONE(op_engine_delta(kDeltaRange[opcode - 0xA7], 0));
        FNT_OP(0xAA) FNT_OP(0xAB) FNT_OP(0xAC) FNT_DONE(op_engine_delta(kDeltaRange[opcode - 0xAA], 1));
        FNT_OP(0xAD) FNT_OP(0xAE) FNT_OP(0xAF) FNT_DONE(op_engine_delta(kDeltaRange[opcode - 0xAD], 2));
        // Opcodes with a handler of their own never come here, so an instruction definition cannot
        // replace a built-in one. The first definition with a matching opcode is used.
        FNT_DEFAULT {  // 0x83, 0x84, 0x8F-0xA1: an instruction definition or a failure
            for (const FunctionDef& d : owner.instruction_defs)
                if (d.opcode == opcode) FNT_DONE(call(d));
            FNT_FAIL();
        }
#if !FNT_THREADED
    }
#endif
L_pushb1:
    // One byte: the most frequent instruction of all.
    if (ip >= program_length || stack.size() >= kStackLimit) FNT_FAIL();
    stack.push_back(code[ip++]);
    FNT_NEXT();
L_pushb:
    // The low three bits hold the count less one: 0xB2 pushes 3 bytes. Words below follow the same
    // rule from 0xB8.
    FNT_DONE(op_push_inline(opcode - 0xB0 + 1, false));
L_pushw:
    FNT_DONE(op_push_inline(opcode - 0xB8 + 1, true));
L_mdrp:
    FNT_DONE(op_mdrp());
L_mirp:
    FNT_DONE(op_mirp());
}

#undef FNT_DONE
#undef FNT_FAIL
#undef FNT_NEXT
#undef FNT_DEFAULT
#undef FNT_OP
#undef FNT_THREADED

}  // namespace ostrel::itype
