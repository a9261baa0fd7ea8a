// Script commands with hostile arguments run on a game of each title: unknown names,
// numbers out of every range, arguments missing or of the wrong kind. The first byte
// picks the title; the rest is scene-script text. One game per title is opened on its
// sample folder and enters the stage scene once; every input starts from that position
// (loaded again, as a saved one would be, which is far quicker than a new game), runs
// each of its commands through the executor, and two frames follow so that the values
// the commands stored are used as well.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "title_games.hpp"
#include "vm/scene_script.hpp"

namespace {

// Enough for any sequence of interest; more only slows the run down.
constexpr size_t kMaxCommands = 48;

// The title's game at the start of its stage scene, captured once.
const ostrel::game::GameSnapshot& start_of(unsigned variant) {
    static std::array<std::optional<ostrel::game::GameSnapshot>, 3> starts;
    if (!starts[variant]) {
        ostrel::fuzz::TitleGame& title = ostrel::fuzz::title_game(variant);
        ostrel::game::Game& game = *title.game;
        game.enter_scene(title.sample->facts.stage_scene, std::nullopt);
        starts[variant] = game.capture_snapshot(game.pc, {});
    }
    return *starts[variant];
}

}  // namespace

OSTREL_FUZZ_INITIALIZE(start_of)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    if (size < 1) return 0;
    const unsigned variant = data[0] % 3;
    fuzz::TitleGame& title = fuzz::title_game(variant);
    game::Game& game = *title.game;
    render::Renderer& renderer = *title.renderer;
    game.load_snapshot(renderer, start_of(variant), false);

    const vm::ParsedScene scene = vm::parse_scene_script(std::span(data + 1, size - 1));
    const size_t count = std::min(scene.commands.size(), kMaxCommands);
    for (size_t i = 0; i < count; ++i) game.execute_command(renderer, scene.commands[i]);
    for (int frame = 0; frame < 2; ++frame) game.tick(renderer, 16.0f);
    return 0;
}
