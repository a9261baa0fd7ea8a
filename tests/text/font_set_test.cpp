// The font set: font order, selection and substitution, advances from the outline
// engine and the metric font, kerning gates, and the fallback-font loader.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "../itype/font_builder.hpp"
#include "../itype/real_fonts.hpp"
#include "assets/asset_store.hpp"
#include "assets/system_fallback_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "text/font_set.hpp"
#include "text_fixtures.hpp"

namespace ostrel::text::test {
namespace {

namespace tf = itype::testfont;

FontSet dejavu_set() {
    auto set = FontSet::from_font_file(font_bytes(kDejaVuSans));
    EXPECT_TRUE(set) << set.error().chain();
    return std::move(*set);
}

TEST(FontSet, FontOrderFollowsTheKindPreferences) {
    FontSet set = dejavu_set();
    const auto bytes = font_bytes(kDejaVuSans);
    for (uint8_t kind = 1; kind <= 4; ++kind) ASSERT_TRUE(set.add_fallback_font(bytes, kind));
    struct Case {
        uint8_t kind;
        std::vector<size_t> order;
    };
    for (const Case& c : {Case{0, {0, 1, 2, 3, 4}}, Case{1, {1, 0, 2, 3, 4}}, Case{2, {0, 1, 2, 3, 4}},
                          Case{3, {2, 0, 1, 3, 4}}})
        EXPECT_EQ(set.font_order(c.kind), c.order) << "kind " << int(c.kind);

    // A host's custom font stays first; only the others are sorted.
    FontSet custom = dejavu_set();
    ASSERT_TRUE(custom.add_fallback_font(bytes, 0));
    ASSERT_TRUE(custom.add_fallback_font(bytes, 1));
    custom.custom_primary = 1;
    EXPECT_EQ(custom.font_order(1), (std::vector<size_t>{0, 2, 1}));
    custom.custom_primary = 0;
    EXPECT_EQ(custom.font_order(1), (std::vector<size_t>{2, 0, 1}));
}

TEST(FontSet, RejectsWhatTheMetricFontCannotRead) {
    const std::vector<uint8_t> junk(64, 7);
    auto set = FontSet::from_font_file(junk);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message(), "invalid font: no head table");
    // A font without a character map.
    const auto no_cmap = tf::sfnt({{"head", tf::head()}, {"hhea", tf::hhea(800, -200, 1)}, {"hmtx", tf::hmtx({{500, 0}})}});
    EXPECT_EQ(FontSet::from_font_file(no_cmap).error().message(), "invalid font: no cmap table");
    FontSet ok = dejavu_set();
    EXPECT_FALSE(ok.add_fallback_font(junk, 1));
    EXPECT_EQ(ok.font_count(), 1u);  // a rejected file changes nothing
}

TEST(FontSet, CollectionsEnterAsTheirFirstFace) {
    const auto noto = font_bytes(kNotoCjk);
    const auto face = extract_first_face(noto);
    ASSERT_GT(face.size(), 12u);
    EXPECT_EQ(std::string(face.begin(), face.begin() + 4), "OTTO");
    EXPECT_TRUE(itype::OutlineFace::parse(face));
    // A collection whose table runs past the end is used unchanged.
    auto cut = noto;
    cut.resize(noto.size() / 2);
    EXPECT_EQ(extract_first_face(cut), cut);
    const std::vector<uint8_t> plain = font_bytes(kDejaVuSans);
    EXPECT_EQ(extract_first_face(plain), plain);
}

// Sets that take the same face hold one copy of it: the same file, or a collection and
// its first face. Any other face is held on its own.
TEST(FontSet, SetsThatTakeTheSameFaceHoldOneCopy) {
    const auto noto = font_bytes(kNotoCjk);
    const auto held = [](const FontSet& set, size_t font) { return set.slots[font]->font_bytes.get(); };
    const size_t before = shared_font_face_count();
    {
        FontSet a = dejavu_set();
        ASSERT_TRUE(a.add_fallback_font(noto, 1));
        const size_t with_a = shared_font_face_count();
        FontSet b = dejavu_set();
        ASSERT_TRUE(b.add_fallback_font(extract_first_face(noto), 2));
        EXPECT_EQ(held(a, 0), held(b, 0));
        EXPECT_EQ(held(a, 1), held(b, 1)) << "the collection and its first face are one face";
        EXPECT_EQ(shared_font_face_count(), with_a);
        EXPECT_EQ(b.glyph_advance(0x4E00, 2, 40), a.glyph_advance(0x4E00, 1, 40));

        // A face that differs from a held one only in its last byte is a face of its own.
        auto changed = extract_first_face(noto);
        changed.back() ^= 1;
        FontSet other = FontSet::from_font_file(font_bytes(itype::testfonts::kLiberationSans)).value();
        ASSERT_TRUE(other.add_fallback_font(changed, 1));
        EXPECT_NE(held(other, 0), held(a, 0));
        EXPECT_NE(held(other, 1), held(a, 1));
        EXPECT_GT(shared_font_face_count(), with_a);
        FontSet third = dejavu_set();
        ASSERT_TRUE(third.add_fallback_font(noto, 1));
        EXPECT_EQ(held(third, 1), held(a, 1)) << "the collection again, after its face";
    }
    EXPECT_EQ(shared_font_face_count(), before) << "a face goes with the last set that holds it";
}

TEST(FontSet, SubstitutesTheBlackSquareButNeverForControls) {
    FontSet set = dejavu_set();
    EXPECT_EQ(set.resolve_fallback_char(U'A'), U'A');
    EXPECT_EQ(set.resolve_fallback_char(0x4E00), kBlackSquare);  // no ideographs in DejaVu Sans
    EXPECT_EQ(set.resolve_fallback_char(0x01), 0x01u);
    EXPECT_EQ(set.resolve_fallback_char(0x85), 0x85u);
    EXPECT_EQ(set.glyph_advance(0x4E00, 0, 40), set.glyph_advance(kBlackSquare, 0, 40));
    // The CJK fallback then draws it itself.
    ASSERT_TRUE(set.add_fallback_font(font_bytes(kNotoCjk), 1));
    EXPECT_EQ(set.resolve_fallback_char(0x4E00), 0x4E00u);
    EXPECT_EQ(set.font_for_char(0x4E00, 0), 1u);
    EXPECT_EQ(set.font_for_char(U'A', 1), 1u);  // kind 1 prefers the second font
    EXPECT_EQ(set.font_for_char(U'A', 0), 0u);
}

TEST(FontSet, BitmapFontAndItsAlternateCharacter) {
    auto renderer = testing::headless_renderer(64, 64);
    FontSet set = dejavu_set();
    EXPECT_FALSE(set.set_bitmap_font(*renderer, std::vector<uint8_t>(8, 0)));
    EXPECT_FALSE(set.bitmap_font);
    ASSERT_TRUE(set.set_bitmap_font(*renderer, test_bffnt()));
    ASSERT_TRUE(set.bitmap_font);
    EXPECT_EQ(set.bitmap_font->texture->width, 128u);

    // The piece comes from the bitmap font, with its own advance.
    ASSERT_TRUE(set.bitmap_font_glyph(0x153));
    EXPECT_EQ(set.glyph_advance(0x153, 0, 20), 20.5f);
    // A printable character no font has measures as the alternate character.
    EXPECT_EQ(set.glyph_advance(0x4E00, 0, 40), float(kAlternateAdvance));
    EXPECT_EQ(set.resolve_fallback_char(0x4E00), 0x4E00u);
    EXPECT_FALSE(set.bitmap_font_glyph(0x85));  // controls never
    EXPECT_FALSE(set.bitmap_font_glyph(U'A'));  // font 0 has it
    // A forced custom font that has the character draws it itself (DejaVu has U+0153).
    EXPECT_EQ(set.bitmap_font_glyph(0x153)->advance, 41);
    set.custom_primary = 1;
    set.custom_forced = 1;
    EXPECT_FALSE(set.bitmap_font_glyph(0x153));
    EXPECT_EQ(set.glyph_advance(0x4E00, 0, 40), float(kAlternateAdvance));
}

TEST(FontSet, CffFontsAreMeasuredByTheMetricFont) {
    auto set = FontSet::from_font_file(font_bytes(kNotoCjk));
    ASSERT_TRUE(set) << set.error().chain();
    ASSERT_TRUE(set->slots[0]);  // the outline engine takes it
    const auto& metric = *set->primary_metric_font;
    ASSERT_EQ(metric.units_per_em(), 1000);
    for (char32_t c : {U'A', U'i', char32_t(0x4E2D), char32_t(0x3042)}) {
        const float want = std::round(float(metric.advance(metric.glyph_index(c))) * 40.0f / 1000.0f);
        EXPECT_EQ(set->glyph_advance(c, 0, 40), want) << uint32_t(c);
        EXPECT_EQ(set->glyph_advance(c, 0, 20), want / 2) << uint32_t(c);
    }
    EXPECT_EQ(set->glyph_advance(0x4E2D, 0, 40), 40.0f);
}

TEST(FontSet, TrueTypeAdvancesMatchUnhintedOutlinesWithinAPixel) {
    const auto bytes = font_bytes(kDejaVuSans);
    itype::testfonts::FreeType ft(bytes);
    ASSERT_TRUE(ft.face);
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, 40), 0);
    FontSet set = dejavu_set();
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        ASSERT_EQ(FT_Load_Char(ft.face, c, FT_LOAD_NO_HINTING), 0);
        const float want = float(ft.face->glyph->advance.x) / 64.0f;
        EXPECT_NEAR(set.glyph_advance(c, 0, 40), want, 1.0f) << char(c);
    }
}

TEST(FontSet, SlotsKeepTheBaseSizeAndOneOther) {
    FontSet set = dejavu_set();
    set.glyph_advance(U'A', 0, 40);  // measures at 40
    FontSlot& slot = *set.slots[0];
    const auto face = slot.face();
    ASSERT_TRUE(face);
    std::vector<uint16_t> sizes;
    slot.size_instances.with([&](FontSlot::SizeList& list) {
        FontSlot::size_instance(list, *face, 12);
        FontSlot::size_instance(list, *face, 16);
        for (auto& [s, instance] : list) sizes.push_back(s);
        return 0;
    });
    EXPECT_EQ(sizes, (std::vector<uint16_t>{40, 16}));
}

// A TrueType font mapping U+0000 (glyph 1) and 'A' (glyph 2), with a "palt" single
// adjustment of 'A' (placement +100, advance -50 units).
std::vector<uint8_t> palt_font() {
    tf::W g;
    g.u32(0x00010000).u16(10).u16(30).u16(50);                        // header, lists at 10, 30, 50
    g.u16(1).tag("DFLT").u16(8).u16(4).u16(0).u16(0).u16(0xFFFF).u16(1).u16(0);  // script list (20 bytes)
    g.u16(1).tag("palt").u16(8).u16(0).u16(1).u16(0).zeros(6);        // feature list (20 bytes)
    g.u16(1).u16(4).u16(1).u16(0).u16(1).u16(8);                      // lookup list and lookup
    g.u16(1).u16(10).u16(0x0005).i16(100).i16(-50);                   // single adjustment, format 1
    g.u16(1).u16(1).u16(2);                                           // coverage: glyph 2
    const tf::Buf square = tf::simple_glyph({{{0, 0}, {0, 500}, {500, 500}, {500, 0}}});
    tf::TrueTypeParams p;
    p.glyphs = {tf::Buf{}, tf::Buf{}, square};
    p.metrics = {{500, 0}, {0, 0}, {600, 0}};
    p.cmap_table = tf::cmap({{3, 1, tf::cmap4({{0, 0, 1, {}}, {0x41, 0x41, int16_t(2 - 0x41), {}}})}});
    p.extra = {{"GPOS", g.b}};
    return tf::truetype(p);
}

TEST(FontSet, LineStartKerningAndPaltAdjustOnlyThroughAnArmedFont) {
    set_title_variant(1);  // the edition that reads "palt"
    auto set = FontSet::from_font_file(palt_font());
    ASSERT_TRUE(set) << set.error().chain();
    ASSERT_EQ(set->sampling_periods[0], 256u);
    const std::vector<size_t> order = set->font_order(0);
    EXPECT_EQ(set->first_font_with_glyph(0, order), (std::pair<bool, size_t>{false, 0}));
    EXPECT_EQ(set->kerning(kNoPrevChar, U'A', 0, 40), 0.0f);
    EXPECT_EQ(set->advance_adjustment(U'A', 0, 40), 0.0f);

    // Looking up a multiple of the sampling period arms the font.
    EXPECT_EQ(set->first_font_with_glyph(0x200, order), (std::pair<bool, size_t>{false, 0}));
    EXPECT_EQ(set->armed[0]->load(), 1);
    EXPECT_EQ(set->first_font_with_glyph(0, order), (std::pair<bool, size_t>{true, 0}));
    EXPECT_EQ(set->kerning(kNoPrevChar, U'A', 0, 40), 4.0f);    // floor(100 / 1000 * 40 + 0.5)
    EXPECT_EQ(set->kerning(kNoPrevChar, U'A', 0, 20), 2.0f);
    EXPECT_EQ(set->advance_adjustment(U'A', 0, 40), -6.0f);     // advance less placement: floor(-6 + 0.5)
    // Kerning between fonts is 0, and without the table's consent too.
    set->gpos_kerning[0] = 0;
    EXPECT_EQ(set->kerning(kNoPrevChar, U'A', 0, 40), 0.0f);
    set_title_variant(0);
}

// The stamp takes a value never seen before whenever the set's answers may change: a set
// made, moved (both ends), given a font or a bitmap font, or arming a font by a query.
TEST(FontSet, StampNamesEachStateOfTheSet) {
    auto renderer = testing::headless_renderer(64, 64);
    std::vector<uint64_t> seen;
    const auto fresh = [&](const FontSet& set, const char* what) {
        const uint64_t v = set.stamp.value();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), v), 0) << what;
        seen.push_back(v);
    };
    FontSet a = dejavu_set();
    fresh(a, "made");
    FontSet b = dejavu_set();
    fresh(b, "another set");
    FontSet c = std::move(a);
    fresh(c, "moved to");
    fresh(a, "moved from");
    b = std::move(c);
    fresh(b, "assigned to");
    fresh(c, "assigned from");
    ASSERT_TRUE(b.add_fallback_font(font_bytes(kDejaVuExtraLight), 1));
    fresh(b, "a fallback font added");
    ASSERT_TRUE(b.set_bitmap_font(*renderer, test_bffnt()));
    fresh(b, "a bitmap font set");
    ASSERT_TRUE(b.set_bitmap_font(*renderer, test_bffnt()));
    fresh(b, "the bitmap font replaced");

    // Queries keep it, unless they arm a font.
    auto armed = FontSet::from_font_file(palt_font());
    ASSERT_TRUE(armed);
    const uint64_t before = armed->stamp.value();
    const std::vector<size_t> order = armed->font_order(0);
    armed->glyph_advance(U'A', 0, 40);
    armed->first_font_with_glyph(0x41, order);
    EXPECT_EQ(armed->stamp.value(), before);
    armed->first_font_with_glyph(0x200, order);
    ASSERT_EQ(armed->armed[0]->load(), 1);
    fresh(*armed, "a font armed");
    const uint64_t after = armed->stamp.value();
    armed->first_font_with_glyph(0x300, order);  // armed already
    EXPECT_EQ(armed->stamp.value(), after);
}

TEST(FontSet, KerningBetweenTwoFontsIsZero) {
    FontSet set = dejavu_set();
    ASSERT_TRUE(set.add_fallback_font(font_bytes(kNotoCjk), 1));
    EXPECT_NE(set.kerning(U'A', U'V', 0, 40), 0.0f);  // DejaVu's classic kern pair
    EXPECT_EQ(set.kerning(U'A', 0x4E2D, 0, 40), 0.0f);
    // UI sets without GPOS still kern through the classic table.
    set.gpos_kerning = {0, 0};
    EXPECT_NE(set.kerning(U'A', U'V', 0, 40), 0.0f);
}

TEST(FontFiles, LoadFontFileOnceTakesEachFileAndOneCjkFont) {
    testing::TempDir dir;
    const auto cjk = dir.path() / "NotoSansCJK-Regular.ttc";
    std::filesystem::copy_file(kNotoCjk, cjk);
    const auto latin = dir.path() / "Latin.ttf";
    std::filesystem::copy_file(kDejaVuSans, latin);
    const auto link = dir.path() / "link.ttf";
    std::filesystem::create_symlink(latin, link);
    const format::FontContainerSettings containers;

    std::vector<std::string> taken;
    std::vector<std::vector<uint8_t>> fonts;
    bool cjk_taken = false;
    EXPECT_FALSE(assets::load_font_file_once(taken, fonts, cjk, false, cjk_taken, containers));
    EXPECT_TRUE(assets::load_font_file_once(taken, fonts, cjk, true, cjk_taken, containers));
    EXPECT_TRUE(cjk_taken);
    EXPECT_TRUE(assets::load_font_file_once(taken, fonts, latin, false, cjk_taken, containers));
    EXPECT_FALSE(assets::load_font_file_once(taken, fonts, link, false, cjk_taken, containers));  // same file
    EXPECT_FALSE(assets::load_font_file_once(taken, fonts, dir.path(), true, cjk_taken, containers));
    EXPECT_FALSE(assets::load_font_file_once(taken, fonts, dir.path() / "none.ttf", true, cjk_taken, containers));
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[1], font_bytes(kDejaVuSans));

    // A second CJK font is refused once one was taken.
    const auto serif = dir.path() / "NotoSerifCJK-Regular.ttc";
    std::filesystem::create_symlink(kNotoCjk, serif);
    EXPECT_FALSE(assets::load_font_file_once(taken, fonts, serif, true, cjk_taken, containers));

    // The collector takes the host's files in order and counts only real CJK fonts.
    set_system_font_paths({latin.string(), link.string(), cjk.string()});
    const auto collected = assets::collect_fallback_fonts(containers);
    set_system_font_paths({});
    ASSERT_GE(collected.size(), 2u);
    EXPECT_EQ(collected[0], font_bytes(kDejaVuSans));
    EXPECT_EQ(collected[1], font_bytes(kNotoCjk));
}

// The system's CJK font joins whenever the host's list gave no CJK font, so a host that
// lists only Latin fonts still shows Japanese; the last-resort file stands in for a
// missing CJK font; the first system Latin font that loads closes the list.
TEST(FontFiles, SystemCjkFontJoinsWhenTheHostListHasNone) {
    testing::TempDir dir;
    const auto latin = dir.path() / "HostLatin.ttf";
    std::filesystem::copy_file(kDejaVuSans, latin);
    const auto host_cjk = dir.path() / "NotoSerifCJK-Regular.ttc";
    std::filesystem::copy_file(kNotoCjk, host_cjk);
    const auto system_cjk = dir.path() / "NotoSansCJK-Regular.ttc";
    std::filesystem::copy_file(kNotoCjk, system_cjk);
    const auto system_latin = dir.path() / "Roboto-Regular.ttf";
    std::filesystem::copy_file(kDejaVuSans, system_latin);
    const auto missing = dir.path() / "missing.ttf";
    const format::FontContainerSettings containers;
    const auto dejavu = font_bytes(kDejaVuSans);
    const auto cjk = font_bytes(kNotoCjk);

    const struct {
        const char* name;
        std::vector<std::string> host;
        std::filesystem::path system_cjk, last_resort;
        std::vector<std::vector<uint8_t>> want;
    } cases[] = {
        {"host Latin only", {latin.string()}, system_cjk, missing, {dejavu, cjk, dejavu}},
        {"no host list", {}, system_cjk, missing, {cjk, dejavu}},
        {"system CJK missing: the last resort", {latin.string()}, missing, system_cjk, {dejavu, cjk, dejavu}},
        {"the host gave a CJK font", {latin.string(), host_cjk.string()}, system_cjk, missing, {dejavu, cjk, dejavu}},
        {"no CJK font anywhere", {latin.string()}, missing, missing, {dejavu, dejavu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assets::SystemFallbackFiles system;
        system.cjk = c.system_cjk;
        system.cjk_last_resort = c.last_resort;
        system.latin = {missing, system_latin};
        set_system_font_paths(c.host);
        const auto collected = assets::collect_fallback_fonts_from(system, containers);
        set_system_font_paths({});
        EXPECT_EQ(collected.size(), c.want.size());
        EXPECT_TRUE(collected == c.want);
    }
}

}  // namespace
}  // namespace ostrel::text::test
