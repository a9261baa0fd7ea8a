// The game operations of the screens: the reset to a new game, the archive scene, the
// reset that keeps the music, the flowchart jump with its variable lists and chart
// rows, and the stage and transition clears.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "game_fixture.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game::test {
namespace {

// Exercises the operations that wipe or jump a running game. The tests fill script variables and
// game fields with telltale values on a fresh GameFixture, call an operation, and read the same
// places back, so a leftover value shows what survived. The music tests first bring a real sound
// up through start_music and keep a handle to it. The flowchart tests lay a small synthetic chart
// over the loaded tables and read the packed flag variables bit by bit through the two helpers.
constexpr uint16_t kArchiveId = 3000;

// Plays music `id` at `volume` until it sounds (the loader runs on its own thread).
bool start_music(Game& game, int32_t id, float volume) {
    sound::SoundSystem& s = *game.sound;
    game.play_bgm(id, 0, volume, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // No game tick runs here, so the loop drives the sound system by hand, in the order poll,
    // clock, submit, update. The 20 seconds are real time, while the sound clock moves 16 per
    // round. On timeout the result is false, which callers must assert before they dereference the
    // music handle.
    while (std::chrono::steady_clock::now() < deadline) {
        s.poll_bgm_loader();
        s.advance_clock(16);
        s.submit_frame();
        s.update();
        if (s.bgm.state != sound::BgmState::None) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(ResetState, KeepsGlobalsClearsTheGameAndLeavesSlotMemos) {
    GameFixture f(0);
    Game& g = *f.game;
    // One variable per prefix: the G value must survive the reset, while the F and Z values must
    // read 0 afterwards.
    g.assign_var("G009", 3);
    g.assign_var("F001", 7);
    g.assign_var("Z010", 2);
    g.layers.rule_soft = 99;
    g.layers.cleared_memo[3] = {12, 0, 7, 1, 0};  // a cleared slot remembered at x 12
    g.layers.cleared_memo[4] = {0, 9, 7, 1, 1};
    g.layers.cleared_memo[5] = {0, 0, 7, 1, 0};  // at the origin: nothing to keep
    // Slot 6 still holds a live layer at the reset, unlike slots 3 to 5, which hold only memos.
    // Its record must go, but its pending origin (-40, 30) must end up in the slot's memo.
    stage::LayerRecord placed;
    placed.pending_origin = std::array<float, 2>{-40, 30};
    g.layers.replace_layer(6, placed);
    g.message.backlog_pages.push_back({});
    g.add_message_line("text", true);
    g.staff_sequence = true;
    // The reset copies this into auto_mode, so it is set to true to make the restored value
    // visible.
    g.saved_auto = true;
    g.archive_scene = true;
    g.return_to_menu = true;
    g.sway.active = 1;
    g.shake.duration = 100;
    g.transition.state = 1;
    g.sound->channel_percents[4] = 30;
    g.seen_scene_request = true;
    g.wait = WaitState::of(WaitKind::Click);

    g.reset_state();

    EXPECT_EQ(g.var("G009"), 3);
    EXPECT_EQ(g.var("F001"), 0);
    EXPECT_EQ(g.var("Z010"), 0);
    // An absent variable also reads as 0, so only contains can show that the reset wrote F036.
    EXPECT_TRUE(g.vars.contains("F036"));  // the staff sequence ended (F36 = 0)
    EXPECT_EQ(g.layers.rule_soft, 99);
    // Only the first two memo fields outlive the reset; the other three go to 255, 0, 0. A memo
    // with either coordinate nonzero is kept, as slot 4 shows with 0, 9, while one at 0, 0 falls
    // back to the default.
    EXPECT_EQ(g.layers.cleared_memo[3], (stage::SlotMemo{12, 0, 255, 0, 0}));
    EXPECT_EQ(g.layers.cleared_memo[4], (stage::SlotMemo{0, 9, 255, 0, 0}));
    EXPECT_EQ(g.layers.cleared_memo[5], stage::SlotMemo{});
    EXPECT_EQ(g.layers.cleared_memo[6], (stage::SlotMemo{-40, 30, 255, 0, 0}));
    EXPECT_EQ(g.layers.cleared_memo[0], stage::SlotMemo{});
    EXPECT_FALSE(g.layers.records[6]);
    EXPECT_TRUE(g.message.page_lines.empty());
    EXPECT_TRUE(g.message.backlog_pages.empty());
    EXPECT_FALSE(g.message.message_visible || g.message.message_waiting);
    EXPECT_TRUE(g.awaiting_first_message);
    EXPECT_TRUE(g.wait.is(WaitKind::Halt));
    EXPECT_FALSE(g.staff_sequence || g.archive_scene || g.return_to_menu || g.seen_scene_request);
    EXPECT_TRUE(g.auto_mode);  // restored from its saved copy
    EXPECT_EQ(g.sway.active, -1);
    EXPECT_EQ(g.shake.duration, 0);
    EXPECT_EQ(g.transition.state, 2);
    EXPECT_EQ(g.sound->channel_percents[4], 100);
}

TEST(ResetState, ArchiveSceneFadesTheMusicByItsVolume) {
    GameFixture f(0);
    Game& g = *f.game;
    // The sample's archive scene taken away: no scene has the archive id.
    g.assets->exe_tables.scene_ids[f.facts.archive_scene] = 0;
    // Without a matching scene the call must fail before it stores its argument, so G008 stays 0
    // instead of becoming 5.
    EXPECT_FALSE(g.start_archive_scene(5));
    EXPECT_EQ(g.var("G008"), 0);

    // Scene index 1 takes the archive id, which is why scene_index is expected to be 1 below.
    g.assets->exe_tables.scene_ids[1] = kArchiveId;
    ASSERT_TRUE(start_music(g, f.facts.music_id, 0.6f));
    // A copy of the handle, taken before the reset, keeps the old sound's state readable whatever
    // the game does with its own handle.
    const audio::SoundHandle music = *g.sound->bgm.handle;
    g.assign_var("F001", 4);
    EXPECT_TRUE(g.start_archive_scene(5));
    g.sound->submit_frame();
    EXPECT_TRUE(music.state()->stop_after_fade);
    // The fade length follows the playing volume: music started at 0.6 is expected to fade over
    // 0.3.
    EXPECT_NEAR(music.state()->tween_duration, 0.3, 1e-6);
    // The argument must be in G008 once the variables are cleared; F001, set to 4 above, shows
    // that the clearing took place.
    EXPECT_EQ(g.var("G008"), 5);
    EXPECT_EQ(g.var("F001"), 0);
    EXPECT_TRUE(g.archive_scene);
    EXPECT_EQ(g.scene_index, 1u);
    EXPECT_TRUE(g.wait.is(WaitKind::None));
}

TEST(ResetState, KeepingTheMusicLeavesItPlaying) {
    GameFixture f(0);
    Game& g = *f.game;
    ASSERT_TRUE(start_music(g, f.facts.music_id, 0.6f));
    const audio::SoundHandle music = *g.sound->bgm.handle;
    g.assign_var("F001", 4);
    g.reset_keeping_bgm();
    g.sound->submit_frame();
    EXPECT_EQ(g.var("F001"), 0);
    ASSERT_TRUE(g.sound->bgm.handle);
    // Comparing the state pointers proves it is the same sound still playing, not the same music
    // started again.
    EXPECT_EQ(g.sound->bgm.handle->state(), music.state());
    EXPECT_FALSE(music.state()->stopped || music.state()->stop_after_fade);

    g.reset_state();  // the plain reset stops it
    g.sound->submit_frame();
    EXPECT_TRUE(music.state()->stopped);
}

// A chart of `count` rows: rows 0-3 of phase 0, the rest of phase 1, row r with the
// scene node r + 8 (a link on odd rows) and the edge id 564 + r.
std::vector<FlowChartRow> chart(size_t count) {
    std::vector<FlowChartRow> rows(count);
    for (size_t r = 0; r < count; ++r) {
        rows[r].phase = r < 4 ? 0 : 1;
        const int32_t node = int32_t(r) + 8;
        // Odd rows store the node negated, yet the tests look for its flag under the positive
        // number: row 1 holds -9 and is checked as scene bit 9, which is bit 1 of F202.
        rows[r].cells.push_back({r % 2 ? -node : node, 3, int32_t(564 + r), 0, -1, -1, 0, 0, 0});
    }
    return rows;
}

// Bit n of the scene flags F201.. and of the edge flags F600..
bool scene_bit(const Game& g, int32_t n) { return (g.var(fmt::format("F{:03}", 201 + n / 8)) >> (n % 8)) & 1; }
// Bit 0 belongs to edge id 564, the first id in the chart, so callers pass the row index: row 9
// has id 573 and sits in bit 1 of F601.
bool edge_bit(const Game& g, int32_t n) { return (g.var(fmt::format("F{:03}", 600 + n / 8)) >> (n % 8)) & 1; }

TEST(FlowchartJump, ClearsTheFlagsOfLaterRowsDownToPhaseZero) {
    struct Case {
        const char* name;
        uint64_t p;
        size_t first_cleared;  // rows from here on lose their bits
    };
    // Rows after p lose their bits, except those of phase 0. With p 5 that is row 6 onward; with p
    // 0 rows 1 to 3 are spared and clearing starts at row 4. The largest p must clear nothing,
    // which would fail if p + 1 wrapped round to 0.
    const Case cases[] = {
        {"after node 5", 5, 6},
        {"before every row: phase-0 rows stay", 0, 4},
        {"at the last row", 9, 10},
        {"far past the chart", UINT64_MAX, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture f(0);
        Game& g = *f.game;
        g.assets->title_tables.flowchart.rows = chart(10);
        // All eight bits of each flag variable start set, so a bit that reads 0 afterwards was
        // cleared by the jump.
        for (int32_t v = 201; v <= 272; ++v) g.assign_var(fmt::format("F{:03}", v), 0xFF);
        for (int32_t v = 600; v <= 687; ++v) g.assign_var(fmt::format("F{:03}", v), 0xFF);
        EXPECT_FALSE(g.flowchart_jump(c.p, 17, -1));  // a negative id clears without entering
        for (size_t r = 0; r < 10; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(scene_bit(g, int32_t(r) + 8), r < c.first_cleared);
            EXPECT_EQ(edge_bit(g, int32_t(r)), r < c.first_cleared);
        }
        EXPECT_EQ(g.var("F110"), 17);
        EXPECT_EQ(g.var("F026"), -1);
        EXPECT_EQ(g.var("F1103"), 1);
    }
}

TEST(FlowchartJump, RouteVariablesPastTheNode) {
    struct Case {
        uint64_t p;
        int32_t scene_id;
        // Each variable is zeroed up to its own node: F062 for p up to 160, F063 up to 161, F054
        // up to 10. The cases sit on both sides of these limits. A survivor keeps its 5 when the
        // id is -1, but comes out as 1 when scene 300 is entered.
        int32_t f062, f063, f054;  // afterwards
    };
    // Entering the story re-raises what was set to 1.
    const Case cases[] = {
        {161, -1, 5, 0, 5}, {160, -1, 0, 0, 5}, {162, -1, 5, 5, 5}, {10, -1, 0, 0, 0}, {11, -1, 0, 0, 5},
        {161, 300, 1, 0, 1}, {160, 300, 0, 0, 1}, {10, 300, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "p " << c.p << " scene " << c.scene_id);
        GameFixture f(0);
        Game& g = *f.game;
        g.assets->exe_tables.scene_ids[2] = 300;
        for (const char* v : {"F062", "F063", "F054"}) g.assign_var(v, 5);
        // The result is not checked because it differs between the cases: an id of -1 does not
        // enter a scene.
        g.flowchart_jump(c.p, 1, c.scene_id);
        EXPECT_EQ(g.var("F062"), c.f062);
        EXPECT_EQ(g.var("F063"), c.f063);
        EXPECT_EQ(g.var("F054"), c.f054);
    }
}

TEST(FlowchartJump, EntersTheSceneKeepingTheFlowchartVariables) {
    GameFixture f(0);
    Game& g = *f.game;
    g.assets->title_tables.flowchart.rows.reset();  // a missing chart clears only the lists' variables
    g.assets->exe_tables.scene_ids[2] = 300;
    // Several values exceed a signed byte on purpose, to tell variables carried over whole from
    // those cut to their low byte.
    const std::pair<const char*, int32_t> before[] = {
        {"F003", 70000}, {"F100", 0x1FF}, {"F023", 0x180}, {"F1105", 3}, {"F1122", -9}, {"F998", 4}, {"F997", 0},
        {"F500", 8},     {"F823", 3},     {"F847", 2},      {"F1110", 6},  {"G020", 12}, {"F1104", 1},
    };
    for (const auto& [name, value] : before) g.assign_var(name, value);
    g.add_message_line("text", true);

    ASSERT_TRUE(g.flowchart_jump(40, 612, 300));
    // The low byte is read as signed: 0x1FF leaves 0xFF, or -1, and 0x180 leaves 0x80, or -128.
    // The id 300 is 0x12C, so F026 gets 0x2C, or 44. The value -9 already fits and is unchanged.
    // Re-raising turns a nonzero value into 1 and leaves 0 alone, as F998 and F997 show.
    const std::pair<const char*, int32_t> after[] = {
        {"F003", 70000},  // kept whole
        {"F100", -1},     // kept as a signed low byte
        {"F023", -128},
        {"F1105", 0},     // zeroed by the jump before it is read
        {"F1122", -9},
        {"F998", 1},      // re-raised
        {"F997", 0},
        {"F500", 0},      // on no list
        {"F823", 0},      // zeroed by the jump, then kept
        {"F847", 0},
        {"F1110", 0},
        {"F1104", 0},     // zeroed before the re-raised ones are read
        {"F110", 612},
        {"F026", 44},     // 300's low byte
        {"F1103", 1},
        {"G020", 12},
    };
    for (const auto& [name, value] : after) EXPECT_EQ(g.var(name), value) << name;
    EXPECT_EQ(g.scene_index, 2u);
    EXPECT_EQ(g.pc, 0u);
    EXPECT_TRUE(g.wait.is(WaitKind::None));
    EXPECT_TRUE(g.message.page_lines.empty());
}

TEST(FlowchartJump, AnUnknownSceneChangesNothing) {
    // 70000 does not fit in 16 bits, the width kArchiveId uses, so it must be refused and not
    // matched by a shortened value.
    for (const int32_t id : {999, 70000}) {
        GameFixture f(0);
        Game& g = *f.game;
        // A jump to p 0 would zero F062 if it went ahead, so the surviving 5 shows that the id is
        // checked before anything is cleared.
        g.assign_var("F062", 5);
        EXPECT_FALSE(g.flowchart_jump(0, 3, id));
        EXPECT_EQ(g.var("F062"), 5);
        EXPECT_EQ(g.var("F110"), 0);
    }
}

TEST(StageClears, LayersGoOnlyWhenReturningToTheMenu) {
    for (const bool menu : {false, true}) {
        GameFixture f(0);
        Game& g = *f.game;
        g.layers.replace_layer(2, stage::LayerRecord{});
        g.transition.state = 1;
        g.message.message_visible = g.message.message_waiting = true;
        g.return_to_menu = menu;
        g.clear_stage_layers();
        // The message flags drop in both cases; only the layer and the transition depend on
        // return_to_menu.
        EXPECT_FALSE(g.message.message_visible || g.message.message_waiting);
        EXPECT_EQ(g.layers.records[2].has_value(), !menu);
        EXPECT_EQ(g.transition.state, menu ? 2 : 1);
    }
    GameFixture f(0);
    f.game->return_to_menu = true;
    // A nonzero F000 holds the layers back even though the game is returning to the menu.
    f.game->assign_var("F000", 1);
    f.game->layers.replace_layer(2, stage::LayerRecord{});
    f.game->clear_stage_layers();
    EXPECT_TRUE(f.game->layers.records[2]);
}

TEST(StageClears, ImageCacheDropsOnePreviewOrAll) {
    GameFixture f(0);
    Game& g = *f.game;
    // Id 1 is queued twice, so dropping it must remove every matching request, not just the first,
    // and keep 2 before 3.
    for (const uint64_t id : {1, 2, 1, 3}) g.previews.queue.push_back(PreviewRequest{{}, id, std::nullopt});
    for (const uint64_t id : {1, 2}) g.previews.pictures[id] = f.renderer->create_dynamic_texture(8, 8, false, "p");
    g.clear_image_cache(true, 1);
    std::vector<uint64_t> queued;
    for (const auto& r : g.previews.queue) queued.push_back(r.id);
    EXPECT_EQ(queued, (std::vector<uint64_t>{2, 3}));
    EXPECT_FALSE(g.previews.pictures.contains(1));
    EXPECT_TRUE(g.previews.pictures.contains(2));
    // With false the whole cache goes, both the queue and the finished pictures, though the id
    // passed matches neither.
    g.clear_image_cache(false, 0);
    EXPECT_TRUE(g.previews.queue.empty());
    EXPECT_TRUE(g.previews.pictures.empty());
}

TEST(StageClears, OnlyAWaitingFadeDropsAHeldTransition) {
    struct Case {
        uint8_t phase, state, state_after;
    };
    // Phase 0 is the waiting fade: there a held transition, state 1, moves to 2, while state 0 is
    // left as it is. In phases 1 and 2 even a held transition stays.
    for (const Case c : {Case{0, 1, 2}, Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 1}}) {
        GameFixture f(0);
        f.game->stage_fade_phase = c.phase;
        f.game->transition.state = c.state;
        f.game->cancel_held_transition();
        // The phase ends at 2 whatever it was before, including when it was already 2.
        EXPECT_EQ(f.game->stage_fade_phase, 2);
        // The casts make a failure print numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(f.game->transition.state, c.state_after) << int(c.phase) << " " << int(c.state);
    }
}

}  // namespace
}  // namespace ostrel::game::test
