// Size instances and the glyph pipeline: composite assembly, edges, the border
// effect, script classes and whole renders of hand-made fonts.

#include <chrono>

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/effect.hpp"
#include "itype/glyph.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

GlyphOutline points_outline(std::vector<P> pts, std::vector<std::pair<uint16_t, uint16_t>> contours) {
    GlyphOutline o;
    for (auto& p : pts) {
        o.cur_x.push_back(p.x);
        o.cur_y.push_back(p.y);
        o.on_curve.push_back(p.on);
    }
    for (int i = 0; i < 8; ++i) {
        o.cur_x.push_back(0);
        o.cur_y.push_back(0);
        o.on_curve.push_back(0);
    }
    o.orus_x = o.org_x = o.cur_x;
    o.orus_y = o.org_y = o.cur_y;
    o.touch.assign(o.cur_x.size(), 0);
    for (auto [s, e] : contours) {
        o.contour_starts.push_back(s);
        o.contour_ends.push_back(e);
    }
    return o;
}

TEST(TrueTypeEdges, AllOffCurveContourStartsAtTheFirstMidpoint) {
    auto o = points_outline({{0, 64, false}, {64, 128, false}, {128, 64, false}, {64, 0, false}}, {{0, 3}});
    EdgeList e = build_truetype_edges(o);
    EXPECT_EQ(e.tags, (std::vector<uint8_t>{0x80, 2, 2, 2, 2}));
    const int k = 1024;
    // mid(a, b) = ((a + b) AND NOT 1) * 512
    EXPECT_EQ(e.xs, (std::vector<int32_t>{32 * k, 64 * k, 96 * k, 128 * k, 96 * k, 64 * k, 32 * k, 0, 32 * k}));
    EXPECT_EQ(e.ys, (std::vector<int32_t>{96 * k, 128 * k, 96 * k, 64 * k, 32 * k, 0, 32 * k, 64 * k, 96 * k}));
    EXPECT_EQ(e.x_min, 0);
    EXPECT_EQ(e.x_max, 128 * k);
    // An odd sum keeps the lower 26.6 unit.
    auto odd = points_outline({{0, 0, false}, {1, 0, false}, {1, 1, true}}, {{0, 2}});
    EdgeList eo = build_truetype_edges(odd);
    EXPECT_EQ(eo.xs[0], 0);
}

TEST(TrueTypeEdges, LinesConicsAndClosing) {
    // on, off, on, on: move, conic, line, line back to the start.
    auto o = points_outline({{0, 0, true}, {64, 64, false}, {128, 0, true}, {128, -64, true}}, {{0, 3}});
    EdgeList e = build_truetype_edges(o);
    EXPECT_EQ(e.tags, (std::vector<uint8_t>{0x80, 2, 1, 1}));
    EXPECT_EQ(e.xs.back(), 0);
    EXPECT_EQ(e.ys.back(), 0);
    // Ending off-curve with an on-curve start: the closing conic ends at the start.
    auto c = points_outline({{0, 0, true}, {64, 64, true}, {128, 0, false}}, {{0, 2}});
    EXPECT_EQ(build_truetype_edges(c).tags, (std::vector<uint8_t>{0x80, 1, 2}));
    // Off-curve start followed by an on-curve point: start there, close through point 0.
    auto d = points_outline({{0, 0, false}, {64, 64, true}, {128, 0, true}}, {{0, 2}});
    EdgeList ed = build_truetype_edges(d);
    EXPECT_EQ(ed.tags, (std::vector<uint8_t>{0x80, 1, 2}));
    EXPECT_EQ(ed.xs[0], 64 * 1024);
}

TEST(TrueTypeEdges, DegenerateOutlines) {
    auto two = points_outline({{0, 0, true}, {64, 64, true}}, {{0, 1}});
    EdgeList e = build_truetype_edges(two);
    EXPECT_TRUE(e.tags.empty());
    EXPECT_EQ(e.x_min | e.x_max | e.y_min | e.y_max, 0);
    // A one-point contour is skipped; contours naming points past the outline too.
    auto o = points_outline({{0, 0, true}, {64, 0, true}, {64, 64, true}, {0, 64, true}},
                            {{0, 0}, {1, 3}, {2, 40}, {3, 1}});
    EXPECT_EQ(build_truetype_edges(o).tags, (std::vector<uint8_t>{0x80, 1, 1, 1}));
    auto r = rasterize_edge_list(build_truetype_edges(two), 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 0);
    EXPECT_TRUE(r->coverage.empty());
}

TEST(GlyphEffect, BorderRingReads128) {
    GlyphBitmap g;
    g.width = 3;
    g.height = 2;
    g.left = 5;
    g.top = 7;
    g.coverage.assign(6, 255);
    GlyphBitmap r = apply_glyph_effect(g, 2);
    // 3 + 2 * 2 columns and 2 + 2 * 2 rows after cropping the empty frame.
    EXPECT_EQ(r.width, 7);
    EXPECT_EQ(r.height, 6);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 9);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            bool body = x >= 2 && x < 5 && y >= 2 && y < 4;
            bool corner = (x == 0 || x == 6) && (y == 0 || y == 5);
            uint8_t want = body ? 255 : corner ? 0 : 128;
            EXPECT_EQ(r.coverage[y * r.width + x], want) << x << "," << y;
        }
    }
    GlyphBitmap plain = apply_glyph_effect(g, 0);
    EXPECT_EQ(plain.coverage, g.coverage);
}

TEST(ScriptClass, ByCodePointAndByUnicodeRanges) {
    const std::array<uint32_t, 3> none{};
    EXPECT_EQ(script_class_of('A', none), 1);
    EXPECT_EQ(script_class_of(0x3B1, none), 2);
    EXPECT_EQ(script_class_of(0x416, none), 3);
    EXPECT_EQ(script_class_of(0x5D0, none), 4);
    EXPECT_EQ(script_class_of(0x628, none), 5);
    EXPECT_EQ(script_class_of(0xAC00, none), 6);
    EXPECT_EQ(script_class_of(0x4E00, none), 7);
    EXPECT_EQ(script_class_of(0xA85, none), 19);
    EXPECT_EQ(script_class_of(0xE01, none), 17);
    EXPECT_EQ(script_class_of(0x1780, none), 18);
    EXPECT_EQ(script_class_of(0x3042, none), 0);
    const uint32_t thai = 1u << 24, latin_ext = 1u << 1;
    EXPECT_EQ(script_class_of(0xFFFF, {thai, 0, 0}), 17);
    EXPECT_EQ(script_class_of(0xE000, {thai | latin_ext, 0, 0}), 17);
    EXPECT_EQ(script_class_of(0xFFFF, {thai, 0, 1u << 16}), 0);
    // Arabic counts once whichever of its bits are set.
    EXPECT_EQ(script_class_of(0xFFFF, {1u << 13, 1u << 31, 1u << 3}), 5);
    EXPECT_EQ(script_class_of(0xFFFF, {0, (1u << 16) | (1u << 29), 0}), 7);
    EXPECT_EQ(script_class_of(0xFFFF, none), 0);
}

// The script of a code point found plainly: each script's ranges tested in turn.
ScriptClass plain_script_class(uint32_t c) {
    struct Row {
        ScriptClass cls;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    static const Row rows[] = {
        {1, {{0x20, 0x7F}, {0x80, 0xFF}, {0x100, 0x17F}, {0x180, 0x2AF}, {0x1D00, 0x1D7F}, {0x1E00, 0x1EFF},
             {0x2C60, 0x2C7F}, {0xA720, 0xA7FF}, {0xFB00, 0xFB06}}},
        {2, {{0x370, 0x3FF}, {0x1F00, 0x1FFF}, {0x2C80, 0x2CFF}}},
        {3, {{0x400, 0x52F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}}},
        {4, {{0x590, 0x5FF}, {0xFB1D, 0xFB4F}}},
        {5, {{0x600, 0x6FF}, {0x750, 0x77F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
        {6, {{0xAC00, 0xD7AF}}},
        {7, {{0x2E80, 0x2FD5}, {0x31C0, 0x31EF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xF9FF}}},
        {8, {{0x900, 0x97F}}},   {9, {{0x980, 0x9FF}}},   {10, {{0xA00, 0xA7F}}},  {19, {{0xA80, 0xAFF}}},
        {15, {{0xB00, 0xB7F}}},  {14, {{0xB80, 0xBFF}}},  {11, {{0xC00, 0xC7F}}},  {12, {{0xC80, 0xCFF}}},
        {13, {{0xD00, 0xD7F}}},  {16, {{0xD80, 0xDFF}}},  {17, {{0xE00, 0xE7F}}},  {18, {{0x1780, 0x17FF}}},
    };
    for (const auto& row : rows)
        for (auto [lo, hi] : row.ranges)
            if (c >= lo && c <= hi) return row.cls;
    return 0;
}

TEST(ScriptClass, EveryCodePointMatchesThePlainScanOfTheRanges) {
    // The private use area and 0xFFFF go by the unicode ranges instead, tested above.
    const std::array<uint32_t, 3> none{};
    for (uint32_t c = 0; c <= 0x110000; ++c) {
        if (c == 0xFFFF || (c >= 0xE000 && c <= 0xF8FF)) continue;
        ASSERT_EQ(script_class_of(c, none), plain_script_class(c)) << std::hex << c;
    }
    EXPECT_EQ(script_class_of(0xFFFFFFFFu, none), 0);
}

// A font of 1000 units per em: glyph 1 a 500-unit square, glyph 2 a taller box with
// advance 800, and composites built from them.
Buf square() { return simple_glyph({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}}, {}, 0, 500); }

struct PipelineFont {
    std::optional<OutlineFace> face;
    explicit PipelineFont(std::vector<Buf> composites, std::vector<std::pair<std::string, Buf>> extra = {},
                          std::vector<Buf> more_glyphs = {}, uint16_t functions = 0, uint16_t storage = 0) {
        TrueTypeParams s;
        s.glyphs = {Buf{}, square(), simple_glyph({{{100, 0}, {100, 900}, {300, 900}, {300, 0}}}, {}, 100, 900)};
        s.metrics = {{500, 0}, {520, 0}, {800, 100}};
        for (auto& c : composites) {
            s.glyphs.push_back(c);
            s.metrics.push_back({600, 0});
        }
        for (auto& g : more_glyphs) {
            s.glyphs.push_back(g);
            s.metrics.push_back({600, 0});
        }
        s.cmap_table = cmap({{3, 1, cmap4({{0x41, 0x42, int16_t(1 - 0x41), {}}})}});
        s.os2.ranges[0] = 1u << 24;
        s.extra = std::move(extra);
        s.functions = functions;
        s.storage = storage;
        face = parse_kept(truetype(s));
    }
};

int32_t advance(const GlyphOutline& o) {
    size_t p0 = o.point_count() - 8;
    return o.cur_x[p0 + 1] - o.cur_x[p0];
}

TEST(Pipeline, RendersASquareWithAndWithoutBorder) {
    PipelineFont f({});
    ASSERT_TRUE(f.face);
    SizeInstance inst = f.face->new_size_instance(10);
    ASSERT_TRUE(inst.hinting.has_value());
    EXPECT_EQ(inst.hinting->programs_failed, 0);
    EXPECT_EQ(inst.unicode_ranges[0], 1u << 24);
    auto b = inst.render_glyph(*f.face, 1, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 5);
    EXPECT_EQ(b->height, 5);
    EXPECT_EQ(b->left, 0);
    EXPECT_EQ(b->top, 4);
    EXPECT_EQ(b->coverage, std::vector<uint8_t>(25, 255));
    auto bordered = inst.render_glyph(*f.face, 1, 1);
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->width, 7);
    EXPECT_EQ(bordered->coverage[0], 0);        // the cross leaves corners empty
    EXPECT_EQ(bordered->coverage[1], 128);      // ring
    EXPECT_EQ(bordered->coverage[8], 255);      // body
    // Advance 520 units = 5.2 pixels, rounded to 5 on the hinted path.
    auto o = inst.load_outline(*f.face, 1);
    ASSERT_TRUE(o);
    EXPECT_EQ(advance(*o), 320);
    auto unrounded = inst.load_glyph_outline(*f.face, 1, false);
    EXPECT_EQ(advance(*unrounded), 333);
    // An empty glyph renders as an empty bitmap, not as no glyph.
    auto empty = inst.render_glyph(*f.face, 0, 2);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 0);
}

TEST(Pipeline, FontProgramsAndInstanceSwitching) {
    // A font with its own programs still renders: the programs never make it absent.
    Buf fpgm = {0xB0, 0x00, 0x2C, 0x2D}, prep = {0xB0, 0x01};
    PipelineFont f({}, {{"fpgm", fpgm}, {"prep", prep}, {"cvt ", Buf{0, 100, 0xFF, 0x9C}}}, {}, 1);
    ASSERT_TRUE(f.face);
    SizeInstance a = f.face->new_size_instance(10), b = f.face->new_size_instance(20);
    ASSERT_TRUE(a.hinting && b.hinting);
    EXPECT_NE(a.hinting->instance_id, b.hinting->instance_id);
    EXPECT_EQ(a.hinting->cvt_units, (std::vector<int16_t>{100, -100}));
    EXPECT_EQ(a.hinting->cvt, (std::vector<int32_t>{64, -64}));
    EXPECT_EQ(b.hinting->cvt, (std::vector<int32_t>{128, -128}));
    EXPECT_EQ(a.hinting->storage.size(), 4u);
    EXPECT_EQ(a.hinting->prep_begun, 1);
    EXPECT_EQ(last_prepared_instance(), b.hinting->instance_id);
    ASSERT_TRUE(a.render_glyph(*f.face, 1, 0));
    EXPECT_EQ(last_prepared_instance(), a.hinting->instance_id);
    a.hinting->cvt[0] = 999;  // a glyph program's change, discarded by the next switch
    ASSERT_TRUE(b.render_glyph(*f.face, 1, 0));
    ASSERT_TRUE(a.render_glyph(*f.face, 1, 0));
    EXPECT_EQ(a.hinting->cvt[0], 64);
    EXPECT_EQ(last_prepared_instance(), a.hinting->instance_id);
    // Stored and current graphics states hold the defaults after the control value program.
    EXPECT_EQ(a.hinting->stored_graphics_state.minimum_distance, 64);
    EXPECT_EQ(a.hinting->graphics_state.control_value_cut_in, 68);
}

// Glyph programs: SHPIX of point 0 by one pixel along x.
const Buf kMovePointZero = {0xB1, 0x00, 0x40, 0x38};
Buf moved_square() { return simple_glyph({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}}, kMovePointZero, 0, 500); }

TEST(Pipeline, OnePixelRunsTheFontProgramOnly) {
    // fpgm writes storage 0, prep storage 1; at one pixel per em prep does not run but
    // the control values are still rescaled.
    Buf fpgm = {0xB1, 0x00, 0x05, 0x42}, prep = {0xB1, 0x01, 0x07, 0x42};
    PipelineFont f({}, {{"fpgm", fpgm}, {"prep", prep}, {"cvt ", Buf{0x03, 0xE8}}}, {}, 0, 4);
    SizeInstance one = f.face->new_size_instance(1);
    ASSERT_EQ(one.hinting->programs_failed, 0);
    EXPECT_EQ(one.hinting->storage[0], 5);
    EXPECT_EQ(one.hinting->storage[1], 0);
    EXPECT_EQ(one.hinting->cvt, (std::vector<int32_t>{64}));
    SizeInstance twelve = f.face->new_size_instance(12);
    EXPECT_EQ(twelve.hinting->storage[0], 5);
    EXPECT_EQ(twelve.hinting->storage[1], 7);
}

TEST(Pipeline, InstructionControlFromTheControlValueProgram) {
    // Bit 0 alone stays in the stored copy: no glyph is hinted. With bit 1 the stored
    // copy keeps the defaults, so only the first load after prep is unhinted.
    const Buf bit0 = {0xB1, 0x01, 0x01, 0x8E}, bits01 = {0xB1, 0x01, 0x01, 0x8E, 0xB1, 0x02, 0x02, 0x8E};
    auto moved = [](const std::optional<GlyphOutline>& o) { return o->cur_x[0] - o->cur_x[1]; };
    PipelineFont off({}, {{"prep", bit0}}, {moved_square()});
    SizeInstance a = off.face->new_size_instance(10);
    EXPECT_EQ(moved(a.load_outline(*off.face, 3)), 0);
    EXPECT_EQ(moved(a.load_outline(*off.face, 3)), 0);
    EXPECT_EQ(advance(*a.load_outline(*off.face, 1)), 333);  // the unrounded advance
    PipelineFont once({}, {{"prep", bits01}}, {moved_square()});
    SizeInstance b = once.face->new_size_instance(10);
    EXPECT_EQ(moved(b.load_outline(*once.face, 3)), 0);
    EXPECT_EQ(moved(b.load_outline(*once.face, 3)), 64);
    // Without either bit the glyph program runs from the start.
    PipelineFont plain({}, {}, {moved_square()});
    SizeInstance c = plain.face->new_size_instance(10);
    EXPECT_EQ(moved(c.load_outline(*plain.face, 3)), 64);
}

TEST(Pipeline, InstanceSwitchesRunTheControlValueProgramAgain) {
    // prep adds 1 to storage 2: the count of its runs on that instance.
    const Buf prep = {0xB0, 0x02, 0xB0, 0x02, 0x43, 0xB0, 0x01, 0x60, 0x42};
    PipelineFont f({}, {{"prep", prep}}, {}, 0, 4);
    SizeInstance a = f.face->new_size_instance(10), b = f.face->new_size_instance(20);
    auto runs = [](const SizeInstance& i) { return i.hinting->storage[2]; };
    EXPECT_EQ(runs(a), 1);
    EXPECT_EQ(runs(b), 1);
    ASSERT_TRUE(a.load_outline(*f.face, 1));
    ASSERT_TRUE(b.load_outline(*f.face, 1));
    ASSERT_TRUE(a.load_outline(*f.face, 1));
    EXPECT_EQ(runs(a), 3);
    EXPECT_EQ(runs(b), 2);
    ASSERT_TRUE(a.load_outline(*f.face, 2));
    EXPECT_EQ(runs(a), 3);  // no switch, no run
}

TEST(Pipeline, ComponentProgramsRun) {
    // Glyph 3 is the square with its own program; glyph 4 a composite of it offset by 100 units.
    Component c = comp(3);
    c.arg1 = 100;
    PipelineFont f({}, {}, {moved_square(), composite_glyph({c})});
    SizeInstance inst = f.face->new_size_instance(10);
    auto o = inst.load_outline(*f.face, 4);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->cur_x[0], 64 + 64);  // the offset (1 px) and the component's move
    EXPECT_EQ(o->cur_x[1], 64);
}

TEST(Pipeline, CutShortFontProgramLeavesNoTrueTypeGlyph) {
    PipelineFont broken({}, {{"fpgm", Buf{0x21}}});
    SizeInstance inst = broken.face->new_size_instance(10);
    EXPECT_EQ(inst.hinting->programs_failed, 1);
    EXPECT_FALSE(inst.load_outline(*broken.face, 1).has_value());
    EXPECT_FALSE(inst.render_glyph(*broken.face, 1, 0).has_value());
    PipelineFont fine({});
    SizeInstance other = fine.face->new_size_instance(10);
    EXPECT_TRUE(other.render_glyph(*fine.face, 1, 0).has_value());
    // An endless glyph program is cut short: the glyph is absent, the next one loads.
    PipelineFont endless({}, {}, {simple_glyph({{{0, 0}, {0, 500}, {500, 0}}}, {0xB8, 0xFF, 0xFD, 0x1C})});
    SizeInstance e = endless.face->new_size_instance(10);
    EXPECT_FALSE(e.load_outline(*endless.face, 3).has_value());
    EXPECT_TRUE(e.load_outline(*endless.face, 1).has_value());
    EXPECT_FALSE(e.hinting->load_budget.has_value());
}

TEST(Pipeline, HintingStateSizedFromMaxp) {
    TrueTypeParams s;
    s.glyphs = {Buf{}, square()};
    s.twilight = 5;
    s.storage = 10;
    s.functions = 3;
    auto face = parse_kept(truetype(s));
    ASSERT_TRUE(face);
    SizeInstance inst = face->new_size_instance(12);
    ASSERT_TRUE(inst.hinting);
    const HintingState& h = *inst.hinting;
    EXPECT_EQ(h.twilight.point_count(), 5u);
    EXPECT_EQ(h.twilight.contour_starts, (std::vector<uint16_t>{0}));
    EXPECT_EQ(h.twilight.contour_ends, (std::vector<uint16_t>{4}));
    EXPECT_EQ(h.storage.size(), 10u);
    EXPECT_EQ(h.functions.size(), 3u);
    EXPECT_TRUE(h.cvt.empty());
    EXPECT_TRUE(h.font_program->empty());
    EXPECT_EQ(h.pixel_size, 12u);
    EXPECT_EQ(h.max_instruction_defs, 0);
}

TEST(Pipeline, OnePixelInstancesStillPrepare) {
    PipelineFont f({}, {{"prep", Buf{0xB0, 0x01}}, {"cvt ", Buf{0x03, 0xE8}}});
    SizeInstance one = f.face->new_size_instance(1);
    ASSERT_TRUE(one.hinting);
    EXPECT_EQ(one.hinting->programs_failed, 0);
    EXPECT_EQ(one.hinting->prep_begun, 1);
    EXPECT_EQ(one.hinting->cvt, (std::vector<int32_t>{64}));  // 1000 units at 1 px
    EXPECT_EQ(one.hinting->stored_graphics_state.delta_base, 9);
    auto b = one.render_glyph(*f.face, 1, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 1);
}

TEST(Pipeline, CompositeOffsetsMatchingMirroringAndMetrics) {
    Component offset = comp(1);
    offset.arg1 = 1000;
    offset.arg2 = 10;
    offset.flags = 0x0003 | 0x0004;  // rounded to whole pixels
    Component first = comp(1), matched = comp(1);
    matched.flags = 0x0001;  // point numbers
    matched.arg1 = 2;        // point 2 of the result (500, 500)
    matched.arg2 = 0;        // onto point 0 of the component
    Component mirrored = comp(1);
    mirrored.transform = {int16_t(-0x4000), int16_t(0x4000)};
    Component metrics = comp(2);
    metrics.flags = 0x0003 | 0x0200;
    metrics.arg1 = 100;
    PipelineFont f({composite_glyph({offset}), composite_glyph({first, matched}), composite_glyph({mirrored}),
                    composite_glyph({first, metrics})});
    ASSERT_TRUE(f.face);
    SizeInstance inst = f.face->new_size_instance(10);

    auto o = inst.load_outline(*f.face, 3);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->cur_x[0], 640);  // 1000 units = 10 px
    EXPECT_EQ(o->cur_y[0], 0);    // 10 units = 6.4 -> rounded to 0
    EXPECT_EQ(advance(*o), 384);  // the composite's own advance, 600 units

    auto m = inst.load_outline(*f.face, 4);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->point_count(), 16u);
    EXPECT_EQ(m->contour_starts, (std::vector<uint16_t>{0, 4}));
    EXPECT_EQ(m->contour_ends, (std::vector<uint16_t>{3, 7}));
    EXPECT_EQ(m->cur_x[4], m->cur_x[2]);
    EXPECT_EQ(m->cur_y[4], m->cur_y[2]);

    auto r = inst.load_outline(*f.face, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cur_x[2], -320);
    EXPECT_GT(advance(*r), 0);

    // Unhinted, so that the automatic hinter leaves the assembled outline as it is.
    auto u = inst.load_glyph_outline(*f.face, 6, false);
    ASSERT_TRUE(u);
    size_t p0 = u->point_count() - 8;
    // The component's advance (800 units) and origin (at 100 - 100 units), shifted by
    // its offset of 100 units.
    EXPECT_EQ(u->cur_x[p0], 64);
    EXPECT_EQ(advance(*u), 512);
    EXPECT_EQ(u->org_x, u->cur_x);
    EXPECT_TRUE(std::all_of(u->touch.begin(), u->touch.end(), [](uint8_t t) { return t == 0; }));
}

TEST(Pipeline, HostileCompositesEndAsNoGlyph) {
    // Glyph 3 refers to itself; glyph 4 to itself three times (exponential without a
    // budget); glyph 5 to a component that does not exist as a glyph outline.
    Component self = comp(3), wide = comp(4);
    W bad;
    bad.i16(1).i16(0).i16(0).i16(0).i16(0).u16(40);
    PipelineFont f({composite_glyph({self}), composite_glyph({wide, wide, wide}), composite_glyph({comp(6)}), bad.b});
    ASSERT_TRUE(f.face);
    SizeInstance inst = f.face->new_size_instance(12);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(inst.render_glyph(*f.face, 3, 0).has_value());
    EXPECT_FALSE(inst.render_glyph(*f.face, 4, 0).has_value());
    EXPECT_FALSE(inst.render_glyph(*f.face, 5, 0).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Pipeline, MeasureGlyphExtent) {
    PipelineFont f({});
    SizeInstance inst = f.face->new_size_instance(10);
    auto a = measure_glyph_extent(inst, *f.face, 'A', true);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (std::pair<int32_t, int32_t>{0, 320}));
    auto b = measure_glyph_extent(inst, *f.face, 'B', false);
    EXPECT_EQ(*b, (std::pair<int32_t, int32_t>{0, 576}));
    EXPECT_FALSE(measure_glyph_extent(inst, *f.face, 'Z', true).has_value());
}

// Outlines returned by value against those loaded into one kept outline, by two
// instances loading the same glyphs in the same order: every glyph of the installed
// faces, hinted and not, including composites of composites. The returned lists hold
// no more room than they use: they are allocated once, at their size.
TEST(Pipeline, OutlinesReturnedMatchThoseLoadedIntoAKeptOne) {
    for (const char* path : {testfonts::kDejaVuSans, testfonts::kLiberationSans}) {
        std::vector<uint8_t> bytes = testfonts::read_file(path);
        if (bytes.empty()) GTEST_SKIP() << path << " missing";
        auto face = OutlineFace::parse(bytes);
        ASSERT_TRUE(face);
        SizeInstance returning = face->new_size_instance(16), filling = face->new_size_instance(16);
        GlyphOutline kept;
        for (bool hint : {true, false}) {
            for (uint32_t g = 0; g < face->glyph_count; ++g) {
                const auto o = returning.load_glyph_outline(*face, uint16_t(g), hint);
                ASSERT_EQ(o.has_value(), filling.load_glyph_outline(*face, uint16_t(g), hint, kept)) << g;
                if (!o) continue;
                auto same_and_tight = [&](const auto& got, const auto& want, const char* list) {
                    EXPECT_EQ(got, want) << list << " of " << g << (hint ? " hinted" : "");
                    EXPECT_EQ(got.capacity(), got.size()) << list << " of " << g;
                };
                same_and_tight(o->cur_x, kept.cur_x, "cur_x");
                same_and_tight(o->cur_y, kept.cur_y, "cur_y");
                same_and_tight(o->org_x, kept.org_x, "org_x");
                same_and_tight(o->org_y, kept.org_y, "org_y");
                same_and_tight(o->orus_x, kept.orus_x, "orus_x");
                same_and_tight(o->orus_y, kept.orus_y, "orus_y");
                same_and_tight(o->on_curve, kept.on_curve, "on_curve");
                same_and_tight(o->touch, kept.touch, "touch");
                same_and_tight(o->contour_starts, kept.contour_starts, "contour_starts");
                same_and_tight(o->contour_ends, kept.contour_ends, "contour_ends");
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace ostrel::itype
