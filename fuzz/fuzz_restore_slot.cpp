// Save slots from arbitrary bytes restored into a running game of each title. The
// first byte picks the title; the rest is laid over a record of blank blobs, as in
// fuzz_save_slot. A slot that decodes becomes the game's position through the game's
// load (backlog and history start again around it), and two frames follow, so that
// every restored value (stage, variables, sound, scene, message page, voices) is drawn
// and played once. One game per title runs on, entered into its stage scene once.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/snapshot/slot_codec.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"
#include "title_games.hpp"

namespace {

// The title's game, in its stage scene since the first call.
ostrel::fuzz::TitleGame& entered(unsigned variant) {
    static std::array<bool, 3> done{};
    ostrel::fuzz::TitleGame& title = ostrel::fuzz::title_game(variant);
    if (!std::exchange(done[variant], true)) {
        title.game->enter_scene(title.sample->facts.stage_scene, std::nullopt);
        title.game->tick(*title.renderer, 16.0f);
    }
    return title;
}

}  // namespace

OSTREL_FUZZ_INITIALIZE(entered)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    if (size < 1) return 0;
    const unsigned variant = data[0] % 3;
    fuzz::TitleGame& title = entered(variant);
    game::Game& game = *title.game;
    render::Renderer& renderer = *title.renderer;

    const savedata::MainBlob blank = savedata::MainBlob::blank();
    std::vector<uint8_t> record = savedata::SaveSlotRecord::build(blank.bytes(), blank.bytes(), 0);
    std::copy_n(data + 1, std::min(size - 1, record.size()), record.begin());
    const auto decoded = game::decode_save_slot(game, record);
    if (!decoded) return 0;
    game.load_snapshot(renderer, *decoded, false);
    for (int frame = 0; frame < 2; ++frame) game.tick(renderer, 16.0f);
    return 0;
}
