// Outline analysis of the automatic hinter: contour orientation, segments (runs of
// points at one coordinate of an axis) and stems (pairs of facing segments), in the
// general variant and in the one for CJK ideographs.

#include <algorithm>
#include <array>
#include <ranges>
#include <span>

#include "base/numeric.hpp"
#include "itype/autohint.hpp"
#include "itype/cff.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Points of one run lie within this many units of its first point.
constexpr int64_t kRunTolerance = 3;
// A contour whose ends lie closer than this starts its scan at its last point.
constexpr int64_t kClosingRunDistance = 4;
// Segments of the general variant this close to an earlier one take its coordinate.
constexpr int64_t kSegmentSnap = 8;
// A CJK segment's slope must stay below 1/22.
constexpr int64_t kCjkSlope = 22;
// Segment lists up to this long are sorted by insertion, longer ones by keys.
constexpr size_t kShortSegmentList = 16;

struct AxisView {
    std::vector<int32_t>& a;  // coordinate on the axis
    std::vector<int32_t>& o;  // coordinate on the other axis
};
AxisView view(HintAxis axis, GlyphOutline& g) {
    return axis == HintAxis::x ? AxisView{g.cur_x, g.cur_y} : AxisView{g.cur_y, g.cur_x};
}

int64_t min_o(const std::vector<int32_t>& o, uint16_t a, uint16_t b) { return std::min(o[a], o[b]); }
int64_t max_o(const std::vector<int32_t>& o, uint16_t a, uint16_t b) { return std::max(o[a], o[b]); }

// The points of a run between its first and last, consecutive in the outline.
using InnerPoints = std::ranges::iota_view<uint16_t, uint16_t>;

// The runs of every contour, handed to `take` as (first, last, contour, inner points);
// the scan stops early when `take` returns false. A contour whose ends lie close is
// scanned from its last point on, then from its first: scan position k is point s + k,
// or e, s, s + 1, ... in that case, so that the inner points of a run stay consecutive.
template <class Take>
void each_run(const std::vector<int32_t>& a, const GlyphOutline& g, Take&& take) {
    // The scan positions whose next position lies within the tolerance, gathered without
    // branches: a run of two points or more can start only there. Kept per thread.
    thread_local std::vector<uint16_t> candidates;
    auto near = [&](size_t p, size_t q) {
        return uint64_t(int64_t(a[q]) - a[p] + kRunTolerance) <= uint64_t(2 * kRunTolerance);
    };
    for (size_t c = 0; c < g.contour_count(); ++c) {
        const size_t s = g.contour_starts[c], e = g.contour_ends[c];
        if (s >= e) continue;
        const bool from_last = abs64(int64_t(a[e]) - a[s]) < kClosingRunDistance;
        const size_t n = e - s + 1;
        // Past position 0 the points follow one another from `base` + 1 on (wrapping
        // below 0 when the first contour is scanned from its last point).
        const size_t base = from_last ? s - 1 : s;
        auto point = [&](size_t k) { return from_last && k == 0 ? e : base + k; };
        if (candidates.size() < n) candidates.resize(n);
        uint16_t* const starts = candidates.data();
        size_t count = 0;
        starts[count] = 0;
        count += near(point(0), point(1));
        for (size_t k = 1; k + 1 < n; ++k) {
            starts[count] = uint16_t(k);
            count += near(base + k, base + k + 1);
        }
        // The runs taken change only their own points, which no later position reads.
        size_t next = 0;
        for (size_t ci = 0; ci < count; ++ci) {
            const size_t i = starts[ci];
            if (i < next) continue;
            const size_t first = point(i);
            const int64_t at = a[first];
            size_t j = i + 2;
            while (j < n && abs64(int64_t(a[base + j]) - at) <= kRunTolerance) ++j;
            const size_t inner_first = point(i + 1);
            const InnerPoints inner(uint16_t(inner_first), uint16_t(inner_first + (j - i - 2)));
            if (!take(uint16_t(first), uint16_t(point(j - 1)), uint16_t(c), inner)) return;
            next = j;
        }
    }
}

int32_t copy_list(PointListPool& pool, int32_t head, bool& exhausted) {
    int32_t out = -1;
    pool.each(head, [&](uint16_t p) {
        if (exhausted) return;
        out = pool.push(out, p);
        if (out < 0) exhausted = true;
    });
    return out;
}

// Links list `b` after the last node of list `a`.
int32_t append_list(PointListPool& pool, int32_t a, int32_t b) {
    if (a < 0) return b;
    int32_t t = a;
    while (pool.nodes[size_t(t)].next >= 0) t = pool.nodes[size_t(t)].next;
    pool.nodes[size_t(t)].next = b;
    return a;
}

struct Side {
    uint16_t& first;
    uint16_t& last;
    int32_t& list;
};

// Merges side `b` into side `a`: the new ends are the two with the smallest and the
// largest other coordinate; the rest of the points join the list.
bool merge_stem_sides(PointListPool& pool, const std::vector<int32_t>& o, Side a, Side b, bool cjk) {
    std::array<uint16_t, 4> ends = {a.first, a.last, b.first, b.last};
    if (cjk) stable_sort_small(ends, [&](uint16_t l, uint16_t r) { return o[l] < o[r]; });
    size_t lo = 0, hi = 0;
    if (cjk) {
        hi = 3;
    } else {
        for (size_t i = 1; i < 4; ++i) {
            if (o[ends[i]] < o[ends[lo]]) lo = i;
            if (o[ends[i]] > o[ends[hi]]) hi = i;
        }
    }
    uint16_t nf = ends[lo], nl = ends[hi];
    int32_t extra = -1;
    for (size_t i = 0; i < 4; ++i) {
        if (i == lo || i == hi || ends[i] == nf || ends[i] == nl) continue;
        extra = pool.push(extra, ends[i]);
        if (extra < 0) return false;
    }
    int32_t lists = append_list(pool, a.list, b.list);
    a.list = cjk ? append_list(pool, extra, lists) : append_list(pool, lists, extra);
    a.first = nf;
    a.last = nl;
    return true;
}

bool merge_stems(PointListPool& pool, const std::vector<int32_t>& o, HintStem& s, HintStem& t, bool cjk) {
    if (!merge_stem_sides(pool, o, {s.low_first, s.low_last, s.low_list}, {t.low_first, t.low_last, t.low_list}, cjk))
        return false;
    if (!merge_stem_sides(pool, o, {s.high_first, s.high_last, s.high_list}, {t.high_first, t.high_last, t.high_list},
                          cjk))
        return false;
    s.fitted = s.centre;
    s.cross_min = std::min(o[s.low_first], o[s.high_first]);
    s.cross_max = std::max(o[s.low_last], o[s.high_last]);
    t.width = kDeletedStem;
    return true;
}

bool ranges_meet(uint16_t a0, uint16_t a1, uint16_t b0, uint16_t b1) {
    return std::max(std::min(a0, a1), std::min(b0, b1)) <= std::min(std::max(a0, a1), std::max(b0, b1));
}

int64_t side_extent(const std::vector<int32_t>& o, uint16_t f, uint16_t l) { return abs64(int64_t(o[f]) - o[l]); }

int64_t stem_length(const std::vector<int32_t>& o, const HintStem& s) {
    return (side_extent(o, s.low_first, s.low_last) + side_extent(o, s.high_first, s.high_last)) / 2;
}

int64_t stem_overlap(const std::vector<int32_t>& o, const HintStem& s) {
    return std::min(max_o(o, s.low_first, s.low_last), max_o(o, s.high_first, s.high_last)) -
           std::max(min_o(o, s.low_first, s.low_last), min_o(o, s.high_first, s.high_last));
}

void remove_deleted(StemList& stems) {
    std::erase_if(stems, [](const HintStem& s) { return s.width == kDeletedStem; });
}

// Stems absorb later live stems of the same centre and width.
bool merge_equal_stems(StemList& stems, PointListPool& pool, const std::vector<int32_t>& o, bool cjk) {
    for (size_t i = 0; i < stems.size(); ++i) {
        if (stems[i].width == kDeletedStem) continue;
        for (size_t m = i + 1; m < stems.size() && stems[m].centre == stems[i].centre; ++m) {
            if (stems[m].width != stems[i].width) continue;
            if (!merge_stems(pool, o, stems[i], stems[m], cjk)) return false;
        }
    }
    return true;
}

}  // namespace

void drop_shared_sides(StemList& stems, const std::vector<int32_t>& a, const std::vector<int32_t>& o, bool cjk,
                       int32_t max_width) {
    // A side lies within half the stem's width and a unit of its centre, so stems whose
    // centres lie farther apart than the widest stem and two units share none; the list
    // is sorted by centre, so no later stem does either.
    const int64_t reach = int64_t(max_width) + 2;
    for (size_t r = 0; r < stems.size(); ++r) {
        if (stems[r].width == kDeletedStem) continue;
        for (size_t q = r + 1; q < stems.size(); ++q) {
            HintStem& R = stems[r];
            HintStem& Q = stems[q];
            if (int64_t(Q.centre) - R.centre > reach) break;
            if (Q.width == kDeletedStem || Q.width == R.width) continue;
            if (cjk) {
                bool same = (R.low_first == Q.low_first && R.low_last == Q.low_last) ||
                            (R.high_first == Q.high_first && R.high_last == Q.high_last);
                if (!same) continue;
                (stem_overlap(o, R) < stem_overlap(o, Q) ? R : Q).width = kDeletedStem;
                continue;
            }
            const std::array<std::pair<uint16_t, uint16_t>, 2> rs = {{{R.low_first, R.low_last}, {R.high_first, R.high_last}}};
            const std::array<std::pair<uint16_t, uint16_t>, 2> qs = {{{Q.low_first, Q.low_last}, {Q.high_first, Q.high_last}}};
            bool match = false;
            for (const auto& x : rs) {
                for (const auto& y : qs) {
                    if (a[x.first] == a[y.first] && ranges_meet(x.first, x.second, y.first, y.second)) {
                        match = true;
                        break;
                    }
                }
                if (match) break;
            }
            if (!match) continue;
            (stem_length(o, R) < stem_length(o, Q) ? R : Q).width = kDeletedStem;
        }
    }
}

namespace {

// Pairs segments into `stems` (emptied first); false, with `stems` emptied, when the
// pool ran out.
bool pair_segments(HintAxis axis, const std::vector<HintSegment>& segs, GlyphOutline& g, size_t last,
                   int32_t max_width, PointListPool& pool, bool cjk, StemList& stems) {
    AxisView v = view(axis, g);
    stems.clear();
    if (segs.size() < 2) return true;
    auto ran_out = [&] {
        stems.clear();
        return false;
    };
    const size_t left = first_smallest(std::span<const int32_t>(g.cur_x.data(), last + 1));
    size_t left_contour = 0;
    for (size_t c = 0; c < g.contour_count(); ++c)
        if (g.contour_starts[c] <= left && left <= g.contour_ends[c]) {
            left_contour = c;
            break;
        }
    bool clockwise = contour_is_clockwise(left_contour, g);
    int16_t lower_dir = int16_t((axis == HintAxis::x) == clockwise ? 1 : -1);
    bool exhausted = false;
    // The segments of the lower sides and of the others, each in order: a lower side
    // pairs with the later others until they lie farther than `max_width` (the list is
    // sorted, so no later segment lies nearer).
    // Each side's position and extent across, listed beside it, so that the pairing
    // reads them in order rather than through the points.
    struct Side {
        uint8_t segment;
        int32_t at, cross_lo, cross_hi;
    };
    std::array<Side, kMaxSegments> lows, highs;
    size_t low_count = 0, high_count = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        const HintSegment& S = segs[i];
        // Which end lies lower follows the outline: selected with conditional moves.
        const int32_t p = v.o[S.first], q = v.o[S.last];
        const int32_t low_mask = -int32_t(p < q);
        const Side side{uint8_t(i), v.a[S.first], (p & low_mask) | (q & ~low_mask), (q & low_mask) | (p & ~low_mask)};
        const bool lower = S.direction == lower_dir;
        // Both stores from the one value: a chained assignment reads the first store back
        // whole before its parts have left the store buffer, and stalls.
        lows[low_count] = side;
        highs[high_count] = side;
        low_count += lower;
        high_count += !lower;
    }
    size_t next_high = 0;
    for (size_t lj = 0; lj < low_count && stems.size() < kMaxStems; ++lj) {
        const Side& JS = lows[lj];
        const HintSegment& J = segs[JS.segment];
        while (next_high < high_count && highs[next_high].segment < JS.segment) ++next_high;
        for (size_t hk = next_high; hk < high_count && stems.size() < kMaxStems; ++hk) {
            const Side& KS = highs[hk];
            int64_t dist = int64_t(KS.at) - JS.at;
            if (dist > max_width) break;
            int64_t lo = std::max(JS.cross_lo, KS.cross_lo);
            int64_t hi = std::min(JS.cross_hi, KS.cross_hi);
            if (hi < lo) continue;
            if (!cjk && hi - lo < (dist >> 3)) continue;
            const HintSegment& K = segs[KS.segment];
            HintStem s;
            s.low_first = J.first;
            s.low_last = J.last;
            s.high_first = K.first;
            s.high_last = K.last;
            s.low_list = copy_list(pool, J.list, exhausted);
            s.high_list = copy_list(pool, K.list, exhausted);
            if (exhausted) return ran_out();
            s.centre = s.fitted = wrap32((int64_t(KS.at) + JS.at) / 2);
            s.width = wrap32(dist);
            s.cross_min = std::min(JS.cross_lo, KS.cross_lo);
            s.cross_max = std::max(JS.cross_hi, KS.cross_hi);
            stems.push_back(s);
        }
    }
    stable_sort_small(stems, [](const HintStem& l, const HintStem& r) { return l.centre < r.centre; });
    if (cjk) {
        drop_shared_sides(stems, v.a, v.o, true, max_width);
        if (!merge_equal_stems(stems, pool, v.o, true)) return ran_out();
    } else {
        if (!merge_equal_stems(stems, pool, v.o, false)) return ran_out();
        drop_shared_sides(stems, v.a, v.o, false, max_width);
    }
    remove_deleted(stems);
    return true;
}

}  // namespace

void sort_segments(std::vector<HintSegment>& segs, std::span<const int32_t> a) {
    // Short lists, as most Latin glyphs have, sort fastest by insertion.
    if (segs.size() <= kShortSegmentList) {
        stable_sort_small(segs, [&](const HintSegment& l, const HintSegment& r) { return a[l.first] < a[r.first]; });
        return;
    }
    // Keys of the coordinate (its order kept by flipping the sign bit) above the position:
    // distinct keys, so an unstable sort gives the stable order, without moving segments
    // back one by one. Kept per thread from glyph to glyph.
    thread_local std::vector<uint64_t> keys;
    thread_local std::vector<HintSegment> sorted;
    keys.resize(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) keys[i] = uint64_t(uint32_t(a[segs[i].first]) ^ 0x80000000u) << 32 | i;
    std::sort(keys.begin(), keys.end());
    sorted.resize(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) sorted[i] = segs[size_t(uint32_t(keys[i]))];
    std::copy(sorted.begin(), sorted.end(), segs.begin());
}

int32_t ratio16(int64_t a, int64_t b) {
    if (b == 0) return a < 0 ? -kFixedMax : kFixedMax;
    if (a == 0) return 0;
    uint64_t ua = uint64_t(abs64(a)), ub = uint64_t(abs64(b));
    unsigned __int128 q = ((static_cast<unsigned __int128>(ua) << 16) + ub / 2) / ub;
    uint64_t m = q > kFixedMax ? uint64_t(kFixedMax) : uint64_t(q);
    return with_sign_capped(m, (a < 0) != (b < 0));
}

int32_t snap_stem(int32_t c, int32_t w) {
    int32_t lo = wrap_sub(c, w >> 1), hi = wrap_add(c, w >> 1);
    int32_t dl = wrap_sub(round_pixel(lo), lo), dh = wrap_sub(round_pixel(hi), hi);
    return wrap_add(c, abs64(dl) < abs64(dh) ? dl : dh);
}

int32_t last_contour_point(const GlyphOutline& g) {
    size_t n = g.orus_x.size();
    if (g.orus_y.size() != n || g.cur_x.size() != n || g.cur_y.size() != n || g.org_x.size() != n ||
        g.org_y.size() != n || g.on_curve.size() != n || g.touch.size() != n || n < kPhantomCount)
        return -1;
    size_t points = n - kPhantomCount;
    size_t contours = g.contour_count();
    if (contours == 0) return -1;
    // The largest index named, in a pass the compiler turns into vector code.
    uint16_t named = 0;
    for (size_t c = 0; c < contours; ++c) {
        const uint16_t s = g.contour_starts[c], e = g.contour_ends[c];
        named = s > named ? s : named;
        named = e > named ? e : named;
    }
    if (named >= points) return -1;
    return g.contour_ends[contours - 1];
}

bool contour_is_clockwise(size_t contour, const GlyphOutline& g) {
    if (contour >= g.contour_count()) return false;
    size_t s = g.contour_starts[contour], e = g.contour_ends[contour];
    if (s >= e) return false;
    const auto& x = g.cur_x;
    const auto& y = g.cur_y;
    const size_t b = topmost_point(x, y, s, e);
    auto before = [&](size_t i) { return i == s ? e : i - 1; };
    size_t p = before(b);
    if (x[p] == x[b] && y[p] == y[b]) p = before(p);
    size_t n = b == e ? s : b + 1;
    int32_t l = mul_shift(wrap_sub(x[b], x[p]), wrap_sub(y[n], y[p]), 6);
    int32_t r = mul_shift(wrap_sub(y[b], y[p]), wrap_sub(x[n], x[p]), 6);
    if (l != r) return l < r;
    auto up = unit_vector(wrap_mul(wrap_sub(x[p], x[b]), 1024), wrap_mul(wrap_sub(y[p], y[b]), 1024));
    auto un = unit_vector(wrap_mul(wrap_sub(x[n], x[b]), 1024), wrap_mul(wrap_sub(y[n], y[b]), 1024));
    return up.first < un.first;
}

std::vector<HintSegment> find_segments(HintAxis axis, GlyphOutline& g, PointListPool& pool) {
    std::vector<HintSegment> segs;
    find_segments(axis, g, pool, segs);
    return segs;
}

void find_segments(HintAxis axis, GlyphOutline& g, PointListPool& pool, std::vector<HintSegment>& segs) {
    AxisView v = view(axis, g);
    segs.clear();
    each_run(v.a, g, [&](uint16_t f, uint16_t l, uint16_t c, InnerPoints inner) {
        if (segs.size() == kMaxSegments) return false;
        int32_t at = wrap32((int64_t(v.a[f]) + v.a[l]) / 2);
        HintSegment s{-1, f, l, c, int16_t(v.o[f] < v.o[l] ? 1 : -1)};
        v.a[f] = v.a[l] = at;
        for (uint16_t p : inner) {
            int32_t node = pool.push(s.list, p);
            if (node < 0) break;
            s.list = node;
            v.a[p] = at;
        }
        segs.push_back(s);
        return true;
    });
    sort_segments(segs, v.a);
    snap_close_segments(segs, v.a, pool);
}

void snap_close_segments(const std::vector<HintSegment>& segs, std::vector<int32_t>& a, const PointListPool& pool) {
    // A segment that does not join the group before it leads a group of its own, which
    // the later segments within the distance of it join: as each segment passes its
    // coordinate on to the later ones within the distance, the segments of a group end
    // at their leader's, and the first beyond stops them.
    int32_t leader = 0;
    for (size_t k = 0; k < segs.size(); ++k) {
        const HintSegment& s = segs[k];
        if (k == 0 || int64_t(a[s.first]) - leader > kSegmentSnap) {
            leader = a[s.first];
            continue;
        }
        a[s.first] = a[s.last] = leader;
        pool.each(s.list, [&](uint16_t p) { a[p] = leader; });
    }
}

std::vector<HintSegment> find_segments_cjk(HintAxis axis, const GlyphOutline& g, PointListPool& pool) {
    std::vector<HintSegment> segs;
    find_segments_cjk(axis, g, pool, segs);
    return segs;
}

void find_segments_cjk(HintAxis axis, const GlyphOutline& g, PointListPool& pool, std::vector<HintSegment>& segs) {
    const auto& a = axis == HintAxis::x ? g.cur_x : g.cur_y;
    const auto& o = axis == HintAxis::x ? g.cur_y : g.cur_x;
    segs.clear();
    each_run(a, g, [&](uint16_t f, uint16_t l, uint16_t c, InnerPoints inner) {
        if (kCjkSlope * abs64(int64_t(a[l]) - a[f]) >= abs64(int64_t(o[l]) - o[f])) return true;
        if (segs.size() == kMaxSegments) return false;
        HintSegment s{-1, f, l, c, int16_t(o[f] < o[l] ? 1 : -1)};
        for (uint16_t p : inner) {
            int32_t node = pool.push(s.list, p);
            if (node < 0) break;
            s.list = node;
        }
        segs.push_back(s);
        return true;
    });
    sort_segments(segs, a);
}

StemList build_stems(HintAxis axis, ScriptClass script, GlyphOutline& g, int32_t max_width, PointListPool& pool) {
    std::vector<HintSegment> segs;
    StemList stems;
    const int32_t last = last_contour_point(g);
    if (last >= 0) build_stems(axis, script, g, size_t(last), max_width, pool, segs, stems);
    return stems;
}

void build_stems(HintAxis axis, ScriptClass script, GlyphOutline& g, size_t last, int32_t max_width,
                 PointListPool& pool, std::vector<HintSegment>& segs, StemList& stems) {
    bool cjk = script == 7;
    if (cjk)
        find_segments_cjk(axis, g, pool, segs);
    else
        find_segments(axis, g, pool, segs);
    pair_segments(axis, segs, g, last, max_width, pool, cjk, stems);
}

HintStem point_stem(uint16_t point, uint16_t last, int32_t cross_min, int32_t cross_max,
                    std::span<const int32_t> coordinates, PointListPool& pool) {
    HintStem s;
    s.low_first = s.low_last = s.high_first = s.high_last = point;
    for (size_t i = 0; i <= last && i < coordinates.size(); ++i) {
        if (i == point || coordinates[i] != coordinates[point]) continue;
        int32_t node = pool.push(s.low_list, uint16_t(i));
        if (node < 0) break;
        s.low_list = node;
    }
    s.centre = s.fitted = coordinates[point];
    s.width = 0;
    s.cross_min = cross_min;
    s.cross_max = cross_max;
    return s;
}

}  // namespace ostrel::itype
