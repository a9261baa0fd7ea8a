/*
 * Checks the draw list that the title screen appends for a given state, without comparing pixels.
 * The fixture swaps the part table for textures of known sizes and remembers each texture's
 * address with its name. A test then sets fields of the title, focus, notice or particle state,
 * calls draw(), and looks items up by name to compare corners, texture coordinates, colour and
 * blend mode. Order in the list is drawing order, so a later item lies over an earlier one. The
 * last test leaves the fixture out and feeds ember particles straight to ember_quads.
 */
#include <cmath>
#include <map>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.hpp"
#include "globals/language_variant.hpp"
#include "linebreak/text_globals.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "render/types.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/saving.hpp"
#include "ui/title/draw_title.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {
namespace draw_title_test {
namespace {

using render::BlendMode;
using render::DrawItem;
using test::UiFixture;

// The title's parts with sizes of their own, so texture coordinates tell the source.
struct FakePart {
    const char* name;
    uint32_t width, height;
};
// The five backgrounds share one size, so the tests tell them apart by texture address rather than
// by coordinates. The other sizes turn texture coordinates back into texels: 0.024 across the
// 1000-wide titlemenu is texel 24.
constexpr FakePart kTitleParts[] = {
    {"title_bg0", 1920, 1080},   {"title_bg1", 1920, 1080},     {"title_bg2", 1920, 1080},
    {"title_bg3", 1920, 1080},   {"title_bg4", 1920, 1080},     {"logoparticle_all", 200, 100},
    {"title_titlelog", 2048, 1024}, {"press_start", 472, 88},   {"titlemenu_lumi", 488, 256},
    {"titlemenu", 1000, 500},    {"titlemenu_(c)halvery", 184, 64},
};

// The title screen over parts of its own, drawn into a fresh list.
struct TitleDraw : ::testing::Test {
    // The default variant keeps the fixture default-constructible, which TEST_F needs; a derived
    // fixture passes another variant to the base.
    explicit TitleDraw(unsigned variant = 0) : f(variant) {
        ui().screen = Screen::Title{};
        ui().part_table.clear();
        PartSet set;
        for (const FakePart& p : kTitleParts) {
            auto t = std::make_shared<render::GpuTexture>();
            t->width = p.width, t->height = p.height;
            // The key is the raw address, so it has to be taken before the pointer is moved into
            // the set below.
            names[t.get()] = p.name;
            set.emplace_back(p.name, std::move(t));
        }
        ui().part_table.merge(std::move(set));
        // Solid rectangles use the renderer's own white texture, which is not a part. Without this
        // entry name() would report them as "glyph" and they would mix with text.
        names[f.env.renderer->white().get()] = "white";
        // The menu phase, logo fully in.
        ui().title.logo_alpha = 1;
        ui().title.menu_alpha = 1;
    }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }

    // Every call empties and refills the same vector, so references and pointers got from of() or
    // only() before it must not be used afterwards. Tests that draw again fetch their rows again.
    const std::vector<DrawItem>& draw() {
        items.clear();
        ui().title_screen->draw_title_screen(ui(), game(), *f.env.renderer, items);
        return items;
    }
    // A texture that was never registered counts as text, so a part added to the screen but not to
    // kTitleParts would show up here as "glyph".
    std::string name(const DrawItem& item) const {
        const auto it = names.find(item.texture.get());
        return it == names.end() ? "glyph" : it->second;
    }
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        for (const DrawItem& item : items) out.push_back(name(item));
        return out;
    }
    // The items of one part, in order.
    std::vector<const DrawItem*> of(const std::string& part) const {
        // The pointers lead into `items` itself, so comparing two of them compares their places in
        // the drawing order.
        std::vector<const DrawItem*> out;
        for (const DrawItem& item : items)
            if (name(item) == part) out.push_back(&item);
        return out;
    }
    // A missing item fails the expectation but does not end the test. The static empty item gives
    // the caller something valid to refer to in that case.
    const DrawItem& only(const std::string& part) const {
        const auto found = of(part);
        EXPECT_EQ(found.size(), 1u) << part;
        static const DrawItem none;
        return found.empty() ? none : *found[0];
    }

    UiFixture f;
    std::map<const render::GpuTexture*, std::string> names;
    std::vector<DrawItem> items;
};

struct SecondTitleDraw : TitleDraw {
    SecondTitleDraw() : TitleDraw(2) {}
};

// (left, top, right, bottom) of an upright quad.
std::array<float, 4> rect(const DrawItem& item) {
    // Reads two opposite corners, 0 and 2, which describe the whole quad as long as it is not
    // rotated.
    return {item.corners[0][0], item.corners[0][1], item.corners[2][0], item.corners[2][1]};
}

// The cases include values on both sides of the 0 to 5 range: -1 gives the same picture as 0, and
// 6 gives picture 2, as 1 and 4 do. The background must be the first item, since everything else
// lies over it. title_bg0 belongs to the press-start phase and must stay out.
TEST_F(TitleDraw, G002PicksTheMenuPhasesBackground) {
    struct Case {
        int32_t g002;
        int picture;
    };
    for (const Case c : {Case{-1, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 2}, {5, 4}, {6, 2}}) {
        SCOPED_TRACE(c.g002);
        game().set_var("G002", c.g002);
        draw();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(name(items[0]), "title_bg" + std::to_string(c.picture));
        EXPECT_EQ(rect(items[0]), (std::array<float, 4>{0, 0, 1920, 1080}));
        EXPECT_EQ(of("title_bg0").size(), 0u);
    }
}

TEST_F(TitleDraw, AMovieFrameReplacesTheBackgroundOnlyInTheMenuPhase) {
    game().set_var("G002", 5);
    game().play_movie(*f.env.renderer, "phaseout");
    ASSERT_TRUE(game().movie);
    // The flag is set by hand, so the test does not depend on a frame really being decoded. G002
    // is 5, which selects title_bg4 as the picture to be replaced.
    game().movie->frame_shown = false;
    draw();
    EXPECT_EQ(of("title_bg4").size(), 1u) << "no frame yet: the picture shows";
    game().movie->frame_shown = true;
    draw();
    for (const char* bg : {"title_bg0", "title_bg1", "title_bg2", "title_bg3", "title_bg4"})
        EXPECT_EQ(of(bg).size(), 0u) << bg;
    EXPECT_EQ(of("titlemenu").size(), 4u) << "the rest still draws";

    // The frame is still marked as shown here, yet the press-start phase draws its own picture.
    // That picture is larger than the screen: it runs from -294.9 to 2214.9 across and from -86.8
    // to 1103.24 down.
    ui().title.press_start = true;
    draw();
    EXPECT_EQ(rect(only("title_bg0")), (std::array<float, 4>{-294.9f, -86.8f, -294.9f + 2509.8f, -86.8f + 1190.04f}));
}

// Opacity follows a triangle wave of the clock, where 60 counts make one unit of u and the period
// is two units. For u = 3.25 the clock is 195, which is 75 past the last dark point at 120; 75 /
// 60 = 1.25 is beyond the peak at 1, so the opacity is 2 - 1.25 = 0.75.
TEST_F(TitleDraw, PressStartBlinksOnceEveryTwoSecondsInsteadOfTheMenu) {
    ui().title.press_start = true;
    struct Case {
        float u, alpha;
    };
    for (const Case c : {Case{0, 0}, {0.5f, 0.5f}, {1, 1}, {2, 0}, {3, 1}, {3.25f, 0.75f}}) {
        SCOPED_TRACE(c.u);
        ui().title.press_clock = c.u * 60;
        draw();
        const DrawItem& press = only("press_start");
        EXPECT_NEAR(press.color[3], c.alpha, 1e-6f);
        EXPECT_EQ(rect(press), (std::array<float, 4>{724, 823.17f, 724 + 472, 823.17f + 88}));
        EXPECT_TRUE(of("titlemenu").empty());
        EXPECT_TRUE(of("titlemenu_lumi").empty());
    }
}

// When staggered, band i gets the logo opacity to the power i + 1, and the menu items and
// particles share the third power: 0.5 gives 0.5, 0.25, 0.125 and then 0.125. Otherwise everything
// takes the plain opacity. Powers of 0.5 are exact in a float, which is why plain equality works
// here.
TEST_F(TitleDraw, AStaggeredLogoFadesItsBandsItemsAndParticlesAsPowers) {
    ui().title_screen->title_particles.sparkles.push_back({0, 1, 100, 50, 100, 100});  // at its peak
    ui().title.menu_alpha = 0.5f;
    struct Case {
        bool staggered, hidden;
        std::array<float, 3> bands;
        float rest;
    };
    // The last case sets both flags: hidden wins over staggered. The bands and menu items are
    // still appended, at opacity 0, while the particles are left out.
    for (const Case c : {Case{true, false, {0.5f, 0.25f, 0.125f}, 0.125f}, Case{false, false, {0.5f, 0.5f, 0.5f}, 0.5f},
                         Case{true, true, {0, 0, 0}, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.staggered << c.hidden);
        ui().title.logo_alpha = 0.5f;
        ui().title.logo_staggered = c.staggered;
        ui().title.logo_hidden = c.hidden;
        draw();
        const auto bands = of("title_titlelog");
        ASSERT_EQ(bands.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bands[i]->color[3], c.bands[i]) << i;
            EXPECT_EQ(bands[i]->blend, BlendMode::Alpha);
        }
        for (const DrawItem* item : of("titlemenu")) EXPECT_EQ(item->color[3], c.rest);
        // The extra factor 0.5 matches the menu_alpha set above. The menu items do not take that
        // factor, and titlemenu_(c)halvery stays at full opacity whatever the logo does.
        EXPECT_EQ(only("titlemenu_lumi").color[3], 0.5f * c.rest);
        EXPECT_EQ(only("titlemenu_lumi").blend, BlendMode::Add);
        EXPECT_EQ(of("logoparticle_all").size(), c.rest > 0 ? 1u : 0u) << "no particles at opacity 0";
        if (c.rest > 0) {
            EXPECT_EQ(only("logoparticle_all").color[3], c.rest);
        }
        EXPECT_EQ(only("titlemenu_(c)halvery").color[3], 1.0f);
    }
}

// The bands are cut one to one, so a band's source top is its distance from the first band's top.
// In the second case the last band starts at 552, and 552 - 222 = 330. The first band there is a
// single pixel high, and the second starts at source row 1.
TEST_F(TitleDraw, TheLogoBandsCutTheLanguagesImage) {
    struct Case {
        uint64_t language;
        std::array<std::array<float, 4>, 3> dest;
        std::array<float, 3> v;  // source tops in the 1024-texel-high image
        float lumi_y;
    };
    const Case cases[] = {
        {0, {{{680, 72, 1240, 357}, {680, 357, 1240, 642}, {680, 642, 1240, 720}}}, {0, 285, 570}, 552},
        {1, {{{35, 222, 36, 223}, {35, 223, 1885, 552}, {35, 552, 1885, 662}}}, {0, 1, 330}, 391},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        game().assets->language = c.language;
        draw();
        const auto bands = of("title_titlelog");
        ASSERT_EQ(bands.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rect(*bands[i]), c.dest[i]) << i;
            EXPECT_EQ(bands[i]->uvs[0][1], c.v[i] / 1024) << i;
        }
        EXPECT_EQ(rect(only("titlemenu_lumi"))[1], c.lumi_y);
    }
}

TEST_F(TitleDraw, MenuItemsSitOnTheirRowsAndShowThePressedOverTheFocusedCell) {
    // Looks the list up anew on each call, so it reads the latest draw. The factor 1000 is the
    // width of the fake titlemenu. `k` counts drawn quads, which equals the menu item only while
    // no highlight copy is in the list.
    auto source_x = [&](size_t k) { return of("titlemenu")[k]->uvs[0][0] * 1000; };
    draw();
    auto rows = of("titlemenu");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FLOAT_EQ(rect(*rows[0])[1], 753);
    // The comparison is exact, so the product is written out instead of its rounded value of about
    // 809. Rows are thus about 56 apart while each quad is 72 high, so neighbouring quads overlap.
    EXPECT_EQ(rect(*rows[1])[1], (23.22963f + 312.35553f) * 2.4107144f);
    // The top is compared with itself on purpose: this line checks the left edge and the size, the
    // lines above check the height on screen.
    EXPECT_EQ(rect(*rows[0]), (std::array<float, 4>{816, rect(*rows[0])[1], 816 + 296, rect(*rows[0])[1] + 72}));
    EXPECT_FLOAT_EQ(source_x(0), 24);

    // The three cells of an item lie 312 texels apart: 24 at rest, 336 for the focus, 648 for the
    // blink. Focus and blink start on different items, so each is seen alone before they meet on
    // item 2.
    ui().focus = SavedFocus::at(2);
    ui().press_flash = {PressFlash::kTitleMenu, 1, 3};
    draw();
    EXPECT_FLOAT_EQ(source_x(0), 24);
    EXPECT_FLOAT_EQ(source_x(1), 24 + 624) << "the blink";
    EXPECT_FLOAT_EQ(source_x(2), 24 + 312) << "the focus";
    ui().press_flash = {PressFlash::kTitleMenu, 2, 3};
    draw();
    EXPECT_FLOAT_EQ(source_x(2), 24 + 624) << "the blink wins over the focus";
    ui().press_flash.frames = 0;
    draw();
    EXPECT_FLOAT_EQ(source_x(2), 24 + 312) << "a blink without frames left holds nothing";
    ui().press_flash = {PressFlash::kGameMenu, 2, 3};
    draw();
    EXPECT_FLOAT_EQ(source_x(2), 24 + 312) << "another list's blink";

    // A used slot adds a fifth item at the front, and the list then starts at 720 instead of 753.
    // The slot list has to be refreshed between the save and the draw for the title to count it.
    f.put_slot(3, 1'700'000'000);
    refresh_save_slot_list(ui(), game());
    draw();
    rows = of("titlemenu");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_FLOAT_EQ(rect(*rows[0])[1], 720);
    EXPECT_FLOAT_EQ(rows[0]->uvs[0][1] * 500, 376) << "continue first";
}

// The copy directly follows its original, so in the list of five index 2 is the copy and items 2
// and 3 move to indices 3 and 4. Its opacity is the logo's times the glow, 0.8 * 0.5.
TEST_F(TitleDraw, TheHighlightedItemGetsAdditiveCopiesOfItsGlow) {
    ui().title.logo_alpha = 0.8f;
    ui().focus_highlight = {0, 1, 0.5f};
    draw();
    auto rows = of("titlemenu");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2]->blend, BlendMode::Add);
    EXPECT_EQ(rows[2]->color[3], 0.8f * 0.5f);
    EXPECT_EQ(rect(*rows[2]), rect(*rows[1])) << "a copy of item 1, right after it";
    for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(rows[i]->blend, BlendMode::Alpha) << i;

    // Three highlights that must add nothing: one for another list, one with no glow left, and one
    // with a negative glow.
    for (const FocusHighlight h : {FocusHighlight{1, 1, 0.5f}, FocusHighlight{0, 1, 0}, FocusHighlight{0, 1, -1}}) {
        ui().focus_highlight = h;
        draw();
        EXPECT_EQ(of("titlemenu").size(), 4u) << h.list << " " << h.glow;
    }
}

// Particle positions are doubled on the way to the screen: the sparkle at 100, 100 becomes a
// one-pixel quad centred on 200, 200. Turning a piece half way round swaps the left and right
// texture coordinates, 157 to 128, while its corners still run left to right with a width of 29.
TEST_F(TitleDraw, ParticlesAreClippedQuadsOfTheirAtlasMirroredWhenTurned) {
    // A sparkle of kind 1 (texel 78, 26) and a piece of kind 2 turned half way round.
    TitleParticleField& particles = ui().title_screen->title_particles;
    particles.sparkles.push_back({1, 1, 100, 50, 100, 100});
    particles.pieces.push_back({2, 1, 300, 100, 0, 0, 1, std::numbers::pi_v<float>, 0, 200, 150});
    ui().title.logo_alpha = 0.5f;
    draw();
    const auto quads = of("logoparticle_all");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(rect(*quads[0]), (std::array<float, 4>{199.5f, 199.5f, 200.5f, 200.5f}));
    EXPECT_EQ(quads[0]->uvs[0], (render::Point{78.0f / 200, 26.0f / 100}));
    EXPECT_EQ(quads[0]->uvs[2], (render::Point{79.0f / 200, 27.0f / 100}));
    EXPECT_EQ(quads[0]->color, (render::Color{1, 1, 1, 0.5f}));
    EXPECT_EQ(quads[1]->uvs[0][0], 157.0f / 200) << "mirrored: the range runs right to left";
    EXPECT_EQ(quads[1]->uvs[1][0], 128.0f / 200);
    EXPECT_FLOAT_EQ(rect(*quads[1])[2] - rect(*quads[1])[0], 29);
    for (const DrawItem* q : quads) {
        ASSERT_TRUE(q->clip);
        EXPECT_EQ(*q->clip, (render::Quad{{{0, 0}, {1920, 0}, {1920, 680}, {0, 680}}}));
        EXPECT_EQ(q->blend, BlendMode::Alpha);
    }
    // Both pointers lead into the same vector, so the smaller one was drawn first.
    EXPECT_LT(quads[1], of("title_titlelog")[0]) << "under the logo";

    // The text language is global and outlives the fixture, so it is put back right after the
    // draw. The clip's lower edge moves from 680 to 519, in both cases 128 below the top of
    // titlemenu_lumi for that language (552 and 391).
    const uint32_t language = text_language();
    set_text_language(kLanguageEnglish);
    draw();
    set_text_language(language);
    EXPECT_EQ((*of("logoparticle_all")[0]->clip)[2][1], 519) << "English text: above the English logo's edge";

    PartSet set;
    // The set takes hold of the texture before the table is replaced. Its address stays the same,
    // so name() still recognises it.
    set.emplace_back("title_titlelog", *ui().part_table.find("title_titlelog"));
    ui().part_table = PartSetTable{};
    ui().part_table.merge(std::move(set));
    draw();
    EXPECT_EQ(drawn(), std::vector<std::string>(3, "title_titlelog")) << "no atlas: no particles, the logo alone";
}

// The notice's offset counts in half pixels of the screen: with offset 10 the box top is 2 * (10 +
// 480) = 980. The second box is inset by one pixel on each side, which leaves the first visible as
// a border. Both opacities are scaled by the notice's own.
TEST_F(TitleDraw, TheNoticeBoxAndItsLine) {
    EndingsNotice& notice = ui().update_state.endings_notice;
    notice.state = 1;
    notice.offset = 10;
    notice.alpha = 0.5f;
    // The line shown is message 239 counted from zero. With 239 entries the last index is 238, so
    // the boxes appear without text until one more message is pushed.
    ui().notice.system_messages.assign(239, "x");
    draw();
    auto boxes = of("white");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(rect(*boxes[0]), (std::array<float, 4>{770, 980, 1880, 1055}));
    EXPECT_EQ(boxes[0]->color, (render::Color{0.19216f, 0.24706f, 0.58039f, 0.50196f * 0.5f}));
    EXPECT_EQ(rect(*boxes[1]), (std::array<float, 4>{771, 981, 1879, 1054}));
    EXPECT_EQ(boxes[1]->color, (render::Color{0, 0, 0, 0.75294f * 0.5f}));
    EXPECT_TRUE(of("glyph").empty()) << "239 lines: no notice line";

    ui().notice.system_messages.push_back("All endings");
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(font);
    ui().ui_font_set = std::move(*font);
    ui().ui_font_tried = true;
    draw();
    const auto glyphs = of("glyph");
    ASSERT_FALSE(glyphs.empty());
    // The range leaves room for the first glyph's side bearing around the pen position 802.
    EXPECT_GE(rect(*glyphs[0])[0], 802 - 4);
    EXPECT_LT(rect(*glyphs[0])[0], 802 + 8);
    for (const DrawItem* g : glyphs) {
        EXPECT_NEAR(g->color[3], 0.5f, 1.0f / 255);  // text colours go through 8 bits
        EXPECT_LT(rect(*g)[1], 2 * (10 + 490) + 1.156f * 25.2f) << "above the baseline";
    }
    EXPECT_GT(glyphs[0], of("white")[1]) << "over the boxes";

    notice.state = 0;
    draw();
    EXPECT_TRUE(of("white").empty());
    EXPECT_TRUE(of("glyph").empty());
}

// The fade quad needs both the flag and a value above 0. It must be the last item to cover all the
// others, and its opacity is capped, so 1.5 draws as 1.
TEST_F(TitleDraw, TheExitFadeCoversEverythingInBlack) {
    ui().title.exit_fade = 1.5f;
    draw();
    EXPECT_TRUE(of("white").empty()) << "not fading";
    ui().title.exit_fading = true;
    for (float fade : {0.4f, 1.5f}) {
        ui().title.exit_fade = fade;
        draw();
        ASSERT_EQ(name(items.back()), "white");
        EXPECT_EQ(rect(items.back()), (std::array<float, 4>{0, 0, 1920, 1080}));
        EXPECT_EQ(items.back().color, (render::Color{0, 0, 0, std::min(fade, 1.0f)}));
    }
    ui().title.exit_fade = 0;
    draw();
    EXPECT_TRUE(of("white").empty());
}

// Particles and a glowing highlight are set up so that the empty list shows that they too depend
// on their parts, in the menu phase as well as at press start.
TEST_F(TitleDraw, MissingPartsDrawNothing) {
    ui().part_table = PartSetTable{};
    ui().title_screen->title_particles.sparkles.push_back({0, 1, 100, 50, 100, 100});
    ui().focus_highlight = {0, 1, 1};
    draw();
    EXPECT_TRUE(items.empty());
    ui().title.press_start = true;
    draw();
    EXPECT_TRUE(items.empty());
}

// The fixture registers the same parts and state as for the first title, so the empty list comes
// from the variant and not from missing textures.
TEST_F(SecondTitleDraw, TheSecondTitleDrawsNothingHereYet) {
    draw();
    EXPECT_TRUE(items.empty());
}

// Side length is 80 times the particle's size, here 20, scaled up over the first 60 of age and
// down over the last 60 of life. At age 141.5 of 200, 58.5 remain, so the side is 20 * 58.5 / 60 =
// 19.5. Opacity is the particle's times the field's strength, 0.8 * 0.5 = 0.4. During the last 60
// it drops to 0.7 of that whenever bit 1 of the whole-number age is clear; ages 0, 60 and 140 also
// have that bit clear but are not yet dying.
TEST(TitleDrawEmbers, EmberQuadsGrowHoldAndFlickerAway) {
    EmberField embers;
    embers.strength = 0.5f;
    struct Case {
        float age, life, side, alpha;  // size 0.25, alpha 0.8
    };
    const Case cases[] = {
        {0, 200, 0, 0.4f},                    // just born
        {30, 200, 10, 0.4f},                  // half grown
        {60, 200, 20, 0.4f},                  // full
        {140, 200, 20, 0.4f},                 // 60 left: still full
        // Dying away: 141 = 0b10001101 (bit 1 clear), 142 = 0b10001110 (set), 144 clear.
        {141.5f, 200, 80 * (58.5f / 60) * 0.25f, 0.7f * 0.4f},
        {142, 200, 80 * (58.0f / 60) * 0.25f, 0.4f},
        {144, 200, 80 * (56.0f / 60) * 0.25f, 0.7f * 0.4f},
        {210, 200, 0, 0.4f},  // past its life: 210 = 0b11010010
    };
    for (const Case& c : cases) embers.particles.push_back({0.25f, c.life, c.age, 0, 0, 0.8f, 100, 50});
    // Starts with three stale entries: if ember_quads appended instead of emptying the list, the
    // count below would be too large.
    std::vector<fx::ParticleQuad> out(3);
    ember_quads(embers, out);
    // Ends the test on a mismatch, because the loop uses the same index for `out` and `cases`.
    ASSERT_EQ(out.size(), std::size(cases)) << "emptied first";
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].src, (std::array<float, 4>{0, 0, 80, 80}));
        EXPECT_EQ(out[i].pos, (std::array<float, 2>{200, 100}));
        EXPECT_FLOAT_EQ(out[i].size[0], cases[i].side);
        EXPECT_EQ(out[i].size[0], out[i].size[1]);
        EXPECT_FLOAT_EQ(out[i].alpha, cases[i].alpha);
        EXPECT_FALSE(out[i].mirrored);
    }
    // The list keeps its storage from frame to frame.
    const fx::ParticleQuad* storage = out.data();
    // The second call produces the same number of quads, so the existing capacity is enough and
    // the buffer's address must not change.
    ember_quads(embers, out);
    EXPECT_EQ(out.data(), storage);
}

}  // namespace
}  // namespace draw_title_test
}  // namespace ostrel::ui
