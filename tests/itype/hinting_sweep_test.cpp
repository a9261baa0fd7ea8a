// Real fonts through the interpreter: every program of the installed DejaVu,
// Liberation and Noto Sans fonts runs at every tested size without being cut short,
// and every glyph loads hinted, except the glyphs whose own programs are at fault
// (listed with the reason). FreeType's version 35 interpreter gives the hinted
// advances a loose check.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <set>
#include <string>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "itype/glyph.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfonts;

const char* kFontDir = "/usr/share/fonts/truetype/";

struct SweepFont {
    const char* path;
    // Glyphs whose own program fails, by a fault of the font, at some sizes.
    std::set<uint16_t> faulty;
};

// Every glyph listed here fails by its own program's fault, and FreeType's version 35
// interpreter refuses each of them too when asked to be pedantic:
// - DejaVu Sans 530: its second DELTAP1 counts 21 pairs while the program pushed
//   only 18.
// - DejaVu Sans Bold 1327 and 5075: at 10 px and below, SHPIX names point 33 of a
//   glyph of 24 points (32 with the phantom points).
// - DejaVu Serif 321 and 1573: at 21 px, SHZ is given 26 as its zone number.
// - Noto Sans (118 glyphs, at 24 of the sizes): the glyph programs of one style take
//   control value 15, which the control value program fills with a blue-zone
//   rounding ratio, as an index into the control values; at those sizes the index
//   lies past the end of the 150-entry table.
const SweepFont kSweepFonts[] = {
    {"dejavu/DejaVuSans.ttf", {530}},
    {"dejavu/DejaVuSans-Bold.ttf", {1327, 5075}},
    {"dejavu/DejaVuSerif.ttf", {321, 1573}},
    {"dejavu/DejaVuSansMono.ttf", {}},
    {"liberation2/LiberationSans-Regular.ttf", {}},
    {"liberation2/LiberationSerif-Regular.ttf", {}},
    {"liberation2/LiberationMono-Regular.ttf", {}},
    {"noto/NotoSans-Regular.ttf",
     {0,    540,  541,  542,  543,  545,  568,  569,  1863, 1865, 1866, 1867, 1871, 1894, 1895, 1896, 1897, 1900,
      1901, 1902, 1910, 1911, 1912, 1913, 2438, 2439, 2440, 2441, 2442, 2445, 2446, 2447, 2448, 2449, 2450, 2453,
      2454, 2456, 2457, 2458, 2459, 2460, 2461, 2464, 2465, 2466, 2472, 2473, 2474, 2475, 2476, 2477, 2478, 2479,
      2480, 2481, 2482, 2760, 2787, 2789, 2799, 2805, 2806, 2807, 2809, 2810, 2813, 2814, 2815, 2816, 2817, 2818,
      2820, 2821, 2822, 2824, 2966, 2967, 2968, 2969, 2970, 2971, 2972, 2973, 2974, 2975, 2976, 2977, 2978, 2979,
      2980, 2981, 2982, 2983, 2986, 2988, 3089, 3090, 3091, 3168, 3175, 3176, 3177, 3178, 3179, 3180, 3181, 3223,
      3224, 3288, 3289, 3290, 3291, 3292, 3293, 3294, 3295, 3296}},
};

std::vector<uint16_t> sweep_sizes() {
    std::vector<uint16_t> sizes;
    for (uint16_t s = 6; s <= 72; ++s) sizes.push_back(s);
    for (uint16_t s : {96, 128, 200}) sizes.push_back(s);
    return sizes;
}

// The whole sweep with OSTREL_ITYPE_FULL; otherwise every 61st glyph (offset by the
// size, so that the sizes together reach most glyphs).
uint32_t sweep_stride() { return cjk_stride() == 1 ? 1 : 61; }

class HintingSweep : public ::testing::TestWithParam<SweepFont> {};

TEST_P(HintingSweep, EveryProgramRunsAndEveryGlyphLoads) {
    const SweepFont& f = GetParam();
    std::string path = std::string(kFontDir) + f.path;
    auto bytes = read_file(path.c_str());
    ASSERT_FALSE(bytes.empty()) << path << " is not installed (make deps)";
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face && face->is_truetype());
    const uint32_t stride = sweep_stride();
    std::vector<std::string> failures;
    for (uint16_t size : sweep_sizes()) {
        SizeInstance inst = face->new_size_instance(size);
        ASSERT_TRUE(inst.hinting);
        ASSERT_EQ(inst.hinting->programs_failed, 0) << path << " at " << size << " px";
        for (uint32_t g = size % stride; g < face->glyph_count; g += stride) {
            if (inst.load_outline(*face, uint16_t(g))) continue;
            if (f.faulty.count(uint16_t(g))) continue;
            failures.push_back(fmt::format("glyph {} at {} px", g, size));
        }
    }
    for (size_t i = 0; i < failures.size() && i < 10; ++i) ADD_FAILURE() << path << ": " << failures[i];
    EXPECT_TRUE(failures.empty()) << path << ": " << failures.size() << " failures";
}

INSTANTIATE_TEST_SUITE_P(RealFonts, HintingSweep, ::testing::ValuesIn(kSweepFonts),
                         [](const auto& info) {
                             std::string n = info.param.path;
                             n = n.substr(n.find('/') + 1);
                             n = n.substr(0, n.find('.'));
                             std::erase_if(n, [](char c) { return c == '-'; });
                             return n;
                         });

// Hinted advances of the instructed glyphs against FreeType's version 35 interpreter.
// Each glyph starts from the state the control value program left: some DejaVu
// glyph programs overwrite control values for good (2998 and 3093 write 40 pixels
// into control values 15 and 28 at every size), which this engine keeps until the
// next control value program and FreeType does not. `differs` lists the glyphs whose
// advance differs by design: DejaVu Sans 1319 lists its DELTAP1 pairs in descending
// size from the deepest, so this engine's search stops before the pairs of 16 px.
void compare_advances(const char* file, std::set<std::pair<uint32_t, uint16_t>> differs = {}) {
    std::string path = std::string(kFontDir) + file;
    auto bytes = read_file(path.c_str());
    ASSERT_FALSE(bytes.empty()) << path;
    auto face = OutlineFace::parse(bytes);
    ASSERT_TRUE(face);
    FreeType ft(bytes);
    ASSERT_NE(ft.face, nullptr);
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    ASSERT_EQ(FT_Property_Set(ft.lib, "truetype", "interpreter-version", &version), 0);
    // The property applies to faces opened after it: open the face again.
    FT_Done_Face(ft.face);
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, bytes.data(), FT_Long(bytes.size()), 0, &ft.face), 0);
    const uint32_t stride = cjk_stride() == 1 ? 1 : 7;
    for (uint16_t size : {12, 16, 24, 40}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, size), 0);
        SizeInstance inst = face->new_size_instance(size), other = face->new_size_instance(size + 1);
        uint32_t compared = 0, bad = 0;
        for (uint32_t g = 0; g < face->glyph_count; g += stride) {
            auto simple = face->load_simple_glyph(uint16_t(g));
            if (!simple || simple->instructions.empty() || simple->outline.contour_count() == 0) continue;
            if (differs.count({g, size})) continue;
            (void)other.load_outline(*face, 0);  // the switch back runs the control value program again
            auto ours = inst.load_outline(*face, uint16_t(g));
            if (!ours) continue;  // the sweep above accounts for these
            ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT), 0);
            size_t p0 = ours->point_count() - 8;
            int32_t advance = ours->cur_x[p0 + 1] - ours->cur_x[p0];
            int32_t theirs = int32_t(ft.face->glyph->advance.x);
            ++compared;
            if (std::abs(advance - theirs) > 64 && ++bad <= 10)
                ADD_FAILURE() << file << " glyph " << g << " at " << size << " px: " << advance << " vs " << theirs;
        }
        EXPECT_GT(compared, 20u);
        EXPECT_EQ(bad, 0u) << file << " at " << size << " px";
    }
}

TEST(HintedAdvances, DejaVuSansAgreesWithFreeType35) { compare_advances("dejavu/DejaVuSans.ttf", {{1319, 16}}); }
TEST(HintedAdvances, LiberationSansAgreesWithFreeType35) { compare_advances("liberation2/LiberationSans-Regular.ttf"); }

}  // namespace
}  // namespace ostrel::itype
