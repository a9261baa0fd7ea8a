// The second title's title screen drawing: what each state shows over the black base,
// the menus' rows and the places they leave for the pointer, the sparkles, and the three
// drawing operations (sprite sources, cross-fade, mirrored sheet cells).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/game.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "render/types.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_orvain_title_parts.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {
namespace title_drawing_test {
namespace {

using render::DrawItem;

// The title's textures by number, each of a size of its own so that texture coordinates
// tell the source: the two pictures, the menu sheet, two logos, two sparkle sheets, the
// footer, the extras sheet, the cards.
constexpr std::array<std::array<uint32_t, 2>, 13> kTextureSizes = {{
    {1920, 1080}, {1920, 1080}, {1216, 1104}, {952, 300}, {950, 302}, {1200, 160}, {1200, 162},
    {600, 40}, {1216, 1106}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080},
}};
// The left edge of the main rows on the canvas: the 640-wide layout times 3, which gives 664.
constexpr float kRowX = 221.33333f * 3;
// The top of the first row, from the 448-row layout to 1080 canvas rows: 472.
constexpr float kRowY0 = 195.79259f * (1080.0f / 448.0f);
// The sparkles are placed in a layout of 544 rows, not 448. Row 238 there comes to 472.5 on the
// canvas, level with the first menu row at 472.
constexpr float kSheetY = 1080.0f / 544.0f;

// (left, top, right, bottom) of a quad, and its texture rectangle in texels.
std::array<float, 4> rect(const DrawItem& item) {
    // Corners 0 and 2 are opposite ones. For a mirrored quad the first value is larger than the
    // third, and the sheet frame test relies on that to see the mirroring.
    return {item.corners[0][0], item.corners[0][1], item.corners[2][0], item.corners[2][1]};
}
std::array<float, 4> texels(const DrawItem& item) {
    // Texture coordinates run from 0 to 1, so they are scaled by the size of the item's own
    // texture: 0.25 across a 600-wide one is texel 150.
    const float w = float(item.texture->width), h = float(item.texture->height);
    return {item.uvs[0][0] * w, item.uvs[0][1] * h, item.uvs[2][0] * w, item.uvs[2][1] * h};
}

// The orvain sample on its title, in the main menu with continue, over textures of its own.
struct TitleDrawing {
    TitleDrawing() {
        ui().screen = Screen::Title{};
        // The sample's own textures go first, so that each number in the table above is also the
        // index in this list.
        title().textures.clear();
        for (uint32_t n = 0; n < kTextureSizes.size(); ++n) {
            auto t = std::make_shared<render::GpuTexture>();
            t->width = kTextureSizes[n][0], t->height = kTextureSizes[n][1];
            names[t.get()] = "title " + std::to_string(n);
            title().textures.push_back(std::move(t));
        }
        names[f.env.renderer->white().get()] = "white";
        // With G010 at 0, state 11 would draw the black base and nothing else.
        game().set_var("G010", 1);
        game().assets->language = 0;
        OrvainTitleState& t = title();
        t.state = 11;
        // Both of these hold the title back: with the flag off or the delay above 0, the drawing
        // stops at the black base.
        t.overlay_flag = true;
        t.start_delay = 0;
        t.fade_level = 0;
        t.menu_visible = 1;
        t.main_cursor = 1;
        // The enabled flags, the rows and the count have to agree. Items 4 and 6 are off and have
        // row -1, so item 5 moves up to row 4 and five rows remain.
        t.main_enabled = {1, 1, 1, 1, 0, 1, 0};
        t.main_rows = {0, 1, 2, 3, -1, 4, -1};
        t.main_row_count = 5;
        t.extras_enabled = {1, 1, 1, 0, 1};
        // Item 3 of the extras is hidden, so item 4 takes row 3. Later tests count on that gap.
        t.extras_rows = {0, 1, 2, -1, 3};
        t.extras_row_count = 4;
        t.extras_cursor = 0;
    }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }
    OrvainTitleState& title() { return ui().orvain->title; }

    // A draw also advances the title's state, such as menu_visible and the sparkle, so two calls
    // in a row can give different results. The list is refilled each time, which invalidates
    // pointers returned earlier by of().
    const std::vector<DrawItem>& draw() {
        items.clear();
        OrvainTitle::draw_screen(ui(), game(), renderer(), items);
        return items;
    }
    std::string name(const DrawItem& item) const {
        // A texture that was not registered comes back as "other". The dialog test finds the
        // dialog's quads by that name.
        const auto it = names.find(item.texture.get());
        return it == names.end() ? "other" : it->second;
    }
    std::vector<const DrawItem*> of(const std::string& texture) const {
        std::vector<const DrawItem*> out;
        for (const DrawItem& item : items)
            if (name(item) == texture) out.push_back(&item);
        return out;
    }
    // Each item as its texture, its red level (the grey of a plain quad) and its alpha.
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        // The numbers are printed in their shortest form, so a full alpha reads "1" and a quarter
        // "0.25". The expected strings in the tests depend on this.
        for (const DrawItem& item : items)
            out.push_back(fmt::format("{} {} {}", name(item), item.color[0], item.color[3]));
        return out;
    }

    // Declared first and so destroyed last: the draw items let go of their textures while the
    // fixture still exists.
    test::UiFixture f{2};
    std::map<const render::GpuTexture*, std::string> names;
    std::vector<DrawItem> items;
};

TEST(OrvainTitleDrawing, EachStateDrawsItsBaseCardsAndFade) {
    struct Case {
        const char* what;
        int32_t state;
        // v is the fade level, and c1 and c2 are the two picture alphas. In state 57 c1 fades
        // texture 10 and c2 texture 9, while in state 64 c1 fades texture 12 and texture 11 stays
        // opaque.
        float v, c1, c2;
        int32_t g010 = 1;
        bool music_started = true;
        int32_t start_delay = 0;
        std::vector<std::string> drawn;
    };
    // The first "white 0 1" in each list is the black base. State 57 then adds its own black
    // ground, the two cards at 1 and 0.5, and the fade at 0.25. Under a full fade the cards are
    // left out, and a level of 1.3 is drawn as 1.
    const Case cases[] = {
        {"state 0: the base only, whatever the fade", 0, 0.6f, 1, 1, 1, true, 0, {"white 0 1"}},
        {"G010 0: the base only", 11, 0.6f, 1, 1, 0, true, 0, {"white 0 1"}},
        {"music not started yet", 2, 0.6f, 0, 0, 1, false, 0, {"white 0 1"}},
        {"state 0's wait not over", 2, 0.6f, 0, 0, 1, true, 2, {"white 0 1"}},
        {"the cards", 57, 0.25f, 1, 0.5f, 1, true, 0,
         {"white 0 1", "white 0 1", "title 10 1 1", "title 9 1 0.5", "white 0 0.25"}},
        {"the cards under a full fade", 56, 1, 1, 1, 1, true, 0, {"white 0 1", "white 0 1"}},
        {"the logo movie's base is white", 63, 0.5f, 0, 1, 1, true, 0, {"white 0 1", "white 1 1", "white 0 0.5"}},
        {"state 64 adds the logo card", 64, 0.2f, 0.5f, 0.3f, 0, false, 0,
         {"white 0 1", "white 1 1", "title 12 1 0.5", "title 11 1 1", "white 0 0.2"}},
        {"the card after the logo stands on black", 66, 0.5f, 1, 0, 1, true, 0,
         {"white 0 1", "white 0 1", "title 12 1 1", "white 0 0.5"}},
        {"no fade quad at 0", 65, 0, 0, 0, 1, true, 0, {"white 0 1", "white 0 1"}},
        {"above 1 in 55-68: the base and a full fade", 68, 1.3f, 1, 1, 1, true, 0, {"white 0 1", "white 0 1"}},
        {"above 1 in 61-64", 61, 1, 0, 0, 1, true, 0, {"white 0 1", "white 0 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh fixture, because drawing changes the title's state and would
        // carry over into the next case.
        TitleDrawing x;
        OrvainTitleState& t = x.title();
        t.state = c.state;
        t.fade_level = c.v;
        t.picture_alpha = {c.c1, c.c2};
        t.overlay_flag = c.music_started;
        t.start_delay = c.start_delay;
        x.game().set_var("G010", c.g010);
        x.draw();
        EXPECT_EQ(x.drawn(), c.drawn);
    }
}

TEST(OrvainTitleDrawing, TheLogoMovieFrameShowsOverItsBaseOnlyWhileTheLogoPlays) {
    TitleDrawing x;
    x.title().state = 63;
    x.title().fade_level = 0;
    x.game().play_movie(x.renderer(), "phaseout");
    ASSERT_TRUE(x.game().movie);
    // The movie's texture exists only after play_movie, so it gets its name here and not in the
    // fixture's constructor.
    x.names[x.game().movie->texture.get()] = "movie";
    x.game().movie->frame_shown = true;
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        x.title().logo_playing = playing;
        x.draw();
        std::vector<std::string> expected = {"white 0 1", "white 1 1"};
        if (playing) expected.push_back("movie 1 1");
        EXPECT_EQ(x.drawn(), expected);
    }
    // The other half of the condition: the logo plays but no frame has been shown. Both are needed
    // before the movie quad is drawn.
    x.title().logo_playing = true;
    x.game().movie->frame_shown = false;
    x.draw();
    EXPECT_TRUE(x.of("movie").empty()) << "no frame yet";
}

TEST(OrvainTitleDrawing, TheTitleShowsItsPictureLogoFooterAndTheFadeOverThem) {
    TitleDrawing x;
    x.title().fade_level = 0.25f;
    x.title().menu_visible = 0.5f;
    x.draw();
    // Drawing raises menu_visible to 1 - fade_level when that is larger: 1 - 0.25 = 0.75 replaces
    // the 0.5 set above.
    EXPECT_EQ(x.title().menu_visible, 0.75f) << "the menu comes in as the fade goes";
    ASSERT_GE(x.items.size(), 4u);
    EXPECT_EQ(x.name(x.items[1]), "title 0");
    EXPECT_EQ(rect(x.items[1]), (std::array<float, 4>{0, 0, 1920, 1080}));
    // The logo 50 (1 - m)^2 lower while the menu comes in, at its own size.
    ASSERT_EQ(x.of("title 3").size(), 1u);
    // The new menu value is already used here: 50 * (1 - 0.75)^2 = 3.125 below the resting top of
    // 152. The left edge centres the logo, (1920 - 952) / 2 = 484.
    EXPECT_EQ(rect(*x.of("title 3")[0]), (std::array<float, 4>{484, 155.125f, 484 + 952, 155.125f + 300}));
    ASSERT_EQ(x.of("title 7").size(), 1u);
    // The footer is centred too, (1920 - 600) / 2 = 660, and stands on row 1026, so its 40 rows
    // begin at 986.
    EXPECT_EQ(rect(*x.of("title 7")[0]), (std::array<float, 4>{660, 986, 1260, 1026}));
    EXPECT_EQ(x.drawn().back(), "white 0 0.25");

    // The other title music's pictures; a m that never falls back.
    x.title().all_unlocked = true;
    // 1 - 0.5 is below the 0.75 already reached, so the menu keeps its value although the fade has
    // grown darker.
    x.title().fade_level = 0.5f;
    x.draw();
    EXPECT_EQ(x.title().menu_visible, 0.75f);
    EXPECT_EQ(x.name(x.items[1]), "title 1");
    EXPECT_EQ(x.of("title 4").size(), 1u);
    EXPECT_TRUE(x.of("title 0").empty() && x.of("title 3").empty());

    // Without a footer texture the title draws no footer.
    x.title().textures.resize(7);
    x.draw();
    EXPECT_TRUE(x.of("title 7").empty());
}

// The rows the drawing places and fades, which the pointer then hits: (x, y) in the
// 640x448 layout and the alpha of each of the seven main items.
TEST(OrvainTitleDrawing, MainRowsTakeTheirStepPlacesAndFadeInFromTheFirst) {
    struct Case {
        const char* what;
        std::array<int32_t, 7> rows;
        int32_t count;
        int32_t state;
        float m, s;
        std::array<std::array<float, 3>, 7> expected;  // x, y, alpha
    };
    // The rows are 43.97037 layout rows apart, which is 106 on the canvas: 472, 578, 684, 790 and
    // 896.
    const float y0 = 195.79259f, y1 = 239.76297f, y2 = 283.73334f, y3 = 327.7037f, y4 = 371.67407f;
    const float x0 = 221.33333f;
    // Outside the extras states the alphas follow 2m - (row + 1) / count, held between 0 and 1.
    // With m 0.5 and four rows, row 0 gets 1 - 0.25 = 0.75 and row 3 gets 0. An item without a row
    // is parked at (0, -100) with alpha 0.
    const Case cases[] = {
        {"with continue, fully in", {0, 1, 2, 3, -1, 4, -1}, 5, 11, 1, 0,
         {{{x0, y0, 1}, {x0, y1, 1}, {x0, y2, 1}, {x0, y3, 1}, {0, -100, 0}, {x0, y4, 1}, {0, -100, 0}}}},
        {"without continue, half in: later rows later", {-1, 0, 1, 2, -1, 3, -1}, 4, 11, 0.5f, 0,
         {{{0, -100, 0}, {x0, y0, 0.75f}, {x0, y1, 0.5f}, {x0, y2, 0.25f}, {0, -100, 0}, {x0, y3, 0}, {0, -100, 0}}}},
        {"steps past the table share its last row", {0, 1, 5, 9, -1, 4, -1}, 4, 11, 1, 0,
         {{{x0, y0, 1}, {x0, y1, 1}, {x0, y3, 0.5f}, {x0, y3, 0}, {0, -100, 0}, {x0, y3, 0.75f}, {0, -100, 0}}}},
        {"extras coming in slide the last rows out", {0, 1, 2, 3, -1, 4, -1}, 5, 35, 1, 0.8f,
         {{{x0, y0, 1}, {x0, y1, 1}, {x0, y2, 1}, {-500, 0, 1}, {0, -100, 0}, {-500, 0, 1}, {0, -100, 0}}}},
        {"state 34 lowers and fades by the shade", {0, 1, 2, 3, -1, 4, -1}, 5, 34, 1, 0.25f,
         {{{x0, y0 + 7.5f, 0.8f},
           {x0, y1 + 7.5f, 0.6f},
           {x0, y2 + 7.5f, 0.4f},
           {x0, y3 + 7.5f, 0.2f},
           {0, -100, 0},
           {x0, y4 + 7.5f, 0},
           {0, -100, 0}}}},
        {"state 36 fades by the shade", {0, 1, 2, 3, -1, 4, -1}, 5, 36, 1, 0.25f,
         {{{x0, y0, 1}, {x0, y1, 1}, {x0, y2, 0.8f}, {x0, y3, 0.6f}, {0, -100, 0}, {x0, y4, 0.4f}, {0, -100, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleDrawing x;
        OrvainTitleState& t = x.title();
        t.main_rows = c.rows;
        t.main_row_count = c.count;
        t.state = c.state;
        t.menu_visible = c.m;
        // With less fade than this the draw would raise menu_visible above the case's m, and the
        // expected alphas would no longer apply.
        t.fade_level = 1 - c.m;  // the menu comes in no further than the fade lets it
        t.extras_alpha = c.s;
        x.draw();
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(t.items[i].position[0], c.expected[i][0]);
            EXPECT_FLOAT_EQ(t.items[i].position[1], c.expected[i][1]);
            EXPECT_NEAR(t.items[i].alpha, c.expected[i][2], 1e-6f);
        }
        size_t visible = 0;
        // The count goes by alpha, not by place. While the extras come in, the two rows moved to x
        // -500 still have alpha 1, so five quads are expected.
        for (const auto& e : c.expected) visible += e[2] > 0;
        EXPECT_EQ(x.of("title 2").size(), visible) << "an invisible row draws nothing";
    }
}

TEST(OrvainTitleDrawing, MainItemsDrawFromTheirSheetRowsAtTheirPlaces) {
    TitleDrawing x;
    x.draw();
    const auto drawn = x.of("title 2");
    ASSERT_EQ(drawn.size(), 5u);
    // Items 0, 1, 2, 3 and 5 on rows 0..4, from sheet rows 220, 8, 114, 326 and 432.
    const float sheet_rows[] = {220, 8, 114, 326, 432};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const float y = (195.79259f + 43.97037f * float(k)) * (1080.0f / 448.0f);
        const auto r = rect(*drawn[k]);
        EXPECT_FLOAT_EQ(r[0], kRowX);
        EXPECT_NEAR(r[1], y, 0.01f);
        // Each sprite is 592 by 104 on the canvas, its own size on the sheet, so it is drawn
        // without scaling.
        EXPECT_FLOAT_EQ(r[2] - r[0], 592);
        EXPECT_NEAR(r[3] - r[1], 104, 1e-3f);
        const auto s = texels(*drawn[k]);
        EXPECT_NEAR(s[0], 8, 1e-3f);
        EXPECT_NEAR(s[1], sheet_rows[k], 1e-3f);
    }
    EXPECT_NEAR(rect(*drawn[0])[1], kRowY0, 1e-3f);
}

TEST(OrvainTitleDrawing, ExtrasRowsShowOnlyWhileTheShadeIsUpAndLeaveTheirPlaces) {
    struct Case {
        const char* what;
        int32_t state;
        float s;
        std::array<float, 5> alpha;  // as drawn, items 7..11
        float lowered;
    };
    const Case cases[] = {
        {"shown", 35, 1, {1, 1, 1, 0, 1}, 0},
        {"coming in (state 34)", 34, 0.5f, {0.8f, 0.6f, 0.4f, 0, 0.2f}, 0},
        {"going out (state 36)", 36, 0.75f, {1, 0.8f, 0.6f, 0, 0.4f}, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleDrawing x;
        OrvainTitleState& t = x.title();
        t.state = c.state;
        t.extras_alpha = c.s;
        x.draw();
        std::vector<float> alphas;
        // The alpha is read from the drawn quad, because the items' own alpha is back at 0 after
        // the draw.
        for (const DrawItem* item : x.of("title 8")) alphas.push_back(item->color[3]);
        std::vector<float> expected;
        for (float a : c.alpha)
            if (a > 0) expected.push_back(a);
        ASSERT_EQ(alphas.size(), expected.size());
        for (size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], expected[i], 1e-6f);
        // The pointer finds the rows at their places; their alpha is the drawing's alone.
        const float rows_y[] = {195.79259f, 239.76297f, 283.73334f, -100, 327.7037f};
        for (size_t j = 0; j < 5; ++j) {
            SCOPED_TRACE(j);
            const OrvainTitleItem& item = t.items[7 + j];
            // Item 10 has no row and stays at -100 even when the others are lowered. Item 11
            // therefore stands on the fourth row's place, 327.7037.
            EXPECT_FLOAT_EQ(item.position[1], j == 3 ? -100 : rows_y[j] + c.lowered);
            EXPECT_EQ(item.alpha, 0);
        }
    }

    TitleDrawing x;
    // A leftover alpha from an earlier frame must not bring a row back: with the shade at 0 the
    // draw resets it and shows nothing.
    x.title().items[9].alpha = 0.5f;
    x.title().extras_alpha = 0;
    x.draw();
    EXPECT_TRUE(x.of("title 8").empty());
    EXPECT_EQ(x.title().items[9].alpha, 0);
}

// The sparkle beside the chosen item: where it shows by result, continue, language and
// extras cursor.
TEST(OrvainTitleDrawing, TheSparkleStandsBesideTheChosenItem) {
    struct Case {
        const char* what;
        int32_t result;
        bool with_continue;
        uint64_t language;
        float s;
        int32_t extras_cursor;
        // The second cell is mirrored, so its left-edge value is really its right side: the one at
        // 1208 covers 1148 to 1208. An empty list means that no sparkle is drawn.
        std::vector<std::array<float, 2>> spots;  // left edge, top, for each drawn cell
    };
    // Rows are 53 apart from 238, so the new game item stands at 291 with continue and at 238
    // without it. An extras cursor of 9 is held to the last item, on row 3: 238 + 3 * 53 = 397.
    const Case cases[] = {
        {"continue, with continue", 0, true, 0, 0, 0, {{712, 238 * kSheetY}, {1208, 238 * kSheetY}}},
        {"continue, without continue", 0, false, 0, 0, 0, {}},
        {"new game with continue", 1, true, 0, 0, 0, {{712, 291 * kSheetY}, {1208, 291 * kSheetY}}},
        {"new game without continue", 1, false, 0, 0, 0, {{712, 238 * kSheetY}, {1208, 238 * kSheetY}}},
        {"extras in English", 5, false, 1, 0, 0, {{812, 397 * kSheetY}, {1108, 397 * kSheetY}}},
        {"load in traditional Chinese", 2, true, 3, 0, 0, {{776, 344 * kSheetY}, {1144, 344 * kSheetY}}},
        {"a later language counts as the last", 3, true, 7, 0, 0, {{829, 397 * kSheetY}, {1092, 397 * kSheetY}}},
        {"a disabled item", 4, true, 0, 0, 0, {}},
        {"no result yet", -1, true, 0, 0, 0, {}},
        {"the extras cursor", -1, true, 0, 1, 1, {{812, 291 * kSheetY}, {1108, 291 * kSheetY}}},
        {"the extras cursor past the end", -1, true, 0, 1, 9, {{812, 397 * kSheetY}, {1108, 397 * kSheetY}}},
        {"the extras cursor on the hidden row", -1, true, 0, 1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleDrawing x;
        OrvainTitleState& t = x.title();
        t.main_cursor = c.result;
        // The main_rows stay as the fixture set them, with item 1 on row 1. The sparkle still
        // moves up without continue, so its place follows this flag and not the row table.
        t.main_enabled[0] = c.with_continue;
        t.extras_alpha = c.s;
        t.extras_cursor = c.extras_cursor;
        t.state = c.s > 0 ? 35 : 11;
        x.game().assets->language = c.language;
        x.draw();
        const auto cells = x.of("title 5");
        ASSERT_EQ(cells.size(), c.spots.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_FLOAT_EQ(cells[i]->corners[0][0], c.spots[i][0]);
            EXPECT_FLOAT_EQ(cells[i]->corners[0][1], c.spots[i][1]);
        }
    }
}

TEST(OrvainTitleDrawing, TheSparkleRisesAndTurnsItsSheetOnlyWithTheMenuFullyIn) {
    TitleDrawing x;
    OrvainTitleState& t = x.title();
    t.menu_visible = 0.5f;
    // 1 - 0.75 is below 0.5, so the menu stays half in, and neither the sparkle's level nor its
    // frame may move.
    t.fade_level = 0.75f;
    x.draw();
    EXPECT_EQ(t.sparkle_level, 0);
    EXPECT_EQ(t.sparkle_frame, 0);
    EXPECT_TRUE(x.of("title 5").empty());

    t.menu_visible = 1;
    t.fade_level = 0;
    // Half a frame is added per draw: 39 becomes 39.5, and the next step reaches 40 and starts
    // again from 0.
    t.sparkle_frame = 39;
    x.draw();
    EXPECT_FLOAT_EQ(t.sparkle_level, 1.0f / 60);
    EXPECT_EQ(t.sparkle_frame, 39.5f);
    ASSERT_EQ(x.of("title 5").size(), 2u);
    EXPECT_FLOAT_EQ(x.of("title 5")[0]->color[3], 1.0f / 60);
    x.draw();
    EXPECT_EQ(t.sparkle_frame, 0) << "it wraps at 40";
    // The level rises by 1/60 per draw and would pass 1 after sixty, so a hundred draws show that
    // it stops there.
    for (int i = 0; i < 100; ++i) x.draw();
    EXPECT_EQ(t.sparkle_level, 1);
    // The extras shade takes it away.
    t.extras_alpha = 1;
    t.state = 35;
    x.draw();
    // The height tells the two sparkles apart: extras cursor 0 stands at 238, while the main
    // cursor on item 1 would be at 291.
    for (const DrawItem* cell : x.of("title 5")) EXPECT_NEAR(cell->corners[0][1], 238 * kSheetY, 1e-3f);
    EXPECT_EQ(x.of("title 5").size(), 2u) << "the extras sparkle only";
}

TEST(OrvainTitleDrawing, MenuItemsTakeTheirSpriteByStateAndCrossFadeThePreviousOnTop) {
    struct Case {
        uint8_t current, previous;
        float progress;
        std::vector<std::array<float, 3>> drawn;  // source x, source y, alpha
    };
    // States 0 and 2 share the plain sprite, 1 and 3 the one 608 texels to the right (8 + 608 =
    // 616), and 4 the one 552 below (114 + 552 = 666).
    const Case cases[] = {
        {0, 0, 0, {{8, 114, 0.5f}}},
        {2, 2, 1, {{8, 114, 0.5f}}},
        {1, 1, 0, {{616, 114, 0.5f}}},
        {3, 3, 0, {{616, 114, 0.5f}}},
        {4, 4, 0, {{8, 666, 0.5f}}},
        {1, 0, 0.4f, {{616, 114, 0.5f}, {8, 114, 0.2f}}},
        {4, 1, 1, {{8, 666, 0.5f}, {616, 114, 0.5f}}},
        {0, 1, 0, {{8, 114, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.current) << " from " << int(c.previous) << " at " << c.progress);
        TitleDrawing x;
        OrvainTitleItem& item = x.title().items[9];
        item = {{100, 200}, c.progress, 0, 0.5f, c.current, c.previous};
        std::vector<DrawItem> items;
        OrvainTitle::draw_menu_item(x.ui(), items, 9, 8, 114);
        // The current sprite is drawn first at the item's alpha, and the previous one over it at
        // alpha times progress: 0.5 * 0.4 = 0.2. With equal states, or progress at 0, a single
        // quad remains.
        ASSERT_EQ(items.size(), c.drawn.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(x.name(items[i]), "title 8");
            const auto r = rect(items[i]);
            EXPECT_FLOAT_EQ(r[0], 300);
            EXPECT_NEAR(r[1], 200 * 1080.0f / 448, 1e-3f);
            EXPECT_FLOAT_EQ(r[2] - r[0], 592);
            const auto s = texels(items[i]);
            EXPECT_NEAR(s[0], c.drawn[i][0], 1e-3f);
            EXPECT_NEAR(s[1], c.drawn[i][1], 1e-3f);
            EXPECT_NEAR(s[2] - s[0], 592, 1e-3f);
            EXPECT_NEAR(s[3] - s[1], 104, 1e-3f);
            EXPECT_FLOAT_EQ(items[i].color[3], c.drawn[i][2]);
        }
    }

    TitleDrawing x;
    std::vector<DrawItem> items;
    x.title().items[3] = {{100, 200}, 1, 0, 0, 1, 0};
    OrvainTitle::draw_menu_item(x.ui(), items, 3, 2, 8);
    EXPECT_TRUE(items.empty()) << "an item at alpha 0";
    x.title().items[3].alpha = 1;
    // The title has thirteen textures, 0 to 12, so 13 is the first number past them. The alpha is
    // raised beforehand so that it can't be the reason for the empty list.
    OrvainTitle::draw_menu_item(x.ui(), items, 3, 13, 8);
    EXPECT_TRUE(items.empty()) << "a texture the title lacks";
}

TEST(OrvainTitleDrawing, SheetFramesDrawOneCellAndItsMirror) {
    struct Case {
        float frame;
        std::array<float, 2> cell;
    };
    // The fraction is dropped, and the sheet has twenty cells of 60 texels to a row, with the
    // second row at 80. Frame 27.5 is cell 27, column 7 of the second row: (420, 80).
    for (const Case c : {Case{0, {0, 0}}, {7.9f, {420, 0}}, {27.5f, {420, 80}}, {39.5f, {1140, 80}}}) {
        SCOPED_TRACE(c.frame);
        TitleDrawing x;
        x.title().sparkle_frame = c.frame;
        std::vector<DrawItem> items;
        OrvainTitle::draw_sheet_frame(x.ui(), items, 5, 100, 300, 272, 0.5f);
        ASSERT_EQ(items.size(), 2u);
        for (const DrawItem& item : items) {
            const auto s = texels(item);
            EXPECT_NEAR(s[0], c.cell[0], 1e-3f);
            EXPECT_NEAR(s[1], c.cell[1], 1e-3f);
            EXPECT_NEAR(s[2] - s[0], 60, 1e-3f);
            EXPECT_NEAR(s[3] - s[1], 75, 1e-3f);
            EXPECT_EQ(item.color[3], 0.5f);
        }
        const float top = 272 * kSheetY;
        // The x values double on the way to the canvas, 100 to 200 and 300 to 600, and row 272 of
        // 544 lands on 540.
        EXPECT_EQ(rect(items[0]), (std::array<float, 4>{200, top, 260, top + 75}));
        EXPECT_EQ(rect(items[1]), (std::array<float, 4>{600, top, 540, top + 75})) << "mirrored leftwards";
    }
    TitleDrawing x;
    std::vector<DrawItem> items;
    OrvainTitle::draw_sheet_frame(x.ui(), items, 5, 100, 300, 272, 0);
    OrvainTitle::draw_sheet_frame(x.ui(), items, 5, 100, 300, 272, -1);
    EXPECT_TRUE(items.empty());
}

TEST(OrvainTitleDrawing, TextureQuadsSampleTheirSourceAndSkipNumbersPastTheTextures) {
    TitleDrawing x;
    const auto& textures = x.title().textures;
    std::vector<DrawItem> items;
    OrvainTitle::push_texture_quad(textures, 13, items, {0, 0, 10, 10}, std::nullopt, 1);
    OrvainTitle::push_texture_quad({}, 0, items, {0, 0, 10, 10}, std::nullopt, 1);
    EXPECT_TRUE(items.empty());

    // The target is left, top, width and height, so the far corner is (40, 60). Without a source
    // rectangle the whole texture is used.
    OrvainTitle::push_texture_quad(textures, 7, items, {10, 20, 30, 40}, std::nullopt, 0.25f);
    OrvainTitle::push_texture_quad(textures, 7, items, {10, 20, 30, 40}, std::array<float, 4>{150, 10, 300, 20}, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(rect(items[0]), (std::array<float, 4>{10, 20, 40, 60}));
    EXPECT_EQ(items[0].uvs, (render::Quad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    EXPECT_EQ(items[0].color, (render::Color{1, 1, 1, 0.25f}));
    // The source is left, top, width and height in texels of the 600 by 40 footer: 150 / 600 =
    // 0.25 and (150 + 300) / 600 = 0.75 across, 10 / 40 and 30 / 40 down.
    EXPECT_EQ(items[1].uvs, (render::Quad{{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}}));
    EXPECT_EQ(items[1].blend, render::BlendMode::Alpha);
}

TEST(OrvainTitleDrawing, TheDialogDrawsOverTheFade) {
    TitleDrawing x;
    OrvainDialog::ensure_parts(x.ui(), x.game(), x.renderer());
    OrvainDialog::open(x.ui(), x.game(), x.renderer(), 12, OrvainDialog::kAccept, false);
    // The parts must be in place before the dialog opens, and the ticks run before the draw; the
    // assertion below confirms that it shows by then.
    for (int i = 0; i < 15; ++i) OrvainDialog::tick(x.ui(), x.game());
    x.title().fade_level = 0.5f;
    x.draw();
    // The list's size stands for "not found". The loop keeps the last quad matching the fade and
    // the first one of the dialog, so the final check holds for the dialog's lowest quad.
    size_t fade = x.items.size(), dialog = x.items.size();
    for (size_t i = 0; i < x.items.size(); ++i) {
        if (x.drawn()[i] == "white 0 0.5") fade = i;
        if (x.name(x.items[i]) == "other" && dialog == x.items.size()) dialog = i;
    }
    ASSERT_LT(fade, x.items.size());
    ASSERT_LT(dialog, x.items.size()) << "the dialog draws";
    EXPECT_GT(dialog, fade);
}

// The playable sample's footer (texture 7, standing on y 1026 at its own size) begins at
// y 978, over the fifth row's underline (its sheet rows 82..85, y 976..980 on the
// canvas): its ink keeps to the lower part, 20 rows and more below its top edge.
TEST(TitleDrawing, TheSampleFooterKeepsClearOfTheLowestRowsUnderline) {
    testing::LabelFonts fonts(testing::SampleGameOptions{}.font);
    // The footer is made separately for each language code, so its ink can begin at a different
    // height in each.
    for (const char* code : {"ja", "en", "zc", "zt"}) {
        const std::vector<testing::BntxWriterTexture> set = testing::orvain_story_title_textures(code, fonts);
        ASSERT_GT(set.size(), 7u);
        const testing::BntxWriterTexture& footer = set[7];
        std::optional<uint32_t> first_inked;
        // Pixels take four bytes with alpha last, so in a 600-wide texture pixel (2, 1) has its
        // alpha at (600 + 2) * 4 + 3 = 2411. The cast to size_t does the multiplication in the
        // wider type.
        for (uint32_t y = 0; y < footer.height && !first_inked; ++y)
            for (uint32_t x = 0; x < footer.width; ++x)
                if (footer.data[(size_t(y) * footer.width + x) * 4 + 3] != 0) {
                    first_inked = y;
                    // This leaves the inner loop only; the outer one ends through its test of
                    // first_inked.
                    break;
                }
        ASSERT_TRUE(first_inked) << code;
        // From a top edge at 978, ink starting 20 rows down begins at 998, well below the
        // underline's end at 980.
        EXPECT_GE(*first_inked, 20u) << code;
    }
}

}  // namespace
}  // namespace title_drawing_test
}  // namespace ostrel::ui
