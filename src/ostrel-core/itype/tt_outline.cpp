#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

namespace {
// The eight phantom points of a glyph in font units, written to `xs` and `ys`.
void phantom_points(const OutlineFace& face, uint16_t glyph, int32_t x_min, int32_t y_max, int32_t* xs, int32_t* ys) {
    GlyphUnitMetrics m = face.glyph_unit_metrics(glyph);
    int32_t xo = x_min - m.left_bearing;
    int32_t adv = m.advance_width, adv_h = m.advance_height;
    int32_t mid = (2 * xo + adv) / 2;
    const int32_t px[8] = {xo, xo + adv, mid, mid, xo, x_min, mid, mid};
    const int32_t py[8] = {0, 0, adv_h, 2 * adv_h, 0, 0, adv_h, y_max};
    std::copy_n(px, 8, xs);
    std::copy_n(py, 8, ys);
}
}  // namespace

void append_phantom_points(const OutlineFace& face, GlyphOutline& o, uint16_t glyph, int32_t x_min, int32_t y_max) {
    const size_t at = o.orus_x.size();
    o.orus_x.resize(at + kPhantomCount);
    o.orus_y.resize(at + kPhantomCount);
    phantom_points(face, glyph, x_min, y_max, o.orus_x.data() + at, o.orus_y.data() + at);
    o.on_curve.resize(o.orus_x.size(), 0);
    o.touch.assign(o.orus_x.size(), 0);
}

std::optional<OutlineFace::SimpleGlyph> OutlineFace::load_simple_glyph(uint16_t glyph) const {
    SimpleGlyph out;
    if (!load_simple_glyph(glyph, out.outline, out.instructions)) return std::nullopt;
    return out;
}

namespace {
// A point's coordinate form from its flag, for one axis: bit 0 the one-byte form,
// bit 1 "same" (a positive one-byte delta, or no delta at all).
constexpr uint32_t coordinate_kind(uint8_t flag, int short_shift, int same_shift) {
    return ((uint32_t(flag) >> short_shift) & 1) | (((uint32_t(flag) >> same_shift) & 1) << 1);
}
// Bytes of a coordinate by its kind: a 16-bit delta, a negative byte, none, a positive byte.
constexpr uint8_t kCoordinateBytes[4] = {2, 1, 0, 1};

// A coordinate's form by its flag byte, for one axis: the mask kept of the 16-bit
// word at the read position, the factor of its first byte, and the bytes it takes.
// The delta is (word & word_mask) + first_byte * byte_factor.
struct CoordinateForm {
    int32_t word_mask;
    int16_t byte_factor;
    uint16_t bytes;
};
template <int short_shift, int same_shift>
constexpr std::array<CoordinateForm, 256> coordinate_forms() {
    std::array<CoordinateForm, 256> forms{};
    for (uint32_t f = 0; f < 256; ++f) {
        const uint32_t kind = coordinate_kind(uint8_t(f), short_shift, same_shift);
        forms[f] = {kind == 0 ? -1 : 0, int16_t(kind == 1 ? -1 : kind == 3 ? 1 : 0), kCoordinateBytes[kind]};
    }
    return forms;
}
constexpr std::array<CoordinateForm, 256> kFormsX = coordinate_forms<1, 4>();
constexpr std::array<CoordinateForm, 256> kFormsY = coordinate_forms<2, 5>();

// Reads one axis of `n` points whose bytes the caller has checked lie within
// `bytes`, from `pos` on; each point is its running sum of deltas. The axis's flag
// bits are template arguments (of the plain loop at the end), and `forms` is the
// axis's table of them.
template <int short_shift, int same_shift>
void read_coordinates(const std::array<CoordinateForm, 256>& forms, Bytes bytes, size_t& pos, const uint8_t* flags,
                      size_t n, int32_t* dst) {
    const uint8_t* p = bytes.data();
    int32_t acc = 0;
    size_t i = 0;
    // Every point reads two bytes, used or not, so these loops stop two bytes short of
    // the end. A point takes at most two bytes, so the first (bytes left) / 2 points
    // need no test of the position.
    auto read_one = [&] {
        const CoordinateForm form = forms[flags[i]];
        const int32_t word = int16_t(load_u16be(p + pos));
        acc = wrap_add(acc, (word & form.word_mask) + int32_t(p[pos]) * form.byte_factor);
        pos += form.bytes;
        dst[i] = acc;
    };
    const size_t unchecked = std::min(n, pos < bytes.size() ? (bytes.size() - pos) / 2 : 0);
    for (; i < unchecked; ++i) read_one();
    for (; i < n && pos + 2 <= bytes.size(); ++i) read_one();
    for (; i < n; ++i) {
        const uint32_t kind = coordinate_kind(flags[i], short_shift, same_shift);
        if (kind & 1) {
            const int32_t d = p[pos++];
            acc = wrap_add(acc, (kind & 2) ? d : -d);
        } else if (!(kind & 2)) {
            acc = wrap_add<int32_t>(acc, int16_t(load_u16be(p + pos)));
            pos += 2;
        }
        dst[i] = acc;
    }
}
}  // namespace

bool OutlineFace::load_simple_glyph(uint16_t glyph, GlyphOutline& o, Bytes& instructions) const {
    Bytes g = glyph_data(glyph);
    BeView v{g};
    instructions = {};
    // The font-unit lists are sized to the glyph and written in place rather than emptied
    // and filled again, so that only the room a glyph takes beyond the last one's is set
    // before it is written; the scaled lists are left for scale_outline to size.
    int32_t x_min = 0, y_max = 0;
    size_t n = 0;
    if (g.size() >= 10) {
        int16_t contours = v.i16(0);
        if (contours < 0) return false;
        x_min = v.i16(2);
        y_max = v.i16(8);
        if (contours > 0) {
            if (g.size() < 12) return false;
            uint64_t pos = 10;
            if (!v.has(pos, 2 * uint64_t(contours))) return false;
            o.contour_ends.resize(size_t(contours));
            o.contour_starts.resize(size_t(contours));
            uint16_t prev_end = 0;
            for (int i = 0; i < contours; ++i, pos += 2) {
                uint16_t end = load_u16be(g.data() + pos);
                // Contours run in increasing order; anything else would name points twice
                // or outside the glyph, so the glyph is refused.
                if (i > 0 && end <= prev_end) return false;
                o.contour_starts[size_t(i)] = i == 0 ? 0 : uint16_t(prev_end + 1);
                o.contour_ends[size_t(i)] = end;
                prev_end = end;
            }
            if (!v.has(pos, 2)) return false;
            uint16_t ins_len = v.u16(pos);
            pos += 2;
            if (!v.has(pos, ins_len)) return false;
            instructions = g.subspan(pos, ins_len);
            pos += ins_len;
            n = size_t(prev_end) + 1;
            if (n > kMaxContourPoints) return false;
            // The flags are read into the on-curve list (with room for the phantom
            // points), which keeps only their on-curve bit once the points are read.
            std::vector<uint8_t>& flags = o.on_curve;
            flags.resize(n + kPhantomCount);
            size_t x_bytes = 0, y_bytes = 0;
            for (size_t k = 0; k < n;) {
                if (pos >= g.size()) return false;
                uint8_t f = g[pos++];
                if (!(f & 0x08)) {
                    flags[k++] = f;
                    x_bytes += kFormsX[f].bytes;
                    y_bytes += kFormsY[f].bytes;
                    continue;
                }
                // Repeated: the count follows.
                if (pos >= g.size()) return false;
                const size_t repeat = std::min<size_t>(size_t(1) + g[pos++], n - k);
                std::fill_n(flags.begin() + ptrdiff_t(k), repeat, f);
                x_bytes += repeat * kFormsX[f].bytes;
                y_bytes += repeat * kFormsY[f].bytes;
                k += repeat;
            }
            if (!v.has(pos, x_bytes + y_bytes)) return false;
            o.orus_x.resize(n + kPhantomCount);
            o.orus_y.resize(n + kPhantomCount);
            size_t at = size_t(pos);
            read_coordinates<1, 4>(kFormsX, g, at, flags.data(), n, o.orus_x.data());
            read_coordinates<2, 5>(kFormsY, g, at, flags.data(), n, o.orus_y.data());
            uint8_t* const on = flags.data();
            for (size_t k = 0; k < n; ++k) on[k] &= 1;
        }
    }
    if (n == 0) {
        o.contour_starts.clear();
        o.contour_ends.clear();
        o.on_curve.resize(kPhantomCount);
        o.orus_x.resize(kPhantomCount);
        o.orus_y.resize(kPhantomCount);
    }
    phantom_points(*this, glyph, x_min, y_max, o.orus_x.data() + n, o.orus_y.data() + n);
    std::fill_n(o.on_curve.data() + n, kPhantomCount, uint8_t(0));
    o.touch.assign(n + kPhantomCount, 0);
    return true;
}

std::optional<OutlineFace::CompositeGlyph> OutlineFace::read_composite_glyph(uint16_t glyph) const {
    CompositeGlyph c;
    if (!read_composite_glyph(glyph, c)) return std::nullopt;
    return c;
}

bool OutlineFace::read_composite_glyph(uint16_t glyph, CompositeGlyph& c) const {
    Bytes g = glyph_data(glyph);
    BeView v{g};
    if (g.size() <= 9 || v.i16(0) != -1) return false;
    c.components.clear();
    c.instructions = {};
    c.has_instructions = false;
    c.x_min = v.i16(2);
    c.y_max = v.i16(8);
    uint64_t pos = 10;
    for (;;) {
        if (!v.has(pos, 4)) return false;
        CompositeComponent k;
        k.flags = v.u16(pos);
        k.glyph = v.u16(pos + 2);
        pos += 4;
        if (k.flags & 0x0001) {
            if (!v.has(pos, 4)) return false;
            k.arg1 = (k.flags & 0x0002) ? int32_t(v.i16(pos)) : int32_t(v.u16(pos));
            k.arg2 = (k.flags & 0x0002) ? int32_t(v.i16(pos + 2)) : int32_t(v.u16(pos + 2));
            pos += 4;
        } else {
            if (!v.has(pos, 2)) return false;
            k.arg1 = (k.flags & 0x0002) ? int32_t(int8_t(g[pos])) : int32_t(g[pos]);
            k.arg2 = (k.flags & 0x0002) ? int32_t(int8_t(g[pos + 1])) : int32_t(g[pos + 1]);
            pos += 2;
        }
        auto f2 = [&](uint64_t at) { return int32_t(v.i16(at)) * 4; };
        if (k.flags & 0x0008) {
            if (!v.has(pos, 2)) return false;
            k.has_transform = true;
            k.x_scale = k.y_scale = f2(pos);
            pos += 2;
        } else if (k.flags & 0x0040) {
            if (!v.has(pos, 4)) return false;
            k.has_transform = true;
            k.x_scale = f2(pos);
            k.y_scale = f2(pos + 2);
            pos += 4;
        } else if (k.flags & 0x0080) {
            if (!v.has(pos, 8)) return false;
            k.has_transform = true;
            k.x_scale = f2(pos);
            k.scale_01 = f2(pos + 2);
            k.scale_10 = f2(pos + 4);
            k.y_scale = f2(pos + 6);
            pos += 8;
        }
        if (k.flags & 0x0100) c.has_instructions = true;
        c.components.push_back(k);
        if (!(k.flags & 0x0020)) break;
    }
    if (c.has_instructions) {
        if (!v.has(pos, 2)) return false;
        uint64_t len = v.u16(pos);
        pos += 2;
        c.instructions = g.subspan(pos, std::min<uint64_t>(len, g.size() - pos));
    }
    return true;
}

void scale_outline(GlyphOutline& o, const FUnitScale& s) {
    const size_t n = o.point_count(), with_y = std::min(n, o.orus_y.size());
    o.cur_x.resize(n);
    o.cur_y.resize(n);
    s.scale_all(o.orus_x.data(), o.cur_x.data(), n);
    s.scale_all(o.orus_y.data(), o.cur_y.data(), with_y);
    std::fill(o.cur_y.begin() + ptrdiff_t(with_y), o.cur_y.end(), s.scale(0));
    o.org_x = o.cur_x;
    o.org_y = o.cur_y;
}

namespace {
// A font-unit distance scaled by p16 / unitsPerEm into 16.16 pixels.
int32_t scale_distance(int32_t d, int32_t p16, uint16_t units_per_em) {
    if (d == 0 || p16 == 0) return 0;
    bool neg = (d < 0) != (p16 < 0);
    if (units_per_em == 0) return neg ? -kFixedMax : kFixedMax;
    uint64_t q = (uint64_t(abs_u32(p16)) * abs_u32(d) + units_per_em / 2) / units_per_em;
    return with_sign_capped(q, neg);
}
}  // namespace

void fit_phantom_points(GlyphOutline& o, const FUnitScale& s, uint16_t units_per_em, bool round) {
    size_t n = o.point_count();
    if (n < kPhantomCount || o.cur_x.size() < n || o.cur_y.size() < n) return;
    size_t p0 = n - 8, p1 = n - 7, p2 = n - 6, p3 = n - 5;
    auto advance = [&](int32_t d) {
        int32_t a = wrap_add(scale_distance(d, s.pixel_size_16_16, units_per_em), 512) >> 10;
        return round ? round_pixel(a) : a;
    };
    o.cur_x[p2] = round_pixel(o.cur_x[p2]);
    o.cur_x[p3] = o.cur_x[p2];
    o.cur_y[p2] = round_pixel(o.cur_y[p2]);
    o.cur_y[p3] = wrap_add(o.cur_y[p2], advance(wrap_sub(o.orus_y[p3], o.orus_y[p2])));
    int32_t x0 = round_pixel(o.cur_x[p0]);
    int32_t delta = wrap_sub(x0, o.cur_x[p0]);
    o.cur_x[p0] = x0;
    if (delta != 0)
        for (size_t i = 0; i < p0; ++i) o.cur_x[i] = wrap_add(o.cur_x[i], delta);
    o.cur_x[p1] = wrap_add(x0, advance(wrap_sub(o.orus_x[p1], o.orus_x[p0])));
}

void unscale_outline(GlyphOutline& o, uint16_t units_per_em, int32_t p16) {
    int32_t k;
    if (units_per_em == 0) {
        k = 0;
    } else if (p16 == 0) {
        k = kFixedMax;
    } else {
        uint64_t q = ((uint64_t(units_per_em) << 26) + abs_u32(p16) / 2) / abs_u32(p16);
        k = with_sign_capped(q, p16 < 0);
    }
    size_t n = o.point_count();
    if (n < kPhantomCount) return;
    // Up to and including P0.
    const size_t count = std::min({n - 8 + 1, o.cur_x.size(), o.cur_y.size()});
    // mul16 by a factor fixed for the whole list, without its test for zero: a zero
    // factor or value gives 0 through the product too.
    const uint64_t factor = abs_u32(k);
    auto unscale = [&](int32_t v) { return with_sign_capped((abs_u32(v) * factor + 0x8000) >> 16, (v < 0) != (k < 0)); };
    const int32_t* const cur_x = o.cur_x.data();
    const int32_t* const cur_y = o.cur_y.data();
    int32_t* const orus_x = o.orus_x.data();
    int32_t* const orus_y = o.orus_y.data();
    for (size_t i = 0; i < count; ++i) {
        orus_x[i] = unscale(cur_x[i]);
        orus_y[i] = unscale(cur_y[i]);
    }
}

namespace {
// The interpolation of the untouched points between two touched ones, p and q, on one
// axis: their lower and upper ends in font units, and the positions and shifts of both.
struct Interpolation {
    int32_t org_lo, org_hi, shift_lo, shift_hi, cur_lo, orus_lo;
    int32_t du, dc, ratio;
    bool same_units, small;

    Interpolation(const int32_t* cur, const int32_t* org, const int32_t* orus, size_t p, size_t q) {
        const size_t lo = orus[p] < orus[q] ? p : q;
        const size_t hi = lo == p ? q : p;
        org_lo = org[lo];
        org_hi = org[hi];
        cur_lo = cur[lo];
        orus_lo = orus[lo];
        shift_lo = wrap_sub(cur[lo], org[lo]);
        shift_hi = wrap_sub(cur[hi], org[hi]);
        same_units = orus[lo] == orus[hi];
        du = wrap_sub(orus[hi], orus[lo]);
        dc = wrap_sub(cur[hi], cur[lo]);
        // du is negative only when the font-unit span wrapped; that takes the ratio path.
        small = du > 0 && du < 0x8000 && dc < 0x8000;
        ratio = !same_units && !small && dc != 0 ? div_shift(dc, du, 16) : 0;
    }

    // Places the points from `first` up to (not including) `last`. The ends are touched
    // points, which these stores never reach, so the values above stay as read. A
    // point's place beyond either end (moved by that end's shift) and its place between
    // them are written as one pick; the quotient of the short form has a positive
    // divisor, so it may be taken for any point.
    void place(int32_t* cur, const int32_t* org, const int32_t* orus, size_t first, size_t last) const {
        if (same_units) {
            for (size_t k = first; k < last; ++k) cur[k] = wrap_add(cur[k], shift_lo);
            return;
        }
        auto pick = [&](int32_t at, int32_t between) {
            const int32_t outside = wrap_add(at, at <= org_lo ? shift_lo : shift_hi);
            return at <= org_lo || at >= org_hi ? outside : between;
        };
        if (small) {
            for (size_t k = first; k < last; ++k) {
                const int32_t num = wrap_add(wrap_mul(wrap_sub(orus[k], orus_lo), dc), du / 2);
                cur[k] = pick(org[k], wrap_add(cur_lo, num / du));
            }
            return;
        }
        for (size_t k = first; k < last; ++k)
            cur[k] = pick(org[k], wrap_add(cur_lo, mul16(wrap_sub(orus[k], orus_lo), ratio)));
    }
};

// The first point from `k` up to `end` that is touched on the axis of `mask` (or, with
// `touched` false, that is not), or end + 1 when none is. Eight flags are tested at a
// time while they lie within the list of `count`.
template <bool touched>
size_t next_point(const uint8_t* touch, size_t count, size_t k, size_t end, uint8_t mask) {
    const uint64_t bits = 0x0101010101010101ull * mask;
    for (; k <= end && k + 8 <= count; k += 8) {
        uint64_t word;
        std::memcpy(&word, touch + k, 8);
        word = (touched ? word : ~word) & bits;
        if (word == 0) continue;
        const int byte = std::endian::native == std::endian::little ? std::countr_zero(word) / 8
                                                                      : std::countl_zero(word) / 8;
        return std::min(k + size_t(byte), end + 1);
    }
    for (; k <= end; ++k)
        if (((touch[k] & mask) != 0) == touched) return k;
    return end + 1;
}
}  // namespace

void interpolate_untouched_points(GlyphOutline& o, bool x_axis) {
    std::vector<int32_t>& cur_list = x_axis ? o.cur_x : o.cur_y;
    const std::vector<int32_t>& org_list = x_axis ? o.org_x : o.org_y;
    const std::vector<int32_t>& orus_list = x_axis ? o.orus_x : o.orus_y;
    const uint8_t mask = x_axis ? 1 : 2;
    const size_t n = std::min({cur_list.size(), org_list.size(), orus_list.size(), o.touch.size()});
    int32_t* const cur = cur_list.data();
    const int32_t* const org = org_list.data();
    const int32_t* const orus = orus_list.data();
    const uint8_t* const touch = o.touch.data();
    const size_t touch_count = o.touch.size();
    const uint16_t* const starts = o.contour_starts.data();
    const uint16_t* const ends = o.contour_ends.data();
    for (size_t c = 0, contours = o.contour_count(); c < contours; ++c) {
        const size_t start = starts[c], end = ends[c];
        if (start > end || end >= n) continue;
        const size_t first = next_point<true>(touch, touch_count, start, end, mask);
        if (first > end) continue;
        // Each run of untouched points after the first touched one, placed between the
        // touched points on either side of it; runs of touched points are passed over
        // whole. The run that reaches the contour's end goes on round it up to the
        // first touched point (a lone touched point has every other point in that run).
        size_t last = end;  // the touched point before the run that goes round
        for (size_t k = first + 1;;) {
            const size_t u = next_point<false>(touch, touch_count, k, end, mask);
            if (u > end) break;
            const size_t q = next_point<true>(touch, touch_count, u + 1, end, mask);
            if (q > end) {
                last = u - 1;
                break;
            }
            Interpolation(cur, org, orus, u - 1, q).place(cur, org, orus, u, q);
            k = q + 1;
        }
        if (last != end || first != start || first == last) {
            const Interpolation between(cur, org, orus, last, first);
            between.place(cur, org, orus, last + 1, end + 1);
            between.place(cur, org, orus, start, first);
        }
    }
}

}  // namespace ostrel::itype
