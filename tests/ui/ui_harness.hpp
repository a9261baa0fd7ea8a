#pragma once
// The screens' test harness: a game of a sample folder, a private save folder and the
// screens built on them; and the engine started as a session starts it, run through its
// real frames.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/host_pull.hpp"
#include "game/model/text_helpers.hpp"
#include "game/snapshot/slot_codec.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/startup.hpp"
#include "savedata/main_blob.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/game_fixture.hpp"
#include "tests/plugin/worker_fixture.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui::test {

// Bit 485 of the first flag set: the prologue has been played.
constexpr uint64_t kPrologueSeenBit = 485;

// The render scales of a fixture's targets: the half scale makes a quarter of the texels
// for the same 1920x1080 logical screens (touch points, hit tests and layout stay as they
// are); the suites that read pixels back or sizes in pixels keep the full scale.
inline constexpr float kSmallFrames = 0.5f, kFullFrames = 1.0f;

// The standard part sets of a game's folder and language, loaded once per test program:
// each fixture's screens start from a copy of the table. A headless texture keeps its
// bytes in itself, so the sets serve every fixture's own headless renderer; the screens
// only draw them, and what a screen loads later (the gallery set, another language's
// sets) goes into its own copy.
inline const PartSetTable& ui_harness_part_sets(game::Game& game, render::Renderer& renderer) {
    static std::map<std::pair<std::string, uint64_t>, PartSetTable> loaded;
    const auto& store = *game.assets;
    auto [at, added] = loaded.try_emplace({store.data_dir, store.language});
    if (added) at->second = load_part_sets(game, renderer, false);
    return at->second;
}

// A game of a sample folder, a private save folder and the screens built on them.
struct UiFixture {
    explicit UiFixture(unsigned variant = 0, float render_scale = kSmallFrames)
        : env(variant, true, true, true, render_scale) {
        ui = Ui::create(*env.game, ui_harness_part_sets(*env.game, *env.renderer));
    }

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
            const size_t at = ui->save_data.image.layout().main_blob_offset + savedata::main_blob_layout().scene_number;
            (*record)[at] = 0xFF, (*record)[at + 1] = 0x7F;  // scene 32767
        }
        ASSERT_TRUE(ui->save_data.image.write_slot(n, *record));
        ui->save_data.image.update_latest_slot();
    }

    game::test::GameFixture env;
    testing::ScopedSaveFolder save_folder;
    std::unique_ptr<Ui> ui;
};

// What an engine start is given besides its fresh save folder.
struct EngineStart {
    unsigned variant = 0;
    testing::SampleGameOptions game;
    bool skip_intro = false;
    std::optional<std::string> start_scene;  // none: the first screen the screens choose
    float render_scale = kSmallFrames;
};

// The game folder of a variant and options, written once per test binary and shared:
// an engine start reads it and never writes into it.
inline const std::filesystem::path& engine_sample_game(unsigned variant, const testing::SampleGameOptions& options) {
    struct Written {
        unsigned variant;
        testing::SampleGameOptions options;
        std::unique_ptr<testing::TempDir> dir;
    };
    static std::vector<Written> written;
    for (const Written& w : written)
        if (w.variant == variant && w.options == options) return w.dir->path();
    auto dir = std::make_unique<testing::TempDir>("ui-engine-game");
    testing::place_sample_game(dir->path(), variant, options);
    written.push_back({variant, options, std::move(dir)});
    return written.back().dir->path();
}

// The engine as a session runs it, on the headless GPU backend, with a save folder of
// its own: start_engine, then engine_frame for each frame. Start and restart answer the
// start's error; frames answer the frame's.
struct EngineHarness {
    explicit EngineHarness(EngineStart start = {}) : options(std::move(start)) {}
    ~EngineHarness() { stop(); }
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // Starts (again, after a stop) on the same save folder.
    Result<void> start() {
        stop();
        context = qvostrel::test::test_worker_context(engine_sample_game(options.variant, options.game).string(),
                                                       (save_dir.path() / "save").string());
        context.config.skip_intro = options.skip_intro;
        context.config.start_scene = options.start_scene;
        context.config.render_scale = options.render_scale;
        return qvostrel::start_engine(context, picture);
    }
    void stop() {
        context.engine.reset();
        audio::host_pull_clear();
        reset_engine_globals();
    }
    Result<void> frame(float ms = 16.666666f) { return qvostrel::engine_frame(engine(), picture, ms); }

    qvostrel::EngineInstance& engine() { return *context.engine; }
    game::Game& game() { return *engine().game; }
    Ui& ui() { return *engine().ui; }

    // Queries.
    std::string screen() const { return qvostrel::observe_engine(*context.engine).screen; }
    // The id of the scene the game runs (none outside the scene table).
    std::optional<uint16_t> scene_id() {
        const auto& ids = game().assets->exe_tables.scene_ids;
        if (game().scene_index >= ids.size()) return std::nullopt;
        return ids[game().scene_index];
    }

    EngineStart options;
    qvostrel::test::ScopedHeadlessGpu headless;
    testing::TempDir save_dir{"ui-engine-save"};
    qvostrel::WorkerContext context;
    std::vector<uint8_t> picture;
};

}  // namespace ostrel::ui::test
