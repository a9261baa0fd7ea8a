// The music room's light on the GPU: the beams drawn into "sound light", cut to the
// shapes of the now-playing panel in "sound light mask" and added over the page as white
// at half the light's alpha. Every part is one solid colour on whole pixels, so the frame
// can be rebuilt on the canvas model.

#include <array>
#include <cstdlib>
#include <cstdint>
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
#include "testing/savedata_fixtures.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/orvain/sound/music_room_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace ostrel::ui {
namespace music_light_pixels_test {
namespace {

constexpr uint32_t kW = 1920, kH = 1080;
using Colour = std::array<uint8_t, 4>;

// The parts the frame shows; every other part of the sets is transparent. The label,
// title and control sheets are large enough for the cells the room cuts from them.
constexpr Colour kBar{40, 60, 120, 255}, kLabel{200, 40, 40, 255}, kNote{40, 200, 40, 255},
    kTitle{220, 200, 40, 255}, kControl{120, 40, 160, 255}, kLocked{40, 160, 160, 255}, kBeam{255, 160, 60, 255};

RoomPart part_of(uint32_t id) {
    switch (id) {
        case 3634: return {1920, 24, kBar};
        case 3635: return {32, 32, kNote};
        case 3636: return {534, 152, kLocked};
        case 3639: return {1164, 196, kControl};
        case 3640: return {616, 232, kLabel};
        case 3641: return {616, 1058, kTitle};
        case 242: return {256, 256, kBeam};
        default: return {8, 8, {0, 0, 0, 0}};
    }
}

// A pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
    uint32_t x0, y0, x1, y1;
};

// Where the parts land at render scale 1 (layout x times 3, y times 1080 / 448; a pixel
// is covered when its centre is inside):
// - bar (0, 398.22), 1920 x 15 texels: x 0..1920, y 960.003..975.003;
constexpr Rect kBarRect{0, 960, 1920, 975};
// - label strip (40, 362.55), 600 x 48: x 120..720, y 873.999..921.999;
constexpr Rect kLabelRect{120, 874, 720, 922};
// - note (36.66667, 376.24) in the mask and 376.237 on screen, 32 x 32: y 907.0..939.0;
constexpr Rect kNoteRect{110, 907, 142, 939};
// - title (80, 379.14), 600 x 62: x 240..840, y 913.998..975.998;
constexpr Rect kTitleRect{240, 914, 840, 976};
// - play cell (125.33, 404.03), 212 x 52: x 375.99..587.99, y 974.01..1026.01;
constexpr Rect kPlayRect{376, 974, 588, 1026};
// - track 1's cell (235.997, 63.052), 518 x 66: x 707.991..1225.986, y 152.0..218.0.
constexpr Rect kCellRect{708, 152, 1226, 218};
// Beams at light phase 30: centres x -34, 286, 606 (canvas -102, 858, 1818), 382.5 wide,
// over the whole height.
constexpr std::array<Rect, 3> kBeamRects{{{0, 0, 89, kH}, {667, 0, 1049, kH}, {1627, 0, kW, kH}}};
constexpr float kLightPhase = 30;

void draw(testing::CanvasModel& canvas, const Rect& r, const Colour& c, const render::Color& colour,
          render::BlendMode blend) {
    canvas.draw(r.x0, r.y0, r.x1, r.y1, testing::CanvasModel::altered(c), colour, blend);
}

struct LightFrame {
    game::test::PixelGame g{kW, kH, 1.0f, 2};
    testing::ScopedSaveFolder saves;
    testing::TempDir dir{"orvain-music-light"};
    std::unique_ptr<Ui> ui;

    // The room open and fully shown on track 1 with the light up; no controls, no focus.
    bool open() {
        if (!g.renderer) return false;
        use_room_parts(*g.game, dir.path(), part_of);
        ui = Ui::create(*g.game, *g.renderer);
        OrvainSound::open(*ui, *g.game, *g.renderer);
        OrvainSound& s = ui->orvain->sound;
        s.music_state = 11;
        s.page_fade = 1;
        s.controls_fade = 0;
        s.light_alpha = 1;
        s.light_phase = kLightPhase;
        s.current_track = 1;
        s.music_page = 0;
        s.focused_control = -1;
        return true;
    }
    std::vector<uint8_t> frame() {
        game::compose_game_frame(*g.game, *g.renderer, [&](game::Game& game, render::Renderer& r, auto& items) {
            OrvainUi::draw(*ui, game, r, items);
        });
        return testing::read_texture(g.renderer->device(), g.game->canvas_target.texture->texture);
    }
};

// The frame the model gives for the same steps.
testing::CanvasModel model_frame() {
    const render::Color solid{1, 1, 1, 1};
    testing::CanvasModel mask(kW, kH);
    mask.clear({0, 0, 0, 0});
    for (const auto& [r, c] : {std::pair{kBarRect, kBar}, std::pair{kLabelRect, kLabel}, std::pair{kNoteRect, kNote},
                               std::pair{kTitleRect, kTitle}, std::pair{kPlayRect, kControl},
                               std::pair{kCellRect, kLocked}})
        draw(mask, r, c, solid, render::BlendMode::Over);

    testing::CanvasModel light(kW, kH);
    light.clear({0, 0, 0, 0});
    for (const Rect& r : kBeamRects) draw(light, r, kBeam, solid, render::BlendMode::Over);
    light.draw(mask, solid, render::BlendMode::MaskAlpha);

    testing::CanvasModel want(kW, kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, kW, kH, testing::Rgba{1, 1, 1, 1}, {0, 0, 0, 1}, render::BlendMode::Alpha);
    draw(want, kBarRect, kBar, solid, render::BlendMode::Alpha);
    draw(want, kLabelRect, kLabel, solid, render::BlendMode::Alpha);
    draw(want, kNoteRect, kNote, solid, render::BlendMode::Alpha);
    draw(want, kTitleRect, kTitle, solid, render::BlendMode::Alpha);
    want.draw(light, {1, 1, 1, 0.5f}, render::BlendMode::Add, render::ShaderKind::Fill);
    return want;
}

// ---------------------------------------------------------------- OrvainMusicLightPixels

TEST(OrvainMusicLightPixels, TheBeamsShowOnlyWhereThePanelDrewTheMask) {
    LightFrame f;
    REQUIRE_GLES(f.g);
    ASSERT_TRUE(f.open());
    const std::vector<uint8_t> got = f.frame();
    const testing::CanvasModel want = model_frame();

    using Rgb = std::array<int, 3>;
    const auto at = [&](uint32_t x, uint32_t y) {
        const size_t i = (size_t(y) * kW + x) * 4;
        return Rgb{got[i], got[i + 1], got[i + 2]};
    };
    const auto near = [](const Rgb& a, const Rgb& b) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > 1) return false;
        return true;
    };
    // A part's colour over the black backdrop, unlit.
    const auto plain = [](const Colour* c) {
        if (!c) return Rgb{0, 0, 0};
        const testing::Rgba t = testing::CanvasModel::altered(*c);
        return Rgb{testing::srgb_byte(t[0]), testing::srgb_byte(t[1]), testing::srgb_byte(t[2])};
    };
    const uint8_t half = testing::srgb_byte(0.5);
    struct Probe {
        uint32_t x, y;
        const char* what;
        const Colour* shown;  // the part on screen there, if any
        bool lit;
    };
    const Probe probes[] = {
        {1000, 965, "second beam over the bar", &kBar, true},
        {1700, 965, "third beam over the bar", &kBar, true},
        {40, 965, "first beam over the bar", &kBar, true},
        {700, 965, "second beam over the title", &kTitle, true},
        {800, 180, "second beam over the playing track's cell", nullptr, true},
        {150, 965, "bar between the first two beams", &kBar, false},
        {300, 965, "title between the first two beams", &kTitle, false},
        {1100, 965, "bar between the last two beams", &kBar, false},
        {1600, 965, "bar just before the third beam", &kBar, false},
        {1100, 180, "the track's cell past the second beam", nullptr, false},
        {700, 500, "second beam off the mask", nullptr, false},
        {1700, 100, "third beam off the mask", nullptr, false},
        {40, 1050, "first beam below the mask", nullptr, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const Rgb px = at(p.x, p.y), unlit = plain(p.shown);
        if (!p.lit) {
            EXPECT_TRUE(near(px, unlit)) << px[0] << " " << px[1] << " " << px[2];
            continue;
        }
        EXPECT_GT(px[0] + px[1] + px[2], unlit[0] + unlit[1] + unlit[2] + 60) << px[0] << " " << px[1] << " " << px[2];
        if (!p.shown) {
            EXPECT_TRUE(near(px, Rgb{half, half, half})) << "half of white added to black";
        }
    }

    const std::string diff = testing::compare_images("orvain_music_light", kW, kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace music_light_pixels_test
}  // namespace ostrel::ui
