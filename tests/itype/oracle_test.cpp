// The engine against FreeType on the installed Debian fonts, over every glyph.
//
// Sweep sizes: every glyph of both DejaVu faces at 16 and 80 pixels (TrueType,
// composites, classic kern); the first face of the CJK collection at 40 pixels over
// every 16th glyph (about 4100 glyphs), every glyph with OSTREL_ITYPE_FULL=1.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "itype/effect.hpp"
#include "itype/glyph.hpp"
#include "itype/kern.hpp"
#include "itype/raster.hpp"
#include "itype/tt.hpp"
#include "real_fonts.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

namespace ostrel::itype {
namespace {

using namespace testfonts;

// One outline point in 26.6 pixel units, the common form in which both engines are compared.
struct Pt {
    int32_t x, y;
    bool on;
};
using Contour = std::vector<Pt>;

// FreeType stores for each contour the index of its last point, inclusive, so the next contour
// starts one later. Bit 0 of a tag marks an on-curve point.
std::vector<Contour> ft_contours(const FT_Outline& o) {
    std::vector<Contour> out;
    int start = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        Contour k;
        for (int i = start; i <= o.contours[c]; ++i)
            k.push_back({int32_t(o.points[i].x), int32_t(o.points[i].y), (o.tags[i] & 1) != 0});
        out.push_back(std::move(k));
        start = o.contours[c] + 1;
    }
    return out;
}

// Subtracts dx from each x to bring the outline to FreeType's origin. Contour ends are inclusive
// here too, and the trailing phantom points belong to no contour, so they drop out.
std::vector<Contour> our_contours(const GlyphOutline& o, int32_t dx) {
    std::vector<Contour> out;
    for (size_t c = 0; c < o.contour_count(); ++c) {
        Contour k;
        for (size_t i = o.contour_starts[c]; i <= o.contour_ends[c]; ++i)
            k.push_back({o.cur_x[i] - dx, o.cur_y[i], o.on_curve[i] != 0});
        out.push_back(std::move(k));
    }
    return out;
}

// The same path as an FT_Outline, drawn by FreeType's own anti-aliasing rasteriser.
GlyphBitmap ft_render(FT_Library lib, const EdgeList& e, const GlyphBitmap& like) {
    std::vector<FT_Vector> pts;
    std::vector<char> tags;
    std::vector<short> contours;
    size_t i = 0;
    for (uint8_t t : e.tags) {
        // The low seven bits of a tag are 0 for a move, which has one point, and otherwise the
        // number of points of the segment: 1 for a line, 2 for a conic with its end, 3 for a cubic
        // with its end.
        int n = (t & 0x7F) == 0 ? 1 : (t & 0x7F);
        for (int k = 0; k < n; ++k, ++i) {
            // Shifting by 10 turns 16.16 into 26.6. The subtraction then puts the lower left
            // corner of the bitmap at 0,0: with top 11 and height 12 the lowest row is 0 and
            // nothing is taken off y.
            pts.push_back({FT_Pos(e.xs[i] >> 10) - like.left * 64, FT_Pos(e.ys[i] >> 10) - (like.top + 1 - like.height) * 64});
            char tag = FT_CURVE_TAG_ON;
            // The last point of a segment is its end and stays on the curve; only the points
            // before it are control points.
            if (t == 2 && k == 0) tag = FT_CURVE_TAG_CONIC;
            if (t == 3 && k < 2) tag = FT_CURVE_TAG_CUBIC;
            tags.push_back(tag);
        }
        // A move has just pushed the first point of a new contour, so the one before it ended at
        // size - 2. The very first move has no contour to close.
        if ((t & 0x7F) == 0 && pts.size() > 1) contours.push_back(short(pts.size() - 2));
    }
    // No move follows the last contour, so it is closed here.
    if (!pts.empty()) contours.push_back(short(pts.size() - 1));
    FT_Outline o{};
    o.n_points = short(pts.size());
    o.n_contours = short(contours.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.flags = 0;
    // Copying the bitmap gives FreeType the same box and position, so the two coverages can be
    // compared byte by byte.
    GlyphBitmap out = like;
    std::fill(out.coverage.begin(), out.coverage.end(), 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(like.height);
    bm.width = unsigned(like.width);
    // With a positive pitch FreeType stores the top row first.
    bm.pitch = like.width;
    bm.buffer = out.coverage.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    // An empty box has no pixels to draw, so the empty copy is returned as it is.
    if (like.width > 0 && like.height > 0) {
        EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
    }
    return out;
}

// Every curve cut into six straight pieces on the 26.6 grid, so that both
// converters see exactly the same lines.
EdgeList polygonise(const EdgeList& e) {
    // The copy keeps the remaining fields of the edge list; only the three lists are rebuilt.
    EdgeList o = e;
    o.tags.clear();
    o.xs.clear();
    o.ys.clear();
    size_t i = 0;
    // The end of the last segment, which is the implicit first point of a following curve.
    double cx = 0, cy = 0;
    for (uint8_t t : e.tags) {
        int n = (t & 0x7F) == 0 ? 1 : (t & 0x7F);
        if (n == 1) {
            o.tags.push_back(t);
            o.xs.push_back(e.xs[i]);
            o.ys.push_back(e.ys[i]);
        } else {
            // Point 0 is where the pen stands; the loop adds the control points and the end from
            // the list.
            double px[4] = {cx}, py[4] = {cy};
            for (int k = 0; k < n; ++k) px[k + 1] = e.xs[i + k], py[k + 1] = e.ys[i + k];
            for (int s = 1; s <= 6; ++s) {
                double u = s / 6.0, v = 1 - u, x, y;
                if (n == 2) {
                    x = v * v * px[0] + 2 * u * v * px[1] + u * u * px[2];
                    y = v * v * py[0] + 2 * u * v * py[1] + u * u * py[2];
                } else {
                    x = v * v * v * px[0] + 3 * u * v * v * px[1] + 3 * u * u * v * px[2] + u * u * u * px[3];
                    y = v * v * v * py[0] + 3 * u * v * v * py[1] + 3 * u * u * v * py[2] + u * u * u * py[3];
                }
                o.tags.push_back(1);
                // Clearing the low 10 bits puts the inner points on whole 1/64 pixels, so the
                // shift in ft_render loses nothing: 0x12345 becomes 0x12000. The sixth piece takes
                // the curve's own end, so that rounding cannot part it from the next segment.
                o.xs.push_back(s == 6 ? e.xs[i + n - 1] : int32_t(x) & ~1023);
                o.ys.push_back(s == 6 ? e.ys[i + n - 1] : int32_t(y) & ~1023);
            }
        }
        // Moves past the segment's points first, so that i - 1 is its end.
        i += n;
        cx = e.xs[i - 1], cy = e.ys[i - 1];
    }
    return o;
}

// Running totals over the glyphs of a sweep; the limits are checked once at the end, in
// RasterCheck::expect().
struct RasterStats {
    uint64_t pixels = 0, over_two = 0, total_diff = 0;
    int max_diff = 0;
    void add(const GlyphBitmap& ours, const GlyphBitmap& theirs) {
        // A mismatch ends only this call, so the caller goes on with the next glyph.
        ASSERT_EQ(ours.coverage.size(), theirs.coverage.size());
        for (size_t k = 0; k < ours.coverage.size(); ++k) {
            int d = std::abs(int(ours.coverage[k]) - int(theirs.coverage[k]));
            ++pixels;
            over_two += d > 2;
            total_diff += uint64_t(d);
            max_diff = std::max(max_diff, d);
        }
    }
};

// Both converters compute exact areas: on the same straight lines they part by the
// last bit of rounding only. On curves this engine cuts curves into lines with a
// tolerance of up to 1/8 pixel (by pixel size), which moves an edge pixel by up to
// 32 levels per edge; FreeType cuts far finer.
struct RasterCheck {
    RasterStats lines, curves;
    void add(FT_Library lib, const EdgeList& edges, uint16_t size) {
        auto ours = rasterize_edge_list(edges, size);
        ASSERT_TRUE(ours.has_value());
        // The engine chooses the bitmap box and FreeType draws into the same one, so the engine
        // has to come first.
        curves.add(*ours, ft_render(lib, edges, *ours));
        // The second round draws the polygon version of the same path, which takes curve
        // flattening out of the comparison.
        EdgeList poly = polygonise(edges);
        auto ours_poly = rasterize_edge_list(poly, size);
        ASSERT_TRUE(ours_poly.has_value());
        lines.add(*ours_poly, ft_render(lib, poly, *ours_poly));
    }
    void expect() const {
        EXPECT_LE(lines.max_diff, 2) << lines.pixels << " pixels";
        EXPECT_LE(curves.max_diff, 80);
        // The largest difference may come from a few edge pixels; the mean bounds the error spread
        // over the whole sweep.
        EXPECT_LE(curves.total_diff, 2 * curves.pixels) << "mean difference above 2 levels";
    }
};

// Compares the character map three ways: each stride-th mapped code point, a coarse walk over the
// code space that also meets unmapped ones, and the reverse map.
void check_cmap(const OutlineFace& face, FT_Face ft, uint32_t stride) {
    FT_UInt g;
    FT_ULong c = FT_Get_First_Char(ft, &g);
    uint32_t n = 0, bad = 0;
    // FreeType walks the mapped code points in ascending order and reports glyph 0 after the last.
    // The step stands in the loop header, so a skipped code point still advances and counts.
    for (; g != 0; c = FT_Get_Next_Char(ft, c, &g), ++n) {
        if (n % stride) continue;
        // The counter rises only on a mismatch. The first four are printed, and the rest still
        // fail the check at the end.
        if (face.glyph_index(uint32_t(c)) != g && ++bad < 5) { ADD_FAILURE() << fmt::format("U+{:04X}: {} vs {}", c, face.glyph_index(uint32_t(c)), g); }
    }
    EXPECT_GT(n, 1000u);
    // Unmapped code points stay 0 on both sides.
    for (uint32_t cp = 0; cp < 0x30000; cp += 7 * stride)
        EXPECT_EQ(face.glyph_index(cp), FT_Get_Char_Index(ft, cp)) << cp;
    // The reverse map finds a code point that maps forward to the glyph.
    uint32_t reversed = 0;
    for (uint32_t gi = 1; gi < face.glyph_count; gi += stride) {
        uint32_t cp = face.code_point_of_glyph(uint16_t(gi));
        // 0xFFFF is the answer for a glyph without a code point.
        if (cp == 0xFFFF) continue;
        ++reversed;
        // Several code points may share a glyph, so the check maps back to the glyph and does not
        // expect one particular code point.
        EXPECT_EQ(face.glyph_index(cp), gi) << fmt::format("glyph {} reversed to U+{:04X}", gi, cp);
    }
    // Guards against a reverse map that passes by finding nothing.
    EXPECT_GT(reversed, 100u);
    EXPECT_EQ(bad, 0u);
}

// Compares advances in font units, which no scaling or rounding touches, and then the font-wide
// values against the OS/2 and head tables as FreeType reads them.
void check_metrics(const OutlineFace& face, FT_Face ft, const std::vector<uint8_t>& bytes, uint32_t stride) {
    EXPECT_EQ(face.units_per_em, ft->units_per_EM);
    EXPECT_EQ(face.glyph_count, ft->num_glyphs);
    for (uint32_t g = 0; g < face.glyph_count; g += stride) {
        FT_Fixed adv = 0;
        ASSERT_EQ(FT_Get_Advance(ft, g, FT_LOAD_NO_SCALE, &adv), 0);
        ASSERT_EQ(face.glyph_unit_metrics(uint16_t(g)).advance_width, adv) << g;
        // Heights are compared only for a face that has vertical metrics.
        if (face.vertical_metrics) {
            ASSERT_EQ(FT_Get_Advance(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &adv), 0);
            ASSERT_EQ(face.glyph_unit_metrics(uint16_t(g)).advance_height, adv) << g;
        }
    }
    auto vm = read_font_vertical_metrics(bytes);
    ASSERT_TRUE(vm.has_value());
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
    ASSERT_TRUE(os2 && head);
    EXPECT_EQ(*vm, (FontVerticalMetrics{head->Units_Per_EM, os2->usWinAscent, os2->usWinDescent,
                                        int16_t(head->yMin), int16_t(head->yMax)}));
    EXPECT_EQ(face.ascender, os2->sTypoAscender);
    EXPECT_EQ(face.descender, os2->sTypoDescender);
}

// Compares contour points; composites may differ per component by the rounding of
// their offsets to whole pixels (at each of up to two nesting levels), which this
// engine always applies and FreeType only when hinting.
void compare_outline(uint32_t g, const std::vector<Contour>& ours, const std::vector<Contour>& theirs, bool composite,
                     uint32_t& bad) {
    // Each caller returns straight after this, so a glyph adds at most one to bad, whatever the
    // number of its wrong points. Only the first ten are printed.
    auto fail = [&](const std::string& what) {
        if (++bad <= 10) ADD_FAILURE() << "glyph " << g << ": " << what;
    };
    if (ours.size() != theirs.size()) return fail(fmt::format("{} contours vs {}", ours.size(), theirs.size()));
    for (size_t c = 0; c < ours.size(); ++c) {
        if (ours[c].size() != theirs[c].size())
            return fail(fmt::format("contour {}: {} points vs {}", c, ours[c].size(), theirs[c].size()));
        // In a composite the offset of a contour's first point is taken as the shift of the whole
        // contour and removed from the rest. One pixel, 64 units, is the most it may be.
        int32_t sx = 0, sy = 0;
        if (composite && !ours[c].empty()) {
            sx = ours[c][0].x - theirs[c][0].x;
            sy = ours[c][0].y - theirs[c][0].y;
            if (std::abs(sx) > 64 || std::abs(sy) > 64) return fail(fmt::format("contour {} shifted by {},{}", c, sx, sy));
        }
        for (size_t i = 0; i < ours[c].size(); ++i) {
            const Pt &a = ours[c][i], &b = theirs[c][i];
            // One unit of 26.6 is allowed for different rounding in the scaling.
            if (a.on != b.on || std::abs(a.x - sx - b.x) > 1 || std::abs(a.y - sy - b.y) > 1)
                return fail(fmt::format("contour {} point {}: ({},{},{}) vs ({},{},{})", c, i, a.x, a.y, a.on, b.x, b.y, b.on));
        }
    }
}

// Runs the character map and metrics checks once and then, at each size, compares every glyph's
// unhinted outline, its raster and its finished render. An ASSERT that fails ends the sweep of
// this font.
void sweep_truetype(const char* path) {
    auto bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face.has_value());
    ASSERT_TRUE(face->is_truetype());
    FreeType ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    check_cmap(*face, ft.face, 1);
    check_metrics(*face, ft.face, bytes, 1);

    for (uint16_t size : {16, 80}) {
        SCOPED_TRACE(fmt::format("{} at {} px", path, size));
        // A width of 0 tells FreeType to use the height for both.
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, size), 0);
        SizeInstance inst = face->new_size_instance(size);
        uint32_t bad = 0, composites = 0;
        RasterCheck raster;
        for (uint32_t g = 0; g < face->glyph_count; ++g) {
            auto outline = inst.load_glyph_outline(*face, uint16_t(g), false);
            if (!outline) {
                if (++bad <= 10) ADD_FAILURE() << "glyph " << g << " did not load";
                continue;
            }
            ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            const GlyphOutline& o = *outline;
            // The last eight points are the phantom points, and the first of them is the glyph
            // origin.
            size_t p0 = o.point_count() - 8;
            // FreeType moves a simple glyph's origin to 0; this engine moves it to the
            // pixel boundary nearest to it, shifting the outline along.
            bool composite = face->read_composite_glyph(uint16_t(g)).has_value();
            int32_t shift = composite ? o.cur_x[p0] - o.org_x[p0] : o.cur_x[p0];
            composites += composite;
            compare_outline(g, our_contours(o, shift), ft_contours(ft.face->glyph->outline), composite, bad);

            EdgeList edges = build_truetype_edges(o);
            raster.add(ft.lib, edges, size);
            // A render is the hinted outline, rasterised (the hinting sweep accounts
            // for the glyphs whose programs fail).
            auto hinted = inst.load_outline(*face, uint16_t(g));
            auto rendered = inst.render_glyph(*face, uint16_t(g), 0);
            // A render must fail exactly where loading the hinted outline fails.
            ASSERT_EQ(rendered.has_value(), hinted.has_value()) << g;
            if (!hinted) continue;
            // The render is cut to its inked box, so the raster made here is cropped the same way
            // before the bytes are compared.
            EXPECT_EQ(rendered->coverage, crop_to_ink(*rasterize_edge_list(build_truetype_edges(*hinted), size)).coverage);
        }
        EXPECT_EQ(bad, 0u);
        // Makes sure that the composite branch was really exercised.
        EXPECT_GT(composites, 500u);
        raster.expect();
    }
}

TEST(OracleTrueType, DejaVuSansMatchesFreeType) { sweep_truetype(kDejaVuSans); }
TEST(OracleTrueType, DejaVuSansExtraLightMatchesFreeType) { sweep_truetype(kDejaVuExtraLight); }

TEST(OracleTrueType, ClassicKernPairsMatchFreeType) {
    auto bytes = read_file(kDejaVuSans);
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face.has_value());
    FreeType ft(bytes);
    ASSERT_TRUE(FT_HAS_KERNING(ft.face));
    uint32_t nonzero = 0;
    for (uint32_t a = 0; a < face->glyph_count; a += 3) {
        for (uint32_t b = 0; b < 400; ++b) {
            FT_Vector k{};
            // Unscaled kerning is in font units, the same as the value in the table.
            ASSERT_EQ(FT_Get_Kerning(ft.face, a, b, FT_KERNING_UNSCALED, &k), 0);
            int16_t ours = sfnt_kern_pair_value(bytes, uint16_t(a), uint16_t(b));
            ASSERT_EQ(ours, k.x) << a << "," << b;
            nonzero += ours != 0;
        }
    }
    // Without this, two sides that return only zeros would agree.
    EXPECT_GT(nonzero, 100u);
}

// Normalises a CFF contour: the closing point that repeats the start is dropped, and
// the order is reversed around the start point (this engine turns CFF contours round).
Contour normalise(Contour c, bool reverse) {
    // The size test keeps a contour of one point from being emptied, since its first and last
    // point are the same.
    if (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y && c.back().on) c.pop_back();
    // The start point stays in place and the rest turn round: A B C D becomes A D C B, the same
    // ring walked the other way.
    if (reverse && c.size() > 1) std::reverse(c.begin() + 1, c.end());
    return c;
}

TEST(OracleCff, NotoSansCjkFirstFaceMatchesFreeType) {
    auto bytes = read_file(kNotoCjk);
    ASSERT_FALSE(bytes.empty());
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face.has_value());
    ASSERT_FALSE(face->is_truetype());
    // The collection's first face is expected to be CID-keyed, so the sweep also covers that form
    // of CFF.
    ASSERT_TRUE(face->cff->is_cid);
    FreeType ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    const uint32_t stride = cjk_stride();
    check_cmap(*face, ft.face, stride);
    check_metrics(*face, ft.face, bytes, stride);

    const uint16_t size = 40;
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, size), 0);
    SizeInstance inst = face->new_size_instance(size);
    uint32_t bad = 0, checked = 0;
    RasterCheck raster;
    for (uint32_t g = 0; g < face->glyph_count; g += stride) {
        auto outline = inst.load_glyph_outline(*face, uint16_t(g), false);
        if (!outline) {
            if (++bad <= 10) ADD_FAILURE() << "glyph " << g << " did not load";
            continue;
        }
        ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        const GlyphOutline& o = *outline;
        size_t p0 = o.point_count() - 8;
        auto ours = our_contours(o, o.cur_x[p0]);
        auto theirs = ft_contours(ft.face->glyph->outline);
        // Only FreeType's side is reversed; both sides lose a repeated closing point.
        for (auto& c : ours) c = normalise(c, false);
        for (auto& c : theirs) c = normalise(c, true);
        // A contour of fewer than two points encloses nothing, so it is dropped on both sides
        // before the contours are counted.
        std::erase_if(ours, [](const Contour& c) { return c.size() < 2; });
        std::erase_if(theirs, [](const Contour& c) { return c.size() < 2; });
        compare_outline(g, ours, theirs, false, bad);
        // The scaled advance is kept, unrounded.
        FT_Fixed adv = 0;
        FT_Get_Advance(ft.face, g, FT_LOAD_NO_HINTING, &adv);
        // The second phantom point carries the advance. FreeType gives it in 16.16, and the shift
        // by 10 brings it to 26.6.
        EXPECT_LE(std::abs((o.cur_x[p0 + 1] - o.org_x[p0]) - int32_t(adv >> 10)), 1) << g;

        raster.add(ft.lib, build_cff_edges(o), size);
        ++checked;
    }
    EXPECT_EQ(bad, 0u);
    // A collection face near the 65535-glyph limit is expected; at a stride of 16 the bound is
    // 4094 loaded glyphs.
    EXPECT_GT(checked, 65535u / stride - 1);
    raster.expect();
}

TEST(OracleCff, NotoSansCjkPositioningTables) {
    auto bytes = read_file(kNotoCjk);
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face.has_value());
    auto with_palt = build_kern_palt_table(bytes, false);
    auto without = build_kern_palt_table(bytes, true);
    ASSERT_TRUE(with_palt && without);
    EXPECT_FLOAT_EQ(with_palt->scale, 1.0f / float(face->units_per_em));
    // Single adjustments share the entry list with the pairs and are marked by a second glyph of
    // 0xFFFF.
    auto singles = [](const KernTable& t) {
        return std::count_if(t.entries.begin(), t.entries.end(), [](const KernEntry& e) { return e.second_glyph == 0xFFFF; });
    };
    EXPECT_EQ(singles(*without), 0);
    EXPECT_GT(singles(*with_palt), 100);
    EXPECT_TRUE(std::is_sorted(with_palt->entries.begin(), with_palt->entries.end(), [](const KernEntry& a, const KernEntry& b) {
        return std::pair(a.glyph, a.second_glyph) < std::pair(b.glyph, b.second_glyph);
    }));
    // Proportional kana: the small kana "ぁ" is narrowed.
    uint16_t small_a = face->glyph_index(0x3041);
    ASSERT_NE(small_a, 0);
    EXPECT_NE(with_palt->single_placement(small_a), 0);
    EXPECT_LT(with_palt->single_offset(small_a) + with_palt->single_placement(small_a), 0);  // its x advance
    EXPECT_EQ(without->single_placement(small_a), 0);
    // Sets the same glyph on both sides: the left offset, the right placement and the plain kern
    // value add up. The sum is an int, and the cast brings it back to 16 bits.
    EXPECT_EQ(with_palt->pair_value(small_a, small_a),
              int16_t(with_palt->single_offset(small_a) + with_palt->single_placement(small_a) +
                      without->pair_value(small_a, small_a)));
}

}  // namespace
}  // namespace ostrel::itype
