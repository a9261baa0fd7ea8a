// Save slot records from arbitrary bytes, decoded into positions with a sample game's
// tables. The first byte picks the title variant; the rest is laid over a record of
// blank blobs, so short inputs reach the decoder with a valid header. The harness
// builds one game per title once, over the headless renderer and a sample game in a
// temporary folder, and checks that a decoded position is whole and encodes again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/snapshot/slot_codec.hpp"
#include "savedata/main_blob.hpp"
#include "savedata/slots.hpp"
#include "title_games.hpp"

OSTREL_FUZZ_INITIALIZE(ostrel::fuzz::title_game)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    if (size < 1) return 0;
    game::Game& game = *fuzz::title_game(data[0] % 3).game;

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
