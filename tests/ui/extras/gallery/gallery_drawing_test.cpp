// The gallery's thumbnail pages and the CG view read as the draw items they append:
// the cells' fade-in, the page change, the picture's fit, zoom and pan, the change's
// capture pass and its wipe, and the capture target across render scales.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "assets/images.hpp"
#include "assets/title_tables.hpp"
#include "gallery/gallery_table.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "render/renderer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/title_tables_writer.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/draw_gallery.hpp"

namespace ostrel::ui {
namespace gallery_drawing_test {
namespace {

using render::DrawItem;
using test::UiFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The fixture's row of five pictures.
constexpr uint64_t kFiveRow = 4;
// The level of the CG view's timer at which its phase level is `e`: opening and
// changing start after 0.13333334 s, closing after 1/60 s.
constexpr float kOpenStart = 0.13333334f, kCloseStart = 1.0f / 60.0f;

std::string label_of(const DrawItem& item) {
    return item.texture && item.texture->texture ? std::string(item.texture->texture->desc.label) : std::string();
}
std::vector<const DrawItem*> labelled(const std::vector<DrawItem>& items, std::string_view label) {
    std::vector<const DrawItem*> out;
    for (const DrawItem& item : items)
        if (label_of(item) == label) out.push_back(&item);
    return out;
}
std::array<float, 4> rect_of(const DrawItem& item) {
    return {item.corners[0][0], item.corners[0][1], item.corners[1][0] - item.corners[0][0],
            item.corners[3][1] - item.corners[0][1]};
}
void expect_rect(const DrawItem& item, std::array<float, 4> want) {
    const auto got = rect_of(item);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "coordinate " << i;
}

// The screens over a sample game with the fixture's gallery rows, parts of their own
// labels, and pictures put straight into the asset store's cache.
struct GalleryDrawing : ::testing::Test {
    GalleryDrawing() : ui(*f.ui), game(*f.env.game), renderer(*f.env.renderer) {
        auto tables = parse_title_tables(testing::write_title_tables(), 0);
        EXPECT_TRUE(tables) << tables.error().chain();
        game.assets->title_tables.gallery = std::move(tables->gallery);
        ui.part_table.clear();
        for (const char* name : {"cg_thumb_all", "cg_cursor", "cg_title", "scroll_bar", "scroll_slider"}) part(name);
        ui.screen_fade = ui.change_fade = 1.0f;
        ui.embers.strength = 0;
        ui.extras_screen->gallery.groups.assign(kFiveRow + 1, {});
        ui.extras_screen->gallery.groups[0] = {0};
        ui.extras_screen->gallery.groups[kFiveRow] = {0, 1, 2, 3, 4};
    }
    void part(const char* name) {
        PartSet set;
        set.emplace_back(name, renderer.create_texture(1, 1, {render::PixelKind::Rgba8, std::vector<uint8_t>(4, 255)},
                                                       name));
        ui.part_table.merge(std::move(set));
    }
    // An image of the archives as the asset store answers it: `size` its own, the
    // texture `texels` (padded, as stored images are).
    render::SharedTexture image(std::string_view name, std::array<float, 2> size, std::array<uint32_t, 2> texels) {
        auto t = renderer.create_texture(texels[0], texels[1],
                                         {render::PixelKind::R8, std::vector<uint8_t>(size_t(texels[0]) * texels[1])},
                                         name);
        game.assets->texture_cache_insert(assets::texture_request_key(name, {}).key,
                                          std::make_shared<const assets::ImageTexture>(
                                              assets::ImageTexture{t, size, {0, 0}, 1.0f, false}));
        return t;
    }
    std::string picture_name(uint64_t row, uint64_t layer) {
        return std::string(name_view(gallery::gallery_layer(game, row, layer)->name));
    }
    std::vector<DrawItem> draw() {
        std::vector<DrawItem> items;
        draw_screen(ui, game, renderer, items);
        return items;
    }
    // The CG view of picture `image` of the five-picture row, in `phase` at level `e`.
    void view(uint64_t image, uint8_t phase, float e) {
        ui.screen_stack = {Screen::Gallery{}};
        ui.focus_stack = {SavedFocus{}};
        ui.screen = Screen::CgView{kFiveRow, image};
        ui.extras_screen->gallery.view_state = phase;
        const float start = phase == GalleryState::kClosing ? kCloseStart : kOpenStart;
        ui.extras_screen->gallery.view_timer = start + (phase == GalleryState::kClosing ? 1.0f - e : e) / 2.0f;
    }

    // The capture target's size is checked in texels, at full scale.
    UiFixture f{0, test::kFullFrames};
    Ui& ui;
    game::Game& game;
    render::Renderer& renderer;
};

TEST_F(GalleryDrawing, ThumbnailsFadeInDiagonallyFromThePagesFirstRow) {
    struct Case {
        uint64_t first_row;
        float progress;
        uint64_t cell;
        float limit, want;
    };
    const Case cases[] = {
        {0, 0.0f, 0, 1, 0},          {0, 0.5f, 0, 1, 1},       {0, 0.5f, 5, 1, 0.64f},
        {0, 0.5f, 41, 1, 0.3136f},   {0, 0.5f, 42, 1, 1},      {0, 0.0f, 42, 1, 0},
        {0, 0.5f, 47, 1, 1},         {2, 0.5f, 12, 1, 1},      {2, 0.5f, 17, 1, 0.64f},
        {0, 0.5f, 0, 0.3f, 0.3f},    {0, 0.5f, 5, kNaN, 0.64f}, {0, 0.3f, 5, 1, 0.16f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.first_row << " progress " << c.progress << " cell " << c.cell);
        EXPECT_NEAR(cg_thumbnail_stagger_alpha({c.first_row, c.progress}, c.cell, c.limit), c.want, 1e-5);
    }
    EXPECT_FLOAT_EQ(constant_alpha(0.4f), 0.4f);
}

TEST_F(GalleryDrawing, TheZoomStaysBetweenTheFitAndTheNativeSizeAndThePanInsideTheOverflow) {
    struct Case {
        std::array<float, 2> size;
        float zoom;
        std::array<float, 2> pan;
        float scale;
        std::array<float, 4> rect;
        std::array<float, 2> held;
    };
    const Case cases[] = {
        // Twice the canvas: fitted at 0.5; zoom 3 stops at the native size.
        {{3840, 2160}, 3, {0, 0}, 1, {-960, -540, 3840, 2160}, {0, 0}},
        {{3840, 2160}, 0.1f, {0, 0}, 0.5f, {0, 0, 1920, 1080}, {0, 0}},
        {{3840, 2160}, 0, {300, 0}, 0.5f, {0, 0, 1920, 1080}, {0, 0}},
        {{3840, 2160}, 0.75f, {100, -50}, 0.75f, {-480 + 100, -270 - 50, 2880, 1620}, {100, -50}},
        // A pan past the overflow is held at its edge, either way.
        {{3840, 2160}, 1, {2000, -700}, 1, {0, -1080, 3840, 2160}, {960, -540}},
        // Half the canvas: the fit scale of 2 is more than 1, and no zoom goes past it.
        {{960, 540}, 3, {0, 0}, 2, {0, 0, 1920, 1080}, {0, 0}},
        {{960, 540}, 0.1f, {0, 0}, 2, {0, 0, 1920, 1080}, {0, 0}},
        // Taller than the canvas: fitted by height; across, it moves within its margin.
        {{1000, 2160}, 0, {50, 0}, 0.5f, {760, 0, 500, 1080}, {50, 0}},
        {{1000, 2160}, 0, {-900, 0}, 0.5f, {0, 0, 500, 1080}, {-710, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size[0] << "x" << c.size[1] << " zoom " << c.zoom);
        const CgFit fit = fit_cg_to_canvas(c.pan, c.size, c.zoom);
        EXPECT_FLOAT_EQ(fit.scale, c.scale);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(fit.rect[i], c.rect[i], 1e-3) << i;
        EXPECT_FLOAT_EQ(fit.pan[0], c.held[0]);
        EXPECT_FLOAT_EQ(fit.pan[1], c.held[1]);
    }
}

TEST_F(GalleryDrawing, TheRuleMaskWipesAwayAsTheLevelRises) {
    const auto rule = std::make_shared<render::GpuTexture>();
    for (const float e : {0.0f, 0.25f, 1.0f}) {
        const render::RuleMask m = rule_mask_for(rule, 96, e);
        EXPECT_EQ(m.image, rule);
        EXPECT_FLOAT_EQ(m.progress, 1 - e);
        EXPECT_FLOAT_EQ(m.vague, 96);
        EXPECT_EQ(m.flip, 0);
        EXPECT_FALSE(m.invert);
    }
}

TEST_F(GalleryDrawing, APageShowsItsVisibleCellsInTheBandWithTheFocusedCellsCursor) {
    ui.screen = Screen::Gallery{};
    ui.extras_screen->gallery.page.reset();
    ui.extras_screen->gallery.shown_groups.assign(50, 0);  // fifty cells, each row 0's first picture
    ui.extras_screen->gallery.scroll = 200.7f;             // drawn by whole pixels
    ui.extras_screen->gallery.first_row = 1;
    ui.extras_screen->gallery.page_clock = 0.5f;
    ui.extras_clocks.now = 10;
    ui.focus = SavedFocus::at(8);
    ui.extras_screen->gallery_draw.focus = {8, 10 - 0.125f};  // the flash at half
    const auto items = draw();

    // Rows 1 to 7 lie in the band: row 0 ends above 109, row 8 starts below 1014.
    const auto thumbs = labelled(items, "cg_thumb_all");
    ASSERT_EQ(thumbs.size(), 42u);
    const uint16_t m = gallery::gallery_layer(game, 0, 0)->thumbnail;
    for (size_t n = 0; n < thumbs.size(); ++n) {
        const size_t cell = n + 6;
        SCOPED_TRACE(cell);
        expect_rect(*thumbs[n], {392 + 240.0f * float(cell % 6), 109 + 139.0f * float(cell / 6) - 200, 231, 130.5f});
        ASSERT_TRUE(thumbs[n]->clip);
        EXPECT_EQ((*thumbs[n]->clip)[0], (render::Point{0, 109}));
        EXPECT_EQ((*thumbs[n]->clip)[2], (render::Point{1920, 1014}));
        const float k = float(cell - 6);
        const float want = std::pow(std::clamp(2 * (0.5f - (std::fmod(k, 6.0f) + std::floor(k / 6)) / 50), 0.f, 1.f), 2);
        EXPECT_NEAR(thumbs[n]->color[3], want, 1e-5);
    }
    EXPECT_FLOAT_EQ(thumbs[5]->color[3], 0.64f);  // cell 11, the first row's last
    // The atlas cell of the thumbnail number: 36 a row, 154 x 88 apart, 87 high.
    const float u0 = 154.0f * float(m % 36), v0 = 88.0f * float(m / 36);
    EXPECT_EQ(thumbs[0]->uvs[0], (render::Point{u0, v0}));
    EXPECT_EQ(thumbs[0]->uvs[2], (render::Point{u0 + 154, v0 + 87}));

    const auto cursors = labelled(items, "cg_cursor");
    ASSERT_EQ(cursors.size(), 2u);
    expect_rect(*cursors[0], {864, 42, 248, 144});
    EXPECT_FLOAT_EQ(cursors[0]->color[3], 1.0f);
    EXPECT_EQ(cursors[1]->uvs[0], (render::Point{264, 8}));
    EXPECT_FLOAT_EQ(cursors[1]->color[3], 0.5f);
    ASSERT_TRUE(cursors[1]->clip);

    // Nine rows overflow six by 3 x 139 - 69.5.
    const auto slider = labelled(items, "scroll_slider");
    ASSERT_EQ(slider.size(), 1u);
    EXPECT_NEAR(rect_of(*slider[0])[1], 99 + 610 * 200.7f / 347.5f, 1e-3);
    EXPECT_EQ(labelled(items, "cg_title").size(), 1u);
}

TEST_F(GalleryDrawing, APageChangeFadesThePageLeftOutAsTheNewPageFadesIn) {
    ui.screen = Screen::Gallery{};
    ui.extras_screen->gallery.shown_groups = {0, kFiveRow};
    ui.extras_screen->gallery.page = GalleryState::ChosenGroup{kFiveRow, 0};
    ui.extras_screen->gallery.first_row = 0;
    ui.extras_screen->gallery.page_clock = 0.125f;  // e = 0.25
    ui.extras_screen->gallery_draw.previous = GalleryPageView{std::nullopt, 0, SavedFocus::at(1)};
    ui.focus = {};
    const auto items = draw();

    const auto thumbs = labelled(items, "cg_thumb_all");
    ASSERT_EQ(thumbs.size(), 2u + 5u);  // the group list's two cells, then the group's five
    for (size_t n = 0; n < 2; ++n) EXPECT_FLOAT_EQ(thumbs[n]->color[3], 0.5625f);  // (1 - e)^2
    EXPECT_FLOAT_EQ(thumbs[2]->color[3], 0.0625f);                                   // min(e^2, staggered)
    EXPECT_NEAR(thumbs[3]->color[3], 0.0441f, 1e-6);                                 // delay 1/50
    // The page left keeps its cursor, without the flash, at its limit.
    const auto cursors = labelled(items, "cg_cursor");
    ASSERT_EQ(cursors.size(), 1u);
    expect_rect(*cursors[0], {624, 103, 248, 144});
    EXPECT_FLOAT_EQ(cursors[0]->color[3], 0.5625f);

    // Once the update has run half a second the page left is gone and the page settles.
    ui.extras_screen->step_extras_frame(ui, game, renderer, 400);
    EXPECT_FALSE(ui.extras_screen->gallery_draw.previous);
    EXPECT_FLOAT_EQ(ui.extras_screen->gallery.page_clock, 0.525f);
}

TEST_F(GalleryDrawing, OpeningAGroupStartsAPageChangeFromTheGroupList) {
    ui.screen = Screen::Gallery{};
    ui.extras_screen->gallery.shown_groups = {0, kFiveRow};
    ui.extras_screen->gallery.page.reset();
    ui.extras_screen->gallery.scroll = 0;
    ui.focus = SavedFocus::at(1);
    ui.extras_screen->open_gallery_row(ui, game, true, kFiveRow, 0, 0);
    ASSERT_TRUE(ui.extras_screen->gallery_draw.previous);
    EXPECT_FALSE(ui.extras_screen->gallery_draw.previous->group);
    EXPECT_EQ(ui.extras_screen->gallery_draw.previous->focus, SavedFocus::at(1));
    EXPECT_FLOAT_EQ(ui.extras_screen->gallery.page_clock, 0);
    // The same page again (the CG view's return) changes nothing.
    ui.extras_screen->gallery_draw.previous.reset();
    ui.extras_screen->gallery.page_clock = 1;
    ui.extras_screen->open_gallery_row(ui, game, true, kFiveRow, 2, 0);
    EXPECT_FALSE(ui.extras_screen->gallery_draw.previous);
    EXPECT_FLOAT_EQ(ui.extras_screen->gallery.page_clock, 1);
}

TEST_F(GalleryDrawing, TheViewFitsThePictureAndWritesTheHeldZoomAndPanBack) {
    const std::string name = picture_name(kFiveRow, 0);
    const auto layer = *gallery::gallery_layer(game, kFiveRow, 0);
    const float w = layer.width, h = layer.height;
    // Stored at two thirds, in a texture padded to 2048 x 1024.
    const float W = w / 1.5f, H = h / 1.5f;
    image(name, {W, H}, {2048, 1024});
    view(0, GalleryState::kShowing, 1);
    ui.extras_screen->gallery.view_zoom = 3;
    ui.extras_screen->gallery.view_pan = {5000, -5000};
    const auto items = draw();

    const float fit = std::min(1920 / w, 1080 / h);
    const float scale = std::max(fit, 1.0f);
    const float ox = std::abs(w * scale - 1920) / 2, oy = std::abs(h * scale - 1080) / 2;
    EXPECT_FLOAT_EQ(ui.extras_screen->gallery.view_zoom, scale);
    EXPECT_EQ(ui.extras_screen->gallery.view_pan, (std::array<float, 2>{ox, -oy}));
    EXPECT_EQ(ui.extras_screen->cg_shown_image_size(ui, game), (Point2{w, h}));

    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].texture, renderer.white());
    EXPECT_EQ(items[0].color, (render::Color{0.85f, 0.85f, 0.85f, 1}));
    const auto picture = labelled(items, name);
    ASSERT_EQ(picture.size(), 1u);
    expect_rect(*picture[0], {(1920 - w * scale) / 2 + ox, (1080 - h * scale) / 2 - oy, w * scale, h * scale});
    EXPECT_NEAR(picture[0]->uvs[0][0], float(layer.x) / 1.5f / 2048, 1e-6);
    EXPECT_NEAR(picture[0]->uvs[2][0], (float(layer.x) + w) / 1.5f / 2048, 1e-6);
    EXPECT_NEAR(picture[0]->uvs[2][1], (float(layer.y) + h) / 1.5f / 1024, 1e-6);

    // The next frame starts from the held values and draws the same.
    const auto again = draw();
    const auto picture_again = labelled(again, name);
    ASSERT_EQ(picture_again.size(), 1u);
    EXPECT_EQ(picture_again[0]->corners, picture[0]->corners);
}

TEST_F(GalleryDrawing, AMissingPictureLeavesTheBackdropAlone) {
    view(1, GalleryState::kShowing, 1);
    ui.extras_screen->gallery.view_zoom = 2;
    std::vector<DrawItem> items;
    ui.extras_screen->draw_cg_view_screen(ui, game, renderer, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].texture, renderer.white());
    EXPECT_FLOAT_EQ(ui.extras_screen->gallery.view_zoom, 2);
}

TEST_F(GalleryDrawing, OpeningAndClosingFadeTheViewOverTheGallery) {
    image(picture_name(kFiveRow, 0), {100, 100}, {128, 128});
    ui.extras_screen->gallery.shown_groups = {0};
    struct Case {
        uint8_t phase;
        float e;
        bool gallery_below;
    };
    const Case cases[] = {
        {GalleryState::kOpening, 0.25f, true},
        {GalleryState::kOpening, 1.0f, false},
        {GalleryState::kClosing, 0.75f, true},
        {GalleryState::kShowing, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "phase " << int(c.phase) << " e " << c.e);
        view(0, c.phase, c.e);
        const auto items = draw();
        EXPECT_EQ(labelled(items, "cg_title").size(), c.gallery_below ? 1u : 0u);
        const auto it = std::find_if(items.begin(), items.end(), [&](const DrawItem& item) {
            return item.texture == renderer.white() && item.color[0] == 0.85f;
        });
        ASSERT_NE(it, items.end());
        EXPECT_NEAR(it->color[3], c.e * c.e, 1e-5);
        EXPECT_EQ(ui.screen, (Screen{Screen::CgView{kFiveRow, 0}}));
    }
}

TEST_F(GalleryDrawing, AChangeHalfWayDrawsTheOldPictureIntoTheCaptureAndWipesItAway) {
    const std::string old_name = picture_name(kFiveRow, 0), new_name = picture_name(kFiveRow, 1);
    image(old_name, {1280, 720}, {1280, 720});
    image(new_name, {1280, 720}, {1280, 720});
    const auto forward = image("RULE_26", {1920, 1080}, {8, 8});
    const auto back = image("RULE_27", {1920, 1080}, {8, 8});
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "forward" : "back");
        game.surface_draws.clear();
        view(1, GalleryState::kChanging, 0.5f);
        ui.extras_screen->gallery.leaving = {ahead, 0, kFiveRow, 0, {0, 0}, 0};
        const auto items = draw();

        ASSERT_EQ(game.surface_draws.size(), 1u);
        const game::SurfaceDraw& pass = game.surface_draws[0];
        EXPECT_EQ(pass.target.texture->texture->desc.label, "cg capture");
        // Opaque, so the wipe shows the old picture where its mask lets it through.
        EXPECT_EQ(pass.clear, (render::Color{0, 0, 0, 1}));
        ASSERT_GE(pass.items.size(), 2u);
        EXPECT_EQ(pass.items[0].color, (render::Color{0.85f, 0.85f, 0.85f, 1}));
        EXPECT_EQ(labelled(pass.items, old_name).size(), 1u);
        EXPECT_TRUE(labelled(pass.items, new_name).empty());

        // The new picture, then the capture over it with the rule at progress 0.5.
        const auto shown = labelled(items, new_name);
        ASSERT_EQ(shown.size(), 1u);
        const auto capture = labelled(items, "cg capture");
        ASSERT_EQ(capture.size(), 1u);
        EXPECT_GT(capture[0], shown[0]);
        expect_rect(*capture[0], {0, 0, 1920, 1080});
        EXPECT_EQ(capture[0]->color, (render::Color{1, 1, 1, 1}));
        ASSERT_TRUE(capture[0]->rule);
        EXPECT_FLOAT_EQ(capture[0]->rule->progress, 0.5f);
        EXPECT_FLOAT_EQ(capture[0]->rule->vague, game.layers.rule_soft);
        EXPECT_EQ(capture[0]->rule->image, ahead ? forward : back);
    }

    // The capture's help bar stands as it was when the turn began, whatever the viewer's
    // bar does meanwhile.
    game.surface_draws.clear();
    view(1, GalleryState::kChanging, 0.5f);
    ui.extras_screen->gallery.view_ui_hidden = 2;  // fully shown now
    ui.extras_screen->gallery.leaving = {true, 0, kFiveRow, 0, {0, 0}, 0.5f};
    draw();
    ASSERT_EQ(game.surface_draws.size(), 1u);
    {
        const auto& pass_items = game.surface_draws[0].items;
        const auto picture = labelled(pass_items, old_name);
        ASSERT_EQ(picture.size(), 1u);
        const size_t help_start = size_t(picture[0] - pass_items.data()) + 1;
        ASSERT_LT(help_start, pass_items.size()) << "the help bar follows the old picture";
        for (size_t i = help_start; i < pass_items.size(); ++i)
            EXPECT_LE(pass_items[i].color[3], 0.5f) << label_of(pass_items[i]);
    }

    // Without its rule image the change shows the new picture at once.
    game.surface_draws.clear();
    game.assets->texture_cache_remove(assets::texture_request_key("RULE_26", {}).key);
    ui.extras_screen->gallery.leaving.forward = true;
    const auto items = draw();
    EXPECT_TRUE(game.surface_draws.empty());
    EXPECT_TRUE(labelled(items, "cg capture").empty());
    EXPECT_EQ(labelled(items, new_name).size(), 1u);
}

TEST_F(GalleryDrawing, TheCaptureTargetIsMadeAgainWhenTheRenderScaleChangesItsSize) {
    const render::RenderTarget first = ui.extras_screen->cg_capture_target(ui, renderer);
    ASSERT_TRUE(first.texture);
    EXPECT_EQ(first.texture->width, 1920u);
    EXPECT_EQ(first.texture->height, 1080u);
    EXPECT_EQ(first.texture->texture->desc.label, "cg capture");
    EXPECT_EQ(ui.extras_screen->cg_capture_target(ui, renderer).texture, first.texture);

    renderer.set_render_scale(1.5f);
    const render::RenderTarget second = ui.extras_screen->cg_capture_target(ui, renderer);
    EXPECT_NE(second.texture, first.texture);
    EXPECT_EQ(second.texture->width, 2880u);
    EXPECT_EQ(second.texture->height, 1620u);
    EXPECT_EQ(second.logical_width, 1920);
    EXPECT_EQ(second.logical_height, 1080);
    EXPECT_EQ(ui.extras_screen->cg_capture_target(ui, renderer).texture, second.texture);
    renderer.set_render_scale(1.0f);
}

// The CG view on llvmpipe at full scale: solid pictures and a rule image of solid
// columns, so the model needs no sampling.
struct WipeScreens : game::test::PixelGame {
    static constexpr uint32_t kW = 1920, kH = 1080;
    WipeScreens() : PixelGame(kW, kH) {
        if (!renderer) return;
        ui = Ui::create(*game, *renderer);
        ui->part_table.clear();
        ui->screen_fade = 1.0f;
        ui->title.exit_fade = 0.0f;
        ui->notice.state = Notice::kOff;
        ui->save_data.status_badge.state = StatusBadge::kHidden;
    }
    void image(std::string_view name, render::SharedTexture texture, std::array<float, 2> size) {
        game->assets->texture_cache_insert(assets::texture_request_key(name, {}).key,
                                           std::make_shared<const assets::ImageTexture>(
                                               assets::ImageTexture{std::move(texture), size, {0, 0}, 1.0f, false}));
    }
    std::vector<uint8_t> frame() {
        game::compose_game_frame(*game, *renderer,
                                 [&](game::Game& g, render::Renderer& r, auto& items) { ui->draw_overlay(g, r, items); });
        return ostrel::testing::read_texture(renderer->device(), game->canvas_target.texture->texture);
    }
    ostrel::testing::ScopedSaveFolder saves;
    std::unique_ptr<Ui> ui;
};

TEST(CgWipePixels, HalfWayEachRuleRegionMixesTheOldPictureOverTheNewByItsMask) {
    WipeScreens s;
    REQUIRE_GLES(s);
    constexpr uint32_t kW = WipeScreens::kW, kH = WipeScreens::kH;
    // One row of two pictures that fill the canvas: red leaves, blue comes.
    const GalleryLayerRecord full{*gallery_image_name("IMG0001"), 0, 1920, 0, 1080};
    GalleryLayerRecord next = full;
    next.name = *gallery_image_name("IMG0002");
    s.game->assets->title_tables.gallery.rows = std::vector<GalleryRow>{{0, {full, next}}};
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    s.image("IMG0001", s.renderer->create_texture(1, 1, {render::PixelKind::Rgba8, red}, "red"), {1280, 720});
    s.image("IMG0002", s.renderer->create_texture(1, 1, {render::PixelKind::Rgba8, blue}, "blue"), {1280, 720});
    // Five columns of the rule, each a whole number of pixels wide.
    constexpr std::array<uint8_t, 5> kRegions{0, 64, 128, 192, 255};
    constexpr uint32_t kColumn = kW / 5;
    std::vector<uint8_t> rule(size_t(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) rule[size_t(y) * kW + x] = kRegions[x / kColumn];
    s.image("RULE_26", s.renderer->create_texture(kW, kH, {render::PixelKind::R8, rule}, "rule"), {1920, 1080});

    s.ui->extras_screen->gallery.groups = {{0, 1}};
    s.ui->screen_stack = {Screen::Gallery{}};
    s.ui->focus_stack = {SavedFocus{}};
    s.ui->screen = Screen::CgView{0, 1};
    s.ui->extras_screen->gallery.view_state = GalleryState::kChanging;
    s.ui->extras_screen->gallery.view_timer = kOpenStart + 0.25f;  // e = 0.5
    s.ui->extras_screen->gallery.leaving = {true, 0, 0, 0, {0, 0}, 0};
    const std::vector<uint8_t> got = s.frame();

    ostrel::testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, kW, kH, blue, {1, 1, 1, 1}, render::BlendMode::Alpha);
    const uint32_t flags = 8 * uint32_t(s.game->layers.rule_soft);
    for (size_t k = 0; k < kRegions.size(); ++k) {
        const double m = ostrel::testing::model_rule_mask(kRegions[k] / 255.0, 0.5, flags);
        want.draw(uint32_t(k) * kColumn, 0, uint32_t(k + 1) * kColumn, kH, red, {1, 1, 1, float(m)},
                  render::BlendMode::Alpha);
    }
    const std::string diff = ostrel::testing::compare_images("cg_wipe_half_way", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace gallery_drawing_test
}  // namespace ostrel::ui
