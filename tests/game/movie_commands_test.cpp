// Movie commands and the movie sequence on the sample game's real movie: the file a
// story movie number opens per language, the marked movies' skip rule, the title
// screen's stage, the fade-in and fade-out of a story movie, the opening's skip, and
// the frame composition's movie and fade items.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "game/frame/compose.hpp"
#include "game/model/movie_sequence.hpp"
#include "game/model/text_helpers.hpp"
#include "game_fixture.hpp"
#include "movie/player.hpp"

namespace ostrel::game::test {
namespace movie_commands_test {
namespace {

vm::ScriptCommand cmd(const std::string& name, std::vector<std::string> args) {
    vm::ScriptCommand c;
    c.name = name;
    c.code = vm::command_code(name);
    c.args = std::move(args);
    return c;
}

TEST(MovieCommands, LocalizedNumbersAndTitleMovies) {
    struct Case {
        int32_t m;
        uint64_t language;
        int32_t localized;
        const char* file;
    };
    const Case cases[] = {
        {4, 0, 4, "prologue"}, {4, 1, 46, nullptr},  {4, 3, 106, nullptr},      {5, 3, 104, nullptr},
        {6, 4, 103, nullptr},  {8, 2, 75, nullptr},  {34, 3, 133, nullptr},     {7, 1, 7, "phaseout"},
        {45, 2, 45, "credit06"}, {-1, 1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        EXPECT_EQ(localized_movie_number(c.m, c.language), c.localized);
        const auto name = movie::movie_file_name(c.localized);
        EXPECT_EQ(name.has_value(), c.m >= 0);
        if (c.file) {
            EXPECT_EQ(name.value_or("-"), c.file);
        }
    }
    for (auto [g, n] : {std::pair{-3, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 2}, {5, 4}, {6, 2}, {40, 2}})
        EXPECT_EQ(title_movie_number(g), n) << g;
}

TEST(MovieCommands, TitleScreenStageMovesOnWithTheFlowchart) {
    GameFixture f(0);
    Game& g = *f.game;
    g.refresh_title_screen_var(false);
    EXPECT_EQ(g.var("G002"), 0);
    bitset_test_and_set(g.node_bits, 560);
    bitset_test_and_set(g.node_bits, 562);
    g.refresh_title_screen_var(false);
    EXPECT_EQ(g.var("G002"), 1);
    g.refresh_title_screen_var(false);  // node 383 not set
    EXPECT_EQ(g.var("G002"), 1);
    g.set_var("G002", 3);
    g.refresh_title_screen_var(false);
    EXPECT_EQ(g.var("G002"), 5);
    EXPECT_EQ(title_movie_number(g.var("G002")), 4);
    g.set_var("G002", 4);
    g.refresh_title_screen_var(false);
    EXPECT_EQ(g.var("G002"), 0);
    g.set_var("G002", 5);
    g.refresh_title_screen_var(true);
    EXPECT_EQ(g.var("G002"), 0);
}

TEST(MovieCommands, StartSoundCurve) {
    EXPECT_EQ(start_sound_volume(0.001f, std::nullopt), 0.001f);
    EXPECT_EQ(start_sound_volume(0.005f, std::nullopt), 0.0f);
    EXPECT_EQ(start_sound_volume(0.995f, std::nullopt), 1.0f);
    EXPECT_NEAR(start_sound_volume(0.25f, std::nullopt), 0.1f, 1e-6);
    EXPECT_NEAR(start_sound_volume(0.5f, std::nullopt), 0.311538f, 1e-6);
    std::array<float, 100> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = float(i) / 200.0f;
    EXPECT_NEAR(start_sound_volume(0.405f, table), 0.2025f, 1e-5);
}

struct MovieFixture : GameFixture {
    explicit MovieFixture(unsigned variant = 0) : GameFixture(variant) {}
    void run(const std::string& name, std::vector<std::string> args = {}) {
        game->execute_command(*renderer, cmd(name, std::move(args)));
    }
    // Steps until `done` holds; the number of steps, or -1 after a failure or a minute.
    // The movie decodes on its own threads, and its clock waits for pictures that are
    // late, so on a loaded machine the same steps need more wall time: the limit is time,
    // never a step count. Each step waits a little for the decoder.
    template <class F>
    int step_until(F done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int n = 0;; ++n) {
            if (done()) return n;
            if (game->fatal_error || std::chrono::steady_clock::now() > give_up) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step();
        }
    }
};

TEST(MovieSequence, StoryMovieSevenFadesInOver48FramesAndOutFromFrame312) {
    MovieFixture f;
    Game& g = *f.game;
    g.skip = true;
    f.run("TOMP", {"7"});
    ASSERT_TRUE(g.movie);
    EXPECT_TRUE(g.skip);  // movie 7 keeps the skip flag
    EXPECT_EQ(g.var("F1103"), 1);
    EXPECT_EQ(g.screen_fade.kind, kFadeMovie);
    EXPECT_TRUE(g.movie_mode);
    EXPECT_TRUE(g.screen_fade.skippable);
    g.skip = false;
    ASSERT_GE(f.step_until([&] { return g.screen_fade.phase == 2; }), 0);
    const int fade_in = f.step_until([&] { return g.screen_fade.progress >= 1.0f; });
    EXPECT_NEAR(fade_in, 47, 1);
    ASSERT_GE(f.step_until([&] { return g.screen_fade.progress < 1.0f; }), 0);
    EXPECT_GE(g.screen_fade.timer, 312.0f);
    EXPECT_LT(g.screen_fade.timer, 314.0f);
    ASSERT_GE(f.step_until([&] { return !g.movie; }), 0);
    EXPECT_EQ(g.screen_fade.kind, kFadeNone);
    EXPECT_FALSE(g.movie_mode);
}

TEST(MovieSequence, MarkedMovieIsSkippableOnlyOnceWatched) {
    MovieFixture f;
    Game& g = *f.game;
    g.assets->title_tables.movie_marks = std::vector<uint16_t>{0, 1, 2};
    // Movie 4 (mark bit 0) needs its own file.
    const auto movie_dir = std::filesystem::path(g.assets->data_dir) / "movie";
    std::filesystem::copy_file(movie_dir / "phaseout.mp4", movie_dir / "prologue.mp4",
                               std::filesystem::copy_options::overwrite_existing);
    f.run("TOMP", {"4"});
    ASSERT_TRUE(g.movie);
    EXPECT_EQ(g.screen_fade.kind, kFadeMarkedMovie);
    EXPECT_FALSE(g.screen_fade.skippable);
    g.end_movie();
    EXPECT_EQ(g.movie_flags, 1);
    f.run("TOMP", {"4"});
    EXPECT_TRUE(g.screen_fade.skippable);
    g.end_movie();
    // Without a sequence the movie and its sound stop and no flag changes.
    g.movie_flags = 0;
    f.run("TOMP", {"4"});
    g.screen_fade.kind = kFadeNone;
    g.end_movie();
    EXPECT_FALSE(g.movie);
    EXPECT_EQ(g.movie_flags, 0);
    // A movie without its file, or a number without a file name, plays nothing and TOMW
    // does not wait.
    f.run("TOMP", {"34"});
    EXPECT_FALSE(g.movie);
    f.run("TOMP", {"-1"});
    f.run("TOMW");
    EXPECT_FALSE(g.wait.is(WaitKind::Movie));
}

TEST(MovieSequence, OpeningSkipRestartsAtItsLastPart) {
    MovieFixture f(2);
    Game& g = *f.game;
    f.run("TOMP");
    ASSERT_TRUE(g.movie);
    EXPECT_EQ(g.var("F036"), 1);
    EXPECT_TRUE(g.screen_fade.reset_f36);
    ASSERT_GE(f.step_until([&] { return g.screen_fade.phase == 2; }), 0);
    // The composition draws the picture but no covering fade for the opening.
    std::vector<render::DrawItem> items = movie_overlay_items(g, *f.renderer);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].texture, g.movie->texture);
    g.screen_fade.phase = 5;
    g.screen_fade.skip_request = true;
    f.step();
    EXPECT_EQ(g.screen_fade.phase, 6);
    EXPECT_FALSE(g.screen_fade.skip_request);
    EXPECT_FLOAT_EQ(g.movie->clock, 193000.0f);
    ASSERT_GE(f.step_until([&] { return !g.movie; }), 0);
    EXPECT_EQ(g.var("F036"), 0);
}

// A paused game runs its movie only when the player keeps running in the background or
// the screens ask for it; a movie that finishes while paused ends as any movie does: the
// movie mode, auto and skip come back and the sequence is over.
TEST(MovieSequence, APausedGameRunsItsMovieOnlyWhenAsked) {
    for (bool background : {true, false}) {
        SCOPED_TRACE(background ? "player flag" : "screen flag");
        MovieFixture f;
        Game& g = *f.game;
        g.auto_mode = true;
        f.run("TOMP", {"7"});
        ASSERT_TRUE(g.movie);
        ASSERT_TRUE(g.movie_mode);
        ASSERT_FALSE(g.auto_mode);
        g.paused = true;
        for (int i = 0; i < 30; ++i) f.step();
        EXPECT_EQ(g.movie->clock, 0.0f) << "neither flag: the movie stands";
        EXPECT_FALSE(g.movie->frame_shown);

        if (background) {
            g.movie->runs_in_background = true;
        } else {
            g.movie_runs_when_paused = true;
        }
        ASSERT_GE(f.step_until([&] { return g.movie->clock > 0.0f; }), 0);

        g.movie->finished = true;
        f.step();
        EXPECT_FALSE(g.movie);
        EXPECT_FALSE(g.movie_mode);
        EXPECT_TRUE(g.auto_mode);
        EXPECT_EQ(g.screen_fade.kind, kFadeNone);
    }
}

TEST(MovieSequence, FadeItemCoversAStoryMovieByItsProgress) {
    MovieFixture f;
    Game& g = *f.game;
    f.run("TOMP", {"7"});
    ASSERT_TRUE(g.movie);
    g.screen_fade.progress = 0.25f;
    g.screen_fade.effect_level = 1.0f;
    std::vector<render::DrawItem> items = movie_overlay_items(g, *f.renderer);
    ASSERT_EQ(items.size(), 1u);  // no picture yet
    EXPECT_EQ(items[0].texture, f.renderer->white());
    EXPECT_FLOAT_EQ(items[0].color[3], 0.75f);
    EXPECT_FLOAT_EQ(items[0].color[0], 1.0f);
    g.screen_fade.progress = 1.0f;
    EXPECT_TRUE(movie_overlay_items(g, *f.renderer).empty());
}

}  // namespace
}  // namespace movie_commands_test
}  // namespace ostrel::game::test
