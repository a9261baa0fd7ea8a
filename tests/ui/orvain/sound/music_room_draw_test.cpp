// The second title's music room drawing: the chrome and halo at the page fade, the track
// slots across pages and page changes, the now-playing titles, the light beams through
// their two surfaces.

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "game/game.hpp"
#include "render/renderer.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/orvain/sound/music_room_parts.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace ostrel::ui {
namespace {

// Checks what the room draws without reading pixels back: the room is opened over solid-colour
// sheets, its state fields are set by hand, and one draw gives a list of items that the cases look
// up by texture. A draw has two outputs, the returned items for the frame and game().surface_draws
// for the light's offscreen passes, so the light's cases read both. The sheets go in before the
// room is opened and the fields are set after it. Expected positions are in layout units scaled by
// kX and kY: y 379.14 comes to about 914 canvas pixels.
constexpr float kX = 3.0f, kY = 1080.0f / 448.0f;

using RoomParts = std::map<uint32_t, RoomPart>;

// Parts not listed are transparent 8 x 8.
void use_listed_room_parts(game::Game& game, const std::filesystem::path& dir, const RoomParts& parts) {
    use_room_parts(game, dir, [&](uint32_t id) {
        const auto it = parts.find(id);
        return it == parts.end() ? RoomPart{} : it->second;
    });
}

// Sizes matter as much as colours, because the cases divide texel positions by them: a title row
// at texel 148 of part 3643 is expected at v 148 / 1058. An id outside 3624..3637, 3639..3655 and
// 238..242 would have no effect, as use_room_parts builds no others.
const RoomParts kDrawParts{
    {3624, {8, 8, {200, 0, 0, 255}}},   {3627, {258, 232, {0, 200, 0, 255}}}, {3628, {168, 168, {0, 0, 200, 255}}},
    {3636, {534, 152, {90, 0, 0, 255}}}, {3639, {1164, 196, {0, 90, 0, 255}}}, {3640, {616, 232, {0, 0, 90, 255}}},
    {3643, {616, 1058, {50, 50, 0, 255}}}, {242, {256, 256, {255, 255, 255, 255}}},
};

// The room opened on the orvain sample with the test's sets, then set as a case wants.
struct RoomDraw {
    // State 11 with both fades at 1 skips the opening, and focus -1 leaves no control focused, so
    // a case sets only what it is about. The fixture and folder below are already built when this
    // body runs.
    RoomDraw() {
        use_listed_room_parts(game(), dir.path(), kDrawParts);
        OrvainSound::open(ui(), game(), renderer());
        s().music_state = 11;
        s().page_fade = s().controls_fade = 1;
        s().focused_control = -1;
    }
    std::vector<render::DrawItem> draw() {
        // Emptied first so that the passes a case counts come from this draw alone.
        game().surface_draws.clear();
        std::vector<render::DrawItem> items;
        OrvainUi::draw(ui(), game(), renderer(), items);
        return items;
    }
    const render::SharedTexture& part(uint32_t id) { return *ui().orvain->registry.texture_by_id(id); }
    // The pointers lead into `items`, so the caller has to keep that list alive. Draw order is
    // kept, which lets a case take back() as the last item drawn from a sheet.
    std::vector<const render::DrawItem*> of(const std::vector<render::DrawItem>& items, uint32_t id) {
        std::vector<const render::DrawItem*> out;
        for (const auto& i : items)
            if (i.texture == part(id)) out.push_back(&i);
        return out;
    }
    // Takes the absolute object number: the tabs begin at 270 and the track slots at 273.
    OrvainUiObject& object(int32_t i) { return ui().orvain->objects.objects[size_t(i)]; }
    OrvainSound& s() { return ui().orvain->sound; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
    testing::TempDir dir{"orvain-music-parts"};
};

// ---------------------------------------------------------------- OrvainMusicRoomDraw

TEST(OrvainMusicRoomDraw, HalfFadedRoomDrawsChromeAndHaloAtItsFadeWithoutLight) {
    RoomDraw d;
    d.s().page_fade = 0.5f;
    d.s().light_alpha = 0.6f;
    d.s().current_track = 0;
    d.s().focused_control = 1;
    d.s().pulse_phase = 0.7f;
    const auto items = d.draw();
    EXPECT_TRUE(d.game().surface_draws.empty()) << "no light below a whole page fade";
    ASSERT_EQ(d.of(items, 3624).size(), 1u);
    EXPECT_FLOAT_EQ(d.of(items, 3624)[0]->color[3], 0.5f);
    ASSERT_EQ(d.of(items, 3640).size(), 1u);
    EXPECT_FLOAT_EQ(d.of(items, 3640)[0]->color[3], 0.6f) << "now playing at the light's alpha";
    const auto controls = d.of(items, 3639);
    ASSERT_FALSE(controls.empty());
    // The halo shares the controls' sheet, so it is recognised by being drawn last. Its expected
    // alpha is about 0.247 at phase 0.7 and has no page_fade factor, though the page is at half.
    const render::DrawItem& halo = *controls.back();
    EXPECT_EQ(halo.kind, render::ShaderKind::Fill);
    EXPECT_EQ(halo.blend, render::BlendMode::Add);
    EXPECT_NEAR(halo.color[3], 0.15f * (1 + std::sin(0.7f)), 1e-6);
    EXPECT_NEAR(halo.corners[0][0], (42 + 83.333f) * kX, 1e-3);
}

TEST(OrvainMusicRoomDraw, PageTwoSlotsPastTheLastTrackAreInvisible) {
    RoomDraw d;
    d.s().music_page = 2;
    // Setting music_page alone leaves the slots as they were built for page 0, so they are rebuilt
    // here. Page 2 begins at track 42 and the last track is 55, which leaves 14 filled slots and 7
    // empty ones.
    OrvainSound::build_track_list(d.ui());
    d.draw();
    for (int32_t j = 0; j < 21; ++j)
        EXPECT_FLOAT_EQ(d.object(273 + j).alpha, j < 14 ? 1.0f : 0.0f) << "slot " << j;
}

TEST(OrvainMusicRoomDraw, NowPlayingTakesTheTitleRowAndLabelStripOfTheTrack) {
    RoomDraw d;
    d.s().light_alpha = 1;
    d.s().current_track = 19;
    const auto items = d.draw();
    const auto title = d.of(items, 3643);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_NEAR(title[0]->uvs[0][0], 8.0f / 616, 1e-6);
    EXPECT_NEAR(title[0]->uvs[2][0], 608.0f / 616, 1e-6);
    EXPECT_NEAR(title[0]->uvs[0][1], 148.0f / 1058, 1e-6) << "row 2";
    EXPECT_NEAR(title[0]->uvs[2][1], 210.0f / 1058, 1e-6);
    EXPECT_NEAR(title[0]->corners[0][0], 80 * kX, 1e-3);
    EXPECT_NEAR(title[0]->corners[0][1], 379.14f * kY, 1e-3);
    const auto label = d.of(items, 3640);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_NEAR(label[0]->uvs[0][1], 176.0f / 232, 1e-6) << "colour index 4";
    EXPECT_NEAR(label[0]->uvs[2][1], 224.0f / 232, 1e-6);
}

TEST(OrvainMusicRoomDraw, LightBeamsAreCutByTheMaskOfThePanel) {
    RoomDraw d;
    d.s().light_alpha = 1;
    d.s().light_phase = 0;
    d.s().current_track = 2;
    const auto items = d.draw();
    // The mask has to come first, because the last item of the second pass samples it.
    ASSERT_EQ(d.game().surface_draws.size(), 2u);
    const game::SurfaceDraw& mask = d.game().surface_draws[0];
    const game::SurfaceDraw& beams = d.game().surface_draws[1];
    EXPECT_EQ(mask.target.texture, d.s().light_surfaces[0].texture);
    EXPECT_EQ(beams.target.texture, d.s().light_surfaces[1].texture);
    ASSERT_TRUE(mask.clear && beams.clear);
    // Clearing to alpha 0 is what cuts the beams away wherever no panel part is drawn.
    EXPECT_EQ((*mask.clear)[3], 0.0f);
    // L: bar, label, note, title, play cell and the playing track's cell.
    EXPECT_EQ(mask.items.size(), 6u);
    for (const auto& i : mask.items) {
        EXPECT_EQ(i.blend, render::BlendMode::Over);
        EXPECT_EQ(i.color[3], 1.0f);
    }
    ASSERT_EQ(beams.items.size(), 4u);
    // At phase 0 the beams stand 320 units apart. The first is centred on canvas x -192 and is
    // 382.5 wide, so it ends just left of the screen but is still in the list.
    const std::array<float, 3> centres{-64, 256, 576};
    for (size_t b = 0; b < 3; ++b) {
        const render::DrawItem& i = beams.items[b];
        EXPECT_EQ(i.texture, d.part(242));
        EXPECT_EQ(i.blend, render::BlendMode::Over);
        EXPECT_NEAR((i.corners[0][0] + i.corners[1][0]) / 2, centres[b] * kX, 1e-3) << "beam " << b;
        EXPECT_NEAR(i.corners[1][0] - i.corners[0][0], 255 * kX * 0.5f, 1e-3);
    }
    EXPECT_EQ(beams.items[3].texture, d.s().light_surfaces[0].texture);
    EXPECT_EQ(beams.items[3].blend, render::BlendMode::MaskAlpha);
    int shown = 0;
    for (const auto& i : items)
        if (i.texture == d.s().light_surfaces[1].texture) {
            ++shown;
            EXPECT_EQ(i.kind, render::ShaderKind::Fill);
            EXPECT_EQ(i.blend, render::BlendMode::Add);
            EXPECT_FLOAT_EQ(i.color[3], 0.5f);
        }
    EXPECT_EQ(shown, 1);
}

TEST(OrvainMusicRoomDraw, NoLightMakesNoSurface) {
    RoomDraw d;
    // The page is fully shown here, so the light's alpha alone holds the passes back, and the
    // surfaces are not created until there is light to draw.
    d.s().light_alpha = 0;
    d.draw();
    EXPECT_TRUE(d.game().surface_draws.empty());
    EXPECT_EQ(d.s().light_surfaces[0].texture, nullptr);
}

TEST(OrvainMusicRoomDraw, AFocusedTabGreysTheStripsAndHaloesTheTab) {
    RoomDraw d;
    // Control 6 is the second tab, since the tabs take numbers 5 to 7.
    d.s().focused_control = 6;
    d.s().controls_fade = 0.8f;
    const auto items = d.draw();
    const auto strips = d.of(items, 3628);
    ASSERT_EQ(strips.size(), 2u);
    for (const auto* i : strips) {
        EXPECT_NEAR(i->uvs[0][1], 88.0f / 168, 1e-6);
        EXPECT_FLOAT_EQ(i->color[0], 0.5f);
        EXPECT_FLOAT_EQ(i->color[3], 0.8f);
    }
    const auto tabs = d.of(items, 3627);
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs.back()->kind, render::ShaderKind::Fill);
    EXPECT_NEAR(tabs.back()->corners[0][0], 529.333f * kX, 1e-3);
    EXPECT_NEAR(tabs.back()->corners[0][1], 19.081f * kY, 1e-3);
    EXPECT_FLOAT_EQ(d.object(270).alpha, 0.64f) << "controls at q2 squared";
}

TEST(OrvainMusicRoomDraw, ALowerPageComingInSlidesItsSlotsFromTheLeft) {
    RoomDraw d;
    d.s().music_state = 13;
    d.s().page_change_phase = 1;
    d.s().page_up = false;
    d.s().page_change_fade = 0.5f;
    d.draw();
    // The slots are staggered: in the same frame the first is still invisible while the last is
    // already at a quarter and 10 units left of its resting place.
    EXPECT_FLOAT_EQ(d.object(273).alpha, 0.0f) << "slot 0: w 3, u 1";
    EXPECT_FLOAT_EQ(d.object(273 + 20).alpha, 0.25f);
    EXPECT_NEAR(d.object(273 + 20).pos[0], orvain_music_cell_position(20)[0] - 10, 1e-4);
}

}  // namespace
}  // namespace ostrel::ui
