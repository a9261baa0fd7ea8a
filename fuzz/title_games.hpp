#pragma once
// The games of the game-level harnesses: one sample game folder per title, written on
// first use, and a game opened on it over a headless renderer, as the worker opens one.

#include <array>
#include <memory>

#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel::fuzz {

struct TitleGame {
    std::unique_ptr<testing::SampleGame> sample;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
};

// The title's sample folder, renderer and game, made on first use, with the engine's
// globals set for the title. `variant` is below 3.
inline TitleGame& title_game(unsigned variant) {
    static std::array<TitleGame, 3> games;
    TitleGame& t = games[variant];
    set_title_variant(TitleVariant(variant));
    if (!t.game) {
        testing::SampleGameOptions options;
        options.font.clear();
        t.sample = std::make_unique<testing::SampleGame>(variant, options);
        t.renderer = testing::headless_renderer(64, 36);
        auto motion = motion::MotionTables::build(t.sample->bundle);
        t.game = game::Game::create(t.sample->open_ok(), motion ? std::move(*motion) : motion::MotionTables{},
                                    game::MessageFonts{}, *t.renderer);
        // Opened without the resource search path: the sample's sound names are set here.
        t.game->assets->title_tables.se_names = testing::fixture_se_names(variant == 2);
    }
    return t;
}

}  // namespace ostrel::fuzz

// A harness over the title games builds all three before its first input, so that the
// seconds they take count against no input's time limit.
#define OSTREL_FUZZ_INITIALIZE(prepare)                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {         \
        for (unsigned variant = 0; variant < 3; ++variant) prepare(variant); \
        return 0;                                                \
    }
