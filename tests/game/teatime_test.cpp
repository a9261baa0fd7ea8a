// The tea-time selection: TTCT, the cursor, pointer clicks, confirmation and the
// states the script step plays out.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace teatime_test {
namespace {

constexpr float kFrame = 16.666666f;

// A point in the middle of a row, in the 1920x1080 space.
std::pair<float, float> row_centre(int row) {
    static constexpr float kTops[] = {218.1926f, 264.65186f, 311.1111f, 361.7185f};
    return {577.0f * 3.0f, (kTops[row] + 18.0f) * 2.4107144f};
}

// A second-title game with an open selection that accepts input, the cursor on `cursor`.
struct OpenSelection : GameFixture {
    explicit OpenSelection(uint64_t cursor = 1) : GameFixture(2) {
        game->open_teatime(8);
        while (game->teatime && game->teatime->state != 2) game->advance_teatime(kFrame);
        game->teatime->cursor = cursor;
    }
    TeaTimeState& t() { return *game->teatime; }
    static void click_on(Game& g, int row) {
        std::tie(g.pointer_x, g.pointer_y) = row_centre(row);
        g.teatime_pointer();
    }
    void click(int row) { click_on(*game, row); }
};

TEST(TeaTime, OpeningRecordsFirstShowingsAndPages) {
    struct Case {
        const char* arg;  // nullptr: no operand
        bool first_time, alt_page;
    } cases[] = {
        {"8", true, false},  {"1", true, false},  {"9", true, false},  {"2", false, true},
        {"12", false, true}, {"13", false, false}, {"3", false, false}, {"abc", false, false},
        {"-1", false, false}, {nullptr, false, false},
    };
    for (const auto& c : cases) {
        GameFixture f(2);
        f.load_command("TTCT", c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{});
        f.game->skip = f.game->auto_mode = f.game->skip_mode = f.game->teatime_replay = true;
        f.game->execute_command(*f.renderer, f.game->scene->commands[0]);
        const std::string what = c.arg ? c.arg : "none";
        ASSERT_TRUE(f.game->teatime) << what;
        EXPECT_EQ(f.game->wait.kind, WaitKind::TeaTime) << what;
        EXPECT_EQ(f.game->teatime->first_time, c.first_time) << what;
        EXPECT_EQ(f.game->teatime->alt_page, c.alt_page) << what;
        EXPECT_EQ(f.game->teatime->state, 0) << what;
        EXPECT_EQ(f.game->teatime->outcome, 255) << what;
        EXPECT_FALSE(f.game->skip || f.game->auto_mode || f.game->skip_mode || f.game->teatime_replay) << what;
    }

    // The first showing of a kind is recorded once in G026.
    GameFixture f(2);
    f.game->vars.set("G026", 1);
    f.game->open_teatime(8);
    EXPECT_TRUE(f.game->teatime->first_time);
    EXPECT_EQ(f.game->vars.get("G026"), 1 | 1 << 8);
    f.game->open_teatime(8);
    EXPECT_FALSE(f.game->teatime->first_time);
    EXPECT_EQ(f.game->vars.get("G026"), 1 | 1 << 8);

    // The first title has no tea-time selection.
    GameFixture first(0);
    first.load_command("TTCT", {"8"});
    first.step();
    EXPECT_FALSE(first.game->teatime);
    EXPECT_TRUE(first.game->unimplemented_ops.contains("TTCT"));
}

TEST(TeaTime, FadeIn) {
    GameFixture f(2);
    Game& g = *f.game;
    g.open_teatime(1);
    g.vars.set("G009", 5);
    g.teatime->cursor = 3;
    g.advance_teatime(kFrame);
    // State 0 becomes 1 and the fade of state 1 runs in the same step.
    TeaTimeState& t = *g.teatime;
    EXPECT_EQ(t.state, 1);
    EXPECT_TRUE(t.shown);
    EXPECT_EQ(t.cursor, 1u);
    EXPECT_FALSE(g.vars.contains("G009"));
    EXPECT_FLOAT_EQ(t.alpha, 1.0f / 60.0f);
    EXPECT_FALSE(t.input_enabled);

    // Row i shows from alpha 0.2 i on; row 3 stays at 0 until the alpha passes 0.6.
    int steps = 1;
    while (t.state == 1 && steps < 100) {
        g.advance_teatime(kFrame);
        ++steps;
        EXPECT_EQ(t.rows[3].alpha > 0, t.alpha > 0.6f) << t.alpha;
        EXPECT_FLOAT_EQ(t.rows[1].alpha, std::min(std::max(t.alpha - 0.2f, 0.0f) * 2.5f, 1.0f));
    }
    EXPECT_NEAR(steps, 60, 1);
    EXPECT_EQ(t.state, 2);
    EXPECT_TRUE(t.input_enabled);
    EXPECT_EQ(t.alpha, 1.0f);
    for (const auto& row : t.rows) EXPECT_FLOAT_EQ(row.alpha, 1.0f);
    // The cursor's row shows highlighted.
    EXPECT_EQ(t.rows[1].kind, 1u);
    EXPECT_EQ(t.rows[0].kind, 0u);
}

TEST(TeaTime, PadCursor) {
    struct Case {
        uint64_t from;
        int32_t step;
        bool clamp;
        uint64_t to;
    } cases[] = {
        {3, 1, true, 3},  {3, 1, false, 0}, {0, -1, true, 0}, {0, -1, false, 3}, {1, 1, true, 2},
        {2, -1, true, 1}, {1, 2, true, 3},  {3, 2, true, 3},  {2, -2, true, 0},  {1, 3, false, 1},
    };
    for (const auto& c : cases) {
        OpenSelection f(c.from);
        log::ScopedCapture capture;
        f.game->teatime_move_cursor(c.step, c.clamp);
        EXPECT_EQ(f.t().cursor, c.to) << c.from << " " << c.step << " " << c.clamp;
        EXPECT_EQ(played_system_sounds(capture), c.to == c.from ? std::vector<uint64_t>{} : std::vector<uint64_t>{2})
            << c.from << " " << c.step;
    }
    // Only a selection that accepts input moves.
    GameFixture f(2);
    f.game->open_teatime(8);
    f.game->teatime_move_cursor(1, false);
    EXPECT_EQ(f.game->teatime->cursor, 1u);
}

TEST(TeaTime, PointerMovesOrConfirms) {
    OpenSelection f(1);
    log::ScopedCapture capture;
    // Off the rows: nothing.
    f.game->pointer_x = 100;
    f.game->pointer_y = 600;
    f.game->teatime_pointer();
    EXPECT_EQ(f.t().cursor, 1u);
    // Another row moves the cursor there.
    f.click(3);
    EXPECT_EQ(f.t().cursor, 3u);
    EXPECT_EQ(f.t().state, 2);
    EXPECT_EQ(played_system_sounds(capture), std::vector<uint64_t>{2});
    // The cursor's row confirms it.
    f.click(3);
    EXPECT_EQ(f.t().state, 6);
    EXPECT_EQ(f.t().rows[3].flash, 10.0f);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{2, 0}));
    // A confirmed selection no longer moves.
    f.click(0);
    EXPECT_EQ(f.t().cursor, 3u);

    // The hit rectangles' edges.
    EXPECT_EQ(teatime_row_at(509.33f * 3, 218.1926f * 2.4107144f), 0u);
    EXPECT_EQ(teatime_row_at(645.33f * 3, 397.7185f * 2.4107144f), 3u);
    EXPECT_EQ(teatime_row_at(509.0f * 3, 230 * 2.4107144f), std::nullopt);
    EXPECT_EQ(teatime_row_at(577 * 3, 258 * 2.4107144f), std::nullopt);  // between rows 0 and 1
}

TEST(TeaTime, Confirmation) {
    struct Case {
        uint64_t row;
        int32_t f025;
        uint64_t scene;
        uint8_t state, outcome;
        std::vector<uint64_t> sounds;
        int32_t g009;  // -1: not written
        bool saving;
    } cases[] = {
        {0, 0, 140, 9, 255, {0}, 3, false},    {0, 0, 150, 9, 255, {0}, 13, false},
        {0, 1, 137, 9, 255, {0}, 0, false},    {1, 1, 0, 2, 255, {1}, -1, false},
        {1, 0, 0, 3, 0, {0}, -1, false},       {2, 1, 0, 9, 2, {0}, -1, false},
        {2, 0, 0, 13, 1, {0, 13}, -1, true},   {3, 0, 0, 6, 255, {0}, -1, false},
    };
    for (const auto& c : cases) {
        OpenSelection f(c.row);
        f.game->scene_index = c.scene;
        f.game->vars.set("F025", c.f025);
        log::ScopedCapture capture;
        f.game->teatime_confirm();
        const std::string what = fmt::format("row {} F025 {} scene {}", c.row, c.f025, c.scene);
        EXPECT_EQ(f.t().state, c.state) << what;
        EXPECT_EQ(f.t().outcome, c.outcome) << what;
        EXPECT_EQ(played_system_sounds(capture), c.sounds) << what;
        EXPECT_EQ(f.t().rows[c.row].flash, 10.0f) << what;
        EXPECT_EQ(f.game->vars.contains("G009"), c.g009 >= 0) << what;
        if (c.g009 >= 0) {
            EXPECT_EQ(f.game->vars.get("G009"), c.g009) << what;
        }
        EXPECT_EQ(f.game->save_indicator_active, c.saving) << what;
    }
    // Nothing before the selection accepts input.
    GameFixture f(2);
    f.game->open_teatime(8);
    f.game->teatime->cursor = 3;
    f.game->teatime_confirm();
    EXPECT_EQ(f.game->teatime->state, 0);
}

// Row 2 without F025 waits in state 13 for the screens' saving indicator.
TEST(TeaTime, SavingIndicator) {
    OpenSelection f(2);
    f.game->wait = WaitState::of(WaitKind::TeaTime);
    f.game->teatime_confirm();
    ASSERT_EQ(f.t().state, 13);
    for (int i = 0; i < 10; ++i) f.game->advance_teatime(kFrame);
    ASSERT_TRUE(f.game->teatime);
    EXPECT_EQ(f.t().state, 13);
    // Input asks the screens to hurry and changes nothing else.
    f.click(0);
    EXPECT_TRUE(f.game->save_indicator_hurry);
    f.game->save_indicator_hurry = false;
    f.game->teatime_confirm();
    EXPECT_TRUE(f.game->save_indicator_hurry);
    EXPECT_EQ(f.t().cursor, 2u);
    EXPECT_EQ(f.t().state, 13);
    // Once the indicator is done the selection finishes in state 9 and the script ends.
    f.game->save_indicator_active = false;
    f.game->advance_teatime(kFrame);
    EXPECT_FALSE(f.game->teatime);
    EXPECT_TRUE(f.game->ended);
}

// A row cross-fades from its previous kind over five frames; a confirmed row flashes.
TEST(TeaTime, RowKinds) {
    OpenSelection f(1);
    f.game->teatime_move_cursor(1, true);
    f.game->advance_teatime(kFrame);
    const TeaTimeRow& was = f.t().rows[1];
    const TeaTimeRow& now = f.t().rows[2];
    EXPECT_EQ(now.kind, 1u);
    EXPECT_EQ(now.second_kind, 0u);
    EXPECT_FLOAT_EQ(now.second_alpha, 0.8f);
    EXPECT_EQ(was.kind, 0u);
    EXPECT_EQ(was.second_kind, 1u);
    for (int i = 0; i < 4; ++i) f.game->advance_teatime(kFrame);
    EXPECT_NEAR(now.second_alpha, 0.0f, 1e-6f);
    f.game->advance_teatime(kFrame);
    EXPECT_EQ(now.second_alpha, 0.0f);
    EXPECT_EQ(now.second_kind, 1u);

    // Row 1 confirmed with F025 set flashes and stays in input.
    f.game->teatime_move_cursor(-1, true);
    f.game->vars.set("F025", 1);
    f.game->teatime_confirm();
    f.game->advance_teatime(kFrame);
    EXPECT_EQ(was.kind, 4u);
    EXPECT_FLOAT_EQ(was.flash, 9.0f);
    for (int i = 0; i < 9; ++i) f.game->advance_teatime(kFrame);
    EXPECT_EQ(was.kind, 4u);
    f.game->advance_teatime(kFrame);
    EXPECT_EQ(was.kind, 1u);
    EXPECT_EQ(was.second_kind, 4u);
    EXPECT_EQ(f.t().state, 2);
}

// A kind shown for the first time brings the banner in as the selection shows; the
// banner counts frames while it shows and stops after 251.
TEST(TeaTime, BannerOfAFirstShowing) {
    struct Case {
        std::optional<int32_t> kind;
        int32_t g026;
        bool banner;
    } cases[] = {{8, 0, true}, {1, 1 << 8, true}, {8, 1 << 8, false}, {3, 0, false}, {std::nullopt, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind.value_or(-1) << " G026 " << c.g026);
        GameFixture f(2);
        f.game->vars.set("G026", c.g026);
        f.game->open_teatime(c.kind);
        TeaTimeState& t = *f.game->teatime;
        EXPECT_EQ(t.banner_state, 0u) << "not before it shows";
        f.game->advance_teatime(kFrame);
        EXPECT_TRUE(t.shown);
        EXPECT_EQ(t.banner_state, c.banner ? 1u : 0u);
        f.game->advance_teatime(kFrame);
        EXPECT_FLOAT_EQ(t.banner_frames, c.banner ? 2.0f : 0.0f);
    }

    OpenSelection f(1);
    ASSERT_EQ(f.t().banner_state, 1u) << "kind 8 the first time";
    f.t().banner_frames = 251;
    f.game->advance_teatime(kFrame);
    EXPECT_EQ(f.t().banner_state, 0u);
    f.game->advance_teatime(kFrame);
    EXPECT_FLOAT_EQ(f.t().banner_frames, 252.0f);
}

// TTCT through the script: the selection opens, fades in on the ticks, and leaving by
// row 3 fades it out, ends the wait and lets the script go on.
TEST(TeaTime, LeavingResumesTheScript) {
    GameFixture f(2);
    testing::SceneScriptWriter w;
    w.command("TTCT", {"8"}).command("WKST", {"F1", "0", "1"}).command("WTTM", {"100000"});
    f.load_script(w);
    f.tick();
    ASSERT_TRUE(f.game->teatime);
    EXPECT_EQ(f.game->wait.kind, WaitKind::TeaTime);
    for (int i = 0; i < 80 && f.game->teatime->state != 2; ++i) f.tick();
    ASSERT_EQ(f.game->teatime->state, 2);
    f.game->teatime->cursor = 3;
    f.game->teatime_confirm();
    int frames = 0;
    while (f.game->teatime && frames < 100) {
        f.tick();
        ++frames;
    }
    EXPECT_NEAR(frames, 31, 1);  // alpha falls by 1/30 a frame
    EXPECT_FALSE(f.game->teatime);
    f.tick();
    EXPECT_EQ(f.game->vars.get("F001"), 1);
    EXPECT_FALSE(f.game->ended);
}

// The second title's sample game has a tea-time scene; leaving its selection goes on.
TEST(TeaTime, SampleGameScene) {
    GameFixture f(2);
    ASSERT_NE(f.facts.teatime_scene, 0u);
    ASSERT_TRUE(f.game->enter_scene(f.facts.teatime_scene, std::nullopt));
    f.tick();
    ASSERT_TRUE(f.game->teatime);
    EXPECT_TRUE(f.game->teatime->first_time);
    for (int i = 0; i < 80 && f.game->teatime->state != 2; ++i) f.tick();
    OpenSelection::click_on(*f.game, 3);
    OpenSelection::click_on(*f.game, 3);
    ASSERT_EQ(f.game->teatime->state, 6);
    for (int i = 0; i < 40 && f.game->teatime; ++i) f.tick();
    EXPECT_FALSE(f.game->teatime);
    EXPECT_NE(f.game->wait.kind, WaitKind::TeaTime);
    EXPECT_GE(f.game->pc, 2u);
    // Its first showing is recorded: the next time is not the first.
    EXPECT_EQ(f.game->vars.get("G026"), 1 << 8);
}

}  // namespace
}  // namespace teatime_test
}  // namespace ostrel::game::test
