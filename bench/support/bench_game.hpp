#pragma once
// A game over a sample game of one variant, its motion tables and a small headless
// renderer, without message fonts: the game benchmarks' common subject.

#include <memory>

#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::bench {

struct BenchGame {
    explicit BenchGame(unsigned variant) : sample(variant, options()) {
        reset_engine_globals();
        set_title_variant(variant);
        renderer = testing::headless_renderer(64, 36);
        auto motion = motion::MotionTables::build(sample.bundle);
        game = game::Game::create(sample.open_ok(), motion ? std::move(*motion) : motion::MotionTables{},
                                  game::MessageFonts{}, *renderer);
    }
    static testing::SampleGameOptions options() {
        testing::SampleGameOptions o;
        o.font.clear();
        return o;
    }

    testing::SampleGame sample;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
};

}  // namespace ostrel::bench
