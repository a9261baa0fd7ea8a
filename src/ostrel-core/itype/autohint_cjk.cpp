// Fitting of CJK ideographs and Hangul syllables: the vertical mapping onto the
// lines of the font's reference glyphs, and the separation of neighbouring strokes
// by pushing groups of stems a pixel up or down, or by thinning wide ones.

#include <algorithm>

#include "base/numeric.hpp"
#include "itype/autohint.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Above this em (14 px) the stem lines keep at least a pixel from the glyph lines.
constexpr int32_t kSmallEm = 896;
// Strokes a push may not move farther from their centre.
constexpr int64_t kMaxPush = 96;
// Stems this close move together.
constexpr int64_t kGroupDistance = 16;
// Stems wider than this may be thinned to 7/8 when nothing else separates them.
constexpr int32_t kThinAbove = 54;
// Stems farther apart than this never collide.
constexpr int64_t kMaxGap = 128;

std::atomic<uint64_t> g_budgets_spent{0};

int64_t top_of(const HintStem& s) { return int64_t(s.fitted) + s.width / 2; }
int64_t bottom_of(const HintStem& s) { return int64_t(s.fitted) - s.width / 2; }

// Whether a lower edge at `lt` and an upper edge at `ub` lie too close on the grid.
bool edges_collide(int64_t lt64, int64_t ub64) {
    if (ub64 < lt64) return true;
    int32_t lt = wrap32(lt64), ub = wrap32(ub64);
    int64_t gap = ub64 - lt64;
    if (frac_pixel(lt) == 0) return gap <= (frac_pixel(ub) == 0 ? 63 : 47);
    if (frac_pixel(ub) == 0 || floor_pixel(ub) == floor_pixel(lt)) return gap < 48;
    if (int64_t(floor_pixel(ub)) == int64_t(floor_pixel(lt)) + 64) {
        int32_t fl = frac_pixel(lt), fu = frac_pixel(ub);
        return (fl > 24 && fu < 48) || (fl >= 17 && fl <= 24 && fu < 40);
    }
    return false;
}

bool cross_overlap_enough(const HintStem& a, const HintStem& b) {
    if (a.cross_max < b.cross_min || b.cross_max < a.cross_min) return false;
    int64_t overlap = std::min(int64_t(a.cross_max) - b.cross_min, int64_t(b.cross_max) - a.cross_min);
    return overlap >= std::min(a.width, b.width) / 2;
}

int64_t side_width(const GlyphOutline& g, uint16_t f, uint16_t l) { return abs64(int64_t(g.cur_x[f]) - g.cur_x[l]); }

bool is_long(const GlyphOutline& g, const HintStem& s, int32_t em) {
    return (side_width(g, s.low_first, s.low_last) + side_width(g, s.high_first, s.high_last)) / 2 > em / 6;
}

// The saved fitted values, stem groups and collision flags of the pushes under way:
// each nested push appends its own stretch and gives it back when it returns, so that
// pushes do not allocate once the lists have grown. Entries are reached by index, as
// a nested push may move the lists.
struct PushScratch {
    std::vector<int32_t> saved;
    std::vector<size_t> group;
    std::vector<uint8_t> hit;
};
PushScratch& push_scratch() {
    thread_local PushScratch scratch;
    return scratch;
}
struct PushStretch {
    PushScratch& s;
    const size_t saved = s.saved.size(), group = s.group.size(), hit = s.hit.size();
    ~PushStretch() {
        s.saved.resize(saved);
        s.group.resize(group);
        s.hit.resize(hit);
    }
};

void append_stem_group(const StemList& stems, size_t k, std::vector<size_t>& group) {
    const HintStem& s = stems[k];
    for (size_t m = 0; m < stems.size(); ++m) {
        const HintStem& t = stems[m];
        bool shares = t.low_first == s.low_first || t.low_first == s.high_first || t.high_first == s.low_first ||
                      t.high_first == s.high_first;
        if (m == k || shares || abs64(int64_t(s.centre) - t.centre) < kGroupDistance) group.push_back(m);
    }
}

void append_colliding_stems(const StemList& stems, size_t k, std::vector<uint8_t>& flags) {
    for (size_t m = 0; m < stems.size(); ++m)
        flags.push_back(m != k && stems_collide(stems, k, m) && cross_overlap_enough(stems[k], stems[m]) ? 1 : 0);
}

// The edge a push puts on the grid: the top edge, or the bottom edge when the top
// already sits within two units above a pixel line.
int32_t push_edge(const HintStem& g) {
    int32_t hw = wrap32((int64_t(g.width) + 1) / 2);
    int32_t top = wrap_add(g.fitted, hw);
    return frac_pixel(top) <= 2 ? wrap_sub(g.fitted, hw) : top;
}

bool take_move(PushBudget& budget) {
    if (budget.spent) return false;
    if (budget.moves_left == 0) {
        budget.spent = true;
        return false;
    }
    --budget.moves_left;
    return true;
}

}  // namespace

void fit_cjk_heights(const CjkReferences& refs, StemList& ys, GlyphOutline& g, int32_t em) {
    int32_t last_pt = last_contour_point(g);
    if (last_pt <= 0) return;
    size_t last = size_t(last_pt);
    const int64_t GT = refs.glyph_top, ST = refs.stem_top, SB = refs.stem_bottom, GB = refs.glyph_bottom;
    int64_t l = round_pixel64(SB - GB), k = round_pixel64(GT - ST);
    if (em > kSmallEm) {
        l = std::max<int64_t>(l, 64);
        k = std::max<int64_t>(k, 64);
    }
    int64_t u = g.cur_y[0], w = g.cur_y[0];
    for (size_t i = 1; i <= last; ++i) {
        u = std::min<int64_t>(u, g.cur_y[i]);
        w = std::max<int64_t>(w, g.cur_y[i]);
    }
    if (u == w) return;
    // Without the box glyph the lines have nothing to stand on: the glyph keeps its heights.
    if (GT != kUnmeasured && GB != kUnmeasured) {
        int64_t C = round_pixel64(GB);
        int64_t D = C + ((GT - GB + 38) & ~int64_t(63));
        int64_t S = D - k;
        int64_t E = abs64(GT - w) < 32 ? D : w;
        int64_t F = abs64(GB - u) < 32 ? C : u;
        if (!ys.empty()) {
            const HintStem& top = ys.back();
            int64_t R = int64_t(top.centre) + top.width / 2;
            if (is_long(g, top, em) && abs64(w - R) < 48) {
                if (abs64(ST - R) < 32) {
                    E = S;
                    w = R;
                } else {
                    E = w;
                }
            }
            const HintStem& bottom = ys.front();
            int64_t b = int64_t(bottom.centre) - bottom.width / 2;
            if (is_long(g, bottom, em) && abs64(u - b) < 16) {
                if (abs64(SB - b) < 32) {
                    F = C + l;
                    u = b;
                } else {
                    F = u;
                }
            }
        }
        // One stem standing for both ends leaves no span to map.
        if ((E != w || F != u) && u != w) {
            int32_t r = ratio16(E - F, w - u);
            for (size_t i = 0; i <= last; ++i)
                g.cur_y[i] = E == F ? wrap32(F) : wrap32(F + mul16(wrap32(g.cur_y[i] - u), r));
            for (auto& s : ys) s.centre = s.fitted = wrap32((int64_t(g.cur_y[s.low_first]) + g.cur_y[s.high_first]) / 2);
        }
    }
    for (size_t i = 0; i <= last; ++i) g.org_y[i] = g.cur_y[i];
}

void separate_cjk_stems(StemList& stems) {
    PushBudget budget;
    separate_cjk_stems(stems, budget);
}

void separate_cjk_stems(StemList& stems, PushBudget& budget) {
    for (auto& s : stems) s.fitted = snap_stem(s.centre, s.width);
    for (size_t i = 0; i < stems.size(); ++i) {
        for (size_t j = 0; j < stems.size(); ++j) {
            if (i == j) continue;
            HintStem& a = stems[i];
            HintStem& b = stems[j];
            if (b.fitted < a.fitted || !cross_overlap_enough(a, b)) continue;
            if (int64_t(b.fitted) - a.fitted - a.width / 2 - b.width / 2 > kMaxGap) continue;
            if (!edges_collide(top_of(a), bottom_of(b))) continue;
            if (push_stem_group_up(stems, i, j, budget)) continue;
            if (push_stem_group_down(stems, i, j, budget)) continue;
            if (a.width < kThinAbove + 1 && b.width < kThinAbove + 1) continue;
            HintStem keep_a = a, keep_b = b;
            for (HintStem* s : {&a, &b}) {
                if (s->width <= kThinAbove) continue;
                s->width = int32_t((7 * int64_t(s->width) + 4) >> 3);
                s->fitted = snap_stem(s->fitted, s->width);
            }
            if (edges_collide(top_of(a), bottom_of(b))) {
                a = keep_a;
                b = keep_b;
            }
        }
    }
    if (budget.spent) g_budgets_spent.fetch_add(1, std::memory_order_relaxed);
}

uint64_t cjk_push_budgets_spent() { return g_budgets_spent.load(std::memory_order_relaxed); }

bool stems_collide(const StemList& stems, size_t i, size_t j) {
    const HintStem& lower = stems[j].fitted < stems[i].fitted ? stems[j] : stems[i];
    const HintStem& upper = &lower == &stems[i] ? stems[j] : stems[i];
    return edges_collide(top_of(lower), bottom_of(upper));
}

std::vector<size_t> stem_group(const StemList& stems, size_t k) {
    std::vector<size_t> group;
    append_stem_group(stems, k, group);
    return group;
}

std::vector<uint8_t> colliding_stems(const StemList& stems, size_t k) {
    std::vector<uint8_t> flags;
    append_colliding_stems(stems, k, flags);
    return flags;
}

bool push_stem_group_up(StemList& stems, size_t a, size_t b, PushBudget& budget) {
    PushScratch& ps = push_scratch();
    const PushStretch stretch{ps};
    for (const HintStem& st : stems) ps.saved.push_back(st.fitted);
    auto fail = [&] {
        for (size_t i = 0; i < stems.size(); ++i) stems[i].fitted = ps.saved[stretch.saved + i];
        return false;
    };
    append_stem_group(stems, b, ps.group);
    const size_t group_end = ps.group.size();
    for (size_t gk = stretch.group; gk < group_end; ++gk) {
        const size_t gi = ps.group[gk];
        if (!take_move(budget)) return fail();
        HintStem& g = stems[gi];
        const int32_t before = g.fitted;
        if (g.centre == stems.back().centre) return fail();
        int32_t e = push_edge(g);
        int32_t move = wrap_sub(ceil_pixel(e), e);
        g.fitted = wrap_add(g.fitted, move);
        if (move == 0 || (gi != a && stems_collide(stems, gi, a))) g.fitted = wrap32(int64_t(before) + 64);
        if (abs64(int64_t(g.fitted) - g.centre) > kMaxPush || g.fitted > stems.back().fitted) return fail();
        const size_t hit = ps.hit.size();
        append_colliding_stems(stems, gi, ps.hit);
        for (size_t m = gi + 1; m < stems.size(); ++m)
            if (ps.hit[hit + m] && !push_stem_group_up(stems, gi, m, budget)) return fail();
        ps.hit.resize(hit);
    }
    return true;
}

bool push_stem_group_down(StemList& stems, size_t a, size_t b, PushBudget& budget) {
    PushScratch& ps = push_scratch();
    const PushStretch stretch{ps};
    for (const HintStem& st : stems) ps.saved.push_back(st.fitted);
    auto fail = [&] {
        for (size_t i = 0; i < stems.size(); ++i) stems[i].fitted = ps.saved[stretch.saved + i];
        return false;
    };
    append_stem_group(stems, a, ps.group);
    const size_t group_end = ps.group.size();
    for (size_t gk = stretch.group; gk < group_end; ++gk) {
        const size_t gi = ps.group[gk];
        if (!take_move(budget)) return fail();
        HintStem& g = stems[gi];
        const int32_t before = g.fitted;
        if (g.fitted == stems.front().fitted) return fail();
        int32_t move = frac_pixel(push_edge(g));
        g.fitted = wrap_sub(g.fitted, move);
        if (move == 0 || (gi != b && stems_collide(stems, gi, b))) g.fitted = wrap32(int64_t(before) - 64);
        if (abs64(int64_t(g.fitted) - g.centre) > kMaxPush || g.fitted < stems.front().centre) return fail();
        const size_t hit = ps.hit.size();
        append_colliding_stems(stems, gi, ps.hit);
        for (size_t m = gi; m-- > 0;)
            if (ps.hit[hit + m] && !push_stem_group_down(stems, m, gi, budget)) return fail();
        ps.hit.resize(hit);
    }
    return true;
}

}  // namespace ostrel::itype
