// The CG gallery's drawing: the grid's page-turn fades and slides, locked and focused
// cells, the language bands, the picture view and its variant cross-fade through "cg
// capture"; and the cross-fade's pixels on llvmpipe.

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "render/renderer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/orvain_cg_parts_fixture.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace cg_draw_test {
namespace {

// A flat cell index, page x 20 + cell, so 64 is cell 4 of page 3. The fixture hands this cell's
// part to the parts builder and the band test finds it again through the same constant, which
// keeps both on one cell.
constexpr int32_t kBandCell = 64;

// Cells of one 1920 x 1080 picture each; the gallery page up with its parts bound.
struct CgDrawFixture {
    // The members f and dir are built before this body runs, and it uses both. Pages 0 to 19 get
    // 20 cells and the last page one. Each visibility list holds variant 0 and both fades are 1,
    // so a test that changes nothing draws an unlocked, fully shown grid.
    CgDrawFixture() {
        auto parts = testing::use_orvain_cg_parts(game(), dir.path(), kCgCellParts[kBandCell]);
        EXPECT_TRUE(parts) << parts.error().chain();
        OrvainCgCells cells(OrvainCg::kPages);
        for (size_t p = 0; p < cells.size(); ++p)
            cells[p].assign(p + 1 < cells.size() ? 20 : 1, {OrvainCgVariant{"IMG0003", 1920, 1080, 0}});
        game().assets->title_tables.orvain_cg_cells = std::move(cells);
        ui().screen = Screen::OrvainUi{};
        ui().orvain->page = kOrvainCgPage;
        ui().orvain->registry.register_parts(game(), renderer(), extra_part_refs());
        ui().orvain->registry.register_parts(game(), renderer(), cg_part_refs());
        g().cg_visible.assign(OrvainCg::kCells, {0});
        g().page_fade = g().grid_alpha = 1;
    }
    // Clears the surface draws first, so that a test counts just those queued by this call. A
    // reference into surface_draws taken after an earlier draw is dead once this runs again.
    std::vector<render::DrawItem> draw() {
        game().surface_draws.clear();
        std::vector<render::DrawItem> items;
        OrvainUi::draw(ui(), game(), renderer(), items);
        return items;
    }
    // The lookup result is dereferenced unchecked, so the id must be one that the constructor
    // registered.
    const render::SharedTexture& part(uint32_t id) { return *ui().orvain->registry.texture_by_id(id); }
    // Returns pointers into items, in draw order, so entry n is the n-th use of the texture. They
    // last as long as the vector does; with a temporary from draw() that is the end of the
    // statement.
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items,
                                            const render::SharedTexture& t) {
        std::vector<const render::DrawItem*> out;
        for (const auto& i : items)
            if (i.texture == t) out.push_back(&i);
        return out;
    }
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items, uint32_t id) {
        return of(items, part(id));
    }
    // The thumbnail of cell `c` of the shown page.
    const render::SharedTexture& thumb(int32_t c) { return part(kCgCellParts[size_t(20 * g().cg_page + c)]); }

    OrvainCg& g() { return ui().orvain->cg; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    testing::TempDir dir{"orvain-cg-parts"};
};

// Corners run top left, top right, bottom right: width is taken between corners 0 and 1, height
// between 1 and 2. The values are canvas pixels, 3 to a layout unit across and 1080 / 448 down.
float left(const render::DrawItem& i) { return i.corners[0][0]; }
float top(const render::DrawItem& i) { return i.corners[0][1]; }
float width(const render::DrawItem& i) { return i.corners[1][0] - i.corners[0][0]; }
float height(const render::DrawItem& i) { return i.corners[2][1] - i.corners[1][1]; }

// ---------------------------------------------------------------- OrvainCgDraw

TEST(OrvainCgDraw, CellsFadeInByTheirDelaysAsTheGridAlphaRises) {
    struct Case {
        uint32_t code;
        float p;
        int32_t cell;
        float alpha;  // 0: not drawn
    };
    // The expected alpha is 3 p minus the cell's delay, held between 0 and 1. Under code 2 at p
    // 0.5, cell 0 with delay 2.0 gets 1.5 - 2.0, below zero and so not drawn, while cell 19 with
    // delay 0 is capped at 1. At p 1 a delay of 2.0 still ends at exactly 1.
    const Case cases[] = {{0, 0, 0, 0},     {0, 0, 19, 0},       {0, 1.0f / 3, 0, 1}, {0, 1.0f / 3, 19, 0},
                          {2, 0.5f, 19, 1}, {2, 0.5f, 12, 0.7f}, {2, 0.5f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " p " << c.p << " cell " << c.cell);
        CgDrawFixture x;
        x.g().turn_code = c.code;
        x.g().grid_alpha = c.p;
        const auto items = x.draw();
        const auto thumbs = x.of(items, x.thumb(c.cell));
        // A cell at alpha 0 must add no item at all, not a transparent one, so the count is
        // checked before the colour is read.
        ASSERT_EQ(thumbs.size(), c.alpha > 0 ? 1u : 0u);
        if (c.alpha > 0) {
            EXPECT_NEAR(thumbs[0]->color[3], c.alpha, 1e-5f);
        }
    }
}

TEST(OrvainCgDraw, ATurnSlidesEachCellAsItFades) {
    CgDrawFixture x;
    x.g().turn_code = 3;
    x.g().grid_alpha = 0.2f;
    const auto items = x.draw();
    // Cell 2 (delay 0.4): t = 1.8, alpha 0.2, 12.8 units right of 264.007, cut to 276.
    const auto thumbs = x.of(items, x.thumb(2));
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_NEAR(thumbs[0]->color[3], 0.2f, 1e-5f);
    // 264.007 + 12.8 is 276.807; the fraction is dropped in layout units, before the scale by 3,
    // which puts the edge at pixel 828. Cutting after the scale would give 830.
    EXPECT_FLOAT_EQ(left(*thumbs[0]), 3 * 276.0f);
    // Row 0 keeps its own height, 47.289 units or about 114 pixels: code 3 slides cells sideways
    // without moving them vertically.
    EXPECT_FLOAT_EQ(top(*thumbs[0]), 2.410714f * 47.289f);
    EXPECT_EQ(width(*thumbs[0]), 4.0f);
}

TEST(OrvainCgDraw, PageTwentyDrawsOneCell) {
    CgDrawFixture x;
    x.g().cg_page = 20;
    const auto items = x.draw();
    // Part 3630 is the cell frame, drawn once per cell, so its count tells how many cells the page
    // drew: one here against 20 on page 0 below.
    EXPECT_EQ(x.of(items, 3630).size(), 1u);
    EXPECT_EQ(x.of(items, x.thumb(0)).size(), 1u);
    CgDrawFixture y;
    EXPECT_EQ(y.of(y.draw(), 3630).size(), 20u);
}

TEST(OrvainCgDraw, ALockedFocusedCellDrawsTheWhiteFrameThenTheFocusAndNoThumbnail) {
    CgDrawFixture x;
    // The three focus fields must agree, cell = column + 5 x row: 1 + 5 x 1 = 6.
    x.g().cg_cell = 6, x.g().column = 1, x.g().row = 1;
    // An empty visibility list is what makes a cell locked. The list index is page x 20 + cell,
    // which on page 0 is the cell itself.
    x.g().cg_visible[6].clear();
    const auto items = x.draw();
    const auto frames = x.of(items, 3630);
    // The locked cell keeps its frame, so there are still 20. They come in cell order, which is
    // what lets frames[6] stand for cell 6.
    ASSERT_EQ(frames.size(), 20u);
    const auto focus = x.of(items, 3629);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(x.of(items, x.thumb(6)).size(), 0u);
    // Cell 6's frame is white, the others black under their thumbnails.
    const render::DrawItem* locked = frames[6];
    EXPECT_EQ(locked->color, (render::Color{1, 1, 1, 1}));
    EXPECT_EQ(frames[5]->color, (render::Color{0, 0, 0, 1}));
    EXPECT_EQ(left(*locked), left(*focus[0]));
    EXPECT_EQ(top(*locked), top(*focus[0]));
    // Both pointers lead into the same vector, so the lower address is the item drawn earlier: the
    // frame lies under the focus.
    EXPECT_LT(locked, focus[0]);
    EXPECT_FLOAT_EQ(width(*locked), 343.9966f);
    EXPECT_FLOAT_EQ(height(*locked), 196.9977f);
}

TEST(OrvainCgDraw, ABandCellShowsTheLanguagesBand) {
    CgDrawFixture x;
    const uint64_t n = x.game().assets->language_count;
    ASSERT_GT(n, 1u);
    x.game().assets->language = 1;
    // Has to be set before thumb() is called, since thumb() adds 20 x cg_page to the cell it is
    // given. 64 / 20 is page 3 and 64 % 20 is cell 4.
    x.g().cg_page = kBandCell / 20;
    const auto items = x.draw();
    const auto band = x.of(items, x.thumb(kBandCell % 20));
    ASSERT_EQ(band.size(), 1u);
    // Language 1 takes the second of n equal bands stacked down the texture. With two languages
    // that is v from 0.5 to 1; the check that n is above 1 keeps a single full band from passing
    // as one.
    EXPECT_FLOAT_EQ(band[0]->uvs[0][1], 1.0f / float(n));
    EXPECT_FLOAT_EQ(band[0]->uvs[2][1], 2.0f / float(n));
    EXPECT_EQ(height(*band[0]), 4.0f);
    // Its neighbour shows its whole texture.
    const auto whole = x.of(items, x.thumb(kBandCell % 20 + 1));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0]->uvs[2][1], 1.0f);
}

TEST(OrvainCgDraw, AFullyShownPictureHidesTheGalleryPage) {
    CgDrawFixture x;
    OrvainCg& g = x.g();
    g.viewing = true;
    g.image_alpha = g.image_fade = 1;
    g.leaving_fade = 0.25f;
    g.cg_images[0] = x.renderer().white();
    // The members are pan, pan limit, centre offset, zoom and fit zoom, then one left empty. At
    // zoom 1 with no offset a 1920 x 1080 picture covers the canvas exactly.
    g.cg_viewport = {{0, 0}, {0, 0}, {0, 0}, 1, 1, {0, 0}};
    const auto items = x.draw();
    // None of the gallery page's parts may be drawn once the picture covers the screen, even
    // though the grid's own fades are still 1 in the fixture.
    for (uint32_t id = 3624; id <= 3637; ++id) EXPECT_EQ(x.of(items, id).size(), 0u) << id;
    // Backdrop, shade, picture backdrop, picture, leaving fade.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].color, (render::Color{0, 0, 0, 1}));
    EXPECT_EQ(items[3].color, (render::Color{1, 1, 1, 1}));
    EXPECT_NEAR(items[3].corners[2][0], 1920, 0.05f);
    EXPECT_NEAR(items[3].corners[2][1], 1080, 0.05f);
    // The leaving fade comes last because it has to darken the picture as well as what lies
    // beneath it.
    EXPECT_EQ(items[4].color, (render::Color{0, 0, 0, 0.25f}));
    EXPECT_TRUE(x.game().surface_draws.empty());
}

TEST(OrvainCgDraw, ACrossFadeWithoutAZoomSourceTouchesNoSurface) {
    CgDrawFixture x;
    OrvainCg& g = x.g();
    g.viewing = true;
    g.image_alpha = g.image_fade = 1;
    g.crossfade = 0.5f;
    // A cross-fade value alone is not enough: with no outgoing picture there is nothing to
    // flatten, so no surface is queued and the capture texture stays null.
    x.draw();
    EXPECT_TRUE(x.game().surface_draws.empty());
    EXPECT_EQ(g.capture.texture, nullptr);

    g.cg_zoom_source = OrvainCgZoomSource{x.renderer().white(), g.cg_viewport, 0};
    const auto items = x.draw();
    ASSERT_EQ(x.game().surface_draws.size(), 1u);
    const game::SurfaceDraw& k = x.game().surface_draws[0];
    EXPECT_EQ(k.target.texture, g.capture.texture);
    // The outgoing picture is flattened on opaque black first and then faded as one image. Fading
    // its layers one by one would let the backdrop mix into the result.
    EXPECT_EQ(k.clear, (render::Color{0, 0, 0, 1}));
    // The black sheet, the picture's backdrop, the outgoing picture.
    ASSERT_EQ(k.items.size(), 3u);
    EXPECT_EQ(k.items[2].texture, x.renderer().white());
    ASSERT_EQ(items.back().texture, g.capture.texture);
    // The flattened picture lies on top with the cross-fade value as its alpha, so it fades out
    // over the new picture as the value falls from 1 to 0.
    EXPECT_EQ(items.back().color, (render::Color{1, 1, 1, 0.5f}));
}

TEST(OrvainCgDraw, APictureSmallerThanTheScreenSitsCentredAtFit) {
    CgDrawFixture x;
    OrvainCg& g = x.g();
    g.cg_visible[0] = {0};
    (*x.game().assets->title_tables.orvain_cg_cells)[0][0] = {{"IMG0003", 640, 360, 0}};
    // Works out the viewport from the size of the cell's visible variant, so the table and the
    // visibility list are both set before it.
    OrvainCg::cell_position(x.ui(), x.game(), true);
    EXPECT_FLOAT_EQ(g.cg_viewport.fit_zoom, 1.0f);
    std::vector<render::DrawItem> items;
    // A copy, because draw_page takes the view by reference and may write a limited pan back into
    // it.
    OrvainCgView view = g.cg_viewport;
    OrvainCg::draw_page(x.game(), 0, 0, x.renderer().white(), items, view, x.renderer().white(), 1, 0, true);
    ASSERT_EQ(items.size(), 2u);
    // At fit zoom 1 the picture keeps its own pixel size and is not enlarged: (1920 - 640) / 2 =
    // 640 from the left and (1080 - 360) / 2 = 360 from the top.
    EXPECT_NEAR(left(items[1]), 640, 0.01f);
    EXPECT_NEAR(top(items[1]), 360, 0.01f);
    EXPECT_NEAR(width(items[1]), 640, 0.01f);
    EXPECT_NEAR(height(items[1]), 360, 0.01f);
}

TEST(OrvainCgDraw, TheTransitionKeepsANarrowPictureCentredAndAWideOneWithoutAGap) {
    CgDrawFixture x;
    auto& cells = *x.game().assets->title_tables.orvain_cg_cells;
    cells[0][0] = {{"IMG0003", 640, 360, 0}};
    cells[0][1] = {{"IMG0003", 3840, 2160, 1}};
    std::vector<render::DrawItem> items;
    // Narrow at zoom 1.5: shown 320 wide, centred whatever the pan.
    for (float pan : {-300.0f, 0.0f}) {
        items.clear();
        // 640 x 360 pixels are a third of the 640 x 448 unit screen each way, so the centring
        // offsets are (640 - 213.33) / 2 = 213.33 and (448 - 149.33) / 2 = 149.33.
        OrvainCgView v{{pan, pan}, {0, 0}, {213.33334f, 149.33333f}, 1.5f, 1, {}};
        OrvainCg::draw_page(x.game(), 0, 0, x.renderer().white(), items, v, x.renderer().white(), 1, 0, true);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_NEAR(left(items[1]) + width(items[1]) / 2, 960, 0.05f) << pan;
    }
    // Wide at zoom 2: its edges never leave the screen, and the pan keeps the limit.
    for (float pan : {-5000.0f, 100.0f}) {
        items.clear();
        // At zoom 2 the picture is 3840 / 3 x 2 = 2560 units wide on a 640 unit screen. A pan of
        // 640 - 2560 = -1920 therefore puts its right edge on the screen's right edge, and 0 does
        // the same on the left.
        OrvainCgView v{{pan, pan}, {-1920, -1343.98f}, {0, 0}, 2, 0.5f, {}};
        OrvainCg::draw_page(x.game(), 0, 1, x.renderer().white(), items, v, x.renderer().white(), 1, 0, true);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].color, (render::Color{1, 1, 1, 1}));  // the white backdrop
        EXPECT_LE(left(items[1]), 0.0f);
        EXPECT_GE(left(items[1]) + width(items[1]), 1919.9f);
        EXPECT_LE(top(items[1]), 0.0f);
        EXPECT_GE(top(items[1]) + height(items[1]), 1079.9f);
        // With the flag set, draw_page stores the limited pan in the caller's view: -5000 comes
        // back as -1920 and 100 as 0.
        EXPECT_FLOAT_EQ(v.pan[0], pan < 0 ? -1920.0f : 0.0f);
    }
    // Without the flag the pan is used as it is and left alone.
    items.clear();
    OrvainCgView v{{-5000, 0}, {-1920, -1343.98f}, {0, 0}, 2, 0.5f, {}};
    OrvainCg::draw_page(x.game(), 0, 1, x.renderer().white(), items, v, x.renderer().white(), 1, 0, false);
    EXPECT_FLOAT_EQ(left(items[1]), -15000.0f);
    EXPECT_EQ(v.pan[0], -5000.0f);
}

TEST(OrvainCgDraw, TheWhiteUnderlayLiesUnderPageZeroCellEighteen) {
    CgDrawFixture x;
    std::vector<render::DrawItem> items;
    OrvainCgView v{{0, 0}, {0, 0}, {0, 0}, 1, 1, {}};
    // The 0.5 is the underlay's alpha, and cell 18 of page 0 is the one that gets it. The item
    // sits between the backdrop and the picture, with the picture's own corners.
    OrvainCg::draw_page(x.game(), 0, 18, x.renderer().white(), items, v, x.renderer().white(), 0.5f, 0, true);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].color, (render::Color{1, 1, 1, 0.5f}));
    for (size_t corner = 0; corner < 4; ++corner)
        for (size_t axis = 0; axis < 2; ++axis)
            EXPECT_NEAR(items[1].corners[corner][axis], items[2].corners[corner][axis], 0.01f);
    // draw_page appends, so the list is emptied before the next count.
    items.clear();
    OrvainCg::draw_page(x.game(), 0, 17, x.renderer().white(), items, v, x.renderer().white(), 0.5f, 0, true);
    EXPECT_EQ(items.size(), 2u);
}

// ---------------------------------------------------------------- OrvainCgPixels

// A variant cross-fade half way from a solid red picture (flattened on black in "cg
// capture") to a solid blue one, on llvmpipe, against the same steps on the model.
TEST(OrvainCgPixels, HalfWayThroughACrossFadeRedAndBlueMix) {
    constexpr uint32_t kW = 1920, kH = 1080;
    game::test::PixelGame g(kW, kH, 1.0f, 2);
    REQUIRE_GLES(g);
    testing::ScopedSaveFolder saves;
    std::unique_ptr<Ui> ui = Ui::create(*g.game, *g.renderer);
    OrvainCgCells cells(OrvainCg::kPages);
    // Variant 0 is the outgoing red picture and variant 1 the incoming blue one. Both are canvas
    // sized, so neither leaves a border showing.
    cells[0] = {{{"IMG0003", 1920, 1080, 0}, {"IMG0002", 1920, 1080, 0}}};
    g.game->assets->title_tables.orvain_cg_cells = std::move(cells);
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const auto picture = [&](std::array<uint8_t, 4> c, const char* label) {
        std::vector<uint8_t> texels;
        // 64 texels of 4 bytes fill the 8 x 8 texture. A single colour throughout means that
        // stretching it over the canvas cannot change the result.
        for (int n = 0; n < 64; ++n) texels.insert(texels.end(), c.begin(), c.end());
        return g.renderer->create_texture(8, 8, {render::PixelKind::Rgba8, texels}, label);
    };
    ui->screen = Screen::OrvainUi{};
    ui->orvain->page = kOrvainCgPage;
    OrvainCg& cg = ui->orvain->cg;
    cg.cg_visible.assign(OrvainCg::kCells, {});
    cg.cg_visible[0] = {0, 1};
    cg.viewing = true;
    cg.image_alpha = cg.image_fade = 1;
    cg.crossfade = 0.5f;
    cg.cg_variant = 1;
    cg.cg_images[0] = picture(blue, "blue");
    cg.cg_viewport = {{0, 0}, {0, 0}, {0, 0}, 1, 1, {}};
    cg.cg_zoom_source = OrvainCgZoomSource{picture(red, "red"), cg.cg_viewport, 0};
    game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
        OrvainUi::draw(*ui, game, r, items);
    });
    const auto got = testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);

    // The model repeats the two passes in order: red over black in the capture, then blue over
    // black on the canvas, then the capture at alpha 0.5. Red and blue thus each end with an equal
    // share.
    testing::CanvasModel capture(kW, kH);
    capture.clear({0, 0, 0, 1});
    capture.draw(0, 0, kW, kH, red, {1, 1, 1, 1}, render::BlendMode::Alpha);
    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, kW, kH, blue, {1, 1, 1, 1}, render::BlendMode::Alpha);
    want.draw(capture, {1, 1, 1, 0.5f}, render::BlendMode::Alpha);
    const std::string diff = testing::compare_images("orvain_cg_crossfade", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace cg_draw_test
}  // namespace ostrel::ui
