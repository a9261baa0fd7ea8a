// The automatic hinter over the installed Debian fonts: the reference heights the
// set-up measures against FreeType's unhinted outlines, properties of every hinted
// glyph at every size from 9 to 48 px, the push budget of CJK fonts, and a loose
// comparison with FreeType's own automatic hinter.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "itype/autohint.hpp"
#include "itype/glyph.hpp"
#include "real_fonts.hpp"

namespace ostrel::itype {
namespace {

using namespace testfonts;

// The paths point at fixed system locations. Each test asserts that its font parsed, so a font
// that yields no bytes makes the test fail and not skip.
const char* kNotoDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
const char* kNotoThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
const char* kNotoArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const char* kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// A stride of 1 means that every glyph is wanted. The same switch then widens the size list and
// sets the glyph strides of the tests below to 1.
bool full_run() { return cjk_stride() == 1; }

// Sizes 9 to 48; every third in a normal run.
std::vector<uint16_t> hint_sizes() {
    std::vector<uint16_t> s;
    // A normal run gives 9, 12, 15 and so on to 48, which is 14 sizes; a full run gives all 40.
    // The step of 3 shares no factor with the strides 5, 7 and 173 used below, and the px % stride
    // starting points rely on that.
    for (uint16_t px = 9; px <= 48; px += full_run() ? 1 : 3) s.push_back(px);
    return s;
}

// FreeType's unhinted lowest and highest y of a character's glyph (26.6), the way
// the set-up measures it.
std::optional<std::pair<int32_t, int32_t>> ft_extent(FT_Face face, char32_t c) {
    FT_UInt g = FT_Get_Char_Index(face, FT_ULong(c));
    // Index 0 is FreeType's answer for a character the font does not map. That gives nullopt,
    // which keeps a missing glyph apart from a blank one, whose extent is 0 to 0.
    if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    const FT_Outline& o = face->glyph->outline;
    // Fewer than three points enclose no area, so the glyph counts as having no height, wherever
    // its points lie.
    if (o.n_points < 3) return std::pair<int32_t, int32_t>{0, 0};
    // Both bounds start at the first point and not at 0; otherwise a glyph lying wholly above the
    // baseline would report 0 as its bottom. Off-curve control points count too, so the result can
    // reach beyond the ink.
    int32_t lo = int32_t(o.points[0].y), hi = lo;
    for (int i = 1; i < o.n_points; ++i) {
        lo = std::min(lo, int32_t(o.points[i].y));
        hi = std::max(hi, int32_t(o.points[i].y));
    }
    return std::pair<int32_t, int32_t>{lo, hi};
}

// One measured height in 26.6 units from both sides; the name serves only the failure message.
struct Reference {
    const char* name;
    int32_t ours;
    int32_t theirs;
};

void expect_references(const std::vector<Reference>& refs) {
    // One unit is 1/64 pixel, which leaves room for a rounding difference between the two scalers:
    // 700 against 701 passes, 700 against 702 fails.
    for (const auto& r : refs) EXPECT_LE(std::abs(r.ours - r.theirs), 1) << r.name << ": " << r.ours << " vs " << r.theirs;
}

// Keeps the file's bytes beside the parsed face, because the tests hand the same buffer to
// FreeType and both sides must read the same font.
struct Loaded {
    std::vector<uint8_t> bytes;
    std::optional<OutlineFace> face;
    explicit Loaded(const char* path) : bytes(read_file(path)) {
        // An empty buffer is never parsed and leaves face unset, which the ASSERT_TRUE in each
        // test then catches.
        if (!bytes.empty()) face = OutlineFace::parse(bytes);
    }
};

TEST(AutoHintOracle, LatinAndHangulReferencesMatchUnhintedFreeType) {
    for (const char* path : {kDejaVuSans, kDejaVuExtraLight, kNotoCjk}) {
        Loaded f(path);
        ASSERT_TRUE(f.face) << path;
        FreeType ft(f.bytes);
        ASSERT_NE(ft.face, nullptr);
        for (uint16_t px : {12, 24, 40}) {
            SCOPED_TRACE(fmt::format("{} at {} px", path, px));
            // A width of 0 tells FreeType to use the height for both directions. The size is state
            // on the face, so this must run before anything is measured through ft_extent.
            ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, px), 0);
            SizeInstance inst = f.face->new_size_instance(px);
            ASSERT_EQ(inst.auto_hint, 1);
            const AutoHintState& s = inst.auto_hint_state;
            auto top = [&](char32_t c) { return ft_extent(ft.face, c)->second; };
            auto bottom = [&](char32_t c) { return ft_extent(ft.face, c)->first; };
            // The flat heights are the lowest top and the highest bottom of the group, so tops of
            // 700, 702 and 701 give 700. Each seed is the worst possible value, so the first
            // letter replaces it.
            int32_t cap = INT32_MAX, base = INT32_MIN, xh = INT32_MAX;
            for (char32_t c : std::u32string_view(U"BEHTZ")) {
                cap = std::min(cap, top(c));
                base = std::max(base, bottom(c));
            }
            for (char32_t c : std::u32string_view(U"wxyz")) xh = std::min(xh, top(c));
            expect_references({{"cap height", s.cap_height, cap},
                               {"baseline", s.baseline, base},
                               {"cap overshoot", s.cap_overshoot, top(U'O')},
                               {"baseline undershoot", s.baseline_undershoot, bottom(U'O')},
                               {"x-height", s.x_height, xh},
                               {"x overshoot", s.x_overshoot, top(U'o')}});
            // This compares pointers and not text. It works because the loop copies the very
            // pointers named in its list; a path built at run time would not match.
            if (path == kNotoCjk) {
                ASSERT_NE(inst.unicode_ranges[1] & 0x01000000u, 0u) << "the face covers Hangul";
                expect_references({{"Hangul reference top", s.hangul_ref_top, top(U'\uD4F0')},
                                   {"Hangul reference bottom", s.hangul_ref_bottom, bottom(U'\uD4F0')},
                                   {"Hangul top", s.hangul_top, top(U'\uAC00')},
                                   {"Hangul bottom", s.hangul_bottom, bottom(U'\uAC00')}});
                // The CJK heights are only checked for having been measured; no FreeType value is
                // set against them here.
                EXPECT_NE(s.cjk_top, kUnmeasured);
                EXPECT_NE(s.cjk_stem_top, kUnmeasured);
            }
        }
    }
}

TEST(AutoHintOracle, ScriptReferencesMatchUnhintedFreeType) {
    struct ScriptFont {
        const char* path;
        // Each entry holds a label, the slot in script_values, the character measured for it and
        // which end of its extent counts.
        std::vector<std::tuple<const char*, ScriptValue, char32_t, bool>> values;  // top when true
    };
    const ScriptFont fonts[] = {
        {kNotoDevanagari, {{"Devanagari top", kDevanagariTop, U'\u093E', true},
                           {"Devanagari bottom", kDevanagariBottom, U'\u093E', false}}},
        {kNotoThai, {{"Thai top a", kThaiTopA, U'\u0E01', true},
                     {"Thai top b", kThaiTopB, U'\u0E40', true},
                     {"Thai bottom a", kThaiBottomA, U'\u0E07', false},
                     {"Thai bottom b", kThaiBottomB, U'\u0E1A', false}}},
        {kNotoArabic, {{"Arabic bottom", kArabicBottom, U'\u062A', false}}},
    };
    for (const auto& sf : fonts) {
        Loaded f(sf.path);
        ASSERT_TRUE(f.face) << sf.path;
        FreeType ft(f.bytes);
        for (uint16_t px : {16, 40}) {
            SCOPED_TRACE(fmt::format("{} at {} px", sf.path, px));
            ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, px), 0);
            SizeInstance inst = f.face->new_size_instance(px);
            for (const auto& [name, index, c, is_top] : sf.values) {
                auto e = ft_extent(ft.face, c);
                ASSERT_TRUE(e) << name;
                if (is_top) {
                    // A positive top shows that the slot was really filled and not left at 0.
                    // Bottoms get no such check, since 0 or less is an ordinary value for them.
                    EXPECT_GT(inst.auto_hint_state.script_values[index], 0) << name << ": the range bit is set";
                }
                expect_references({{name, inst.auto_hint_state.script_values[index], is_top ? e->second : e->first}});
            }
        }
    }
}

TEST(AutoHintProperties, DejaVuExtraLightHintsEveryGlyphNearItsPlace) {
    Loaded f(kDejaVuExtraLight);
    ASSERT_TRUE(f.face);
    const uint32_t stride = full_run() ? 1 : 5;
    for (uint16_t px : hint_sizes()) {
        SCOPED_TRACE(fmt::format("{} px", px));
        SizeInstance inst = f.face->new_size_instance(px);
        ASSERT_EQ(inst.auto_hint, 1);
        // Flat tops and bottoms land on whole pixels.
        for (char32_t c : std::u32string_view(U"BEHTZxz")) {
            auto o = inst.load_glyph_outline(*f.face, f.face->glyph_index(uint32_t(c)), true);
            ASSERT_TRUE(o);
            // The phantom points sit at the end of the point list and carry metrics, not ink, so
            // they are cut off before the extremes are sought.
            size_t n = o->point_count() - kPhantomCount;
            auto [lo, hi] = std::minmax_element(o->cur_y.begin(), o->cur_y.begin() + n);
            // The low six bits are the fraction of a 26.6 value, so a result of 0 means a whole
            // pixel. This holds below the baseline too: -64 & 63 is 0, while -60 & 63 is 4.
            EXPECT_EQ(*hi & 63, 0) << char(c) << " top " << *hi;
            EXPECT_EQ(*lo & 63, 0) << char(c) << " bottom " << *lo;
        }
        uint32_t far = 0;
        // The start moves with the size, so different sizes test different glyphs. With stride 5,
        // sizes 9, 12, 15, 18 and 21 start at glyphs 4, 2, 0, 3 and 1 and together cover the whole
        // font.
        for (uint32_t g = px % stride; g < f.face->glyph_count; g += stride) {
            auto hinted = inst.load_glyph_outline(*f.face, uint16_t(g), true);
            auto plain = inst.load_glyph_outline(*f.face, uint16_t(g), false);
            // Hinting may move points but must not decide whether a glyph loads.
            ASSERT_EQ(hinted.has_value(), plain.has_value()) << g;
            if (!hinted) continue;
            // Accents (contours entirely above the x-height) may be lifted a pixel off
            // the letter and stretched to two pixels: they get a pixel more.
            for (size_t c = 0; c < plain->contour_count(); ++c) {
                // Contour ends are inclusive, hence the + 1 on the end iterator below and the <=
                // in the point loop.
                size_t s0 = plain->contour_starts[c], e0 = plain->contour_ends[c];
                int32_t bottom = *std::min_element(plain->cur_y.begin() + s0, plain->cur_y.begin() + e0 + 1);
                // In 26.6 units 128 is two pixels and 192 is three. The unhinted bottom decides,
                // so a contour that starts exactly at the x-height still gets the tighter bound.
                int32_t y_bound = bottom > inst.auto_hint_state.x_height ? 192 : 128;
                for (size_t i = s0; i <= e0; ++i) {
                    if (std::abs(hinted->cur_x[i] - plain->cur_x[i]) > 128 ||
                        std::abs(hinted->cur_y[i] - plain->cur_y[i]) > y_bound) {
                        // Every stray point is counted, but only the first five at each size are
                        // printed, so that one broken glyph does not flood the log.
                        if (++far <= 5) ADD_FAILURE() << "glyph " << g << " point " << i << " moved too far";
                    }
                }
            }
        }
        EXPECT_EQ(far, 0u);
    }
}

TEST(AutoHintProperties, ScriptLinesAndDotsOnInstructedFonts) {
    // Their glyphs run their own programs; the hinter is run on their scaled outlines
    // with each glyph's script class instead.
    for (const char* path : {kNotoDevanagari, kNotoThai, kNotoArabic}) {
        Loaded f(path);
        ASSERT_TRUE(f.face) << path;
        const uint32_t stride = full_run() ? 1 : 7;
        uint32_t far = 0, fitted = 0;
        for (uint16_t px : hint_sizes()) {
            SizeInstance inst = f.face->new_size_instance(px);
            for (uint32_t g = px % stride; g < f.face->glyph_count; g += stride) {
                auto plain = inst.load_glyph_outline(*f.face, uint16_t(g), false);
                // Blank glyphs have nothing to move, and leaving them out keeps them from
                // inflating the fitted count.
                if (!plain || plain->contour_count() == 0) continue;
                uint32_t c = f.face->code_point_of_glyph(uint16_t(g));
                ScriptClass cls = script_class_of(c, inst.unicode_ranges);
                // The hinter works in place, so it gets a copy and plain stays as the yardstick.
                // The state is copied as well, so that whatever one glyph changes in it cannot
                // reach the next and the order of glyphs does not matter.
                GlyphOutline hinted = *plain;
                AutoHintState state = inst.auto_hint_state;
                run_auto_hinter(hinted, cls, c, state);
                ++fitted;
                // Dots may be pushed a pixel apart on top of their centring: 3 px.
                for (size_t i = 0; i + kPhantomCount < hinted.point_count(); ++i) {
                    // The loop adds kPhantomCount on the left rather than subtracting it from the
                    // unsigned point count, which would wrap for a shorter outline.
                    if (std::abs(hinted.cur_x[i] - plain->cur_x[i]) > 192 || std::abs(hinted.cur_y[i] - plain->cur_y[i]) > 192) {
                        if (++far <= 5) ADD_FAILURE() << path << " glyph " << g << " at " << px << " px moved too far";
                    }
                }
            }
        }
        // Guards against an empty pass: with hardly any glyphs fitted, the zero below would prove
        // nothing.
        EXPECT_GT(fitted, 100u) << path;
        EXPECT_EQ(far, 0u) << path;
    }
}

TEST(AutoHintProperties, CjkFontsNeverSpendThePushBudget) {
    for (const char* path : {kNotoCjk, kDroidFallback}) {
        Loaded f(path);
        ASSERT_TRUE(f.face) << path << " (fonts-droid-fallback and fonts-noto-cjk)";
        // The counter keeps running across fonts and tests, so only its growth matters. It is read
        // before any size instance is made, which puts the set-up's own hinting under the check as
        // well.
        const uint64_t spent = cjk_push_budgets_spent();
        // At stride 173 the 9 px pass takes glyphs 9, 182, 355 and so on, and the 12 px pass 12,
        // 185, 358, so no two sizes of a normal run share a glyph.
        const uint32_t stride = full_run() ? 1 : 173;
        uint32_t hinted = 0;
        for (uint16_t px : hint_sizes()) {
            SizeInstance inst = f.face->new_size_instance(px);
            ASSERT_EQ(inst.auto_hint, 1) << path << " at " << px;
            for (uint32_t g = px % stride; g < f.face->glyph_count; g += stride) {
                // A glyph that does not render is tolerated and adds 0; the count only has to show
                // that some did.
                auto o = inst.render_glyph(*f.face, uint16_t(g), 0);
                hinted += o.has_value();
            }
        }
        EXPECT_GT(hinted, 0u);
        EXPECT_EQ(cjk_push_budgets_spent(), spent) << path;
    }
}

TEST(AutoHintSmoke, InkRowsAgreeWithFreeTypesAutomaticHinter) {
    Loaded f(kDejaVuExtraLight);
    ASSERT_TRUE(f.face);
    FreeType ft(f.bytes);
    uint32_t agree = 0, total = 0;
    for (uint16_t px = 12; px <= 32; ++px) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, px), 0);
        SizeInstance inst = f.face->new_size_instance(px);
        for (char32_t c : std::u32string_view(U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
            // The index from our own face is used for both renderers, so a difference in character
            // mapping cannot pass for a difference in hinting.
            uint16_t g = f.face->glyph_index(uint32_t(c));
            auto ours = inst.render_glyph(*f.face, g, 0);
            ASSERT_TRUE(ours);
            // FT_LOAD_FORCE_AUTOHINT makes FreeType use its automatic hinter even where the font
            // brings its own instructions.
            ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER), 0);
            int top = ft.face->glyph->bitmap_top, bottom = top - int(ft.face->glyph->bitmap.rows);
            // Our top is one less than FreeType's bitmap_top for the same ink, hence the + 1. A
            // top of 8 with a height of 9 becomes 9 and 0, the form in which FreeType's edges are
            // held above.
            int our_top = ours->top + 1, our_bottom = our_top - ours->height;
            ++total;
            // A glyph agrees only when both its top and its bottom are within a pixel; one good
            // edge does not count.
            agree += std::abs(top - our_top) <= 1 && std::abs(bottom - our_bottom) <= 1;
        }
    }
    double rate = double(agree) / double(total);
    RecordProperty("agreement", fmt::format("{:.3f}", rate));
    std::printf("ink rows within 1 px of FreeType's automatic hinter: %u of %u (%.1f%%)\n", agree, total, 100 * rate);
    // 21 sizes of 52 letters make 1092 glyphs, so at least 1038 must agree and up to 54 may
    // differ.
    EXPECT_GE(rate, 0.95);
}

}  // namespace
}  // namespace ostrel::itype
