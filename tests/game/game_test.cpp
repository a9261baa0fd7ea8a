// Creating a game, the tick and the script step's run.

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "assets/loader_job.hpp"
#include "assets/loader_pool.hpp"
#include "base/log.hpp"
#include "sound/sound_system.hpp"
#include "grade/grade.hpp"
#include "tests/game/game_fixture.hpp"
#include "tests/game/stage_command_fixture.hpp"
#include "testing/title_tables_writer.hpp"
#include "text/text_layout.hpp"

namespace ostrel::game::test {
namespace {

TEST(GameCreation, PartSetsWithAndWithout) {
    struct Case {
        bool disp, border, rules;
        size_t window_parts, rule_images;
    } cases[] = {
        {true, true, true, 3, 12},
        {false, true, true, 0, 12},
        {true, true, false, 3, 0},
        {true, false, true, 3, 0},
    };
    for (const auto& c : cases) {
        GameFixture f(0, c.disp, c.border, c.rules);
        EXPECT_EQ(f.game->window_parts.size(), c.window_parts) << c.disp << c.border << c.rules;
        EXPECT_EQ(f.game->rule_images.size(), c.rule_images) << c.disp << c.border << c.rules;
    }
}

TEST(GameCreation, StartsHaltedOnAnEmptyScene) {
    GameFixture f(1);
    Game& g = *f.game;
    EXPECT_EQ(g.wait, WaitState{});
    EXPECT_TRUE(g.scene->commands.empty());
    EXPECT_EQ(g.pc, 0u);
    EXPECT_EQ(g.read_marks.size(), 4020u);
    EXPECT_EQ(g.screen_effect.particles.size(), 400u);
    EXPECT_EQ(g.screen_effect.particles[399].sub_kind, -1);
    EXPECT_EQ(g.screen_effect.rng.state, 0x5CAC1Du);
    EXPECT_EQ(g.duck_level, 256);
    EXPECT_EQ(g.transition.state, 2);
    EXPECT_EQ(g.stage_target.logical_width, 1920.0f);
    EXPECT_EQ(g.canvas_target.logical_height, 1080.0f);
    EXPECT_EQ(g.scene_name(), "S000");
    // A tick before any scene runs nothing; only the step's own F824 is written.
    for (int i = 0; i < 5; ++i) f.tick();
    EXPECT_EQ(g.command_log.size(), 0u);
    EXPECT_EQ(g.pc, 0u);
    EXPECT_FALSE(g.ended);
    EXPECT_EQ(g.vars.size(), 1u);
    EXPECT_EQ(g.vars.get("F824"), 65);
}

TEST(GameCreation, SeedsFromTheClock) {
    constexpr int64_t kSecond = 1'000'000'000;
    static int64_t now;
    Game::clock_now = [] { return now; };
    now = 1700000000 * kSecond;
    GameFixture a(0);
    now += kSecond;
    GameFixture b(0);
    now = -5 * kSecond;
    GameFixture before(0);
    Game::clock_now = &wall_clock_ns;
    EXPECT_NE(a.game->rng.status, b.game->rng.status);
    EXPECT_EQ(before.game->rng.status, tinymt32_init(0).status);
    EXPECT_EQ(a.game->rng.status, tinymt32_init(clock_seed(1700000000 * kSecond)).status);
}

TEST(GameCreation, BubbleFontsAndSessionShared) {
    GameFixture f(0);
    f.game->set_message_fonts(text::FontSet{});
    f.game->set_message_fonts(text::FontSet{});
    ASSERT_TRUE(f.game->bubble_fonts);
    EXPECT_EQ(f.game->bubble_fonts->message_font, 1);
    auto shared = std::make_shared<SessionShared>();
    shared->text_layout = std::make_shared<text::TextLayoutStore>();
    f.game->attach_session_shared(shared);
    EXPECT_EQ(f.game->session_shared, shared);
    EXPECT_EQ(shared.use_count(), 2);
}

// The asset store goes first when the game goes: a load still queued on its loader
// threads is dropped unrun while the game's other fields stand (here the block shared
// with the session, which only the game holds).
TEST(GameRelease, TheAssetStoreAndItsPendingLoadsGoFirst) {
    GameFixture f(0);
    auto shared = std::make_shared<SessionShared>();
    f.game->attach_session_shared(shared);
    const std::weak_ptr<SessionShared> witness = shared;
    shared.reset();

    // Every loader thread busy until `release`, so the probe's load stays queued.
    assets::LoaderPool& pool = f.game->assets->image_loaders();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<size_t>>(0);
    for (size_t i = 0; i < pool.max_threads(); ++i) {
        auto job = std::make_shared<assets::LoaderJob>();
        job->run = [release, started] {
            started->fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!release->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_TRUE(pool.submit(std::move(job)));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started->load() < pool.max_threads() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started->load(), pool.max_threads());

    // What the queued load holds is released with it: then the probe records whether the
    // rest of the game still stood.
    struct Probe {
        std::weak_ptr<SessionShared> witness;
        std::shared_ptr<std::optional<bool>> game_stood = std::make_shared<std::optional<bool>>();
        ~Probe() {
            if (game_stood) *game_stood = !witness.expired();
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->witness = witness;
    const auto game_stood = probe->game_stood;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto pending = std::make_shared<assets::LoaderJob>();
    pending->run = [probe = std::move(probe), ran] { ran->store(true); };
    ASSERT_TRUE(pool.submit(pending));
    ASSERT_EQ(pool.queued(), 1u);
    pending.reset();

    f.game.reset();
    release->store(true);
    ASSERT_TRUE(game_stood->has_value()) << "the queued load outlived the game";
    EXPECT_TRUE(**game_stood) << "the game's other fields went before its asset store";
    EXPECT_FALSE(ran->load());
    EXPECT_TRUE(witness.expired());
}

TEST(GameTick, StepsPerFrame) {
    for (const auto& [steps, calls] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{64, 64}}) {
        GameFixture f(0);
        f.game->steps_per_frame = steps;
        f.tick(10.0f);
        EXPECT_FLOAT_EQ(f.game->step_clock_ms, 10.0f * float(calls)) << steps;
        EXPECT_EQ(f.game->frame_no, 1u);
    }
}

TEST(GameTick, DuckingFallsAndRises) {
    GameFixture f(2);
    Game& g = *f.game;
    g.settings.flag14 = true;  // music ducking
    g.duck_factor = 512;
    // A voice waiting to start counts as speaking (no engine frame starts it here).
    auto& voice = g.sound->voice_slots[g.sound->current_voice_slot];
    voice.active = true;
    voice.pending = std::make_shared<const audio::DecodedSound>();
    // 32 steps of 16.67 ms take the level from 256 to 128; the gain follows.
    for (int i = 0; i < 31; ++i) f.tick(16.666666f);
    EXPECT_GT(g.duck_level, 128);
    f.tick(16.666666f);
    EXPECT_EQ(g.duck_level, 128);
    EXPECT_FLOAT_EQ(g.sound->bgm_volume, 1.0f);  // 128 x 512 / 512 -> 100 %
    // The voice ends: it keeps ducking for 49.5 ms, then climbs by 2 per step.
    voice.pending.reset();
    for (int i = 0; i < 3; ++i) f.tick(16.666666f);
    EXPECT_EQ(g.duck_level, 128);
    for (int i = 0; i < 3; ++i) f.tick(16.666666f);
    EXPECT_GT(g.duck_level, 128);
    EXPECT_LE(g.duck_level, 134);
}

TEST(GameTick, DuckingOnlyOnTheSecondTitle) {
    GameFixture f(0);
    f.game->settings.flag14 = true;
    auto& voice = f.game->sound->voice_slots[0];
    voice.active = true;
    voice.pending = std::make_shared<const audio::DecodedSound>();
    for (int i = 0; i < 40; ++i) f.tick();
    EXPECT_EQ(f.game->duck_level, 256);
}

TEST(GameTick, CaptureFadeAndReveal) {
    GameFixture f(0);
    Game& g = *f.game;
    g.capture = {0, 1.0f, 0.05f};
    int frames = 0;
    while (g.capture.state == 0 && frames < 100) {
        f.tick(16.666666f);
        ++frames;
    }
    EXPECT_NEAR(frames, 20, 1);

    // Every record but the newest shows at once with the reveal animation off.
    g.settings.flag13 = false;
    g.message.reveal_records.resize(3);
    f.tick();
    EXPECT_EQ(g.message.reveal_records[0].progress, 1.0f);
    EXPECT_EQ(g.message.reveal_records[1].progress, 1.0f);
    EXPECT_EQ(g.message.reveal_records[2].progress, 0.0f);
    // With it on, a paused record holds the ones after it.
    g.settings.flag13 = true;
    g.message.reveal_records.assign(3, RevealRecord{0, 0, false, 100});
    g.message.reveal_records[0].ends_with_k = true;
    g.message.reveal_records[1].ends_with_k = true;
    g.settings.value_a = 100;
    f.tick(10.0f);
    EXPECT_EQ(g.message.reveal_records[0].progress, 0.0f);
    EXPECT_FLOAT_EQ(g.message.reveal_records[2].duration, 120.0f);
}

TEST(GameTick, ReadTextColoursOnTheSecondTitleOnly) {
    for (unsigned variant : {0u, 2u}) {
        GameFixture f(variant);
        Game& g = *f.game;
        g.settings.word_g = 1;
        g.message_read = true;
        g.message.message_visible = true;
        g.message.reveal_records.resize(4);
        g.vars.set("F1105", 3);
        f.tick();
        EXPECT_EQ(g.vars.get("F800"), variant == 2 ? 121 : 0);
        EXPECT_EQ(g.vars.get("F813"), variant == 2 ? 224 : 0);
        EXPECT_EQ(g.vars.get("F803"), 0);
    }
}

TEST(GameTick, PendingSoundCommandsLoseOneFrameLessWhenJustQueued) {
    GameFixture f(0);
    Game& g = *f.game;
    const auto record = [](int32_t channel, float remaining, bool first) {
        PendingSeCommand c;
        c.kind = SeCommandKind::Volume;
        c.channel = channel;
        c.remaining_ms = remaining;
        c.first_tick = first;
        return c;
    };
    g.pending_se = {record(0, 40.0f, true), record(1, 20.0f, false), record(2, 100.0f, false)};
    g.run_pending_se_commands(25.0f);
    ASSERT_EQ(g.pending_se.size(), 2u);
    EXPECT_FLOAT_EQ(g.pending_se[0].remaining_ms, 40.0f - (25.0f - 16.666666f));
    EXPECT_FALSE(g.pending_se[0].first_tick);
    EXPECT_EQ(g.pending_se[1].channel, 2);
    EXPECT_FLOAT_EQ(g.pending_se[1].remaining_ms, 75.0f);
}

TEST(ScriptStep, BudgetOfTwentyThousandCommands) {
    GameFixture f(0);
    ASSERT_TRUE(f.game->enter_scene(f.facts.busy_scene, std::nullopt));
    f.step();
    EXPECT_EQ(f.game->vars.get("F110"), 20000 / 4);  // label, WKAD, IF__, GOTO per round
    EXPECT_FALSE(f.game->ended);
    EXPECT_EQ(f.game->delay_ms, 0.0f);
}

TEST(ScriptStep, FastForwardLoopIsCapped) {
    GameFixture f(1);
    ASSERT_TRUE(f.game->enter_scene(f.facts.busy_scene, std::nullopt));
    f.game->fast_forward = true;
    log::ScopedCapture capture;
    f.step();
    f.step();
    size_t warnings = 0;
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn && r.message.find("without a wait") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);
    // Four commands per round of the loop.
    EXPECT_EQ(f.game->vars.get("F110"), int32_t(2 * Game::kFastForwardCap / 4));
}

TEST(ScriptStep, RunningOffTheEndLogsOnce) {
    GameFixture f(0);
    f.load_command("WKAD", {"F1", "1"});
    log::ScopedCapture capture;
    f.step();
    f.step();
    f.step();
    EXPECT_TRUE(f.game->ended);
    EXPECT_EQ(f.game->vars.get("F001"), 1);
    size_t hits = 0;
    for (const auto& r : capture.capture().records()) hits += r.message == "scene 0 ran off the end";
    EXPECT_EQ(hits, 1u);
}

TEST(ScriptStep, RunEndingCommands) {
    struct Case {
        unsigned variant;
        std::string name;
        std::vector<std::string> args;
        bool ends;
    } cases[] = {
        {0, "CLO2", {}, true},     {2, "CLO2", {}, true},     {0, "CLO3", {}, true},       {2, "CLO3", {}, false},
        // SELD without pending options opens nothing; the other choice codes open a menu
        // and wait, which stops the run anyway.
        {0, "NOP_", {}, true},     {0, "SELD", {}, true},     {2, "SELD", {}, true},
        {0, "WKAD", {"F1"}, false}, {0, "clo2", {}, false},
    };
    for (const auto& c : cases) {
        GameFixture f(c.variant);
        testing::SceneScriptWriter w;
        w.command(c.name, c.args);
        w.command("WKAD", {"F2", "1"});
        f.load_script(w);
        f.step();
        // WTIN waits (one frame), so it stops the run either way.
        const bool stopped = f.game->vars.get("F002") == 0;
        EXPECT_EQ(stopped, c.ends) << c.name << " " << c.variant;
        if (c.ends) {
            EXPECT_FLOAT_EQ(f.game->delay_ms, 12.5f) << c.name;
        }
    }
    // After CLO2 the next run starts once the tick has lowered the delay to 0.
    GameFixture f(0);
    testing::SceneScriptWriter w;
    w.command("CLO2").command("WKAD", {"F2", "1"});
    f.load_script(w);
    f.tick(10.0f);
    EXPECT_FLOAT_EQ(f.game->delay_ms, 12.5f);
    f.tick(10.0f);
    EXPECT_EQ(f.game->vars.get("F002"), 0);
    f.tick(10.0f);
    EXPECT_EQ(f.game->vars.get("F002"), 1);
}

TEST(ScriptStep, WttmOnTheSecondTitle) {
    for (const auto& [t, ends] : {std::pair{"0", false}, std::pair{"5", true}}) {
        GameFixture f(2);
        testing::SceneScriptWriter w;
        w.command("WTTM", {t}).command("WKAD", {"F2", "1"});
        f.load_script(w);
        f.step();
        EXPECT_EQ(f.game->vars.get("F002") == 0, ends) << t;
    }
}

TEST(ScriptStep, CommandLogRingAndTexts) {
    GameFixture f(0);
    testing::SceneScriptWriter w;
    w.command("STCH", {" 3 ", "IMG0001", "`5:10", "x", "`6:abc", "7", "8", "9"});
    w.message("00001", "hello");
    w.label("LONG_LABEL_NAME", "ZLABELNAME");
    f.load_script(w);
    f.step();
    auto log = f.game->recent_command_log(8);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "STCH 3 `5:10 7 8");
    EXPECT_EQ(log[0].pc, 0u);
    EXPECT_EQ(log[1].text, "_ZM");
    // The label after the click.
    f.game->wait = WaitState::none();
    f.step();
    log = f.game->recent_command_log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "_ZL");

    // 64 entries kept; the 65th drops the oldest.
    testing::SceneScriptWriter many;
    for (int i = 0; i < 70; ++i) many.command("WKST", {"F1", "0", std::to_string(i)});
    f.load_script(many);
    f.step();
    EXPECT_EQ(f.game->command_log.size(), 64u);
    log = f.game->recent_command_log(8);
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0].text, "WKST 0 62");
    EXPECT_EQ(log[7].text, "WKST 0 69");
    EXPECT_EQ(f.game->recent_command_log(100).size(), 64u);
}

TEST(ScriptStep, HangReportOncePerStall) {
    GameFixture f(0);
    f.load_command("WTTM", {"100000"});
    f.game->skip = true;
    f.game->steps_per_frame = 2;  // no fast skip: the wait holds
    log::ScopedCapture capture;
    const auto reports = [&] {
        size_t n = 0;
        for (const auto& r : capture.capture().records()) n += r.message.starts_with("stuck at scene 0 pc 1 wait Time");
        return n;
    };
    f.game->frame_acc_ms = 16.666666f;
    for (int i = 0; i < 400; ++i) f.step(16.666666f);
    EXPECT_EQ(reports(), 1u);
    // It moves and stalls again.
    f.load_command("WTTM", {"100000"});
    f.game->pc = 0;
    f.game->wait = WaitState::none();
    f.game->frame_acc_ms = 16.666666f;
    f.step(16.666666f);
    for (int i = 0; i < 400; ++i) f.step(16.666666f);
    EXPECT_EQ(reports(), 2u);
}

// F824 on the second title follows the framed style's text origin, the bubble's line
// count F1108 and the window's y offset F1107; the values are worked by hand from the
// style rows (origin y) and the offset table, truncated toward zero.
TEST(ScriptStep, FirstLineTextOrigin) {
    const struct {
        unsigned variant;
        bool english;
        int32_t style, english_style, lines, y_offset;
        int32_t f824;
    } cases[] = {
        {0, false, 3, 0, 1, 0, 65},      // the first title: always 65
        {2, false, 3, 0, 1, 0, 203},     // 275 x 0.77778 - 26 x 0.41481 = 203.104
        {2, false, 4, 0, 3, 1, 370},     // 337.557 - 108 x 0.41481 + 100 x 0.77778 = 370.535
        {2, false, 12, 0, 0, 12, 129},   // 201.445 + 15 x 0.41481 - 100 x 0.77778 = 129.889
        {2, false, 22, 0, 2, 21, 177},   // offset index beyond the table: 205.334 - 27.792 = 177.542
        {2, false, 48, 0, 10, 0, -107},  // 56.000 - 395 x 0.41481 = -107.850
        {2, true, 2, 3, 1, 0, 203},      // English text takes F1109 when above 0
        {2, true, 3, 0, 1, 0, 203},
        {2, false, 2, 0, 1, 0, 65},      // unframed styles: the plain depth
        {2, true, 2, 0, 1, 0, 55},
        {2, false, 99, 0, 1, 0, 65},
    };
    for (const auto& c : cases) {
        GameFixture f(c.variant);
        Game& g = *f.game;
        g.assets->title_tables.window_styles = testing::fixture_window_styles();
        if (c.english) g.assets->language = kLanguageEnglish;
        g.vars.set("F1105", c.style);
        g.vars.set("F1109", c.english_style);
        g.vars.set("F1108", c.lines);
        g.vars.set("F1107", c.y_offset);
        f.step();
        EXPECT_EQ(g.vars.get("F824"), c.f824) << c.variant << " style " << c.style << "/" << c.english_style
                                              << " lines " << c.lines << " offset " << c.y_offset;
    }
}

// The layer refresh a step after a run: the second title's commit-time fade is not
// started again, and the stage shows the layers as they stand.
TEST(ScriptStep, LayerRefreshDoesNotRestartTheFade) {
    StageCommandFixture f(2);
    Game& g = *f.game;
    stage::LayerRecord& rec = f.image_layer(4);
    rec.alpha = stage::Tween::at(1);
    rec.pending_show = true;
    rec.fade_from = 0;
    rec.fade_ticks = 30;
    rec.fade_ease = 2;
    g.refresh_next_step = true;
    f.step();
    const stage::LayerRecord& after = f.layer(4);
    EXPECT_FALSE(after.pending_show) << "the refresh commits";
    EXPECT_EQ(after.fade_from, 0);
    EXPECT_EQ(after.fade_ticks, 0);
    EXPECT_EQ(after.fade_ease, 0);
    EXPECT_EQ(after.alpha.sample(), 1.0f) << "no fade from 0 restarted";
    EXPECT_FALSE(g.refresh_next_step);
}

// The regrade after a fast-forward takes every shown image layer's grade from its colour
// mode and levels; colour mode 1 turns the multiplier through the levels into the tint:
// brightness 1.2 (+51 of 255) and contrast 1 give (255, 127.5, 0) + 51 = (1.0, 0.7, 0.2).
TEST(ScriptStep, RegradeAfterARunTakesEachLayersGrade) {
    StageCommandFixture f(0);
    Game& g = *f.game;
    ASSERT_TRUE(grade::grade_preset_lookup(5));
    stage::LayerRecord& levels = f.image_layer(2);
    levels.colour_mode = 1;
    levels.colour_mul = {1.0f, 0.5f, 0.0f};
    levels.grade_factors = {1.2f, 1.0f, 0, 0};
    stage::LayerRecord& preset = f.image_layer(3);
    preset.colour_mode = 5;
    preset.grade_factors = {1.0f, 1.5f, 0, 0};
    stage::LayerRecord& plain = f.image_layer(5);
    plain.colour_mode = 90;  // no such preset
    f.colour_layer(6).colour_mode = 5;
    g.refresh_after_run = true;
    g.regrade_layers = true;
    f.step();
    EXPECT_FALSE(g.regrade_layers);
    EXPECT_EQ(f.layer(2).grade_request, (grade::GradeRequest{0, 1.2f, 1.0f, false}));
    ASSERT_TRUE(f.layer(2).tint);
    EXPECT_NEAR(f.layer(2).tint->r, 1.0f, 1e-6);
    EXPECT_NEAR(f.layer(2).tint->g, 0.7f, 1e-6);
    EXPECT_NEAR(f.layer(2).tint->b, 0.2f, 1e-6);
    EXPECT_EQ(f.layer(3).grade_request, (grade::GradeRequest{5, 1.0f, 1.5f, false}));
    EXPECT_FALSE(f.layer(3).tint);
    EXPECT_EQ(f.layer(5).grade_request, (grade::GradeRequest{}));
    EXPECT_EQ(f.layer(6).grade_request, (grade::GradeRequest{})) << "colour layers keep theirs";
}

TEST(ScriptStep, PausedGameRunsNothing) {
    GameFixture f(0);
    f.load_command("WKAD", {"F1", "1"});
    f.game->paused = true;
    f.tick();
    EXPECT_EQ(f.game->vars.get("F001"), 0);
    EXPECT_EQ(f.game->run_clock_ms, 0.0f);
    f.game->paused = false;
    f.tick();
    EXPECT_EQ(f.game->vars.get("F001"), 1);
}

}  // namespace
}  // namespace ostrel::game::test
