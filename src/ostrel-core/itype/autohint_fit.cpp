// The automatic hinter's run over one glyph: preparation of the outline, the x pass
// with the learnt side bearings, the y pass with the script steps, the placement of
// stems on the pixel grid and the interpolation of the points between them.

#include <algorithm>
#include <array>

#include "base/numeric.hpp"
#include "itype/autohint.hpp"
#include "itype/fixed.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

namespace {

constexpr ScriptClass kHebrew = 4, kArabic = 5, kHangul = 6, kCjk = 7;
bool latin_like(ScriptClass c) { return c >= 1 && c <= 3; }
bool cjk_like(ScriptClass c) { return c == kHangul || c == kCjk; }

// Below this pixel size Latin-like glyphs are enlarged so that the x-height grows by
// an eighth of a pixel.
constexpr uint16_t kEnlargeBelow = 19;
constexpr int32_t kEnlargement = 8;
// The capital height stays at least this far above the x-height after enlargement.
constexpr int64_t kMinCapGap = 128;
// A curve's neighbour is flattened onto its extreme when its slope is below 1/22.
constexpr int64_t kFlatSlope = 22;
// Maximum stem width in hundredths of the em, rounded: a tenth for CJK, 22 otherwise.
constexpr int32_t kCjkMaxWidth = 640, kMaxWidth = 1408;
// A first reference glyph with this many x stems and points is not a plain letter.
constexpr size_t kRejectStems = 3, kRejectPoints = 51;
// Learnt bearings are applied only while their sum stays within two pixels.
constexpr int64_t kBearingSum = 128;

using Heights = std::array<int32_t, 6>;
Heights save_heights(const AutoHintState& s) {
    return {s.cap_height, s.cap_overshoot, s.x_height, s.x_overshoot, s.baseline, s.baseline_undershoot};
}
void restore_heights(AutoHintState& s, const Heights& h) {
    s.cap_height = h[0];
    s.cap_overshoot = h[1];
    s.x_height = h[2];
    s.x_overshoot = h[3];
    s.baseline = h[4];
    s.baseline_undershoot = h[5];
}

void enlarge_small_glyph(GlyphOutline& g, size_t last, AutoHintState& s) {
    // Without a measured curved small letter above the baseline there is no ratio.
    if (s.x_overshoot <= 0) return;
    int32_t r = ratio16(int64_t(s.x_overshoot) + kEnlargement, s.x_overshoot);
    for (int32_t* h : {&s.cap_height, &s.cap_overshoot, &s.x_height, &s.x_overshoot, &s.baseline, &s.baseline_undershoot})
        if (*h > 0) *h = mul16(*h, r);
    if (round_pixel(s.x_height) != round_pixel(s.x_overshoot)) s.x_height = s.x_overshoot;
    if (int64_t(s.cap_height) - s.x_height < kMinCapGap) s.cap_height = wrap32(int64_t(s.x_height) + kMinCapGap);
    for (size_t i = 0; i <= last; ++i) {
        g.cur_x[i] = g.org_x[i] = mul16(g.org_x[i], r);
        if (g.org_y[i] > 0) g.cur_y[i] = g.org_y[i] = mul16(g.org_y[i], r);
    }
    size_t advance = g.point_count() - kPhantomCount + 1;
    g.org_x[advance] = mul16(g.org_x[advance], r);
    g.cur_x[advance] = round_pixel(g.org_x[advance]);
}

// The first glyph hinted with no bearings yet teaches them; a glyph that is plainly
// not a simple letter is rejected and switches the hinter off for the size.
bool learn_bearings(const GlyphOutline& g, const StemList& xs, AutoHintState& s) {
    if (s.right_bearing != 0) return true;
    int32_t w = 0;
    if (!xs.empty()) {
        w = xs[0].width;
        for (const auto& st : xs)
            if (st.width < w) w = st.width;
    }
    size_t p0 = g.point_count() - kPhantomCount;
    int32_t v = wrap32(32 - 2 * int64_t(w / 2) + int64_t(g.cur_x[p0 + 1]) - g.cur_x[p0]);
    s.left_bearing = floor_pixel(v >> 1);
    s.right_bearing = std::max(wrap_sub(floor_pixel(v), s.left_bearing), 64);
    if (xs.size() >= kRejectStems && p0 >= kRejectPoints) {
        s.status = 0;
        return false;
    }
    return true;
}

struct HintAnchor {
    int32_t position, cross_min, cross_max;
    uint16_t point;
};

void interpolate_local_extremes(HintAxis axis, const StemList& stems, GlyphOutline& g) {
    auto& A = axis == HintAxis::x ? g.cur_x : g.cur_y;
    const auto& P = axis == HintAxis::x ? g.org_x : g.org_y;
    const auto& O = axis == HintAxis::x ? g.org_y : g.org_x;
    uint8_t bit = axis == HintAxis::x ? 1 : 2;
    // Kept per thread from glyph to glyph.
    thread_local std::vector<HintAnchor> anchors;
    anchors.clear();
    for (const auto& s : stems) {
        anchors.push_back({P[s.low_first], s.cross_min, s.cross_max, s.low_first});
        if (s.high_first != s.low_first) anchors.push_back({P[s.high_first], s.cross_min, s.cross_max, s.high_first});
    }
    stable_sort_small(anchors, [](const HintAnchor& l, const HintAnchor& r) { return l.position < r.position; });
    if (anchors.empty()) return;
    size_t count = anchors.size();
    // The untouched extremes of all contours first: placing one changes no other's test.
    thread_local std::vector<uint16_t> extremes;
    const size_t found = untouched_local_extremes(P, g.touch, bit, g.contour_starts, g.contour_ends, extremes);
    size_t prev_lower = SIZE_MAX, prev_upper = SIZE_MAX;
    int32_t k = 0;
    for (const uint16_t point : std::span<const uint16_t>(extremes.data(), found)) {
        const size_t j = point;
        int64_t N = P[j], K = O[j];
        auto cost = [&](size_t i) {
            const HintAnchor& a = anchors[i];
            int64_t d = K < a.cross_min ? a.cross_min - K : (K > a.cross_max ? K - a.cross_max : 0);
            return abs64(a.position - N) + d;
        };
        size_t i = anchors[count / 2].position < N ? count / 2 : 0;
        while (i + 1 < count && anchors[i].position < N) ++i;
        size_t upper = i;
        int64_t best = cost(i);
        for (size_t m = i + 1; m < count && anchors[m].position - N < best; ++m)
            if (int64_t cm = cost(m); cm < best) best = cm, upper = m;
        size_t lo = i;
        while (lo > 0 && anchors[lo].position > N) --lo;
        size_t lower = lo;
        best = cost(lo);
        for (size_t m = lo; m-- > 0 && N - anchors[m].position < best;)
            if (int64_t cm = cost(m); cm < best) best = cm, lower = m;
        uint16_t lp = anchors[lower].point, up = anchors[upper].point;
        int32_t R = A[lp], B = P[lp], U = A[up], V = P[up];
        if (N == B || U == R || V == B) {
            A[j] = R;
        } else {
            if (lower != prev_lower || upper != prev_upper) {
                k = ratio16(int64_t(U) - R, int64_t(V) - B);
                prev_lower = lower;
                prev_upper = upper;
            }
            A[j] = wrap_add(R, mul16(wrap32(N - B), k));
        }
        g.touch[j] |= bit;
    }
}

// The top edge of the topmost and the bottom edge of the lowest y stem, as the snap
// will place them; the set-up of CJK fonts averages them.
void record_stem_edges(const StemList& ys, AutoHintState& s) {
    const HintStem& f = ys.front();
    const HintStem& e = ys.back();
    s.last_stem_top = wrap32(int64_t(e.centre) + e.width / 2 + (int64_t(snap_stem(e.centre, e.width)) - e.centre));
    s.last_stem_bottom = wrap32(int64_t(f.centre) - f.width / 2 + (int64_t(snap_stem(f.centre, f.width)) - f.centre));
}

}  // namespace

void place_between_stems(HintAxis axis, const StemList& stems, GlyphOutline& g, size_t pt) {
    const auto& A = axis == HintAxis::x ? g.cur_x : g.cur_y;
    const auto& P = axis == HintAxis::x ? g.org_x : g.org_y;
    const auto& O = axis == HintAxis::x ? g.org_y : g.org_x;
    uint8_t bit = axis == HintAxis::x ? 1 : 2;
    if (g.touch[pt] & bit) return;
    const int64_t E = P[pt], K = O[pt];
    // One walk down the stems: `above` is the first stem past the current one that reaches
    // across the point with its upper side at or above it, none (the count) before one is seen.
    const size_t n = stems.size();
    size_t above = n;
    for (size_t qi = n; qi-- > 0;) {
        const HintStem& q = stems[qi];
        const bool across = K >= q.cross_min && K <= q.cross_max;
        if (across && above < n && P[q.low_first] <= E) {
            const HintStem& s = stems[above];
            int64_t F = P[q.low_first], G = P[s.high_first], M = A[q.low_first], H = A[s.high_first];
            int64_t v = M;
            if (F != G && E != F && M != H) {
                uint64_t num = uint64_t(abs64(E - F)) * uint64_t(abs64(H - M)) + uint64_t(abs64(G - F)) / 2;
                int64_t q64 = int64_t(num / uint64_t(abs64(G - F)));
                v = M + (((E - F) < 0) != ((H - M) < 0) ? -q64 : q64);
            }
            (axis == HintAxis::x ? g.cur_x : g.cur_y)[pt] = wrap32(v);
            g.touch[pt] |= bit;
            return;
        }
        above = (across && P[q.high_first] >= E) ? qi : above;
    }
}

void flatten_extremes(GlyphOutline& g) {
    for (size_t c = 0; c < g.contour_count(); ++c) {
        size_t s = g.contour_starts[c], e = g.contour_ends[c];
        if (s >= e) continue;
        // The first point of the largest x, smallest x, largest y and smallest y.
        const ContourExtremes found = contour_extremes(g.cur_x, g.cur_y, s, e);
        const size_t ext[4] = {found.x_max, found.x_min, found.y_max, found.y_min};
        for (int k = 0; k < 4; ++k) {
            bool x_axis = k < 2;
            auto& cur = x_axis ? g.cur_x : g.cur_y;
            auto& org = x_axis ? g.org_x : g.org_y;
            const auto& other = x_axis ? g.cur_y : g.cur_x;
            size_t m = ext[k];
            size_t p = m == s ? e : m - 1, n = m == e ? s : m + 1;
            if (g.on_curve[m] && (g.on_curve[p] || g.on_curve[n])) continue;
            if (cur[p] == cur[m] || cur[n] == cur[m]) continue;
            for (size_t q : {p, n}) {
                if (kFlatSlope * abs64(int64_t(cur[q]) - cur[m]) < abs64(int64_t(other[q]) - other[m])) {
                    cur[q] = cur[m];
                    org[q] = cur[m];
                }
            }
        }
    }
}

void fit_side_bearings(GlyphOutline& g, StemList& xs, int32_t lb, int32_t rb) {
    if (xs.empty()) return;
    size_t last = size_t(last_contour_point(g));
    int64_t xmin = g.cur_x[0], xmax = g.cur_x[0];
    for (size_t i = 1; i <= last; ++i) {
        xmin = std::min<int64_t>(xmin, g.cur_x[i]);
        xmax = std::max<int64_t>(xmax, g.cur_x[i]);
    }
    int64_t adv = g.cur_x[g.point_count() - kPhantomCount + 1];
    const HintStem& F = xs.front();
    const HintStem& E = xs.back();
    int64_t L = int64_t(F.centre) - F.width / 2, R = int64_t(E.centre) + E.width / 2;
    if (abs64(int64_t(F.centre) - E.centre) > 31) {
        int64_t r = (L - xmin < 64 && abs64(lb - L) < 73) ? lb : L;
        int64_t u = (xmax - R < 64 && abs64(rb - (adv - R)) < 73) ? adv - rb : R;
        if (r == L && u == R) return;
        int32_t s = ratio16(u - r, R - L);
        for (size_t i = 0; i <= last; ++i) {
            int64_t x = g.cur_x[i];
            int64_t nx = x < L ? x + (r - L) : x > R ? x + (u - R) : r + mul16(wrap32(x - L), s);
            g.cur_x[i] = g.org_x[i] = wrap32(nx);
        }
        for (auto& st : xs) st.centre = st.fitted = wrap32((int64_t(g.cur_x[st.low_first]) + g.cur_x[st.high_first]) / 2);
        return;
    }
    int64_t R1 = int64_t(F.centre) + F.width / 2;
    int64_t gl = L - xmin, gr = xmax - R1;
    int64_t d = 0;
    if (gl <= gr && gl < 64 && abs64(lb - L) <= 64) d = lb - L;
    if (gr <= gl && gr < 64 && abs64(rb - (adv - R)) <= 64) d = (adv - rb) - R1;
    if (d == 0) return;
    for (size_t i = 0; i <= last; ++i) g.cur_x[i] = g.org_x[i] = wrap32(int64_t(g.cur_x[i]) + d);
    for (auto& st : xs) {
        st.centre = wrap32(st.centre + d);
        st.fitted = wrap32(st.fitted + d);
    }
}

void align_i_dot(StemList& xs) {
    if (xs.empty()) return;
    size_t t = 0;
    for (size_t i = 1; i < xs.size(); ++i)
        if (xs[i].cross_max > xs[t].cross_max) t = i;
    size_t best = SIZE_MAX;
    int64_t dist = 16;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (i == t) continue;
        int64_t d = abs64(int64_t(xs[i].centre) - xs[t].centre);
        if (d < dist) dist = d, best = i;
    }
    if (best == SIZE_MAX) return;
    xs[t].fitted = xs[best].fitted = snap_stem(xs[best].centre, xs[best].width);
}

void apply_stems(HintAxis axis, ScriptClass script, StemList& stems, GlyphOutline& g, PointListPool& pool,
                 uint16_t kind) {
    const int32_t last = last_contour_point(g);
    if (last >= 0) apply_stems(axis, script, stems, g, size_t(last), pool, kind);
}

void apply_stems(HintAxis axis, ScriptClass script, StemList& stems, GlyphOutline& g, size_t last,
                 PointListPool& pool, uint16_t kind) {
    auto& A = axis == HintAxis::x ? g.cur_x : g.cur_y;
    const auto& P = axis == HintAxis::x ? g.org_x : g.org_y;
    const auto& O = axis == HintAxis::x ? g.org_y : g.org_x;
    uint8_t bit = axis == HintAxis::x ? 1 : 2;
    auto touched = [&](size_t i) { return (g.touch[i] & bit) != 0; };

    for (auto& s : stems)
        if (s.fitted == s.centre) s.fitted = snap_stem(s.centre, s.width);
    for (const auto& s : stems) {
        if (touched(s.low_first) || touched(s.low_last) || touched(s.high_first) || touched(s.high_last)) continue;
        int32_t lo = s.low_edge(), hi = s.high_edge();
        auto put = [&](uint16_t p, int32_t v) {
            A[p] = v;
            g.touch[p] |= bit;
        };
        put(s.low_first, lo);
        put(s.low_last, lo);
        pool.each(s.low_list, [&](uint16_t p) { put(p, lo); });
        put(s.high_first, hi);
        put(s.high_last, hi);
        pool.each(s.high_list, [&](uint16_t p) { put(p, hi); });
    }

    // The lowest and highest points (the last touched one on a tie).
    const AxisExtent extent = axis_extent(P, O, g.touch, bit, last);
    for (size_t e : {extent.lowest, extent.highest}) {
        HintStem x;
        x.low_first = x.low_last = x.high_first = x.high_last = uint16_t(e);
        x.centre = P[e];
        x.fitted = A[e];
        x.width = 1;
        x.cross_min = extent.cross_min;
        x.cross_max = extent.cross_max;
        stems.push_back(x);
    }
    stable_sort_small(stems, [](const HintStem& a, const HintStem& b) { return a.centre < b.centre; });

    if (script == kCjk) {
        for (size_t c = 0; c < g.contour_count(); ++c) {
            size_t s = g.contour_starts[c], e = g.contour_ends[c];
            if (s == e) continue;
            // A contour whose start lies past its end has its start at both ends.
            const FirstExtremes ends =
                s < e ? first_extremes(std::span<const int32_t>(P).subspan(s, e - s + 1)) : FirstExtremes{0, 0};
            place_between_stems(axis, stems, g, s + ends.largest);
            place_between_stems(axis, stems, g, s + ends.smallest);
        }
        if (axis == HintAxis::y && kind == 7) close_cff_contours(g);
        return;
    }
    interpolate_local_extremes(axis, stems, g);
}

void close_cff_contours(GlyphOutline& g) {
    for (size_t c = 0; c < g.contour_count(); ++c) {
        size_t s = g.contour_starts[c], e = g.contour_ends[c];
        if (e == 0) continue;
        if (g.cur_y[e] == g.cur_y[e - 1]) g.cur_y[s] = g.cur_y[e];
        else g.cur_y[e] = g.cur_y[s];
    }
}

void run_auto_hinter(GlyphOutline& g, ScriptClass script, uint32_t code_point, AutoHintState& state) {
    int32_t last_pt = last_contour_point(g);
    if (last_pt < 0) return;
    size_t last = size_t(last_pt);
    const Heights saved = save_heights(state);
    const bool has_caps = state.cap_height != 0;
    if (latin_like(script) && has_caps && state.pixel_size < kEnlargeBelow) enlarge_small_glyph(g, last, state);
    flatten_extremes(g);
    for (size_t i = 0; i <= last; ++i) {
        g.cur_x[i] = g.org_x[i];
        g.cur_y[i] = g.org_y[i];
    }
    const int32_t max_width = (int32_t(state.pixel_size) * (cjk_like(script) ? kCjkMaxWidth : kMaxWidth) + 48) / 100;

    // The node pools and stem lists of both axes and the segment list, emptied for
    // every glyph; they keep their room.
    thread_local PointListPool x_pool, y_pool;
    thread_local StemList xs, ys;
    thread_local std::vector<HintSegment> segments;
    x_pool.nodes.clear();
    y_pool.nodes.clear();
    build_stems(HintAxis::x, script, g, last, max_width, x_pool, segments, xs);
    if (!learn_bearings(g, xs, state)) return;
    if (latin_like(script) && has_caps && !xs.empty()) {
        if (int64_t(state.left_bearing) + state.right_bearing <= kBearingSum)
            fit_side_bearings(g, xs, state.left_bearing, state.right_bearing);
        if (code_point == 'i' || code_point == 'j') align_i_dot(xs);
    }
    if (cjk_like(script)) separate_cjk_stems(xs);
    apply_stems(HintAxis::x, script, xs, g, last, x_pool, state.outline_kind_code);
    if (script != kCjk) interpolate_untouched_points(g, true);

    build_stems(HintAxis::y, script, g, last, max_width, y_pool, segments, ys);
    if (!ys.empty()) record_stem_edges(ys, state);
    if (latin_like(script)) {
        fit_latin_lines(g, ys, y_pool, state);
    } else if (script == kArabic || (script >= 8 && script <= 19)) {
        fit_script_lines(script, ys, state);
    } else if (cjk_like(script)) {
        CjkReferences refs = script == kCjk ? CjkReferences{state.cjk_top, state.cjk_stem_top, state.cjk_stem_bottom,
                                                            state.cjk_bottom}
                                            : CjkReferences{state.hangul_top, state.hangul_ref_top,
                                                            state.hangul_ref_bottom, state.hangul_bottom};
        fit_cjk_heights(refs, ys, g, int32_t(state.pixel_size) * 64);
        separate_cjk_stems(ys);
    }
    apply_stems(HintAxis::y, script, ys, g, last, y_pool, state.outline_kind_code);
    if (script != kCjk) {
        interpolate_untouched_points(g, false);
        if (state.outline_kind_code == 7) close_cff_contours(g);
    }
    if (script == kHebrew || script == kArabic) fit_dots(g);
    restore_heights(state, saved);
}

}  // namespace ostrel::itype
