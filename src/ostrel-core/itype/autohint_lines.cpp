// The script steps of the automatic hinter's y pass: the reference lines of Latin,
// Greek and Cyrillic with their one-point stems and accents, the lines of Arabic
// and the Indic, Sinhala, Thai and Khmer scripts, and the dots of Hebrew and Arabic.

#include <algorithm>
#include <array>

#include "base/numeric.hpp"
#include "itype/autohint.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Both overshoots at least this large select the overshoot and x-height lines.
constexpr int64_t kDistinctOvershoot = 44;
// Accents are looked for in this many contours at most.
constexpr size_t kAccentContours = 32;
// Accents between these heights are scaled to exactly two pixels.
constexpr int64_t kAccentStretchMin = 65, kAccentStretchMax = 128;
constexpr int32_t kTwoPixels16 = 0x800000;  // 128 << 16
// Dots: at most this many, each at most this large on both axes.
constexpr size_t kMaxDots = 3;
constexpr int64_t kDotSize = 191;

constexpr ScriptClass kAutohintLinesArabic = 5;

// Edges are taken from the centre, not from `fitted`, so stems are matched to the reference lines
// by their unfitted height. The half width truncates: a stem of width 1 has both edges at its
// centre.
int64_t autohint_lines_top_of(const HintStem& s) { return int64_t(s.centre) + s.width / 2; }
int64_t autohint_lines_bottom_of(const HintStem& s) { return int64_t(s.centre) - s.width / 2; }
int32_t round32(int64_t v) { return wrap32(round_pixel64(v)); }

// The first points of a contour with the largest y, the smallest y, the largest x and
// the smallest x.
struct ContourBox {
    size_t top = 0, bottom = 0, right = 0, left = 0;
};
// The box holds point indices, not coordinates, so a caller that moves points can read the new
// extents through the same box.
ContourBox contour_box(const std::vector<int32_t>& x, const std::vector<int32_t>& y, size_t s, size_t e) {
    ContourBox b{s, s, s, s};
    for (size_t i = s + 1; i <= e; ++i) {
        if (y[i] > y[b.top]) b.top = i;
        if (y[i] < y[b.bottom]) b.bottom = i;
        if (x[i] > x[b.right]) b.right = i;
        if (x[i] < x[b.left]) b.left = i;
    }
    return b;
}

// One unit of slack is allowed on both sides: a stem with centre 100 and width 20 covers 89 to
// 111.
bool covered(const StemList& ys, int32_t y) {
    for (const auto& s : ys)
        if (autohint_lines_bottom_of(s) - 1 <= y && y <= autohint_lines_top_of(s) + 1) return true;
    return false;
}

// Takes the tallest contour as the body of the letter and sets the contours above it a whole
// number of pixels over its fitted top. It reads the `fitted` values of the stems, so the line fit
// has to come first. `cur_y` must still equal `org_y` on entry, as the extents are measured on one
// and the points placed from the other.
void place_accents(GlyphOutline& g, StemList& ys, PointListPool& pool, const AutoHintState& st) {
    const size_t n = std::min(kAccentContours, g.contour_count());
    if (n == 0) return;
    std::array<ContourBox, kAccentContours> box;
    for (size_t c = 0; c < n; ++c) box[c] = contour_box(g.cur_x, g.cur_y, g.contour_starts[c], g.contour_ends[c]);
    auto X = [&](size_t p) { return int64_t(g.cur_x[p]); };
    auto Y = [&](size_t p) { return int64_t(g.cur_y[p]); };

    // The contour reaching farthest left gives the direction of an outer contour; only contours
    // running the same way can be accents, which leaves out counters of the opposite direction.
    size_t outer = 0;
    if (g.contour_count() != 1)
        for (size_t c = 1; c < n; ++c)
            if (X(box[c].left) < X(box[outer].left)) outer = c;
    const bool outer_cw = contour_is_clockwise(outer, g);
    std::array<uint8_t, kAccentContours> marked{};
    for (size_t c = 0; c < n; ++c) marked[c] = contour_is_clockwise(c, g) == outer_cw;

    size_t tallest = 0;
    int64_t tallest_h = 0;
    for (size_t c = 0; c < n; ++c) {
        int64_t h = Y(box[c].top) - Y(box[c].bottom);
        if (h > tallest_h) tallest_h = h, tallest = c;
    }
    // The body must reach from near the baseline to near the x-height, with half a pixel of
    // tolerance: for an x-height of 500 its top has to be at 468 or more. Otherwise the glyph is
    // left as it is.
    const int64_t V = Y(box[tallest].top);
    if (!(V >= int64_t(st.x_height) - 32 && Y(box[tallest].bottom) <= int64_t(st.baseline) + 32)) return;

    std::array<uint8_t, kAccentContours> keep = marked;
    for (size_t r = 0; r < n; ++r) {
        if (g.contour_starts[r] == g.contour_ends[r]) {
            keep[r] = 0;
            continue;
        }
        if (!marked[r]) continue;
        // A contour that strictly encloses another one is dropped, whichever way the inner one
        // runs.
        for (size_t q = 0; q < n && keep[r]; ++q) {
            if (q == r) continue;
            if (Y(box[q].bottom) > Y(box[r].bottom) && Y(box[q].top) < Y(box[r].top) && X(box[q].left) > X(box[r].left) &&
                X(box[q].right) < X(box[r].right))
                keep[r] = 0;
        }
    }
    // Only contours lying wholly at or above the top of the body remain. The body drops out here
    // too, its own bottom being lower than its top unless it is flat.
    for (size_t c = 0; c < n; ++c)
        if (Y(box[c].bottom) < V) keep[c] = 0;
    if (std::none_of(keep.begin(), keep.begin() + ptrdiff_t(n), [](uint8_t m) { return m != 0; })) return;

    // The accents stand on the place where the body's top stem will go, not on its unfitted
    // height, so the gap between them is still whole pixels after the stem is moved.
    int64_t base = 0;
    bool found = false;
    for (const auto& s : ys)
        if (abs64(autohint_lines_top_of(s) - V) < 16) {
            base = int64_t(s.fitted) + s.width / 2;
            found = true;
            break;
        }
    // With no stem at the top of the body, a one-point stem is added there and rounded, so that
    // the outline really ends on the line the accents are measured from.
    if (!found) {
        HintStem s = point_stem(uint16_t(box[tallest].top), g.contour_ends[n - 1], g.cur_x[box[tallest].left],
                                g.cur_x[box[tallest].right], g.cur_y, pool);
        s.fitted = round32(V);
        ys.push_back(s);
        base = round_pixel64(V);
    }

    // The kept contours share one span and one scale, so marks that lie above each other keep
    // their proportions.
    int64_t Ta = INT64_MIN, Ba = INT64_MAX;
    for (size_t c = 0; c < n; ++c)
        if (keep[c]) {
            Ta = std::max({Ta, Y(box[c].top), Y(box[c].bottom)});
            Ba = std::min({Ba, Y(box[c].top), Y(box[c].bottom)});
        }
    if (Ta == Ba) return;
    const int64_t H = Ta - Ba;
    // A span of 100 gives 8388608 / 100 = 83886, a factor of about 1.28 that brings it to two
    // pixels. Spans outside the range keep their size with the factor 0x10000, which is 1.
    const int32_t s = (H >= kAccentStretchMin && H <= kAccentStretchMax) ? int32_t(kTwoPixels16 / H) : 0x10000;
    // The gap is rounded to whole pixels but never closes: a gap of 20 rounds to 0 and becomes 64,
    // one of 40 becomes 64 and one of 100 becomes 128.
    int64_t lift = round_pixel64(Ba - V);
    const int64_t new_bottom = base + (lift == 0 ? 64 : lift);
    for (size_t c = 0; c < n; ++c) {
        if (!keep[c]) continue;
        for (size_t p = g.contour_starts[c]; p <= g.contour_ends[c]; ++p) {
            g.cur_y[p] = wrap32(new_bottom + mul16(wrap32(int64_t(g.org_y[p]) - Ba), s));
            // Bit 2 marks the height as settled; `apply_stems` passes over a stem when one of its
            // end points carries it, so the accent is not moved a second time.
            g.touch[p] |= 2;
        }
    }
    // In glyphs of three or more contours, an accent narrower than two pixels whose side points
    // the x pass left alone is moved to put its middle on a pixel centre. A middle of 200 is 8
    // past a pixel line, so the shift is 24 and the middle becomes 224.
    if (g.contour_count() >= 3) {
        for (size_t c = 0; c < n; ++c) {
            if (!keep[c]) continue;
            size_t l = box[c].left, r = box[c].right;
            if ((g.touch[l] & 1) || (g.touch[r] & 1) || X(r) - X(l) >= 128) continue;
            int32_t shift = 32 - frac_pixel(wrap32((X(r) + X(l)) / 2));
            for (size_t p = g.contour_starts[c]; p <= g.contour_ends[c]; ++p) g.cur_x[p] = wrap_add(g.cur_x[p], shift);
        }
    }
    // Stems above the body may lie on contours that have just moved, so their centre and width are
    // measured again from the current points.
    for (auto& st_ : ys) {
        if (int64_t(st_.centre) <= V) continue;
        int64_t lo = g.cur_y[st_.low_first], hi = g.cur_y[st_.high_first];
        st_.centre = st_.fitted = wrap32((lo + hi) / 2);
        st_.width = wrap32(abs64(hi - lo));
    }
    // The new positions also become the original ones. The later interpolation compares original
    // with current coordinates, and would otherwise work from heights the accents have left.
    for (size_t p = 0; p <= g.contour_ends[n - 1]; ++p) {
        g.org_x[p] = g.cur_x[p];
        g.org_y[p] = g.cur_y[p];
    }
}

struct FourLines {
    int32_t top, top2, bottom, bottom2;
    bool has_top2;
};

// Puts the edge of a stem on one of up to four lines. The second top line is placed by its rounded
// distance from the first, so the two stay a pixel apart. With `top` 740 and `top2` 775, a stem
// top at 775 goes to 768 + 64 = 832, whereas 775 rounded by itself would fall on 768 with the
// first line.
void four_line_rule(HintStem& s, const FourLines& f) {
    const int64_t top = autohint_lines_top_of(s), bottom = autohint_lines_bottom_of(s);
    const int64_t hw = s.width / 2;
    if (abs64(int64_t(f.top) - top) < 32) {
        s.fitted = wrap32(round_pixel64(f.top) - hw);
    } else if (f.has_top2 && abs64(int64_t(f.top2) - top) <= 31) {
        s.fitted = wrap32(round_pixel64(f.top) + round_pixel64(int64_t(f.top2) - f.top) - hw);
    }
    // The bottom lines are tested after the top ones and overwrite their result, so a stem near
    // both kinds of line follows the bottom.
    if (abs64(int64_t(f.bottom) - bottom) < 32) {
        s.fitted = wrap32(round_pixel64(f.bottom) + hw);
    } else if (abs64(int64_t(f.bottom2) - bottom) < 32) {
        s.fitted = wrap32(int64_t(f.bottom) - round_pixel64(int64_t(f.bottom) - f.bottom2) + hw);
    }
}

// The old centres stay as measured on the original outline and serve at the end to tell whether a
// dot stood midway between the others. The new centres are the targets and have to follow each
// later shift.
struct HintDot {
    size_t contour;
    ContourBox box;
    int32_t old_cx, old_cy, new_cx, new_cy;
};

void shift_contour(GlyphOutline& g, size_t c, std::vector<int32_t>& axis, int32_t d) {
    for (size_t p = g.contour_starts[c]; p <= g.contour_ends[c]; ++p) axis[p] = wrap_add(axis[p], d);
}

// Pushes dots that touch on one axis a pixel apart.
void separate_dots(GlyphOutline& g, std::vector<HintDot>& dots, bool x_axis) {
    auto& cur = x_axis ? g.cur_x : g.cur_y;
    const auto& org = x_axis ? g.org_x : g.org_y;
    auto high = [&](const HintDot& d) { return x_axis ? d.box.right : d.box.top; };
    auto low = [&](const HintDot& d) { return x_axis ? d.box.left : d.box.bottom; };
    // After sorting by the upper edge, only the later dot of a pair is moved, and always upwards
    // or to the right, so the earlier ones keep their place.
    stable_sort_small(dots, [&](const HintDot& l, const HintDot& r) { return cur[high(l)] < cur[high(r)]; });
    for (size_t i = 0; i < dots.size(); ++i) {
        for (size_t j = i + 1; j < dots.size(); ++j) {
            size_t a = high(dots[i]), b = low(dots[j]);
            // Dots whose extents already met on this axis in the original outline are left alone.
            // Two dots side by side share their heights and must not be pushed apart vertically.
            if (org[a] >= org[b]) continue;
            int32_t xa = cur[a], xb = cur[b];
            // In neighbouring pixels two dots count as apart only if the first ends in the lower
            // half of its pixel and the second starts in the upper half of its own. Edges at 70
            // and 180 pass, being 6 above and 12 below a pixel line; edges at 100 and 140 collide,
            // and the second dot moves to 204.
            bool hit = false;
            if (xa >= xb) {
                hit = true;
            } else if (floor_pixel(xa) == floor_pixel(xb)) {
                hit = !(frac_pixel(xa) < 16 && int64_t(ceil_pixel(xb)) - xb < 16);
            } else if (int64_t(floor_pixel(xb)) == int64_t(floor_pixel(xa)) + 64) {
                hit = !(frac_pixel(xa) < 32 && int64_t(ceil_pixel(xb)) - xb < 32);
            }
            if (!hit) continue;
            shift_contour(g, dots[j].contour, cur, 64);
            int32_t& centre = x_axis ? dots[j].new_cx : dots[j].new_cy;
            centre = wrap_add(centre, 64);
        }
    }
}

}  // namespace

// Returns 1 for a local top, -1 for a local bottom and 0 otherwise. Neighbours of equal height are
// skipped both ways round the contour, so both 20s in the heights 10, 20, 20, 5 count as tops.
int extremum_kind(uint16_t point, const GlyphOutline& g) {
    size_t c = 0;
    while (c < g.contour_count() && !(g.contour_starts[c] <= point && point <= g.contour_ends[c])) ++c;
    if (c == g.contour_count()) return 0;
    size_t s = g.contour_starts[c], e = g.contour_ends[c];
    const auto& y = g.org_y;
    size_t p = point;
    do {
        p = p == s ? e : p - 1;
    } while (p != point && y[p] == y[point]);
    // A contour of a single height has no extremum. Leaving here also guarantees that the forward
    // walk ends, since some point then has another height.
    if (p == point) return 0;
    size_t n = point;
    do {
        n = n == e ? s : n + 1;
    } while (y[n] == y[point]);
    if (y[point] < y[p] && y[point] < y[n]) return -1;
    if (y[point] > y[p] && y[point] > y[n]) return 1;
    return 0;
}

// Adds one-point stems at extremes that no stem covers, then puts stem edges on the rounded
// reference lines, and places the accents last because they build on those fitted stems.
void fit_latin_lines(GlyphOutline& g, StemList& ys, PointListPool& pool, const AutoHintState& st) {
    int32_t last_pt = last_contour_point(g);
    if (last_pt < 0) return;
    const size_t last = size_t(last_pt);
    const int64_t CH = st.cap_height, CO = st.cap_overshoot, XH = st.x_height, XO = st.x_overshoot, BL = st.baseline,
                  BU = st.baseline_undershoot;
    const int64_t cap_line = round_pixel64(CH);
    // Unless both overshoots are large enough to show, round and flat capitals share one line: a
    // cap height of 700 and an overshoot of 720 both give 704. The x-height line then comes from
    // the overshoot value.
    const bool distinct = CO - CH >= kDistinctOvershoot && BL - BU >= kDistinctOvershoot;
    const int64_t overshoot_line = distinct ? round_pixel64(CO) : cap_line;
    const int64_t x_line = distinct ? round_pixel64(XH) : round_pixel64(XO);

    size_t T = 0, D = 0;
    int32_t xmin = g.org_x[0], xmax = g.org_x[0];
    for (size_t i = 1; i <= last; ++i) {
        if (g.org_y[i] > g.org_y[T]) T = i;
        if (g.org_y[i] < g.org_y[D]) D = i;
        xmin = std::min(xmin, g.org_x[i]);
        xmax = std::max(xmax, g.org_x[i]);
    }
    size_t x_point = SIZE_MAX, base_point = SIZE_MAX;
    for (size_t i = 1; i <= last; ++i) {
        if (abs64(int64_t(g.org_y[i]) - XH) <= 3 && extremum_kind(uint16_t(i), g) == 1) x_point = i;
    }
    for (size_t i = 1; i <= last; ++i) {
        if (i != x_point && abs64(int64_t(g.org_y[i]) - BL) <= 3 && extremum_kind(uint16_t(i), g) == -1) base_point = i;
    }
    auto add = [&](size_t p) { ys.push_back(point_stem(uint16_t(p), uint16_t(last), xmin, xmax, g.org_y, pool)); };
    // The order matters: `covered` also sees the stems added just before, so an x-height point at
    // the level of the topmost point does not get a second stem.
    if (!covered(ys, g.org_y[T])) add(T);
    if (!covered(ys, g.org_y[D])) add(D);
    if (x_point != SIZE_MAX && !covered(ys, g.org_y[x_point])) add(x_point);
    if (base_point != SIZE_MAX && g.org_y[base_point] != g.org_y[D]) add(base_point);

    // The first matching line wins, so capital lines go before x-height lines and tops before
    // bottoms. The edge is what lands on the line: a top at 690 with width 40 and a cap line of
    // 704 gives a fitted centre of 684. A stem near no line keeps its value and is left to the
    // ordinary snap.
    for (auto& s : ys) {
        const int64_t top = autohint_lines_top_of(s), bottom = autohint_lines_bottom_of(s), hw = s.width / 2;
        int64_t f;
        if (abs64(top - CH) < 32) f = cap_line - hw;
        else if (abs64(top - CO) < 32) f = overshoot_line - hw;
        else if (abs64(top - XH) < 48) f = x_line - hw;
        else if (abs64(top - XO) < 48) f = round_pixel64(XO) - hw;
        else if (abs64(bottom - BL) < 48) f = round_pixel64(BL) + hw;
        else if (abs64(bottom - XO) < 48) f = round_pixel64(XO) + hw;
        else continue;
        s.fitted = wrap32(f);
    }
    place_accents(g, ys, pool, st);
}

void fit_script_lines(ScriptClass script, StemList& ys, const AutoHintState& st) {
    auto v = [&](ScriptValue k) { return st.script_values[k]; };
    for (auto& s : ys) {
        const int64_t top = autohint_lines_top_of(s), bottom = autohint_lines_bottom_of(s), hw = s.width / 2;
        switch (script) {
        case kAutohintLinesArabic:
            if (abs64(bottom - v(kArabicBottom)) <= 31) s.fitted = wrap32(round_pixel64(v(kArabicBottom)) + hw);
            break;
        case 8:
        case 9:
        case 10: {
            int32_t R = v(script == 8 ? kDevanagariTop : script == 9 ? kBengaliTop : kGurmukhiTop);
            if (abs64(top - R) <= 63) s.fitted = wrap32(round_pixel64(R) - hw);
            break;
        }
        case 11:
            // Both edges are tested, and the bottom line prevails when both match.
            if (abs64(top - v(kTeluguTop)) <= 31) s.fitted = wrap32(round_pixel64(v(kTeluguTop)) - hw);
            if (abs64(bottom - v(kTeluguBottom)) <= 31) s.fitted = wrap32(round_pixel64(v(kTeluguBottom)) + hw);
            break;
        case 13:
            four_line_rule(s, {v(kMalayalamTop), v(kMalayalamTop2), v(kMalayalamBottom), v(kMalayalamBottom2), true});
            break;
        case 14:
            four_line_rule(s, {v(kTamilTop), v(kTamilTop2), v(kTamilBottom), v(kTamilBottom2), true});
            break;
        case 15:
            four_line_rule(s, {v(kOriyaTop), v(kOriyaTop2), v(kOriyaBottom), v(kOriyaBottom2), true});
            break;
        case 16:
        case 17:  // Thai stems follow the Sinhala lines
            four_line_rule(s, {v(kSinhalaTop), v(kSinhalaTop2), v(kSinhalaBottom), v(kSinhalaBottom2), true});
            break;
        case 18:
            // There is no second top line here; the flag keeps the 0 from being matched as one.
            four_line_rule(s, {v(kKhmerTop), 0, v(kKhmerBottom), v(kKhmerBottom2), false});
            break;
        case 19:
            four_line_rule(s, {v(kGujaratiTop), v(kGujaratiTop2), v(kGujaratiBottom), v(kGujaratiBottom2), true});
            break;
        // Script 12 has no lines of its own and ends here, its stems unchanged.
        default:
            break;
        }
    }
}

// Handles small contours in which neither pass has touched a point: their centres go to pixel
// centres, colliding dots are pushed apart, and a group of three is evened out.
void fit_dots(GlyphOutline& g) {
    // Kept per thread from glyph to glyph.
    thread_local std::vector<HintDot> dots;
    dots.clear();
    for (size_t c = 0; c < g.contour_count(); ++c) {
        size_t s = g.contour_starts[c], e = g.contour_ends[c];
        if (s == e) continue;
        bool free = true;
        for (size_t p = s; p <= e && free; ++p) free = g.touch[p] == 0;
        if (!free) continue;
        ContourBox b = contour_box(g.org_x, g.org_y, s, e);
        if (int64_t(g.org_x[b.right]) - g.org_x[b.left] > kDotSize || int64_t(g.org_y[b.top]) - g.org_y[b.bottom] > kDotSize)
            continue;
        // A fourth candidate ends the whole step before a point has moved, so glyphs with many
        // small contours stay as they were.
        if (dots.size() == kMaxDots) return;
        int32_t cx = wrap32((int64_t(g.org_x[b.left]) + g.org_x[b.right]) / 2);
        int32_t cy = wrap32((int64_t(g.org_y[b.bottom]) + g.org_y[b.top]) / 2);
        dots.push_back({c, b, cx, cy, cx, cy});
    }
    if (dots.empty()) return;
    if (dots.size() >= 2) {
        for (size_t i = 0; i < dots.size(); ++i)
            for (size_t j = i + 1; j < dots.size(); ++j) {
                // Centres less than half a pixel apart are made equal before rounding. Without
                // this, 62 and 66 would go to 32 and 96, and dots on one line would end up a pixel
                // apart.
                if (abs64(int64_t(dots[i].new_cx) - dots[j].new_cx) < 32) dots[j].new_cx = dots[i].new_cx;
                if (abs64(int64_t(dots[i].new_cy) - dots[j].new_cy) < 32) dots[j].new_cy = dots[i].new_cy;
            }
    }
    for (auto& d : dots) {
        d.new_cx = floor_pixel(d.new_cx) + 32;
        d.new_cy = floor_pixel(d.new_cy) + 32;
        int32_t dx = wrap_sub(d.new_cx, d.old_cx), dy = wrap_sub(d.new_cy, d.old_cy);
        for (size_t p = g.contour_starts[d.contour]; p <= g.contour_ends[d.contour]; ++p) {
            // Positions are computed from the original outline, which replaces whatever the two
            // passes left and keeps the shape of the dot.
            g.cur_x[p] = wrap_add(g.org_x[p], dx);
            g.cur_y[p] = wrap_add(g.org_y[p], dy);
            g.touch[p] |= 3;
        }
    }
    if (dots.size() < 2) return;
    separate_dots(g, dots, true);
    separate_dots(g, dots, false);
    if (dots.size() != 3) return;
    size_t chosen = SIZE_MAX;
    int32_t chosen_shift = 0;
    // If a dot stood within half a pixel of midway between the other two but is now more than that
    // off, it goes back by one pixel. With the others at 32 and 160 the middle is 96, so a dot at
    // 160 is 64 off and returns to 96. At most one dot is moved, the last that qualifies.
    for (size_t k = 0; k < 3; ++k) {
        const HintDot& a = dots[(k + 1) % 3];
        const HintDot& b = dots[(k + 2) % 3];
        int64_t old_mean = (int64_t(a.old_cx) + b.old_cx) / 2, new_mean = (int64_t(a.new_cx) + b.new_cx) / 2;
        if (abs64(dots[k].old_cx - old_mean) > 31) continue;
        int64_t off = dots[k].new_cx - new_mean;
        int32_t shift = off >= 33 ? -64 : off <= -33 ? 64 : 0;
        if (shift != 0) chosen = k, chosen_shift = shift;
    }
    if (chosen != SIZE_MAX) shift_contour(g, dots[chosen].contour, g.cur_x, chosen_shift);
}

}  // namespace ostrel::itype
