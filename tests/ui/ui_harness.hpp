#pragma once
// The screens' test harness: a game of a sample folder, a private save folder and the
// screens built on them.

#include <memory>

#include <gtest/gtest.h>

#include "game/model/text_helpers.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "savedata/main_blob.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/game_fixture.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui::test {

// Bit 485 of the first flag set: the prologue has been played.
constexpr uint64_t kPrologueSeenBit = 485;

// A game of a sample folder, a private save folder and the screens built on them.
struct UiFixture {
    explicit UiFixture(unsigned variant = 0) : env(variant) { ui = Ui::create(*env.game, *env.renderer); }

    void mark_prologue_seen() { game::bitset_test_and_set(env.game->node_bits, kPrologueSeenBit); }
    // Makes scene id 260 name the scene at `index` (and no other).
    void give_prologue_scene(size_t index) {
        auto& ids = env.game->assets->exe_tables.scene_ids;
        for (auto& id : ids)
            if (id == 260) id = 0xFFFF;
        ids.at(index) = 260;
    }
    void pad(uint32_t button, bool pressed, bool repeat = false) {
        ui->on_pad_button(*env.game, *env.renderer, button, pressed, repeat);
    }
    // A wait that one advance input ends.
    void wait_for_click() { env.game->wait = game::WaitState::time(1000, true); }
    bool advanced() const { return env.game->wait.is(game::WaitKind::None); }

    // Writes a slot of the save image at the start of the control-flow scene, or in a
    // scene the game does not have when it should not resolve, and makes the newest-save
    // fields follow.
    void put_slot(int64_t n, int64_t timestamp, bool resolves = true) {
        game::GameSnapshot s;
        s.scene_index = env.facts.control_flow_scene;
        s.timestamp = timestamp;
        auto record = game::encode_save_slot(*env.game, s);
        ASSERT_TRUE(record);
        if (!resolves) {
            const size_t at = ui->save_image.layout().main_blob_offset + savedata::main_blob_layout().scene_number;
            (*record)[at] = 0xFF, (*record)[at + 1] = 0x7F;  // scene 32767
        }
        ASSERT_TRUE(ui->save_image.write_slot(n, *record));
        ui->save_image.update_latest_slot();
    }

    game::test::GameFixture env;
    testing::ScopedSaveFolder save_folder;
    std::unique_ptr<Ui> ui;
};

}  // namespace ostrel::ui::test
