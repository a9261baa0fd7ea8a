#pragma once
// A game on the GLES backend (llvmpipe) for the tests that read pixels back: a sample
// game (the first title's unless a variant is given), the renderer at a given size and
// render scale, and the engine globals reset around it.

#include <memory>
#include <string>

#include "game/model/message_fonts.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {

struct PixelGame {
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<Game> game;
    std::string why;  // why there is no renderer

    PixelGame(uint32_t width, uint32_t height, float scale = 1.0f, unsigned variant = 0) {
        reset_engine_globals();
        set_title_variant(TitleVariant(variant));
        renderer = testing::gles_renderer(width, height, &why);
        if (!renderer) return;
        if (scale != 1.0f) renderer->set_render_scale(scale);
        game = Game::create(shared_sample(variant).open_ok(), motion::MotionTables{}, MessageFonts{}, *renderer);
    }
    ~PixelGame() {
        game.reset();
        reset_engine_globals();
    }
    PixelGame(const PixelGame&) = delete;
    PixelGame& operator=(const PixelGame&) = delete;
};

}  // namespace ostrel::game::test

// Ends the test when the GLES backend cannot be had.
#define REQUIRE_GLES(g) \
    if (!(g).renderer) FAIL() << "no GLES renderer: " << (g).why
