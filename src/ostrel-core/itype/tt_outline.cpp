#include <algorithm>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

void append_phantom_points(const OutlineFace& face, GlyphOutline& o, uint16_t glyph, int32_t x_min, int32_t y_max) {
    GlyphUnitMetrics m = face.glyph_unit_metrics(glyph);
    int32_t xo = x_min - m.left_bearing;
    int32_t adv = m.advance_width, adv_h = m.advance_height;
    int32_t mid = (2 * xo + adv) / 2;
    const int32_t xs[8] = {xo, xo + adv, mid, mid, xo, x_min, mid, mid};
    const int32_t ys[8] = {0, 0, adv_h, 2 * adv_h, 0, 0, adv_h, y_max};
    o.orus_x.insert(o.orus_x.end(), xs, xs + 8);
    o.orus_y.insert(o.orus_y.end(), ys, ys + 8);
    o.on_curve.resize(o.orus_x.size(), 0);
    o.touch.assign(o.orus_x.size(), 0);
}

std::optional<OutlineFace::SimpleGlyph> OutlineFace::load_simple_glyph(uint16_t glyph) const {
    SimpleGlyph out;
    if (!load_simple_glyph(glyph, out)) return std::nullopt;
    return out;
}

bool OutlineFace::load_simple_glyph(uint16_t glyph, SimpleGlyph& out) const {
    Bytes g = glyph_data(glyph);
    BeView v{g};
    GlyphOutline& o = out.outline;
    for (auto* list : {&o.cur_x, &o.cur_y, &o.org_x, &o.org_y, &o.orus_x, &o.orus_y}) list->clear();
    o.on_curve.clear();
    o.touch.clear();
    o.contour_starts.clear();
    o.contour_ends.clear();
    out.instructions = {};
    int32_t x_min = 0, y_max = 0;
    if (g.size() >= 10) {
        int16_t contours = v.i16(0);
        if (contours < 0) return false;
        x_min = v.i16(2);
        y_max = v.i16(8);
        if (contours > 0) {
            if (g.size() < 12) return false;
            uint64_t pos = 10;
            o.contour_ends.reserve(contours);
            for (int i = 0; i < contours; ++i, pos += 2) {
                if (!v.has(pos, 2)) return false;
                uint16_t end = v.u16(pos);
                // Contours run in increasing order; anything else would name points twice
                // or outside the glyph, so the glyph is refused.
                if (i > 0 && end <= o.contour_ends.back()) return false;
                o.contour_ends.push_back(end);
            }
            o.contour_starts.push_back(0);
            for (size_t i = 0; i + 1 < o.contour_ends.size(); ++i) o.contour_starts.push_back(o.contour_ends[i] + 1);
            if (!v.has(pos, 2)) return false;
            uint16_t ins_len = v.u16(pos);
            pos += 2;
            if (!v.has(pos, ins_len)) return false;
            out.instructions = g.subspan(pos, ins_len);
            pos += ins_len;
            size_t n = size_t(o.contour_ends.back()) + 1;
            if (n > kMaxContourPoints) return false;
            // The flags are read into the on-curve list (with room for the phantom
            // points), which keeps only their on-curve bit once the points are read.
            std::vector<uint8_t>& flags = o.on_curve;
            flags.resize(n + kPhantomCount);
            for (size_t k = 0; k < n;) {
                if (pos >= g.size()) return false;
                uint8_t f = g[pos++];
                size_t repeat = 1;
                if (f & 0x08) {
                    if (pos >= g.size()) return false;
                    repeat += g[pos++];
                }
                repeat = std::min(repeat, n - k);
                std::fill_n(flags.begin() + ptrdiff_t(k), repeat, f);
                k += repeat;
            }
            // Room for the phantom points appended below.
            o.orus_x.reserve(n + kPhantomCount);
            o.orus_y.reserve(n + kPhantomCount);
            o.orus_x.resize(n);
            o.orus_y.resize(n);
            auto read_axis = [&](std::vector<int32_t>& dst, uint8_t short_bit, uint8_t same_bit) {
                int32_t acc = 0;
                for (size_t i = 0; i < n; ++i) {
                    uint8_t f = flags[i];
                    if (f & short_bit) {
                        if (pos >= g.size()) return false;
                        int32_t d = g[pos++];
                        acc = wrap_add(acc, (f & same_bit) ? d : -d);
                    } else if (!(f & same_bit)) {
                        if (!v.has(pos, 2)) return false;
                        acc = wrap_add<int32_t>(acc, v.i16(pos));
                        pos += 2;
                    }
                    dst[i] = acc;
                }
                return true;
            };
            if (!read_axis(o.orus_x, 0x02, 0x10) || !read_axis(o.orus_y, 0x04, 0x20)) return false;
            flags.resize(n);
            for (uint8_t& f : flags) f &= 1;
        }
    }
    append_phantom_points(*this, out.outline, glyph, x_min, y_max);
    return true;
}

std::optional<OutlineFace::CompositeGlyph> OutlineFace::read_composite_glyph(uint16_t glyph) const {
    Bytes g = glyph_data(glyph);
    BeView v{g};
    if (g.size() <= 9 || v.i16(0) != -1) return std::nullopt;
    CompositeGlyph c;
    c.x_min = v.i16(2);
    c.y_max = v.i16(8);
    uint64_t pos = 10;
    for (;;) {
        if (!v.has(pos, 4)) return std::nullopt;
        CompositeComponent k;
        k.flags = v.u16(pos);
        k.glyph = v.u16(pos + 2);
        pos += 4;
        if (k.flags & 0x0001) {
            if (!v.has(pos, 4)) return std::nullopt;
            k.arg1 = (k.flags & 0x0002) ? int32_t(v.i16(pos)) : int32_t(v.u16(pos));
            k.arg2 = (k.flags & 0x0002) ? int32_t(v.i16(pos + 2)) : int32_t(v.u16(pos + 2));
            pos += 4;
        } else {
            if (!v.has(pos, 2)) return std::nullopt;
            k.arg1 = (k.flags & 0x0002) ? int32_t(int8_t(g[pos])) : int32_t(g[pos]);
            k.arg2 = (k.flags & 0x0002) ? int32_t(int8_t(g[pos + 1])) : int32_t(g[pos + 1]);
            pos += 2;
        }
        auto f2 = [&](uint64_t at) { return int32_t(v.i16(at)) * 4; };
        if (k.flags & 0x0008) {
            if (!v.has(pos, 2)) return std::nullopt;
            k.has_transform = true;
            k.x_scale = k.y_scale = f2(pos);
            pos += 2;
        } else if (k.flags & 0x0040) {
            if (!v.has(pos, 4)) return std::nullopt;
            k.has_transform = true;
            k.x_scale = f2(pos);
            k.y_scale = f2(pos + 2);
            pos += 4;
        } else if (k.flags & 0x0080) {
            if (!v.has(pos, 8)) return std::nullopt;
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
        if (!v.has(pos, 2)) return std::nullopt;
        uint64_t len = v.u16(pos);
        pos += 2;
        c.instructions = g.subspan(pos, std::min<uint64_t>(len, g.size() - pos));
    }
    return c;
}

void scale_outline(GlyphOutline& o, const FUnitScale& s) {
    size_t n = o.point_count();
    o.cur_x.resize(n);
    o.cur_y.resize(n);
    for (size_t i = 0; i < n; ++i) {
        o.cur_x[i] = s.scale(o.orus_x[i]);
        o.cur_y[i] = s.scale(i < o.orus_y.size() ? o.orus_y[i] : 0);
    }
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
    size_t last = n - 8;  // up to and including P0
    for (size_t i = 0; i <= last && i < o.cur_x.size() && i < o.cur_y.size(); ++i) {
        o.orus_x[i] = mul16(o.cur_x[i], k);
        o.orus_y[i] = mul16(o.cur_y[i], k);
    }
}

void interpolate_untouched_points(GlyphOutline& o, bool x_axis) {
    std::vector<int32_t>& cur = x_axis ? o.cur_x : o.cur_y;
    const std::vector<int32_t>& org = x_axis ? o.org_x : o.org_y;
    const std::vector<int32_t>& orus = x_axis ? o.orus_x : o.orus_y;
    const uint8_t mask = x_axis ? 1 : 2;
    size_t n = std::min({cur.size(), org.size(), orus.size(), o.touch.size()});
    auto touched = [&](size_t i) { return (o.touch[i] & mask) != 0; };

    auto interpolate = [&](size_t p, size_t q, size_t start, size_t end) {
        size_t lo = orus[p] < orus[q] ? p : q;
        size_t hi = lo == p ? q : p;
        int32_t shift_lo = wrap_sub(cur[lo], org[lo]);
        int32_t shift_hi = wrap_sub(cur[hi], org[hi]);
        auto each_between = [&](auto&& fn) {
            size_t k = p == end ? start : p + 1;
            while (k != q) {
                fn(k);
                k = k == end ? start : k + 1;
            }
        };
        if (orus[lo] == orus[hi]) {
            each_between([&](size_t k) { cur[k] = wrap_add(cur[k], shift_lo); });
            return;
        }
        int32_t du = wrap_sub(orus[hi], orus[lo]);
        int32_t dc = wrap_sub(cur[hi], cur[lo]);
        // du is negative only when the font-unit span wrapped; that takes the ratio path.
        bool small = du > 0 && du < 0x8000 && dc < 0x8000;
        int32_t ratio = 0;
        if (!small && dc != 0) ratio = div_shift(dc, du, 16);
        each_between([&](size_t k) {
            if (org[k] <= org[lo]) {
                cur[k] = wrap_add(org[k], shift_lo);
            } else if (org[k] >= org[hi]) {
                cur[k] = wrap_add(org[k], shift_hi);
            } else if (small) {
                int32_t num = wrap_add(wrap_mul(wrap_sub(orus[k], orus[lo]), dc), du / 2);
                cur[k] = wrap_add(cur[lo], num / du);
            } else {
                cur[k] = wrap_add(cur[lo], mul16(wrap_sub(orus[k], orus[lo]), ratio));
            }
        });
    };

    for (size_t c = 0; c < o.contour_count(); ++c) {
        size_t start = o.contour_starts[c], end = o.contour_ends[c];
        if (start > end || end >= n) continue;
        size_t first = start;
        while (first <= end && !touched(first)) ++first;
        if (first > end) continue;
        size_t p = first;
        do {
            size_t q = p == end ? start : p + 1;
            while (!touched(q)) q = q == end ? start : q + 1;
            if (q != (p == end ? start : p + 1) || q == p) interpolate(p, q, start, end);
            p = q;
        } while (p != first);
    }
}

}  // namespace ostrel::itype
