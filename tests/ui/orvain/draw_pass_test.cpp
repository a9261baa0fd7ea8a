// The second title's draw pass: which page draws, and the in-game menu page: its dark
// backdrop, the panel composed through its two surfaces, the items' and the cursor's
// fades, the cursor's sheet, and the surfaces made again after a change of render scale.

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "render/renderer.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/orvain/surfaces.hpp"

namespace ostrel::ui {
namespace draw_pass_test {
namespace {

// Puts the menu page into a chosen state, alpha and cursor, runs the draw pass, and checks what it
// produced and what it changed in the UI. The output arrives in two places: the draw items
// returned for the canvas, and the batches queued in the game's surface_draws for the menu's two
// surfaces. The fixture must put its parts in the UI archive before the registry binds them, and
// bind them before anything is drawn. One test calls prepare_surfaces directly, and the last one
// renders a whole frame and compares it with a software model. Layout units are 640 x 448, so a
// canvas position is x times 3 and y times kLayoutY.
constexpr float kLayoutY = 1080.0f / 448.0f;
// Heights of the five items at rest, in layout units. They land on canvas rows 160, 270, 380, 490
// and 896: 66.37 * 1080 / 448 is 160.
constexpr std::array<float, 5> kRestY{66.37f, 112, 157.63f, 203.26f, 371.67f};
// Height of the cursor for each item it can point at, on canvas rows 172, 282, 392, 502 and 922.
// That is 12 rows below the item for the first four but 26 for the last, so the cursor's height
// can't be had by adding one offset to kRestY.
constexpr std::array<float, 5> kCursorY{71.34814f, 116.9778f, 162.6074f, 208.237f, 382.4592f};

// The menu's parts 395..401, each one colour, sized so that every edge lands on a whole
// pixel: item labels, outline (half transparent, so the mask shows), panel, heading,
// cursor sheet (5 x 8 cells of 64), top and bottom decorations.
struct MenuPart {
    uint32_t width, height;
    std::array<uint8_t, 4> colour;
};
constexpr std::array<MenuPart, 7> kMenuParts{{
    {8, 8, {200, 40, 40, 255}},
    {700, 64, {255, 255, 255, 128}},
    {700, 64, {40, 90, 200, 255}},
    {16, 16, {230, 200, 30, 255}},
    {320, 512, {250, 250, 250, 255}},
    {64, 160, {30, 200, 90, 255}},
    {64, 64, {180, 60, 220, 255}},
}};
// Takes ids 395 to 401. An id below 395 wraps round to a huge unsigned index, so at() throws for
// it just as for one past the end.
const MenuPart& menu_part(uint32_t id) { return kMenuParts.at(id - 395); }

// Gives the game a UI archive holding only the menu's set.
void use_menu_parts(game::Game& game, const std::filesystem::path& dir) {
    // The textures go in by table order, menu0 for part 395 up to menu6 for part 401, so the order
    // of kMenuParts has to follow the ids.
    std::vector<testing::BntxWriterTexture> textures;
    for (size_t i = 0; i < kMenuParts.size(); ++i) {
        const MenuPart& p = kMenuParts[i];
        std::vector<uint8_t> pixels;
        // The whole texture is one flat colour, so a drawn part gives the same texel wherever it
        // is sampled and the pixel test can model it as a plain rectangle.
        for (size_t n = 0; n < size_t(p.width) * p.height; ++n)
            pixels.insert(pixels.end(), p.colour.begin(), p.colour.end());
        textures.push_back(
            {"menu" + std::to_string(i), format::BntxFormat::Rgba8, p.width, p.height, 1, std::move(pixels), false});
    }
    testing::write_archive_files(dir, "ui",
                                 testing::write_archive({{"MENU_PARTS.bntx", testing::write_bntx(textures)}}));
    auto opened = assets::Archive::open(dir, std::nullopt, "ui");
    // A failed assertion returns from this helper alone: the caller goes on, with the game's UI
    // archive left as it was.
    ASSERT_TRUE(opened) << opened.error().chain();
    game.assets->allui = *opened;
}

// Each item one label sprite at its own size.
constexpr OrvainSprite kLabel[] = {{{0, 0}, {0, 0, 8, 8}, 395, kSpritePartScale, 0, 0xFFFFFFFF}};
// The same label stands in all five entries, so whichever one an item uses, it draws part 395. The
// items keep a pointer to this table, so it has to outlive them.
const OrvainStateSprites kItemSprites{{kLabel, kLabel, kLabel, kLabel, kLabel}};

// The orvain sample with the menu page up, its parts bound and its five items set up as
// the menu sets them up.
struct MenuDrawFixture {
    explicit MenuDrawFixture(float render_scale = test::kSmallFrames) : f(2, render_scale) {
        // Must come before register_parts, which binds the menu's parts from the archive put in
        // place here.
        use_menu_parts(game(), dir.path());
        ui().screen = Screen::OrvainUi{};
        ui().orvain->page = kOrvainMenuPage;
        ui().orvain->registry.register_parts(game(), renderer(), menu_part_refs());
        for (int32_t i = 0; i < 5; ++i) {
            OrvainUiObject& o = item(i);
            o.sprites = &kItemSprites;
            o.group = 1;
            o.flags = kObjActive;
            o.hit_rect = {-4, -4, 60, 16};
            // Position, scale and alpha start at values the menu does not use at rest. A test can
            // then tell whether the draw pass wrote them: an alpha still at 0.77 or a scale still
            // at 0.2 by 0.3 means it left the item alone.
            o.pos = {0, 0};
            o.scale = {0.2f, 0.3f};
            o.alpha = 0.77f;
        }
    }
    // Writes the state straight into the UI, so a test can start in the middle of a fade without
    // running the steps that lead there.
    void show(uint8_t state, float alpha, int32_t cursor = 0) {
        ui().orvain->menu_state = state;
        ui().orvain->menu_alpha = alpha;
        ui().orvain->menu_cursor = cursor;
    }
    // One frame's drawing; the batches it queued stay in the game until the next.
    std::vector<render::DrawItem> draw() {
        // Clearing first means that the batches counted after a call come from that call alone.
        game().surface_draws.clear();
        std::vector<render::DrawItem> items;
        OrvainUi::draw(ui(), game(), renderer(), items);
        return items;
    }
    // The result is dereferenced unchecked, so the id must be one that register_parts has bound.
    const render::SharedTexture& part(uint32_t id) { return *ui().orvain->registry.texture_by_id(id); }
    // The items drawing a part (or a texture).
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items,
                                            const render::SharedTexture& t) {
        // The result points into the caller's list. Keep that list in a named variable and
        // unchanged for as long as the pointers are used.
        std::vector<const render::DrawItem*> out;
        for (const auto& i : items)
            if (i.texture == t) out.push_back(&i);
        return out;
    }
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items, uint32_t id) {
        return of(items, part(id));
    }
    // Where the backdrop is in a list, or -1.
    int backdrop_at(const std::vector<render::DrawItem>& items) {
        // Knows the backdrop by its look: the plain white texture tinted with no red, whose bottom
        // right corner is the canvas corner. The alpha is not part of the match, so callers check
        // the darkness themselves.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].texture == renderer().white() && items[i].color[0] == 0 && items[i].corners[2][0] == 1920 &&
                items[i].corners[2][1] == 1080)
                return int(i);
        return -1;
    }
    int index_of(const std::vector<render::DrawItem>& items, const render::SharedTexture& t) {
        // Gives the first match, which for the five items sharing part 395 is the earliest one
        // drawn.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].texture == t) return int(i);
        return -1;
    }

    // The menu's items take slots 170 to 174 of the shared object list, so the tip index 171 used
    // further down means item 1.
    OrvainUiObject& item(int32_t i) { return ui().orvain->objects.objects[size_t(170 + i)]; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f;
    testing::TempDir dir{"orvain-menu-parts"};
};

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right. That is why
// the height is measured down the right edge, from corner 1 to corner 2.
float left(const render::DrawItem& i) { return i.corners[0][0]; }
float top(const render::DrawItem& i) { return i.corners[0][1]; }
float width(const render::DrawItem& i) { return i.corners[1][0] - i.corners[0][0]; }
float height(const render::DrawItem& i) { return i.corners[2][1] - i.corners[1][1]; }

// ---------------------------------------------------------------- OrvainDrawPass

TEST(OrvainDrawPass, OnlyTheMenuPageDrawsTheMenu) {
    struct Case {
        uint8_t page;
        bool menu;
    };
    const Case cases[] = {{kOrvainNoPage, false},   {kOrvainMenuPage, true}, {kOrvainBacklogPage, false},
                          {kOrvainSaveLoadPage, false}, {16, false},         {kOrvainCgPage, false},
                          {kOrvainMusicPage, false},  {kOrvainArchivePage, false}, {3, false}};
    for (const Case& c : cases) {
        // A new fixture for each page, in a state and alpha at which the menu draws fully, so the
        // page number is the one thing that differs between cases.
        MenuDrawFixture x;
        x.show(3, 1);
        x.ui().orvain->page = c.page;
        const auto items = x.draw();
        SCOPED_TRACE(int(c.page));
        // The menu's backdrop darkens the game to 0.8; other pages may draw their own.
        const int backdrop = x.backdrop_at(items);
        // The index test comes first, so a list without a backdrop is not indexed with -1.
        EXPECT_EQ(backdrop >= 0 && items[size_t(backdrop)].color[3] == 0.8f, c.menu);
        EXPECT_EQ(x.game().surface_draws.size(), c.menu ? 2u : 0u);
        EXPECT_EQ(x.of(items, 398).size(), c.menu ? 1u : 0u);
    }
}

TEST(OrvainDrawPass, UnderAnOpenSubPageTheBackdropStaysDarkAndThePanelDrawsOverIt) {
    MenuDrawFixture x;
    x.show(5, 1, 1);
    const auto items = x.draw();
    // Fatal, because the next lines read items[0] and mean the backdrop by it.
    ASSERT_EQ(x.backdrop_at(items), 0);
    EXPECT_FLOAT_EQ(items[0].color[3], 0.8f);
    EXPECT_EQ(items[0].blend, render::BlendMode::Alpha);
    // Panel, heading, the five items, then the cursor, in this order over the backdrop.
    const int panel = x.index_of(items, x.ui().orvain->menu_surfaces[1].texture);
    const int heading = x.index_of(items, x.part(398));
    const int first_item = x.index_of(items, x.part(395));
    const int cursor = x.index_of(items, x.part(399));
    // index_of gives -1 for a missing texture. With the panel required to be above 0 and each
    // later part above the one before, this chain proves that all four are present as well as in
    // order.
    EXPECT_GT(panel, 0);
    EXPECT_GT(heading, panel);
    EXPECT_GT(first_item, heading);
    EXPECT_GT(cursor, first_item);
    EXPECT_EQ(x.of(items, 395).size(), 5u);
    EXPECT_FLOAT_EQ(items[size_t(panel)].color[3], 1.0f);  // not fading: the panel shows whole
}

TEST(OrvainDrawPass, AtMenuAlphaZeroOnlyTheBackdropOfASubPageDrawsAndNoSurfaceIsTouched) {
    struct Case {
        uint8_t state;
        float backdrop;  // 0: none
    };
    // States 4 and 9 keep the backdrop at its full 0.8 even with the menu wholly faded out; in the
    // other four states the list must be empty.
    for (const Case& c : {Case{2, 0}, Case{3, 0}, Case{4, 0.8f}, Case{9, 0.8f}, Case{13, 0}, Case{15, 0}}) {
        MenuDrawFixture x;
        x.show(c.state, 0);
        // A value that would move to 3.5 if the cursor were drawn, so finding 3 afterwards shows
        // that the pass stopped before the cursor.
        x.ui().orvain->cursor_phase = 3;
        const auto items = x.draw();
        SCOPED_TRACE(int(c.state));
        ASSERT_EQ(items.size(), c.backdrop > 0 ? 1u : 0u);
        if (c.backdrop > 0) {
            EXPECT_FLOAT_EQ(items[0].color[3], c.backdrop);
        }
        EXPECT_TRUE(x.game().surface_draws.empty());
        // Surfaces are made when first needed: a menu that is wholly faded out must not create
        // them.
        EXPECT_FALSE(x.ui().orvain->menu_surfaces[0].texture);
        EXPECT_FALSE(x.ui().orvain->menu_surfaces[1].texture);
        EXPECT_FLOAT_EQ(x.item(0).alpha, 0.77f);
        EXPECT_FLOAT_EQ(x.ui().orvain->cursor_phase, 3);
    }
}

TEST(OrvainDrawPass, ThePanelIsComposedInSurfaceZeroThenSurfaceOneAndShownAsOnePicture) {
    MenuDrawFixture x;
    x.show(3, 1);
    const auto items = x.draw();
    const auto& s = x.ui().orvain->menu_surfaces;
    // Fatal, since the labels are read through both textures next.
    ASSERT_TRUE(s[0].texture && s[1].texture);
    EXPECT_EQ(s[0].texture->texture->desc.label, "menu surface 0");
    EXPECT_EQ(s[1].texture->texture->desc.label, "menu surface 1");
    const auto& batches = x.game().surface_draws;
    ASSERT_EQ(batches.size(), 2u);
    const render::Color clear{0, 0, 0, 0};

    // The decorations, composed among themselves.
    const game::SurfaceDraw& d = batches[0];
    // Surface 0 has to be the first batch because the second batch samples it; in the other order
    // the panel would get the decorations of an earlier frame, or none.
    EXPECT_EQ(d.target.texture, s[0].texture);
    EXPECT_EQ(d.clear, clear);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].texture, x.part(400));
    EXPECT_EQ(d.items[1].texture, x.part(401));
    for (const auto& i : d.items) EXPECT_EQ(i.blend, render::BlendMode::Over);
    // Top right at (640, -47.289), bottom right at the layout's corner.
    EXPECT_NEAR(d.items[0].corners[1][0], 1920, 1e-3);
    // -47.289 * 1080 / 448 is -114, so the top decoration starts above the canvas and 46 of its
    // 160 rows are seen.
    EXPECT_NEAR(top(d.items[0]), -47.289f * kLayoutY, 1e-3);
    EXPECT_NEAR(d.items[1].corners[2][0], 1920, 1e-3);
    EXPECT_NEAR(d.items[1].corners[2][1], 1080, 1e-3);

    // The opaque panel, the decorations added, the outline masking the sum.
    const game::SurfaceDraw& p = batches[1];
    EXPECT_EQ(p.target.texture, s[1].texture);
    EXPECT_EQ(p.clear, clear);
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].texture, x.part(397));
    EXPECT_EQ(p.items[0].kind, render::ShaderKind::NoAlpha);
    EXPECT_EQ(p.items[0].blend, render::BlendMode::Opaque);
    // 406.6667 * 3 is 1220, and the panel's 700 pixels then end exactly at the right edge, 1920.
    EXPECT_NEAR(left(p.items[0]), 406.6667f * 3, 1e-3);
    EXPECT_EQ(p.items[1].texture, s[0].texture);
    EXPECT_EQ(p.items[1].blend, render::BlendMode::Add);
    // The decorations already carry the menu's fade from being drawn into surface 0, so they are
    // added with a plain white tint.
    EXPECT_EQ(p.items[1].color, (render::Color{1, 1, 1, 1}));
    EXPECT_EQ(p.items[1].corners[2], (render::Point{1920, 1080}));
    EXPECT_EQ(p.items[2].texture, x.part(396));
    EXPECT_EQ(p.items[2].blend, render::BlendMode::MaskAlpha);

    const auto shown = x.of(items, s[1].texture);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->blend, render::BlendMode::Alpha);
    EXPECT_EQ(shown[0]->kind, render::ShaderKind::Sprite);
    // Surface 1 is shown over the full canvas because its contents were already placed in canvas
    // coordinates.
    EXPECT_EQ(shown[0]->corners[0], (render::Point{0, 0}));
    EXPECT_EQ(shown[0]->corners[2], (render::Point{1920, 1080}));
}

TEST(OrvainDrawPass, AChangedRenderScaleReplacesBothSurfacesBeforeTheyAreDrawnInto) {
    MenuDrawFixture x;
    x.show(3, 1);
    x.draw();
    // A copy, not a reference, so that the comparisons below still have the old textures after the
    // pass has replaced its own.
    const auto first = x.ui().orvain->menu_surfaces;
    x.draw();
    EXPECT_EQ(x.ui().orvain->menu_surfaces[0].texture, first[0].texture);  // kept across frames
    EXPECT_EQ(x.ui().orvain->menu_surfaces[1].texture, first[1].texture);

    x.renderer().set_render_scale(1.5f);
    const auto items = x.draw();
    const auto& now = x.ui().orvain->menu_surfaces;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(now[i].texture, first[i].texture);
        // The texels follow the scale, 1920 * 1.5 = 2880 and 1080 * 1.5 = 1620, while the logical
        // width stays 1920, so positions on the canvas need no change.
        EXPECT_EQ(now[i].texture->width, 2880u);
        EXPECT_EQ(now[i].texture->height, 1620u);
        EXPECT_EQ(now[i].logical_width, 1920);
        // The batches must name the new textures. If the surfaces were replaced after queuing, the
        // drawing would go to the old ones and the panel shown would lack it.
        EXPECT_EQ(x.game().surface_draws[i].target.texture, now[i].texture);
    }
    EXPECT_EQ(x.of(items, first[1].texture).size(), 0u);
    EXPECT_EQ(x.of(items, now[1].texture).size(), 1u);
}

TEST(OrvainDrawPass, PreparingSurfacesMakesTheMissingOnesAndAllOfAPairWhoseFirstIsStale) {
    MenuDrawFixture x{test::kFullFrames};  // the sizes in texels at the first scale
    render::Renderer& r = x.renderer();
    const std::array<std::string_view, 2> labels{"first", "second"};

    // A single surface: made once, then kept.
    std::array<render::RenderTarget, 1> one{};
    prepare_surfaces(r, one, std::span(labels).first(1));
    ASSERT_TRUE(one[0].texture);
    EXPECT_EQ(one[0].texture->texture->desc.label, "first");
    EXPECT_EQ(one[0].texture->width, 1920u);
    const auto made = one[0].texture;
    // Same scale and a texture already present, so this call has to leave the surface as it is.
    prepare_surfaces(r, one, std::span(labels).first(1));
    EXPECT_EQ(one[0].texture, made);

    // A pair missing its second: only that one is made.
    std::array<render::RenderTarget, 2> pair{one[0], {}};
    prepare_surfaces(r, pair, labels);
    EXPECT_EQ(pair[0].texture, made);
    ASSERT_TRUE(pair[1].texture);
    EXPECT_EQ(pair[1].texture->texture->desc.label, "second");

    // The first of the pair at the old scale: both are made again at the new one.
    r.set_render_scale(0.5f);
    // Kept before the call because the pair is overwritten in place; the loop needs the old second
    // texture to see that it was replaced too.
    const auto second = pair[1].texture;
    prepare_surfaces(r, pair, labels);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(pair[i].texture, i == 0 ? made : second);
        // Half of the logical size: 1920 * 0.5 = 960, and 540 below it.
        EXPECT_EQ(pair[i].texture->width, 960u);
        EXPECT_EQ(pair[i].texture->height, 540u);
    }
}

// Each item's alpha and height in layout units, and the cursor's alpha on items 0 and 2
// (0: not drawn).
struct ItemCase {
    const char* name;
    uint8_t state;
    float a;
    std::array<float, 5> alpha;
    std::array<float, 5> y;
    std::array<float, 5> scale_y;  // 0: left as it was
    float heading_left;            // canvas x
    float top_width;               // part 400's drawn width
    float bottom_height;           // part 401's drawn height
    std::array<float, 2> cursor_alpha;
    std::array<float, 2> cursor_drop;  // added to the cursor's height
};

TEST(OrvainDrawPass, ItemsCursorAndDecorationsFollowTheMenuFade) {
    // While fading in, items 0 to 3 each have a progress v, which is also their alpha. The item
    // sits (1 - v) * d below its rest height and its vertical scale is (0.5 + v / 2) * 0.41481. At
    // a quarter, item 1 has v = 1/6, so it is drawn 5/6 of 7.88 units low, at about 118.57, with
    // 7/12 of the full scale. Item 4 takes the menu's alpha instead, with neither drop nor squash.
    constexpr float d = 19 * 0.41481f;  // an item's drop at v = 0
    // When closing, all five items share the menu's alpha and stand 2 units below rest at a half,
    // and their scale is not written at all. The cursor drops by the same 2 units.
    const ItemCase cases[] = {
        {"fading in at a quarter",
         2,
         0.25f,
         {0.5f, 1.0f / 6, 0, 0, 0.25f},
         {66.37f + 0.5f * d, 112 + (5.0f / 6) * d, 157.63f + d, 203.26f + d, 371.67f},
         {0.75f * 0.41481f, (7.0f / 12) * 0.41481f, 0.5f * 0.41481f, 0.5f * 0.41481f, 0.41481f},
         (453.3333f + 7.5f) * 3,
         64 * 3 * (565.0f / 1920),
         64 * (410.5f / 448),
         {0.5f, 0},
         {0, 0}},
        {"closing at a half",
         15,
         0.5f,
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         {68.37f, 114, 159.63f, 205.26f, 373.67f},
         {0, 0, 0, 0, 0},
         453.3333f * 3,
         64 * 0.99999f,
         64 * 0.41481f * kLayoutY,
         {0.5f, 0.5f},
         {2, 2}},
        {"shown",
         3,
         1,
         {1, 1, 1, 1, 1},
         kRestY,
         {0.41481f, 0.41481f, 0.41481f, 0.41481f, 0.41481f},
         453.3333f * 3,
         64 * 0.99999f,
         64 * 0.41481f * kLayoutY,
         {1, 1},
         {0, 0}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor takes the alpha of the item it points at. At a quarter of the fade in, item 0
        // has 0.5 and so has the cursor, while item 2 is still at 0 and the cursor is left out.
        for (int pointed : {0, 2}) {
            MenuDrawFixture x;
            x.show(c.state, c.a, pointed);
            const auto items = x.draw();
            for (int32_t i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                EXPECT_NEAR(x.item(i).alpha, c.alpha[size_t(i)], 1e-4);
                EXPECT_NEAR(x.item(i).pos[0], 501.33f, 1e-4);
                EXPECT_NEAR(x.item(i).pos[1], c.y[size_t(i)], 1e-3);
                // A zero in scale_y stands for both axes: the fixture's own 0.2 by 0.3 must still
                // be there.
                EXPECT_NEAR(x.item(i).scale[0], c.scale_y[size_t(i)] > 0 ? 0.33333f : 0.2f, 1e-5);
                EXPECT_NEAR(x.item(i).scale[1], c.scale_y[size_t(i)] > 0 ? c.scale_y[size_t(i)] : 0.3f, 1e-5);
            }
            const auto heading = x.of(items, 398);
            ASSERT_EQ(heading.size(), 1u);
            EXPECT_NEAR(left(*heading[0]), c.heading_left, 1e-2);
            EXPECT_NEAR(heading[0]->color[3], c.state == 3 ? 1 : c.a, 1e-6);
            // The decorations are found in the first batch, not in the canvas list, which has only
            // the finished panel.
            const auto& decorations = x.game().surface_draws.at(0).items;
            ASSERT_EQ(decorations.size(), 2u);
            EXPECT_NEAR(width(decorations[0]), c.top_width, 1e-2);
            EXPECT_NEAR(height(decorations[1]), c.bottom_height, 1e-2);

            const size_t k = pointed == 0 ? 0 : 1;
            const auto cursor = x.of(items, 399);
            SCOPED_TRACE(pointed);
            if (c.cursor_alpha[k] == 0) {
                EXPECT_TRUE(cursor.empty());
                continue;
            }
            ASSERT_EQ(cursor.size(), 1u);
            EXPECT_NEAR(cursor[0]->color[3], c.cursor_alpha[k], 1e-5);
            EXPECT_NEAR(left(*cursor[0]), 1500, 1e-3);
            // For example, closing with item 2 pointed at gives (162.6074 + 2) * 1080 / 448, about
            // 396.8, against 392 at rest.
            EXPECT_NEAR(top(*cursor[0]), (kCursorY[size_t(pointed)] + c.cursor_drop[k]) * kLayoutY, 1e-3);
        }
    }
}

TEST(OrvainDrawPass, AClosingMenuDropsItsHelpBubbleAtOnce) {
    for (uint8_t state : {4, 7, 10, 13, 15}) {
        MenuDrawFixture x;
        // Half faded, so the menu is still visible: the bubble has to go on the first drawn frame
        // and not fade along with it.
        x.show(state, 0.5f);
        OrvainObjList& list = x.ui().orvain->objects;
        list.tip_index = 171, list.tip_message = 5, list.tip_alpha = 1;
        x.draw();
        SCOPED_TRACE(int(state));
        // -1 is the value for no tip, since 0 would be a valid slot.
        EXPECT_EQ(list.tip_index, -1);
        EXPECT_EQ(list.tip_message, 0);
        EXPECT_EQ(list.tip_alpha, 0);
    }
    // Shown, the bubble stays.
    MenuDrawFixture x;
    x.show(3, 1);
    x.ui().orvain->objects.tip_index = 171, x.ui().orvain->objects.tip_message = 5;
    x.draw();
    EXPECT_EQ(x.ui().orvain->objects.tip_index, 171);
}

TEST(OrvainDrawPass, TheHelpBubbleShowsForAnActiveTippedItemUnderAValidCursor) {
    struct Case {
        const char* name;
        int32_t cursor, tip_index, tip_message;
        bool active, bubble;
    };
    const Case cases[] = {
        {"tipped item", 0, 171, 5, true, true},     {"no cursor", 5, 171, 5, true, false},
        {"inactive item", 0, 171, 5, false, false}, {"no message", 0, 171, 0, true, false},
        {"empty slot", 0, 300, 5, true, false},     {"no tip", 0, -1, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDrawFixture x;
        x.game().assets->override_dir = x.dir.path() / "fonts";
        const auto font = testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // A font for each of the four languages, so the bubble's text can be drawn whichever one
        // the game is set to.
        for (const char* language : {"ja", "en", "zc", "zt"})
            testing::write_file(x.dir.path() / "fonts" / language / "font.ttf", font);
        // Reset once the font files are in place and before the first draw, so that an earlier
        // attempt to load the font does not stand in the way of a new one.
        x.ui().ui_font_tried = false;
        // Eight messages, so that the tip's message number 5 is a valid index.
        x.ui().notice.system_messages.assign(8, "a tip");
        x.show(3, 1, c.cursor);
        // The count without a tip, taken on the same fixture before the tip is set. The bubble is
        // then recognised by the second draw giving more items than this, without relying on how
        // many it takes.
        const size_t plain = x.draw().size();
        OrvainObjList& list = x.ui().orvain->objects;
        list.tip_index = c.tip_index, list.tip_message = c.tip_message, list.tip_alpha = 1;
        if (!c.active) x.item(1).flags = 0;
        EXPECT_EQ(x.draw().size() > plain, c.bubble);
    }
}

TEST(OrvainDrawPass, TheCursorSheetAdvancesHalfACellPerDrawnFrameAndWraps) {
    struct Case {
        float phase;
        int32_t cursor;
        float next;
        int cell;  // -1: no cursor drawn
    };
    // The phase moves by 0.5 before the cell is chosen, and the cell is its whole part. From 39.5
    // it reaches 40, the number of cells, and wraps to 0, so cell 0 is what shows; from 39 it
    // reaches 39.5 and cell 39 stays. With a cursor outside 0 to 4 nothing is drawn and the phase
    // stands still.
    for (const Case& c : {Case{12, 1, 12.5f, 12}, Case{39.5f, 1, 0, 0}, Case{39, 4, 39.5f, 39}, Case{7, 5, 7, -1},
                          Case{7, -1, 7, -1}}) {
        MenuDrawFixture x;
        x.show(3, 1, c.cursor);
        x.ui().orvain->cursor_phase = c.phase;
        const auto items = x.draw();
        SCOPED_TRACE(c.phase);
        EXPECT_FLOAT_EQ(x.ui().orvain->cursor_phase, c.next);
        const auto cursor = x.of(items, 399);
        if (c.cell < 0) {
            EXPECT_TRUE(cursor.empty());
            continue;
        }
        ASSERT_EQ(cursor.size(), 1u);
        // Cells run along the rows, five to a row. Cell 12 is column 2 of row 2, so it starts at u
        // = 0.4 and v = 0.25; the division by 5 has to stay an integer one to give the row.
        const float u0 = float(c.cell % 5) * 64 / 320, v0 = float(c.cell / 5) * 64 / 512;
        EXPECT_NEAR(cursor[0]->uvs[0][0], u0, 1e-6);
        EXPECT_NEAR(cursor[0]->uvs[0][1], v0, 1e-6);
        EXPECT_NEAR(cursor[0]->uvs[2][0], u0 + 0.2f, 1e-6);
        EXPECT_NEAR(cursor[0]->uvs[2][1], v0 + 0.125f, 1e-6);
    }
}

// ---------------------------------------------------------------- OrvainMenuPixels

// The panel half way out towards a sub-page on llvmpipe, against the same steps on the
// model: the decorations composed in surface 0, added over the opaque panel in surface
// 1, masked by the half transparent outline, then faded onto the canvas.
TEST(OrvainMenuPixels, ThePanelHalfWayOutComposesThroughItsTwoSurfaces) {
    // Render scale 1 makes the canvas 1920 x 1080 texels, so the rectangles below can be written
    // in whole canvas pixels.
    constexpr uint32_t kW = 1920, kH = 1080;
    game::test::PixelGame g(kW, kH, 1.0f, 2);
    REQUIRE_GLES(g);
    testing::ScopedSaveFolder saves;
    testing::TempDir dir{"orvain-menu-pixels"};
    use_menu_parts(*g.game, dir.path());
    std::unique_ptr<Ui> ui = Ui::create(*g.game, *g.renderer);
    ui->screen = Screen::OrvainUi{};
    ui->orvain->page = kOrvainMenuPage;
    ui->orvain->registry.register_parts(*g.game, *g.renderer, menu_part_refs());
    // State 4 with alpha 0.5 keeps the backdrop at 0.8 while everything else is half faded. The
    // five items are not set up here as they are in the fixture, and the expected picture has
    // none.
    ui->orvain->menu_state = 4;
    ui->orvain->menu_alpha = 0.5f;
    ui->orvain->menu_cursor = 5;  // no cursor: the panel alone
    // Goes through the game's own frame composition, so that the queued surface batches are really
    // rendered before the canvas samples them.
    game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
        OrvainUi::draw(*ui, game, r, items);
    });
    const auto got = testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);

    const auto texel = [](uint32_t id) { return testing::CanvasModel::altered(menu_part(id).colour); };
    // The tint for each part at this point of the fade. It is applied when a part goes into its
    // surface and once more when the finished panel is shown.
    const render::Color half{1, 1, 1, 0.5f};
    // Surface 0: the top decoration's rows 0..45 (from y -114), the bottom one's last 64.
    testing::CanvasModel decorations(kW, kH);
    decorations.clear({0, 0, 0, 0});
    // The decoration is 64 wide against the right edge, 1920 - 64 = 1856, and 160 - 114 = 46 of
    // its rows fall on the surface.
    decorations.draw(1856, 0, 1920, 46, texel(400), half, render::BlendMode::Over);
    decorations.draw(1856, 1016, 1920, 1080, texel(401), half, render::BlendMode::Over);
    // Surface 1: the panel from x 1220, 64 rows.
    testing::CanvasModel panel(kW, kH);
    panel.clear({0, 0, 0, 0});
    // Drawn with the same half tint as the other parts, but as opaque with the alpha ignored, so
    // the fade does not thin the panel's base at this step.
    panel.draw(1220, 0, 1920, 64, texel(397), half, render::BlendMode::Opaque, render::ShaderKind::NoAlpha);
    panel.draw(decorations, {1, 1, 1, 1}, render::BlendMode::Add);
    // The mask has to be the last step in this surface, so that it acts on the panel and the added
    // decorations together.
    panel.draw(1220, 0, 1920, 64, texel(396), half, render::BlendMode::MaskAlpha);

    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    // Black at 0.8 over a canvas cleared to black leaves its colour black, so what can be seen in
    // the result comes from the panel and the heading.
    want.draw(0, 0, kW, kH, testing::Rgba{1, 1, 1, 1}, {0, 0, 0, 0.8f}, render::BlendMode::Alpha);
    want.draw(panel, half, render::BlendMode::Alpha);
    // The heading at (453.3333, 13.27407): x 1360, y 32.
    want.draw(1360, 32, 1376, 48, texel(398), half, render::BlendMode::Alpha);
    // The model follows the draw pass step by step. A change to the order, blend or tint of a step
    // there needs the same change above, or the images part.
    const std::string diff = testing::compare_images("orvain_menu_panel", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace draw_pass_test
}  // namespace ostrel::ui
