// Save slot records from arbitrary bytes, decoded into positions with a sample game's
// tables. The first byte picks the title variant; the rest is laid over a record of
// blank blobs, so short inputs reach the decoder with a valid header. The harness
// builds one game per title once, over the headless renderer and a sample game in a
// temporary folder, and checks that a decoded position is whole and encodes again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace {

struct TitleGame {
    std::unique_ptr<ostrel::testing::SampleGame> sample;
    std::unique_ptr<ostrel::render::Renderer> renderer;
    std::unique_ptr<ostrel::game::Game> game;
};

ostrel::game::Game& game_of(unsigned variant) {
    static std::array<TitleGame, 3> games;
    TitleGame& t = games[variant];
    if (!t.game) {
        ostrel::testing::SampleGameOptions options;
        options.font.clear();
        t.sample = std::make_unique<ostrel::testing::SampleGame>(variant, options);
        t.renderer = ostrel::testing::headless_renderer(64, 36);
        auto motion = ostrel::motion::MotionTables::build(t.sample->bundle);
        t.game = ostrel::game::Game::create(t.sample->open_ok(),
                                            motion ? std::move(*motion) : ostrel::motion::MotionTables{},
                                            ostrel::game::MessageFonts{}, *t.renderer);
        // Opened without the resource search path: the sample's sound names are set here.
        t.game->assets->title_tables.se_names = ostrel::testing::fixture_se_names(variant == 2);
    }
    return *t.game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    if (size < 1) return 0;
    const unsigned variant = data[0] % 3;
    set_title_variant(TitleVariant(variant));
    game::Game& game = game_of(variant);

    const savedata::MainBlob blank = savedata::MainBlob::blank();
    std::vector<uint8_t> record = savedata::SaveSlotRecord::build(blank.bytes(), blank.bytes(), 0);
    std::copy_n(data + 1, std::min(size - 1, record.size()), record.begin());

    const auto decoded = game::decode_save_slot(game, record);
    if (!decoded) return 0;
    const game::GameSnapshot& s = *decoded;
    if (s.layers.size() != 40 || s.slot_memos.size() != 40 || s.channel_volumes.size() != 20 ||
        s.channel_loops.size() != 20 || s.channel_pans.size() != 20 || s.pending_se.size() > 20 || s.choice)
        std::abort();
    if (s.message_text.size() > savedata::kBlobTextField * 3 || !s.display_state) std::abort();
    // Every decoded position can be stored again, and loads back at the same place.
    const auto again = game::encode_save_slot(game, s);
    if (!again) std::abort();
    const auto twice = game::decode_save_slot(game, *again);
    if (!twice || twice->scene_index != s.scene_index || twice->pc != s.pc || twice->kind != s.kind) std::abort();
    return 0;
}
