#include "itype/cff.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/numeric.hpp"
#include "itype/cff_index.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

constexpr int kStackSize = 48;
// The points (phantom points included) and contours an outline's lists make room for at once.
constexpr size_t kOutlineRoom = 512;
constexpr size_t kContourRoom = 64;
constexpr uint32_t kMaxDepth = 64;
// Operators and numbers one glyph may execute, subroutines and accents included.
constexpr uint32_t kOperationBudget = 1u << 20;

uint32_t isqrt64(uint64_t v) {
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return uint32_t(r);
}

int32_t round_mul30(int32_t v, int32_t m) {
    if (v == 0 || m == 0) return 0;
    // 1.0, the usual diagonal of the font matrix: v itself, within the cap.
    if (m == int32_t(1) << 30) return v == INT32_MIN ? -kFixedMax : v;
    uint64_t p = uint64_t(abs_u32(v)) * abs_u32(m);
    return with_sign_capped((p + (uint64_t(1) << 29)) >> 30, (v < 0) != (m < 0));
}

enum class Status { Ok, Fail, End };

// Whether the font matrix maps a point to itself (the usual 1/em matrix once normalised).
bool is_identity_matrix(const int32_t (&m)[4]) {
    return m[0] == int32_t(1) << 30 && m[1] == 0 && m[2] == 0 && m[3] == int32_t(1) << 30;
}

// A coordinate through the identity matrix: itself, within the cap (as round_mul30 by 1.0).
int32_t through_identity(int32_t v) { return v == INT32_MIN ? -kFixedMax : v; }

// Where an outline's points go: its font-unit lists, sized ahead of the points written
// (their room) and cut to the count when the glyph is done.
struct PointSink {
    int32_t* xs = nullptr;
    int32_t* ys = nullptr;
    uint8_t* on = nullptr;
    size_t count = 0;
    size_t room = 0;
};

// The room the lists take at least when they first grow for a glyph.
constexpr size_t kFirstRoom = 128;

[[gnu::noinline]] PointSink grow_sink(GlyphOutline& o, PointSink s, size_t need) {
    s.room = std::max({s.count + need, 2 * s.room, kFirstRoom});
    o.orus_x.resize(s.room);
    o.orus_y.resize(s.room);
    o.on_curve.resize(s.room);
    s.xs = o.orus_x.data();
    s.ys = o.orus_y.data();
    s.on = o.on_curve.data();
    return s;
}

struct CharstringState {
    const CffFont& font;
    GlyphOutline& outline;
    CffFontDict dict;
    bool identity = true;  // dict.font_matrix is the identity
    int32_t stack[kStackSize] = {};
    size_t count = 0;
    int32_t x = 0, y = 0;
    int32_t hstems = 0, vstems = 0;
    int32_t transient[32] = {};
    int32_t start_x = 0, start_y = 0;
    int32_t width = 0;
    int32_t outline_scale = 0;
    uint32_t depth = 0;
    bool width_seen = false;
    bool contour_open = false;
    uint32_t budget = kOperationBudget;
    // The points written so far. `run` keeps its own copy of this, of the stack count,
    // the pen and the budget while it runs, and hands them back whenever it calls out
    // or returns.
    PointSink sink;

    CharstringState(const CffFont& f, GlyphOutline& o) : font(f), outline(o) {}

    void use_dict(const CffFontDict& d) {
        dict = d;
        identity = is_identity_matrix(dict.font_matrix);
    }

    int32_t arg(size_t i) const { return stack[i] >> 16; }

    // Room for `need` more points.
    [[gnu::always_inline]] void make_room(PointSink& s, size_t need) {
        if (s.count + need > s.room) s = grow_sink(outline, s, need);
    }

    // The first contour of points drawn before any move (its start at point 0).
    void open_first_contour() {
        outline.contour_starts.push_back(0);
        outline.contour_ends.push_back(0);
        contour_open = true;
    }

    // Appends a point in room made for it; the contour is open. False at the point limit.
    [[gnu::always_inline]] bool add_point(PointSink& s, int32_t px, int32_t py, bool on, bool through) {
        if (s.count >= kMaxContourPoints) return false;
        int32_t tx, ty;
        if (through) {
            tx = through_identity(px);
            ty = through_identity(py);
        } else {
            const int32_t* m = dict.font_matrix;
            tx = wrap_add(round_mul30(px, m[0]), round_mul30(py, m[2]));
            ty = wrap_add(round_mul30(px, m[1]), round_mul30(py, m[3]));
        }
        s.xs[s.count] = tx;
        s.ys[s.count] = ty;
        s.on[s.count] = on ? 1 : 0;
        ++s.count;
        return true;
    }

    // Ends the open contour at the last point, back at its start; room for one point is made.
    void close_contour(PointSink& s) {
        if (s.count == 0 || !contour_open) return;
        if (s.xs[s.count - 1] != start_x || s.ys[s.count - 1] != start_y) {
            s.xs[s.count] = start_x;
            s.ys[s.count] = start_y;
            s.on[s.count] = 1;
            ++s.count;
        }
        outline.contour_ends.back() = uint16_t(s.count - 1);
    }

    // Closes the open contour and starts one at (px, py); room for two points is made.
    bool move_to(PointSink& s, int32_t px, int32_t py) {
        close_contour(s);
        if (s.count >= kMaxContourPoints) return false;
        const uint16_t at = uint16_t(s.count);
        outline.contour_starts.push_back(at);
        outline.contour_ends.push_back(at);
        contour_open = true;
        add_point(s, px, py, true, identity);
        start_x = s.xs[s.count - 1];
        start_y = s.ys[s.count - 1];
        return true;
    }

    // Takes the width when the operator got one operand more than its pattern.
    size_t width_rule(bool extra, size_t n) {
        if (!width_seen && extra && n > 0) {
            width = arg(0);
            width_seen = true;
            return 1;
        }
        return 0;
    }

    Status run(Bytes cs);
    Status flex(int code);
    Status accented_char();
};

std::optional<Bytes> subr_entry(const BeView& v, const CffSubrs& subrs, int32_t number) {
    if (!subrs.index) return std::nullopt;
    int64_t n = int64_t(number) + subrs.bias;
    if (n < 0 || n >= int64_t(subrs.index->count)) return std::nullopt;
    return index_entry(v, *subrs.index, uint32_t(n));
}

// Asks for the cache lines of a byte range, at most `most` of them.
void prefetch_lines(const uint8_t* from, size_t size, size_t most) {
    for (size_t at = 0; at < size && most > 0; at += 64, --most) __builtin_prefetch(from + at);
}

// Asks for what the subroutine calls of a charstring will read, so that their offsets
// and first bytes arrive together rather than one call after another: the charstring is
// scanned for the number before each call, a hint mask's length taken from the stems
// declared before it in the charstring. A hint to the memory only: what the scan finds
// changes no result, and a scan misled by stems declared in subroutines asks for the
// wrong lines at worst.
void prefetch_calls(const CffFont& font, const CffSubrs& local, Bytes cs) {
    constexpr size_t kMostCalls = 16;
    struct Call {
        const CffIndex* index;
        uint32_t entry;
    } calls[kMostCalls];
    size_t found = 0;
    const uint8_t* p = cs.data();
    const uint8_t* const end = p + cs.size();
    int32_t last = 0;
    int64_t numbers = 0, stems = 0;
    while (p < end && found < kMostCalls) {
        const uint8_t b = *p;
        if (b >= 32 && b <= 246) {
            last = int32_t(b) - 139;
            ++numbers;
            p += 1;
            continue;
        }
        if (b >= 247 && b <= 254) {
            if (end - p < 2) break;
            const int32_t w = (int32_t(b >= 251 ? b - 251 : b - 247) << 8) + p[1] + 108;
            last = b >= 251 ? -w : w;
            ++numbers;
            p += 2;
            continue;
        }
        if (b == 255 || b == 28) {
            if (end - p < (b == 28 ? 3 : 5)) break;
            last = b == 28 ? int16_t(load_u16be(p + 1)) : int32_t(load_u32be(p + 1)) >> 16;
            ++numbers;
            p += b == 28 ? 3 : 5;
            continue;
        }
        p += b == 12 ? 2 : 1;
        if (b == 10 || b == 29) {
            const CffSubrs& subrs = b == 29 ? font.global_subrs : local;
            const int64_t k = int64_t(last) + subrs.bias;
            if (numbers > 0 && subrs.index && k >= 0 && k < int64_t(subrs.index->count))
                calls[found++] = {&*subrs.index, uint32_t(k)};
            numbers = std::max<int64_t>(numbers - 1, 0);
            continue;
        }
        if (b == 1 || b == 18 || b == 3 || b == 23 || b == 19 || b == 20) stems += numbers / 2;
        if (b == 19 || b == 20) p += std::min<int64_t>((stems + 7) / 8, end - p);
        numbers = 0;
    }
    const uint8_t* data = font.data.data();
    const size_t size = font.data.size();
    for (size_t c = 0; c < found; ++c) {
        const CffIndex& ix = *calls[c].index;
        const uint64_t at = ix.start + 3 + uint64_t(calls[c].entry) * ix.off_size;
        if (at < size) __builtin_prefetch(data + at);
    }
    const BeView v{font.data};
    for (size_t c = 0; c < found; ++c)
        if (const auto entry = index_entry(v, *calls[c].index, calls[c].entry)) prefetch_lines(entry->data(), entry->size(), 2);
}

Status CharstringState::flex(int code) {
    size_t need = code == 0x0C22 ? 7 : code == 0x0C23 ? 13 : code == 0x0C24 ? 9 : 11;
    if (count < need) return Status::Fail;
    int32_t px[7], py[7];
    px[0] = x, py[0] = y;
    auto at = [&](size_t i) { return arg(i); };
    switch (code) {
        case 0x0C22:  // hflex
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
    int64_t depth16;
    int64_t scale = outline_scale;
    if (px[6] == px[0] && py[6] == py[0]) {
        depth16 = std::llabs(int64_t(px[3]) - px[0]) * scale;
    } else {
        auto [ux, uy] = unit_vector(wrap_sub(px[6], px[0]), wrap_sub(py[6], py[0]));
        int64_t wx = int64_t(px[3]) - px[0], wy = int64_t(py[3]) - py[0];
        __int128 cross = static_cast<__int128>(wx) * uy - static_cast<__int128>(wy) * ux;  // font units, 16.16
        if (cross < 0) cross = -cross;
        __int128 d = (cross * (scale < 0 ? -scale : scale)) >> 16;
        depth16 = d > INT64_MAX ? INT64_MAX : int64_t(d);
    }
    if (!contour_open) open_first_contour();
    make_room(sink, 6);
    bool ok;
    if (depth16 >= threshold) {
        ok = true;
        for (int k = 1; k <= 6 && ok; ++k) ok = add_point(sink, px[k], py[k], k == 3 || k == 6, identity);
    } else {
        ok = add_point(sink, px[6], py[6], true, identity);
    }
    x = px[6], y = py[6];
    count = 0;
    return ok ? Status::Ok : Status::Fail;
}

Status CharstringState::accented_char() {
    bool five = count >= 5;
    size_t b = five ? 1 : 0;
    int32_t first = arg(0);
    int32_t adx = arg(b), ady = arg(b + 1), bchar = arg(b + 2), achar = arg(b + 3);
    count = 0;
    auto base = font.standard_code_charstring(bchar);
    if (!base) return Status::End;
    if (font.is_cid) use_dict(font.font_dict_for_glyph(base->first));
    Status s = run(base->second);
    if (s == Status::Fail) return Status::Fail;
    int32_t saved_width = width;
    bool saved_seen = width_seen;
    width = 0;
    width_seen = false;
    x = adx, y = ady;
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
    if (five) {
        width = first;
        width_seen = true;
    }
    return Status::End;
}

// Runs a charstring and the subroutines it calls in one loop, the subroutines' return
// places on a list of its own. The bytes being read, the stack count, the pen, the
// budget and the point sink are held in locals, handed back to the state around the
// rare operators run outside the loop (flex, accented characters) and whenever it
// returns.
Status CharstringState::run(Bytes cs) {
    struct Frame {
        const uint8_t* at;
        const uint8_t* end;
    };
    Frame frames[kMaxDepth];
    uint32_t calls = 0;  // frames in use: subroutines being run
    if (depth + 1 > kMaxDepth) return Status::Fail;
    const uint32_t base_depth = depth;
    const uint8_t* p = cs.data();
    const uint8_t* end = p + cs.size();
    size_t n = count;
    int32_t px = x, py = y;
    uint32_t left = budget;
    PointSink s = sink;
    const bool through = identity;  // the dictionary changes only between runs
    auto hand_back = [&]() __attribute__((always_inline)) {
        count = n;
        x = px, y = py;
        budget = left;
        sink = s;
        depth = base_depth + 1 + calls;
    };
    auto leave = [&](Status status) __attribute__((always_inline)) {
        hand_back();
        depth = base_depth;
        return status;
    };
    auto take_back = [&]() __attribute__((always_inline)) {
        n = count;
        px = x, py = y;
        left = budget;
        s = sink;
    };
    auto pen_arg = [&](size_t i) __attribute__((always_inline)) { return stack[i] >> 16; };
    auto line = [&](int32_t dx, int32_t dy) __attribute__((always_inline)) {
        px = wrap_add(px, dx);
        py = wrap_add(py, dy);
        return add_point(s, px, py, true, through);
    };
    auto curve = [&](int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3)
                     __attribute__((always_inline)) {
        const int32_t x1 = wrap_add(px, dx1), y1 = wrap_add(py, dy1);
        const int32_t x2 = wrap_add(x1, dx2), y2 = wrap_add(y1, dy2);
        px = wrap_add(x2, dx3);
        py = wrap_add(y2, dy3);
        return add_point(s, x1, y1, false, through) && add_point(s, x2, y2, false, through) &&
               add_point(s, px, py, true, through);
    };
    // Before an operator draws: room for every point it may add (no more than its
    // operands), and the contour open when it adds one, that is with at least `least`
    // operands.
    auto draw = [&](size_t least) __attribute__((always_inline)) {
        if (!contour_open && n >= least) open_first_contour();
        make_room(s, n);
    };
    depth = base_depth + 1;
    for (;;) {
        if (p >= end) {
            // The end of a subroutine is its return; the end of the charstring the glyph's.
            if (calls == 0) return leave(Status::Ok);
            --calls;
            p = frames[calls].at, end = frames[calls].end;
            continue;
        }
        if (left == 0) return leave(Status::Fail);
        --left;
        const uint8_t b = *p;
        if (b >= 32) {
            int32_t v;
            if (b <= 246) {
                v = int32_t(uint32_t(int32_t(b) - 139) << 16);
                p += 1;
            } else if (b <= 254) {
                if (end - p < 2) return leave(Status::Fail);
                const int32_t w = (int32_t(b >= 251 ? b - 251 : b - 247) << 8) + p[1] + 108;
                v = (b >= 251 ? -w : w) * 65536;
                p += 2;
            } else {
                if (end - p < 5) return leave(Status::Fail);
                v = int32_t(load_u32be(p + 1));
                p += 5;
            }
            if (n >= kStackSize) return leave(Status::Fail);
            stack[n++] = v;
            continue;
        }
        if (b == 28) {
            if (end - p < 3) return leave(Status::Fail);
            if (n >= kStackSize) return leave(Status::Fail);
            stack[n++] = int32_t(uint32_t(int32_t(int16_t(load_u16be(p + 1)))) << 16);
            p += 3;
            continue;
        }
        int code = b;
        if (b == 12) {
            if (end - p < 2) return leave(Status::Fail);
            code = 0x0C00 | p[1];
            p += 2;
        } else {
            p += 1;
        }
        switch (code) {
            case 1: case 18: case 3: case 23: {
                const size_t k = width_rule(n % 2 == 1, n);
                const int32_t pairs = int32_t((n - k) / 2);
                if (code == 1 || code == 18) hstems = wrap_add(hstems, pairs);
                else vstems = wrap_add(vstems, pairs);
                n = 0;
                break;
            }
            case 19: case 20: {
                const size_t k = width_rule(n % 2 == 1, n);
                vstems = wrap_add(vstems, int32_t((n - k) / 2));
                // The mask's bytes are passed over whole.
                const int64_t bytes = (int64_t(hstems) + vstems + 7) / 8;
                if (bytes > 0) p += std::min<int64_t>(bytes, end - p);
                n = 0;
                break;
            }
            case 21: {
                const size_t k = width_rule(n == 3, n);
                if (n < k + 2) return leave(Status::Fail);
                px = wrap_add(px, pen_arg(k));
                py = wrap_add(py, pen_arg(k + 1));
                make_room(s, 2);
                if (!move_to(s, px, py)) return leave(Status::Fail);
                n = 0;
                break;
            }
            case 22: case 4: {
                const size_t k = width_rule(n == 2, n);
                if (n < k + 1) return leave(Status::Fail);
                if (code == 22) px = wrap_add(px, pen_arg(k));
                else py = wrap_add(py, pen_arg(k));
                make_room(s, 2);
                if (!move_to(s, px, py)) return leave(Status::Fail);
                n = 0;
                break;
            }
            case 5: {
                draw(2);
                for (size_t k = 0; k + 1 < n; k += 2)
                    if (!line(pen_arg(k), pen_arg(k + 1))) return leave(Status::Fail);
                n = 0;
                break;
            }
            case 6: case 7: {
                draw(1);
                bool horizontal = code == 6;
                for (size_t k = 0; k < n; ++k, horizontal = !horizontal)
                    if (!(horizontal ? line(pen_arg(k), 0) : line(0, pen_arg(k)))) return leave(Status::Fail);
                n = 0;
                break;
            }
            case 8: {
                draw(6);
                for (size_t k = 0; k + 5 < n; k += 6)
                    if (!curve(pen_arg(k), pen_arg(k + 1), pen_arg(k + 2), pen_arg(k + 3), pen_arg(k + 4), pen_arg(k + 5)))
                        return leave(Status::Fail);
                n = 0;
                break;
            }
            case 24: {  // rcurveline
                if (n < 8) return leave(Status::Fail);
                draw(0);
                size_t k = 0;
                for (; k + 5 < n - 2; k += 6)
                    if (!curve(pen_arg(k), pen_arg(k + 1), pen_arg(k + 2), pen_arg(k + 3), pen_arg(k + 4), pen_arg(k + 5)))
                        return leave(Status::Fail);
                if (!line(pen_arg(k), pen_arg(k + 1))) return leave(Status::Fail);
                n = 0;
                break;
            }
            case 25: {  // rlinecurve
                if (n < 8) return leave(Status::Fail);
                draw(0);
                size_t k = 0;
                for (; k + 1 < n - 6; k += 2)
                    if (!line(pen_arg(k), pen_arg(k + 1))) return leave(Status::Fail);
                if (!curve(pen_arg(k), pen_arg(k + 1), pen_arg(k + 2), pen_arg(k + 3), pen_arg(k + 4), pen_arg(k + 5)))
                    return leave(Status::Fail);
                n = 0;
                break;
            }
            case 26: case 27: {  // vvcurveto, hhcurveto
                if (n < 4) return leave(Status::Fail);
                draw(0);
                size_t k = 0;
                int32_t d1 = 0;
                if (n % 2 == 1) d1 = pen_arg(k++);
                for (; k + 3 < n; k += 4) {
                    const bool ok = code == 26 ? curve(d1, pen_arg(k), pen_arg(k + 1), pen_arg(k + 2), 0, pen_arg(k + 3))
                                               : curve(pen_arg(k), d1, pen_arg(k + 1), pen_arg(k + 2), pen_arg(k + 3), 0);
                    if (!ok) return leave(Status::Fail);
                    d1 = 0;
                }
                n = 0;
                break;
            }
            case 30: case 31: {  // vhcurveto, hvcurveto
                if (n < 4) return leave(Status::Fail);
                draw(0);
                bool vertical = code == 30;
                for (size_t k = 0; k + 3 < n; k += 4, vertical = !vertical) {
                    const int32_t last = (n - k == 5) ? pen_arg(k + 4) : 0;
                    const bool ok = vertical ? curve(0, pen_arg(k), pen_arg(k + 1), pen_arg(k + 2), pen_arg(k + 3), last)
                                             : curve(pen_arg(k), 0, pen_arg(k + 1), pen_arg(k + 2), last, pen_arg(k + 3));
                    if (!ok) return leave(Status::Fail);
                }
                n = 0;
                break;
            }
            case 10: case 29: {  // callsubr, callgsubr
                if (n == 0) return leave(Status::Fail);
                const int32_t number = stack[--n] >> 16;
                const auto entry = subr_entry(BeView{font.data}, code == 29 ? font.global_subrs : dict.local_subrs, number);
                if (!entry) return leave(Status::Fail);
                if (base_depth + 1 + calls + 1 > kMaxDepth) return leave(Status::Fail);
                frames[calls] = {p, end};
                ++calls;
                p = entry->data(), end = p + entry->size();
                break;
            }
            case 11:  // return
                if (calls == 0) return leave(Status::Ok);
                --calls;
                p = frames[calls].at, end = frames[calls].end;
                break;
            case 14: {  // endchar
                width_rule(n == 1 || n == 5, n);
                if (n >= 4) {
                    hand_back();
                    const Status status = accented_char();
                    depth = base_depth;
                    return status;
                }
                n = 0;
                return leave(Status::End);
            }
            case 0x0C03: case 0x0C04: case 0x0C0F: {
                if (n < 2) return leave(Status::Fail);
                const int32_t a = stack[n - 2], bb = stack[n - 1];
                const bool r = code == 0x0C03 ? (a != 0 && bb != 0) : code == 0x0C04 ? (a != 0 || bb != 0) : a == bb;
                stack[n - 2] = r ? 65536 : 0;
                --n;
                break;
            }
            case 0x0C05:
                if (n < 1) return leave(Status::Fail);
                stack[n - 1] = stack[n - 1] == 0 ? 65536 : 0;
                break;
            case 0x0C09:
                if (n < 1) return leave(Status::Fail);
                stack[n - 1] = with_sign_capped(abs_u32(stack[n - 1]), false);
                break;
            case 0x0C0E:
                if (n < 1) return leave(Status::Fail);
                stack[n - 1] = wrap_neg(stack[n - 1]);
                break;
            case 0x0C0A: case 0x0C0B: case 0x0C18: case 0x0C0C: {
                if (n < 2) return leave(Status::Fail);
                const int32_t a = stack[n - 2], bb = stack[n - 1];
                int32_t r;
                if (code == 0x0C0A) r = wrap_add(a, bb);
                else if (code == 0x0C0B) r = wrap_sub(a, bb);
                else if (code == 0x0C18) r = mul16(a, bb);
                else r = div_shift(a, bb, 16);
                stack[n - 2] = r;
                --n;
                break;
            }
            case 0x0C1A:
                if (n < 1) return leave(Status::Fail);
                stack[n - 1] = stack[n - 1] <= 0 ? 0 : int32_t(isqrt64(uint64_t(stack[n - 1]) << 16));
                break;
            case 0x0C12:
                if (n < 1) return leave(Status::Fail);
                --n;
                break;
            case 0x0C1B:
                if (n < 1) return leave(Status::Fail);
                if (n < kStackSize) {
                    stack[n] = stack[n - 1];
                    ++n;
                }
                break;
            case 0x0C1C:
                if (n < 2) return leave(Status::Fail);
                std::swap(stack[n - 1], stack[n - 2]);
                break;
            case 0x0C1D: {
                if (n < 1) return leave(Status::Fail);
                const int32_t d = std::max(stack[n - 1] >> 16, 0);
                const int64_t from = int64_t(n) - 2 - d;
                stack[n - 1] = from >= 0 ? stack[from] : 0;
                break;
            }
            case 0x0C1E: {
                if (n < 2) return leave(Status::Fail);
                const int32_t nn = stack[n - 2] >> 16, j = stack[n - 1] >> 16;
                n -= 2;
                if (nn >= 1 && size_t(nn) <= n) {
                    const int32_t shift = rem_euclid(j, nn);
                    std::rotate(stack + n - nn, stack + n - shift, stack + n);
                }
                break;
            }
            case 0x0C14: {
                if (n < 2) return leave(Status::Fail);
                const int32_t value = stack[n - 2], idx = stack[n - 1];
                if (idx >= 0 && idx < 32 * 65536) transient[idx >> 16] = value;
                n -= 2;
                break;
            }
            case 0x0C15: {
                if (n < 1) return leave(Status::Fail);
                const int32_t idx = stack[n - 1];
                stack[n - 1] = (idx >= 0 && idx < 32 * 65536) ? transient[idx >> 16] : 0;
                break;
            }
            case 0x0C16: {
                if (n < 4) return leave(Status::Fail);
                const int32_t s1 = stack[n - 4], s2 = stack[n - 3], c1 = stack[n - 2], c2 = stack[n - 1];
                stack[n - 4] = c1 <= c2 ? s1 : s2;
                n -= 3;
                break;
            }
            case 0x0C22: case 0x0C23: case 0x0C24: case 0x0C25: {
                hand_back();
                const Status status = flex(code);
                take_back();
                if (status != Status::Ok) return leave(status);
                break;
            }
            default: break;  // reserved and hint-only operators leave the stack alone
        }
    }
}

}  // namespace

std::pair<int32_t, int32_t> unit_vector(int32_t x, int32_t y) {
    if (y == 0) return {x < 0 ? -65536 : 65536, 0};
    if (x == 0) return {0, y < 0 ? -65536 : 65536};
    uint64_t ax = abs_u32(x), ay = abs_u32(y);
    // Shift both down until the squares fit, keeping the direction.
    int shift = 0;
    while (((ax >> shift) > 0x7FFFFFF) || ((ay >> shift) > 0x7FFFFFF)) ++shift;
    uint64_t sx = ax >> shift, sy = ay >> shift;
    uint64_t len = isqrt64(sx * sx + sy * sy);
    if (len == 0) len = 1;
    int32_t ux = int32_t(std::min<uint64_t>((sx * 65536 + len / 2) / len, 65536));
    int32_t uy = int32_t(std::min<uint64_t>((sy * 65536 + len / 2) / len, 65536));
    return {x < 0 ? -ux : ux, y < 0 ? -uy : uy};
}

std::optional<GlyphOutline> CffFont::load_outline(uint16_t glyph, int32_t outline_scale) const {
    GlyphOutline o;
    if (!load_outline(glyph, outline_scale, o)) return std::nullopt;
    return o;
}

bool CffFont::load_outline(uint16_t glyph, int32_t outline_scale, GlyphOutline& o) const {
    o.clear();
    // Room for the points and contours of most glyphs at once, so that a new outline's
    // lists do not grow step by step over its first glyphs: the font-unit lists filled
    // here and the scaled ones the size instance fills from them.
    for (auto* list : {&o.orus_x, &o.orus_y, &o.cur_x, &o.cur_y, &o.org_x, &o.org_y}) list->reserve(kOutlineRoom);
    o.on_curve.reserve(kOutlineRoom);
    o.touch.reserve(kOutlineRoom);
    o.contour_starts.reserve(kContourRoom);
    o.contour_ends.reserve(kContourRoom);
    CharstringState st(*this, o);
    st.outline_scale = outline_scale;
    // The charstring's lines are asked for before the dictionary is looked up, and its
    // calls' before it runs.
    Bytes cs = charstring(glyph);
    prefetch_lines(cs.data(), cs.size(), 8);
    st.use_dict(font_dict_for_glyph(glyph));
    int32_t advance = 0;
    if (!cs.empty()) {
        prefetch_calls(*this, st.dict.local_subrs, cs);
        // A glyph that fails leaves no points behind, though its lists were sized ahead.
        if (st.run(cs) == Status::Fail) {
            o.clear();
            return false;
        }
        st.make_room(st.sink, 1);
        st.close_contour(st.sink);
        for (size_t c = 0; c < o.contour_count(); ++c) {
            size_t s = o.contour_starts[c], e = o.contour_ends[c];
            if (s >= e) continue;
            std::reverse(st.sink.xs + s, st.sink.xs + e + 1);
            std::reverse(st.sink.ys + s, st.sink.ys + e + 1);
            std::reverse(st.sink.on + s, st.sink.on + e + 1);
        }
        advance = st.width_seen ? wrap_add(st.dict.nominal_width_x, st.width) : st.dict.default_width_x;
    }
    // The phantom points: the origin, the advance and six at 0.
    st.make_room(st.sink, kPhantomCount);
    PointSink& s = st.sink;
    std::fill_n(s.xs + s.count, kPhantomCount, 0);
    std::fill_n(s.ys + s.count, kPhantomCount, 0);
    std::fill_n(s.on + s.count, kPhantomCount, 0);
    s.xs[s.count + 1] = advance;
    s.count += kPhantomCount;
    o.orus_x.resize(s.count);
    o.orus_y.resize(s.count);
    o.on_curve.resize(s.count);
    o.touch.assign(s.count, 0);
    return true;
}

EdgeList build_cff_edges(const GlyphOutline& o) {
    EdgeList e;
    build_cff_edges(o, e);
    return e;
}

void build_cff_edges(const GlyphOutline& o, EdgeList& e) {
    e.x_min = e.x_max = e.y_min = e.y_max = 0;
    size_t n = o.point_count();
    if (n <= 10) {
        e.tags.clear();
        e.xs.clear();
        e.ys.clear();
        return;
    }
    // Every contour point gives at most one point and one tag: the lists are sized for
    // that (with room for most glyphs at once), written through pointers and cut to what
    // was written.
    for (auto* list : {&e.xs, &e.ys}) list->reserve(kOutlineRoom);
    e.tags.reserve(kOutlineRoom);
    size_t room = 0;
    for (size_t c = 0; c < o.contour_count(); ++c)
        if (o.contour_starts[c] != o.contour_ends[c])
            room += size_t(std::max<int64_t>(int64_t(o.contour_ends[c]) - o.contour_starts[c], 0)) + 3;
    e.tags.resize(room);
    e.xs.resize(room);
    e.ys.resize(room);
    uint8_t* tags = e.tags.data();
    int32_t* xs = e.xs.data();
    int32_t* ys = e.ys.data();
    size_t tag_count = 0, point_count = 0;
    const size_t on_size = o.on_curve.size(), x_size = o.cur_x.size(), y_size = o.cur_y.size();
    auto on = [&](size_t i) { return i < on_size && o.on_curve[i] != 0; };
    auto point = [&](size_t i) {
        xs[point_count] = i < x_size ? wrap_mul<int32_t>(o.cur_x[i], 1024) : 0;
        ys[point_count] = i < y_size ? wrap_mul<int32_t>(o.cur_y[i], 1024) : 0;
        ++point_count;
    };
    for (size_t c = 0; c < o.contour_count(); ++c) {
        size_t s = o.contour_starts[c], end = o.contour_ends[c];
        if (s == end) continue;
        tags[tag_count++] = 0;
        point(s);
        size_t j = s;
        while (j < end) {
            if (on(j + 1)) {
                tags[tag_count++] = 1;
                point(j + 1);
                j += 1;
            } else if (on(j + 2)) {
                tags[tag_count++] = 2;
                point(j + 1);
                point(j + 2);
                j += 2;
            } else if (on(j + 3)) {
                tags[tag_count++] = 3;
                point(j + 1);
                point(j + 2);
                point(j + 3);
                j += 3;
            } else {
                j += 3;
            }
        }
    }
    e.tags.resize(tag_count);
    e.xs.resize(point_count);
    e.ys.resize(point_count);
    if (!e.tags.empty()) e.tags[0] |= 0x80;
    bound_points(e);
}

}  // namespace ostrel::itype
