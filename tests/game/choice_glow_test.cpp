// The first title's glow sheet of the option texts on the GLES backend (llvmpipe): the
// frame composition draws the options into "choice text", one band each, and blurs it
// twice into "choice glow", which must equal the CPU model of those two blur passes.

#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "testing/canvas_model.hpp"
#include "tests/game/pixel_game.hpp"

namespace ostrel::game {
namespace choice_glow_test {
namespace {

// Half scale: the 1920x1080 targets are 960x540 pixels.
constexpr uint32_t kW = 960, kH = 540;
constexpr float kScale = 0.5f;

TEST(ChoiceGlow, ReadBackEqualsTheBlurModel) {
    test::PixelGame g(kW, kH, kScale);
    REQUIRE_GLES(g);
    render::Renderer* renderer = g.renderer.get();
    Game* game = g.game.get();
    auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(set);
    *game->fonts = std::move(*set);
    game->install_choice(ChoiceState::create("F100", ChoiceKind::List, {{"Go on", 0, false}, {"Wait", 1, false}}));

    compose_game_frame(*game, *renderer, {});
    ASSERT_TRUE(game->choice_text_target.texture && game->choice_glow_target.texture);
    EXPECT_FALSE(game->choice->sheet_dirty);
    const std::vector<uint8_t> sheet = testing::read_texture(renderer->device(), game->choice_text_target.texture->texture);
    const std::vector<uint8_t> glow = testing::read_texture(renderer->device(), game->choice_glow_target.texture->texture);
    ASSERT_EQ(sheet.size(), size_t(kW) * kH * 4);

    // Each option draws into its own band of 160 rows (80 pixels here).
    for (uint32_t band = 0; band < 3; ++band) {
        uint32_t lit = 0;
        for (uint32_t y = band * 80; y < (band + 1) * 80; ++y)
            for (uint32_t x = 0; x < kW; ++x) lit += sheet[(size_t(y) * kW + x) * 4] > 128;
        if (band < 2)
            EXPECT_GT(lit, 100u) << "band " << band;
        else
            EXPECT_EQ(lit, 0u) << "no third option";
    }

    const double step = 1.5 * kScale;
    const std::vector<uint8_t> across = testing::model_blur_pass(sheet, kW, kH, step, 0, 2.0, 2);
    const std::vector<uint8_t> want = testing::model_blur_pass(across, kW, kH, 0, step, 2.0, 2);
    // Colour within two sRGB steps (llvmpipe filters the half-texel taps with 8-bit
    // weights, which moves a few pixels at the glyphs' edges by a second step); alpha
    // holds the same value unencoded, where one step of the colour is about two.
    auto split = [](std::vector<uint8_t> rgba, bool alpha) {
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (alpha)
                rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3];
            else
                rgba[i + 3] = 255;
        return rgba;
    };
    EXPECT_EQ(testing::compare_images("choice_glow", kW, kH, split(glow, false), split(want, false), 2), "");
    EXPECT_EQ(testing::compare_images("choice_glow_alpha", kW, kH, split(glow, true), split(want, true), 4), "");

    // Later frames keep the glow without drawing it again.
    compose_game_frame(*game, *renderer, {});
    EXPECT_EQ(testing::read_texture(renderer->device(), game->choice_glow_target.texture->texture), glow);
}

}  // namespace
}  // namespace choice_glow_test
}  // namespace ostrel::game
