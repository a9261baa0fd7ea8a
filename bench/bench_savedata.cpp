// Save slots: encoding one position into a slot record, decoding one record, and the
// rebuild of a 140-slot list (every slot decoded, as the save screens do after each
// slot change), each beside a memcpy of the same blob bytes as the floor.

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/bench_game.hpp"
#include "game/game.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace {

using ostrel::game::GameSnapshot;

// The multi-language edition's game, with the fixture sound-effect names.
struct BenchGame : ostrel::bench::BenchGame {
    BenchGame() : ostrel::bench::BenchGame(1) {
        // The base constructor has already built the game, so the names are put in afterwards.
        // They must be there before busy_position runs, which indexes into this list.
        game->assets->title_tables.se_names = ostrel::testing::fixture_se_names(false);
    }
};

// A busy position: 12 layers, 40 variables, loops, delayed sounds, text and a parent.
GameSnapshot busy_position(const BenchGame& b) {
    // Held by reference: the loops and delayed sounds below take their names from this table,
    // which must have at least 50 entries, as the last delayed sound reads index 7 * 7 = 49.
    const auto& names = b.game->assets->title_tables.se_names;
    GameSnapshot s;
    s.scene_index = b.sample.facts.control_flow_scene;
    s.pc = 4;
    s.kind = 6;
    // Only the first 12 of these 40 entries are filled below; the other 28 keep their default
    // state.
    s.layers.resize(40);
    for (size_t i = 0; i < 12; ++i) {
        auto& l = s.layers[i];
        l.empty = false;
        // The modulo reuses images when there are fewer than 12, so the sample needs at least one.
        // With five images, layer 7 would get image 2.
        l.name = b.sample.facts.images[i % b.sample.facts.images.size()];
        l.x = float(10 * i);
        l.y = float(6 * i);
        l.alpha = 0.5f;
        l.priority = int32_t(i);
        l.tint = {1, {0.5f, 0.25f, 1.0f}};
        l.clip = {1, {{0, 0, 640, 360}, 8}};
    }
    s.slot_memos.resize(40);
    // Gives F850 with value 0, F851 with 3, and so on up to F889 with 117.
    for (int32_t i = 0; i < 40; ++i) s.vars.emplace_back(fmt::format("F{:03}", 850 + i), i * 3);
    // Counts back from the end of the name table, while the delayed sounds step through it from
    // the front by sevens.
    for (uint32_t c = 0; c < 6; ++c) s.loops.push_back({names[names.size() - 1 - c], c, 0.75f});
    for (int32_t c = 0; c < 8; ++c) s.pending_se.push_back({names[size_t(c) * 7], c, 100, 1, 5, 0, 0, 1, 1, 90, 0});
    s.message_text = std::string(300, 'm');
    s.music_present = 1;
    s.music_id = 12;
    s.music_volume = 0.8f;
    s.timestamp = 1'700'000'000;
    // Must stay the last change to the position: the copy is made before the pointer is assigned,
    // so the parent carries all the fields above but has no parent itself, and the nesting ends at
    // one level.
    s.parent = std::make_unique<GameSnapshot>(s);
    return s;
}

void BM_EncodeSlot(benchmark::State& state) {
    BenchGame b;
    // Built ahead of the loop, so that only the encoding is timed.
    const GameSnapshot s = busy_position(b);
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::game::encode_save_slot(*b.game, s));
}
BENCHMARK(BM_EncodeSlot);

void BM_DecodeSlot(benchmark::State& state) {
    BenchGame b;
    const auto record = ostrel::game::encode_save_slot(*b.game, busy_position(b));
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::game::decode_save_slot(*b.game, *record));
}
BENCHMARK(BM_DecodeSlot);

// The floor of both: copying the record's two blobs.
void BM_CopySlotBlobs(benchmark::State& state) {
    const auto& l = ostrel::savedata::kFirstTitleLayout;
    std::vector<uint8_t> from(l.slot_record_size, 7), to(l.slot_record_size);
    for (auto _ : state) {
        std::memcpy(to.data() + l.main_blob_offset, from.data() + l.main_blob_offset, l.main_blob_size);
        std::memcpy(to.data() + l.second_blob_offset, from.data() + l.second_blob_offset, l.second_blob_size);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume the copied bytes are read, so it can't drop the copies as dead
        // stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopySlotBlobs);

// The save screens' list: 140 used slots decoded.
void BM_Rebuild140Slots(benchmark::State& state) {
    BenchGame b;
    ostrel::set_title_variant(1);
    ostrel::savedata::SaveImage image = ostrel::savedata::SaveImage::new_blank();
    const auto record = ostrel::game::encode_save_slot(*b.game, busy_position(b));
    // The same busy record goes into each slot, which makes the decoding work equal across the
    // list.
    for (int64_t n = 0; n < 140; ++n) (void)image.write_slot(n, *record);
    for (auto _ : state) {
        // Counting the decoded slots gives the loop a result that depends on each decode.
        size_t valid = 0;
        for (int64_t n = 0; n < 140; ++n)
            if (const auto r = image.slot_record(n)) valid += ostrel::game::decode_save_slot(*b.game, *r).has_value();
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_Rebuild140Slots)->Unit(benchmark::kMicrosecond);

void BM_Copy140SlotBlobs(benchmark::State& state) {
    const auto& l = ostrel::savedata::kFirstTitleLayout;
    std::vector<uint8_t> from(size_t(l.slot_stride) * 140, 7), to(from.size());
    for (auto _ : state) {
        for (size_t n = 0; n < 140; ++n) {
            // Slots lie slot_stride bytes apart, so slot 2 starts at 2 * slot_stride, and the blob
            // offsets count from there.
            const size_t base = n * l.slot_stride;
            std::memcpy(to.data() + base + l.main_blob_offset, from.data() + base + l.main_blob_offset,
                        l.main_blob_size);
            std::memcpy(to.data() + base + l.second_blob_offset, from.data() + base + l.second_blob_offset,
                        l.second_blob_size);
        }
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Copy140SlotBlobs)->Unit(benchmark::kMicrosecond);

}  // namespace
