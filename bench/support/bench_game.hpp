#pragma once
// A game over a sample game of one variant, its motion tables and a small headless
// renderer, without message fonts or with the sample's: the game benchmarks' common
// subject.

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::bench {

// The sample game of a variant, written once per program: a benchmark function runs several
// times while its iteration count is found, and writing a sample game takes seconds. The
// games only read their folders.
inline const testing::SampleGame& shared_sample_game(unsigned variant, bool message_fonts) {
    static std::map<std::pair<unsigned, bool>, std::unique_ptr<testing::SampleGame>> written;
    auto& slot = written[{variant, message_fonts}];
    if (!slot) {
        testing::SampleGameOptions o;
        if (!message_fonts) o.font.clear();
        slot = std::make_unique<testing::SampleGame>(variant, o);
    }
    return *slot;
}

struct BenchGame {
    explicit BenchGame(unsigned variant, bool message_fonts = false)
        : sample(shared_sample_game(variant, message_fonts)) {
        reset_engine_globals();
        set_title_variant(variant);
        renderer = testing::headless_renderer(64, 36);
        auto motion = motion::MotionTables::build(sample.bundle);
        game::MessageFonts fonts;
        if (message_fonts) {
            auto loaded = game::load_message_fonts(*sample.open_ok(), *renderer);
            if (!loaded) throw std::runtime_error(loaded.error().chain());
            fonts = std::move(*loaded);
        }
        game = game::Game::create(sample.open_ok(), motion ? std::move(*motion) : motion::MotionTables{},
                                  std::move(fonts), *renderer);
    }
    const testing::SampleGame& sample;
    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
};

}  // namespace ostrel::bench
