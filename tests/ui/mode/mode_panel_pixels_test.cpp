/*
 * Sets up one frame of the mode panel, has the GPU draw it from flat-coloured textures, and
 * compares the result with the same scene painted by a plain canvas model. The texture sizes match
 * the real layout, so a wrong cell, position, blend or draw order shows up as a wrong colour. One
 * test covers a button both disabled and highlighted over the window; the other covers the white
 * overlay over a stage. Both need a GLES device and write the panel's fields directly, without
 * running its slide.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "render/types.hpp"
#include "testing/canvas_model.hpp"
#include "testing/gpu_model.hpp"
#include "tests/ui/pixel_screens.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/mode/mode_panel.hpp"

namespace ostrel::ui {
namespace mode_panel_pixels_test {
namespace {

using test::PixelScreens;
using Texel = std::array<uint8_t, 4>;

// A solid RGBA8 image with solid rectangles (x, y, w, h) over it.
struct Rect {
    // Edges are half open: x 8 with w 224 covers columns 8 to 231.
    uint32_t x, y, w, h;
    Texel colour;
};
std::vector<uint8_t> image(uint32_t w, uint32_t h, Texel ground, const std::vector<Rect>& rects) {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Texel c = ground;
            // There is no break, so where rectangles overlap the last in the list wins.
            for (const Rect& r : rects)
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) c = r.colour;
            for (size_t i = 0; i < 4; ++i) bytes[(size_t(y) * w + x) * 4 + i] = c[i];
        }
    return bytes;
}

// The pixels whose centres lie in [from, from + length).
std::array<uint32_t, 2> covered(float from, float length) {
    // Pixel i has its centre at i + 0.5, so the first one inside is ceil(from - 0.5). The button
    // row starts at 6.637 * 2.4107144 = 15.9999 and is 64 high, which gives rows 16 up to but not
    // including 80. A negative start would not survive the unsigned cast.
    return {uint32_t(std::ceil(from - 0.5f)), uint32_t(std::ceil(from + length - 0.5f))};
}

TEST(ModePanelPixels, AHighlightedDisabledButtonOverTheWindow) {
    PixelScreens s;
    REQUIRE_GLES(s);
    const Texel window{40, 60, 200, 255}, plain{90, 90, 90, 255}, disabled{200, 40, 40, 255}, lit{40, 200, 40, 255};
    s.part("modepanel_window", 1920, 104, image(1920, 104, window, {}));
    // Button 0's disabled (row 0) and highlighted (row 2) cells; every other cell plain.
    s.part("mode_panel_btn_ja", 1864, 296,
           image(1864, 296, plain, {{8, 8, 224, 64, disabled}, {8, 152, 224, 64, lit}}));
    Ui& ui = *s.ui;
    // State 2 with progress 1 is the fully open panel.
    ui.mode_panel_state = 2;
    ui.mode_panel_progress = 1;
    ui.mode_panel->panel_button_state[0] = 1;
    ui.panel_hover = 0;
    const auto got = s.frame();

    testing::CanvasModel want(s.kW, s.kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, 1920, 104, window, {1, 1, 1, 1}, render::BlendMode::Alpha);
    const auto [y0, y1] = covered(6.637f * 2.4107144f, 64);
    for (uint32_t k = 0; k < 8; ++k) {
        // Button 0 covers columns 76 to 299 and button 1 starts at 297, so neighbours overlap and
        // must be painted left to right.
        const auto [x0, x1] = covered((25.333f + 73.667f * float(k)) * 3.0f, 224);
        if (k == 0) {
            want.draw(x0, y0, x1, y1, disabled, {1, 1, 1, 1}, render::BlendMode::Alpha);
            // The lit cell goes over the disabled one at about half strength: red is 40 * 0.502 +
            // 200 * 0.498, about 120, and green comes to about 120 as well.
            want.draw(x0, y0, x1, y1, lit, {1, 1, 1, 0.502f}, render::BlendMode::Alpha);
        } else {
            want.draw(x0, y0, x1, y1, plain, {1, 1, 1, 1}, render::BlendMode::Alpha);
        }
    }
    const std::string diff = testing::compare_images("mode_panel_disabled_lit", s.kW, s.kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(ModePanelPixels, TheWhiteOverlayOverASolidStage) {
    PixelScreens s;
    REQUIRE_GLES(s);
    const Texel stage{30, 120, 90, 255};
    s.part("stage", stage);
    s.ui->mode_panel->flash_overlay = 0.867f;
    // The stage goes into the item list first, so the closed panel's overlay lands on top of it.
    game::compose_game_frame(*s.game, *s.renderer, [&](game::Game& g, render::Renderer& r, auto& items) {
        draw_part_faded(*s.ui, items, "stage", 0, 0, 1920, 1080, {}, 1, render::BlendMode::Alpha);
        s.ui->mode_panel->draw(*s.ui, g, r, items);
    });
    const auto got = testing::read_texture(s.renderer->device(), s.game->canvas_target.texture->texture);

    testing::CanvasModel want(s.kW, s.kH);
    want.clear({0, 0, 0, 1});
    want.draw(0, 0, s.kW, s.kH, stage, {1, 1, 1, 1}, render::BlendMode::Alpha);
    // White at 0.867 takes the stage's red from 30 to 30 * 0.133 + 255 * 0.867, about 225.
    want.draw(0, 0, s.kW, s.kH, Texel{255, 255, 255, 255}, {1, 1, 1, 0.867f}, render::BlendMode::Alpha);
    const std::string diff = testing::compare_images("mode_panel_white_overlay", s.kW, s.kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace mode_panel_pixels_test
}  // namespace ostrel::ui
