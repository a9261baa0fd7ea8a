#pragma once
// The automatic hinter's inside: the point-list pool, segments and stems of one
// axis, and the steps of a run. `run_auto_hinter` and `set_up_auto_hinter`
// (hinting.hpp) are the only entry points of the engine; the rest is declared here
// for the steps' own files and for the tests.
//
// A size instance's `AutoHintState` is written by every run (bearings, status, the
// last stem edges, the reference heights for the length of a run), so a size
// instance must never hint glyphs on two threads at once; nothing here locks.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "itype/hinting.hpp"
#include "itype/outline.hpp"

namespace ostrel::itype {

// ---------------------------------------------------------------- units and helpers

// Axis 1 finds vertical edges and moves x; axis 0 finds horizontal edges and moves y.
enum class HintAxis : uint8_t { y = 0, x = 1 };

inline constexpr int32_t kUnmeasured = 0x7FFFFFFF;  // a CJK reference with no glyph to measure

inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t floor_pixel(int32_t v) { return int32_t(uint32_t(v) & ~uint32_t(63)); }
inline int32_t ceil_pixel(int32_t v) { return int32_t((uint32_t(v) + 63u) & ~uint32_t(63)); }
inline int32_t frac_pixel(int32_t v) { return int32_t(uint32_t(v) & 63u); }
inline int64_t round_pixel64(int64_t v) { return (v + 32) & ~int64_t(63); }
inline int64_t abs64(int64_t v) { return v < 0 ? -v : v; }
// The 16.16 ratio a / b, rounded half away from zero and capped at 0x7FFFFFFF.
int32_t ratio16(int64_t a, int64_t b);
// Moves a stem of centre c and width w by the smaller amount that puts one of its
// edges on the pixel grid (the upper edge on a tie).
int32_t snap_stem(int32_t centre, int32_t width);

// ---------------------------------------------------------------- point lists

// Singly linked lists of point indices inside one fixed-capacity pool per axis.
struct PointListPool {
    static constexpr size_t kCapacity = 2928;
    struct Node {
        int32_t next;
        uint16_t point;
    };
    std::vector<Node> nodes;

    PointListPool() { nodes.reserve(kCapacity); }
    bool full() const { return nodes.size() >= kCapacity; }
    // A new node in front of `next`; -1 when the pool is full.
    int32_t push(int32_t next, uint16_t point) {
        if (full()) return -1;
        nodes.push_back({next, point});
        return int32_t(nodes.size() - 1);
    }
    template <class F>
    void each(int32_t head, F&& fn) const {
        for (int32_t n = head; n >= 0; n = nodes[size_t(n)].next) fn(nodes[size_t(n)].point);
    }
};

// ---------------------------------------------------------------- segments and stems

inline constexpr size_t kMaxSegments = 127;
inline constexpr size_t kMaxStems = 64;

struct HintSegment {
    int32_t list = -1;  // the run's inner points
    uint16_t first = 0, last = 0, contour = 0;
    int16_t direction = 0;  // +1 when the other coordinate grows from first to last
};

inline constexpr int32_t kDeletedStem = int32_t(0x80000001);  // width of a stem deleted during pairing

struct HintStem {
    uint16_t low_first = 0, low_last = 0, high_first = 0, high_last = 0;
    int32_t low_list = -1, high_list = -1;
    int32_t centre = 0, fitted = 0, width = 0;
    int32_t cross_min = 0, cross_max = 0;

    int32_t low_edge() const { return wrap32(int64_t(fitted) - width / 2); }
    int32_t high_edge() const { return wrap32(int64_t(fitted) + width / 2); }
};

using StemList = std::vector<HintStem>;

// A stable sort by insertion, for the hinter's short lists (segments, stems, anchors):
// the same order as std::stable_sort, without its buffer.
template <class List, class Less>
void stable_sort_small(List& list, Less less) {
    for (size_t i = 1; i < list.size(); ++i) {
        if (!less(list[i], list[i - 1])) continue;
        auto item = list[i];
        size_t j = i;
        do {
            list[j] = list[j - 1];
            --j;
        } while (j > 0 && less(item, list[j - 1]));
        list[j] = item;
    }
}

// The first position holding `value` in a list that holds it, found several positions a
// step (autohint_scans.cpp).
size_t first_equal(std::span<const int32_t> v, int32_t value);

// The first position of the smallest value of a non-empty list: the value in a pass the
// compiler turns into vector code, then the first position holding it.
inline size_t first_smallest(std::span<const int32_t> v) {
    int32_t m = v[0];
    for (const int32_t x : v) m = x < m ? x : m;
    return first_equal(v, m);
}

// ---------------------------------------------------------------- point scans (autohint_scans.cpp)

// The first positions of the largest and of the smallest value of a non-empty list.
struct FirstExtremes {
    size_t largest, smallest;
};
FirstExtremes first_extremes(std::span<const int32_t> v);

// The highest of the points s..e, the leftmost of the highest, the first of equal ones.
size_t topmost_point(std::span<const int32_t> x, std::span<const int32_t> y, size_t s, size_t e);

// The first of the points s..e with the largest x, the smallest x, the largest y and the smallest y.
struct ContourExtremes {
    size_t x_max, x_min, y_max, y_min;
};
ContourExtremes contour_extremes(std::span<const int32_t> x, std::span<const int32_t> y, size_t s, size_t e);

// Of the points 0..last, the lowest and the highest on `p` (on a tie the last one touched
// on `bit`, else the first), and the extent on the other coordinate `o`.
struct AxisExtent {
    size_t lowest, highest;
    int32_t cross_min, cross_max;
};
AxisExtent axis_extent(std::span<const int32_t> p, std::span<const int32_t> o, std::span<const uint8_t> touch,
                       uint8_t bit, size_t last);

// Writes to the start of `out` (grown when short, never shrunk) the points of the
// contours (those whose start lies before their end), contour by contour and in order,
// that are not touched on `bit` and are local extremes of `p`: no lower than the point
// before and above the one after, or no higher than the point before and below the
// one after, the contour being closed. Answers how many.
size_t untouched_local_extremes(std::span<const int32_t> p, std::span<const uint8_t> touch, uint8_t bit,
                                std::span<const uint16_t> starts, std::span<const uint16_t> ends,
                                std::vector<uint16_t>& out);

// The last contour's end point when the outline is usable by the hinter (consistent
// lists, contours inside the points), else -1.
int32_t last_contour_point(const GlyphOutline& outline);

bool contour_is_clockwise(size_t contour, const GlyphOutline& outline);
// Orders segments by the coordinate of their first point, keeping the order of equals:
// the order stable_sort_small gives.
void sort_segments(std::vector<HintSegment>& segments, std::span<const int32_t> coordinates);
// Each segment of a list sorted by the coordinate of its first point, in order, gives that
// coordinate to all points (first, last and listed) of the later segments whose first
// point lies within 8 units above it.
void snap_close_segments(const std::vector<HintSegment>& segments, std::vector<int32_t>& coordinates,
                         const PointListPool& pool);
std::vector<HintSegment> find_segments(HintAxis axis, GlyphOutline& outline, PointListPool& pool);
std::vector<HintSegment> find_segments_cjk(HintAxis axis, const GlyphOutline& outline, PointListPool& pool);
// The same into `segments` (emptied first), whose room is kept.
void find_segments(HintAxis axis, GlyphOutline& outline, PointListPool& pool, std::vector<HintSegment>& segments);
void find_segments_cjk(HintAxis axis, const GlyphOutline& outline, PointListPool& pool,
                       std::vector<HintSegment>& segments);
// Stems sorted by centre: the CJK variants for class 7, the general ones otherwise.
StemList build_stems(HintAxis axis, ScriptClass script, GlyphOutline& outline, int32_t max_width, PointListPool& pool);
// The same into `stems` (emptied first), with `segments` as the working list; both keep their room.
// `last` is the outline's `last_contour_point`, which must not be negative.
void build_stems(HintAxis axis, ScriptClass script, GlyphOutline& outline, size_t last, int32_t max_width,
                 PointListPool& pool, std::vector<HintSegment>& segments, StemList& stems);
// Of two live stems of different widths that share a side (the same two end points for
// CJK, else a side at the same coordinate with overlapping point ranges), the weaker one
// (shorter; for CJK, of less overlap) is marked deleted; a stem marked while it is compared
// with the later ones goes on being compared. The stems are sorted by centre, none wider
// than `max_width`.
void drop_shared_sides(StemList& stems, const std::vector<int32_t>& coordinates, const std::vector<int32_t>& other,
                       bool cjk, int32_t max_width);
HintStem point_stem(uint16_t point, uint16_t last, int32_t cross_min, int32_t cross_max,
                    std::span<const int32_t> coordinates, PointListPool& pool);

// ---------------------------------------------------------------- fitting

// Pulls the near-flat neighbours of each contour's four extreme points onto them.
void flatten_extremes(GlyphOutline& outline);

void fit_side_bearings(GlyphOutline& outline, StemList& x_stems, int32_t left_bearing, int32_t right_bearing);
void align_i_dot(StemList& x_stems);
void apply_stems(HintAxis axis, ScriptClass script, StemList& stems, GlyphOutline& outline, PointListPool& pool,
                 uint16_t outline_kind_code);
// The same for an outline whose `last_contour_point` is `last`, not negative.
void apply_stems(HintAxis axis, ScriptClass script, StemList& stems, GlyphOutline& outline, size_t last,
                 PointListPool& pool, uint16_t outline_kind_code);
void close_cff_contours(GlyphOutline& outline);
// Places an untouched point by two of the stems (sorted by centre) that reach across it:
// the last whose lower side lies at or below the point and that has a later one whose upper
// side lies at or above it, and the first such later one; the point keeps the ratio of its
// distances to those sides (CJK ideographs).
void place_between_stems(HintAxis axis, const StemList& stems, GlyphOutline& outline, size_t point);

// ---------------------------------------------------------------- CJK ideographs and Hangul

struct CjkReferences {
    int32_t glyph_top, stem_top, stem_bottom, glyph_bottom;
};
void fit_cjk_heights(const CjkReferences& refs, StemList& y_stems, GlyphOutline& outline, int32_t em);

// The pushes of one `separate_cjk_stems` call share a budget of moves, so that a
// crafted outline cannot make their work grow without bound; a push that finds it
// spent fails and restores like any failed push. Dense stacks of 64 colliding stems
// take some 13000 moves; real glyphs take a few dozen.
struct PushBudget {
    uint32_t moves_left = 100000;
    bool spent = false;
};
void separate_cjk_stems(StemList& stems);
void separate_cjk_stems(StemList& stems, PushBudget& budget);
bool stems_collide(const StemList& stems, size_t i, size_t j);
std::vector<size_t> stem_group(const StemList& stems, size_t k);
std::vector<uint8_t> colliding_stems(const StemList& stems, size_t k);
bool push_stem_group_up(StemList& stems, size_t a, size_t b, PushBudget& budget);
bool push_stem_group_down(StemList& stems, size_t a, size_t b, PushBudget& budget);
// How many `separate_cjk_stems` calls have spent their budget in this process.
uint64_t cjk_push_budgets_spent();

// ---------------------------------------------------------------- script lines, accents, dots

int extremum_kind(uint16_t point, const GlyphOutline& outline);
void fit_latin_lines(GlyphOutline& outline, StemList& y_stems, PointListPool& pool, const AutoHintState& state);
void fit_script_lines(ScriptClass script, StemList& y_stems, const AutoHintState& state);
void fit_dots(GlyphOutline& outline);

}  // namespace ostrel::itype
