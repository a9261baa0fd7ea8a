// Positions taken from the running game and put back: the save rule, the capture's
// conversions, the restore's steps, the load around the backlog and rewind history, and
// the round trip through a save slot in the save file on each title.

#include <map>

#include <gtest/gtest.h>

#include "game/snapshot/slot_codec.hpp"
#include "savedata/slots.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace {

// Ticks until the script waits for a click on a message (or `limit` frames pass).
void run_to_message(test::GameFixture& f, int limit = 600) {
    for (int i = 0; i < limit && !f.game->ended; ++i) {
        f.tick();
        if (f.game->wait.is(WaitKind::Click) || f.game->wait.is(WaitKind::Message)) return;
    }
    FAIL() << "no message wait";
}

// The variables that are not 0 (the slot form keeps no difference between 0 and absent).
std::map<std::string, int32_t> var_map(const GameSnapshot& s) {
    std::map<std::string, int32_t> out;
    for (const auto& [name, value] : s.vars)
        if (value != 0) out.emplace(name, value);
    return out;
}

TEST(Snapshot, SaveRuleByChoiceKindAndWait) {
    struct Case {
        std::optional<ChoiceKind> choice;
        WaitState wait;
        bool saveable;
    };
    const Case cases[] = {
        {std::nullopt, WaitState::of(WaitKind::Click), true},
        {std::nullopt, WaitState::none(), false},
        {std::nullopt, WaitState::message(false), false},
        {ChoiceKind::List, WaitState::of(WaitKind::Choice), true},
        {ChoiceKind::Images, WaitState::of(WaitKind::Choice), false},
        {ChoiceKind::Images, WaitState::of(WaitKind::Click), true},
        {ChoiceKind::Panels, WaitState::of(WaitKind::Choice), true},
    };
    test::GameFixture f(0);
    Game& g = *f.game;
    g.wait = WaitState::of(WaitKind::Click);
    EXPECT_FALSE(g.saveable_snapshot()) << "no current snapshot";
    for (const Case& c : cases) {
        g.snapshot = GameSnapshot{};
        g.snapshot->scene_index = 3;
        g.snapshot->timestamp = 0;
        g.choice.reset();
        if (c.choice) {
            g.choice = ChoiceState{};
            g.choice->kind = *c.choice;
        }
        g.wait = c.wait;
        g.ended = false;
        const auto s = g.saveable_snapshot();
        EXPECT_EQ(s.has_value(), c.saveable) << int(c.choice.value_or(ChoiceKind(9))) << " " << int(c.wait.kind);
        if (s) {
            EXPECT_EQ(s->scene_index, 3u);
            EXPECT_GT(s->timestamp, 1'600'000'000);  // taken now
        }
        g.ended = true;
        EXPECT_FALSE(g.saveable_snapshot());
    }
}

// The capture keeps no G variable; the restore keeps the running game's G variables,
// replaces every other one and removes the F variables the position does not list.
TEST(Snapshot, GlobalVariablesStayOthersAreReplaced) {
    test::GameFixture f(1);
    Game& g = *f.game;
    g.vars.set("G020", 5);
    g.vars.set("F100", 7);
    g.vars.set("F200", 3);
    const GameSnapshot s = g.capture_snapshot(2, {});
    EXPECT_EQ(var_map(s).count("G020"), 0u);
    EXPECT_EQ(var_map(s).at("F100"), 7);
    EXPECT_EQ(var_map(s).at("F200"), 3);
    g.vars.set("G020", 9);
    g.vars.set("F300", 1);
    g.vars.set("F100", 1);
    GameSnapshot at = s;
    at.scene_index = f.facts.control_flow_scene;
    g.restore_snapshot(*f.renderer, at, false, true);
    EXPECT_EQ(g.vars.get("G020"), 9);
    EXPECT_EQ(g.vars.get("F100"), 7);
    EXPECT_EQ(g.vars.get("F200"), 3);
    EXPECT_FALSE(g.vars.contains("F300"));
    EXPECT_EQ(g.pc, 2u);
    EXPECT_FALSE(g.ended);
}

// A queued sound command keeps its remaining delay in frames (at least one, plus the
// frame of its first tick) and waits again for that long.
TEST(Snapshot, DelayedSoundCommandsCountFramesLeft) {
    struct Case {
        float remaining_ms;
        bool first_tick;
        int16_t frames_left;
        float restored_ms;
    };
    const Case cases[] = {
        {0, false, 1, 0},               // fires on the next tick
        {0, true, 1, 0},
        {100, true, 7, 100},
        {100, false, 6, 1000.0f * 5 / 60},
        {25, false, 2, 1000.0f / 60},   // 1.5 frames round half away from zero
    };
    test::GameFixture f(0);
    Game& g = *f.game;
    for (const Case& c : cases) {
        PendingSeCommand p;
        p.name = "se";
        p.channel = 4;
        p.remaining_ms = c.remaining_ms;
        p.first_tick = c.first_tick;
        g.pending_se = {p};
        GameSnapshot s = g.capture_snapshot(0, {});
        ASSERT_EQ(s.pending_se.size(), 1u);
        EXPECT_EQ(s.pending_se[0].frames_left, c.frames_left) << c.remaining_ms;
        s.scene_index = f.facts.control_flow_scene;
        g.restore_snapshot(*f.renderer, s, false, false);
        ASSERT_EQ(g.pending_se.size(), 1u);
        EXPECT_NEAR(g.pending_se[0].remaining_ms, c.restored_ms, 0.01f);
        EXPECT_EQ(g.pending_se[0].delay_frames, c.frames_left);
        EXPECT_EQ(g.pending_se[0].channel, 4);
    }
}

// The page shows the saved lines complete; a save point with text adds the text up to
// its first marker as a last line.
TEST(Snapshot, RestoredPageAndTheCutLineOfKind7) {
    test::GameFixture f(0);
    Game& g = *f.game;
    GameSnapshot s;
    s.scene_index = f.facts.control_flow_scene;
    s.message_lines = {"line one"};
    s.message_text = "first@nsecond";
    s.kind = 6;
    g.restore_snapshot(*f.renderer, s, false, true);
    EXPECT_EQ(g.message.page_lines, (std::vector<std::string>{"line one"}));
    s.kind = kBacklogAutoSaveText;
    g.restore_snapshot(*f.renderer, s, false, true);
    EXPECT_EQ(g.message.page_lines, (std::vector<std::string>{"line one", "first"}));
    EXPECT_EQ(g.message.reveal_cursor, float(g.message.layout_counter));
    EXPECT_EQ(g.scratch_text, s.message_text);
    EXPECT_TRUE(g.wait.is(WaitKind::None));
}

TEST(Snapshot, FocusPresetsAndScreenEffect) {
    struct Case {
        int32_t f1121;
        float a, b, factor;
    };
    const Case cases[] = {{20, 3.1f, 200, 0.62f}, {8, 3.5f, 200, 0.70f}, {13, 1.5f, 105, 0.30f}, {5, 3.1f, 200, 0.62f}};
    test::GameFixture f(0);
    Game& g = *f.game;
    for (const Case& c : cases) {
        GameSnapshot s;
        s.scene_index = f.facts.control_flow_scene;
        s.vars = {{"F1100", 4}, {"F1121", c.f1121}, {"F1120", 130}};
        s.effect_request = 3;
        g.restore_snapshot(*f.renderer, s, false, true);
        EXPECT_EQ(g.focus.kind, 4u);
        EXPECT_FLOAT_EQ(g.focus.preset_a, c.a) << c.f1121;
        EXPECT_FLOAT_EQ(g.focus.preset_b, c.b);
        EXPECT_FLOAT_EQ(g.focus.offset_factor, c.factor);
        EXPECT_FLOAT_EQ(g.focus.target, 3);
        EXPECT_FLOAT_EQ(g.focus.strength, 1);
        EXPECT_EQ(g.effect_request, 3);
    }
}

// The second title draws the backdrop except in its listed scenes; a scene the store
// cannot resolve stops the restore with an error and ends the script.
TEST(Snapshot, BackdropByScenesAndMissingScene) {
    test::GameFixture f(2);
    Game& g = *f.game;
    for (const auto& [scene, backdrop] : {std::pair{135u, false}, {136u, true}, {137u, false}}) {
        GameSnapshot s;
        s.scene_index = scene;
        s.vars = {{"F100", 1}};
        log::ScopedCapture capture;
        g.restore_snapshot(*f.renderer, s, false, true);
        EXPECT_EQ(g.layers.backdrop, backdrop) << scene;
        EXPECT_TRUE(g.ended);
        EXPECT_TRUE(capture.capture().contains(log::Level::Error, fmt::format("save refers to missing scene {}", scene)));
        EXPECT_EQ(g.vars.get("F100"), 1) << "the variable step ran";
    }
}

// The current snapshot follows a position unless it skips, is of kind 11 or 12, holds
// a choice or has F823 above 1; it is chained to the newest rewind point.
TEST(Snapshot, RefreshOfTheCurrentSnapshot) {
    test::GameFixture f(0);
    Game& g = *f.game;
    GameSnapshot old;
    old.pc = 1;
    GameSnapshot s;
    s.pc = 2;
    s.parent = std::make_unique<GameSnapshot>();  // dropped
    GameSnapshot with_choice = s;
    with_choice.choice = SavedChoice{"F3", {}};
    GameSnapshot line_mode = s;
    line_mode.vars = {{"F823", 2}};
    struct Case {
        const GameSnapshot* s;
        uint32_t skip;
        uint16_t kind;
        bool replaced;
    };
    const Case cases[] = {{&s, 1, 0, false}, {&s, 0, 11, false}, {&s, 0, 12, false}, {&with_choice, 0, 0, false},
                          {&line_mode, 0, 0, false}, {&s, 0, 6, true}};
    for (const Case& c : cases) {
        g.snapshot = old;
        g.history.clear();
        g.refresh_current_snapshot(*c.s, c.skip, c.kind);
        EXPECT_EQ(g.snapshot->pc, c.replaced ? 2u : 1u) << c.kind << " " << c.skip;
        if (c.replaced) {
            EXPECT_FALSE(g.snapshot->parent) << "empty history: no parent";
        }
    }
    GameSnapshot point;
    point.pc = 9;
    g.history.push_back({point, std::nullopt});
    g.refresh_current_snapshot(s, 0, 0);
    ASSERT_TRUE(g.snapshot->parent);
    EXPECT_EQ(g.snapshot->parent->pc, 9u);
}

// A load leaves one backlog entry (replaced by the first line recorded after it) and
// the parent as the only rewind point; the current snapshot keeps that parent.
TEST(Snapshot, LoadStartsBacklogAndHistoryAgain) {
    test::GameFixture f(1);
    Game& g = *f.game;
    GameSnapshot leftover;
    for (int i = 0; i < 3; ++i) g.push_backlog_entry(leftover, {}, false, kBacklogStage);
    g.history.push_back({leftover, 1});
    g.message.backlog_pages.push_back({});

    GameSnapshot s;
    s.scene_index = f.facts.records_scene;
    s.pc = 0;
    s.kind = kBacklogAutoSave;
    s.parent = std::make_unique<GameSnapshot>();
    s.parent->scene_index = f.facts.records_scene;
    s.parent->pc = 1;
    g.load_snapshot(*f.renderer, s, false);

    ASSERT_EQ(g.backlog.size(), 1u);
    EXPECT_EQ(g.backlog.newest().kind, kBacklogAutoSave);
    EXPECT_TRUE(g.backlog.newest().is_point());
    EXPECT_FALSE(g.backlog.newest().snapshot.parent);
    ASSERT_EQ(g.history.size(), 1u);
    EXPECT_EQ(g.history[0].snapshot.pc, 1u);
    EXPECT_FALSE(g.history[0].backlog_id);
    ASSERT_TRUE(g.snapshot && g.snapshot->parent);
    EXPECT_EQ(g.snapshot->parent->pc, 1u);
    EXPECT_TRUE(g.message.backlog_pages.empty());
    EXPECT_TRUE(g.awaiting_first_message);
    EXPECT_TRUE(g.replace_next_backlog_point);

    run_to_message(f);
    ASSERT_EQ(g.backlog.size(), 1u) << "the first line replaced the load's entry";
    EXPECT_EQ(g.backlog.newest().kind, kBacklogMessage);
    EXPECT_EQ(g.backlog.newest().id, 4u);
    EXPECT_FALSE(g.replace_next_backlog_point);
    EXPECT_FALSE(g.awaiting_first_message);
}

// Run the records scene to its first message, save the current position into a slot of
// the save file, read it back, load it into a fresh game and capture again: equal apart
// from the slot form's documented losses; the script then runs on from there.
TEST(Snapshot, RoundTripThroughTheSaveFileOnEachTitle) {
    for (unsigned variant : {0u, 1u, 2u}) {
        SCOPED_TRACE(variant);
        // The fixtures reset the engine's globals: the save folder is set after each.
        std::optional<testing::ScopedSaveFolder> folder;
        GameSnapshot saved;
        {
            test::GameFixture f(variant);
            folder.emplace();
            Game& g = *f.game;
            ASSERT_TRUE(g.enter_scene(f.facts.records_scene, std::nullopt));
            run_to_message(f);
            const auto s = g.saveable_snapshot();
            ASSERT_TRUE(s);
            saved = *s;
            EXPECT_EQ(var_map(saved).count("G020"), 0u);
            EXPECT_EQ(var_map(saved).at("F100"), 5);
            const auto record = encode_save_slot(g, saved);
            ASSERT_TRUE(record);
            savedata::SaveImage image = savedata::SaveImage::new_blank();
            ASSERT_TRUE(image.write_slot(3, *record));
            ASSERT_TRUE(image.write_file());
        }
        test::GameFixture f(variant);
        Game& g = *f.game;
        const auto read = savedata::SaveImage::read_file(folder->save_path());
        ASSERT_TRUE(read) << read.error().chain();
        const auto stored = read->slot_record(3);
        ASSERT_TRUE(stored);
        const auto back = decode_save_slot(g, *stored);
        ASSERT_TRUE(back);
        g.load_snapshot(*f.renderer, *back, false);
        ASSERT_FALSE(g.ended);

        const GameSnapshot again = g.capture_snapshot(g.pc, back->message_lines);
        std::map<std::string, int32_t> expected = var_map(saved);
        if (variant != 2) expected["F1118"] = 1;  // the first titles' slot mark
        EXPECT_EQ(var_map(again), expected);
        EXPECT_EQ(again.scene_index, saved.scene_index);
        EXPECT_EQ(again.scene_name, saved.scene_name);
        EXPECT_EQ(again.pc, saved.pc);
        EXPECT_EQ(again.read_mark, saved.read_mark);
        EXPECT_EQ(again.message_lines, saved.message_lines);
        EXPECT_EQ(again.layers, saved.layers);
        EXPECT_EQ(again.loops, saved.loops);
        EXPECT_EQ(again.channel_volumes, saved.channel_volumes);
        EXPECT_EQ(again.channel_loops, saved.channel_loops);
        EXPECT_EQ(again.channel_pans, saved.channel_pans);
        EXPECT_EQ(again.pending_se, saved.pending_se);
        EXPECT_EQ(again.music_present, saved.music_present);
        EXPECT_EQ(again.voice_name, saved.voice_name);
        EXPECT_EQ(again.effect_request, saved.effect_request);
        EXPECT_EQ(g.vars.get("G020"), 0) << "a slot carries no G variable";

        // The restored position runs on from its message, which shows again.
        run_to_message(f);
        EXPECT_EQ(g.message.page_lines.size(), saved.message_lines.size() + 1);
        EXPECT_EQ(g.pc, saved.pc + 1);
        ASSERT_EQ(g.backlog.size(), 1u);
        EXPECT_EQ(g.backlog.newest().kind, kBacklogMessage);
        EXPECT_EQ(g.backlog.newest().pc, saved.pc);
    }
}

}  // namespace
}  // namespace ostrel::game
