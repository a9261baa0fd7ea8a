// Composite components kept per size instance: a component taken from the kept ones
// loads as a new run of its program would, in hand-made fonts whose programs read and
// write control values and storage, and over the composites of the installed fonts.

#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "itype/glyph.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfont;

const std::vector<P> kSquare = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};

// Glyph programs over the square: SHPIX of point 0 by control value 0, WCVTP of 128
// into control value 0, and WS of 7 into storage 1.
const Buf kShiftByControlValue = {0xB1, 0x00, 0x00, 0x45, 0x38};
const Buf kWriteControlValue = {0xB1, 0x00, 0x80, 0x44};
const Buf kWriteStorage = {0xB1, 0x01, 0x07, 0x42};

// Glyph 1 (a square of `side` units) shifts by control value 0, glyph 2 is a composite of it, glyph 3 writes
// control value 0, glyph 4 writes storage 1, glyph 5 is a composite of glyph 4, and
// glyph 6 a composite of glyph 1 twice. Control value 0 is 100 units, one pixel at 10.
std::optional<OutlineFace> programs_font(int16_t side = 500) {
    const std::vector<P> first = {{0, 0}, {0, side}, {side, side}, {side, 0}};
    TrueTypeParams s;
    s.glyphs = {Buf{},
                simple_glyph({first}, kShiftByControlValue, 0, side),
                composite_glyph({comp(1)}),
                simple_glyph({kSquare}, kWriteControlValue, 0, 500),
                simple_glyph({kSquare}, kWriteStorage, 0, 500),
                composite_glyph({comp(4)}),
                composite_glyph({comp(1), comp(1)})};
    s.extra = {{"cvt ", Buf{0x00, 0x64}}};
    s.storage = 4;
    return parse_kept(truetype(s));
}

TEST(ComponentCache, KeptComponentsFollowTheValuesTheirProgramsRead) {
    auto face = programs_font();
    ASSERT_TRUE(face);
    SizeInstance inst = face->new_size_instance(10);
    HintingState& hs = *inst.hinting;
    auto shift = [&](uint16_t g) {
        auto o = inst.load_outline(*face, g);
        return o ? o->cur_x[0] - o->cur_x[1] : -1;
    };
    struct Step {
        uint16_t load_first;  // 0 for none
        int32_t set_control_value;  // -1 to leave it
        int32_t want;
    };
    const Step steps[] = {
        {0, -1, 64},    // loaded and kept
        {0, -1, 64},    // from the kept component
        {3, -1, 128},   // another glyph changed what it reads
        {0, -1, 128},
        {0, 32, 32},    // so did the size instance's owner
        {0, -1, 32},
    };
    for (const Step& s : steps) {
        if (s.load_first) {
            ASSERT_TRUE(inst.load_outline(*face, s.load_first));
        }
        if (s.set_control_value >= 0) hs.cvt[0] = s.set_control_value;
        EXPECT_EQ(shift(2), s.want) << "after glyph " << s.load_first << ", value " << s.set_control_value;
    }
}

TEST(ComponentCache, KeptComponentsWriteAndTakeTheBudgetAsTheirRuns) {
    auto face = programs_font();
    ASSERT_TRUE(face);
    SizeInstance inst = face->new_size_instance(10);
    HintingState& hs = *inst.hinting;
    // The component's write is made again by each load, kept or not.
    for (int load = 0; load < 3; ++load) {
        hs.storage[1] = 0;
        ASSERT_TRUE(inst.load_outline(*face, 5));
        EXPECT_EQ(hs.storage[1], 7) << load;
    }
    // Each run of glyph 1's program takes three instructions of the load's budget: two
    // kept components need six, and fail with five as two runs would.
    ASSERT_TRUE(inst.load_outline(*face, 2));
    for (uint32_t budget : {5u, 6u, 5u, 6u}) {
        hs.run_budget = budget;
        EXPECT_EQ(inst.load_outline(*face, 6).has_value(), budget >= 6) << budget;
    }
}

TEST(ComponentCache, KeptComponentsBelongToTheirFace) {
    // An instance asked for another face's composite loads that face's component.
    auto face = programs_font(), other = programs_font(300);
    ASSERT_TRUE(face && other);
    SizeInstance inst = face->new_size_instance(10), unused = face->new_size_instance(10);
    ASSERT_TRUE(inst.load_outline(*face, 2));
    auto o = inst.load_outline(*other, 2), want = unused.load_outline(*other, 2);
    ASSERT_TRUE(o && want);
    EXPECT_EQ(o->cur_y, want->cur_y);
    EXPECT_EQ(o->cur_y[1], 192);  // 300 units at 10 px
}

// Every composite of the installed font at each size, loaded in turn by one instance
// that keeps its components and by one whose kept components are all made stale
// before each load: both see the same sequence of loads, so the outlines must match.
void expect_kept_components_match_new_loads(const char* path) {
    std::vector<uint8_t> bytes = testfonts::read_file(path);
    if (bytes.empty()) GTEST_SKIP() << path << " missing";
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face);
    std::vector<uint16_t> composites;
    OutlineFace::CompositeGlyph record;
    for (uint32_t g = 0; g < face->glyph_count; ++g)
        if (face->read_composite_glyph(uint16_t(g), record)) composites.push_back(uint16_t(g));
    ASSERT_FALSE(composites.empty());
    for (uint16_t px : {9, 16, 33}) {
        SizeInstance kept = face->new_size_instance(px), fresh = face->new_size_instance(px);
        std::vector<std::optional<GlyphOutline>> from_kept;
        for (uint16_t g : composites) from_kept.push_back(kept.load_outline(*face, g));
        for (size_t i = 0; i < composites.size(); ++i) {
            ++fresh.hinting->generation;
            auto o = fresh.load_outline(*face, composites[i]);
            const auto& k = from_kept[i];
            ASSERT_EQ(o.has_value(), k.has_value()) << composites[i] << " at " << px;
            if (!o) continue;
            ASSERT_EQ(o->cur_x, k->cur_x) << composites[i] << " at " << px;
            ASSERT_EQ(o->cur_y, k->cur_y) << composites[i] << " at " << px;
            ASSERT_EQ(o->org_x, k->org_x) << composites[i] << " at " << px;
            ASSERT_EQ(o->org_y, k->org_y) << composites[i] << " at " << px;
            ASSERT_EQ(o->orus_x, k->orus_x) << composites[i] << " at " << px;
            ASSERT_EQ(o->touch, k->touch) << composites[i] << " at " << px;
            ASSERT_EQ(o->on_curve, k->on_curve) << composites[i] << " at " << px;
            ASSERT_EQ(o->contour_ends, k->contour_ends) << composites[i] << " at " << px;
        }
        EXPECT_EQ(kept.hinting->cvt, fresh.hinting->cvt) << px;
        EXPECT_EQ(kept.hinting->storage, fresh.hinting->storage) << px;
    }
}

TEST(ComponentCache, KeptComponentsMatchNewLoadsInInstalledFonts) {
    for (const char* path : {testfonts::kDejaVuSans, testfonts::kLiberationSans}) {
        SCOPED_TRACE(path);
        expect_kept_components_match_new_loads(path);
    }
}

}  // namespace
}  // namespace ostrel::itype
