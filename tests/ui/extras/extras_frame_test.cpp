#include <gtest/gtest.h>

#include <cmath>

#include "assets/asset_store.hpp"
#include "audio/bfsar.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "movie/player.hpp"
#include "sound/sound_system.hpp"
#include "testing/music_request.hpp"
#include "testing/sound_archive_writer.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_frame.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace extras_frame_test {
namespace {

using test::UiFixture;

constexpr float kFrameMs = 1000.0f / 60.0f;

// The music the sound system plays or is loading; 0 for none.
int32_t music_requested(const sound::SoundSystem& s) {
    if (s.pending_bgm.bgm_id != 0) return s.pending_bgm.bgm_id;
    return s.bgm.state == sound::BgmState::None ? 0 : s.bgm.bgm_id;
}

std::vector<std::string> warnings(log::ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.capture().records())
        if (r.level == log::Level::Warn) out.push_back(r.message);
    return out;
}

// Gives the game a sound archive whose music 2 and 4 (sounds 1 and 3) play the sample's
// stream file.
void use_stream_music(game::Game& game) {
    testing::SoundArchiveParams sounds;
    testing::WaveParams tone;
    tone.channels = {testing::sine_wave(440, 32000, 3200, 0.3)};
    const testing::ArchiveStreamSound stream{"STRM_BGM01", "stream/bgm01.opus", std::nullopt, 127};
    sounds.waves = {{"SE_DECIDE", tone}};
    sounds.streams = {stream, stream, stream};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(testing::write_sound_archive(sounds));
    auto archive = audio::open_sound_archive(bytes, *bytes);
    ASSERT_TRUE(archive) << archive.error().chain();
    game.assets->sound_archive = std::make_shared<const audio::SoundArchive>(std::move(*archive));
}

// A table whose only windows are the given tracks', in seconds at 48 kHz.
void install_windows(game::Game& game, std::initializer_list<std::tuple<uint64_t, double, double>> rows) {
    MusicLoopWindows windows(kMusicLoopWindowRows);
    for (const auto& [track, start, end] : rows)
        windows[track] = MusicLoopWindow{uint32_t(std::lround(start * 48000)), uint32_t(std::lround(end * 48000))};
    game.assets->title_tables.music_loop_windows = windows;
}

struct ExtrasFrame : ::testing::Test {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    void step(float ms = kFrameMs) { ui.extras_screen->step_extras_frame(ui, game, *f.env.renderer, ms); }
    void movie_step(float ms = kFrameMs) { ui.extras_screen->step_movie_play(ui, game, *f.env.renderer, ms); }
    // The extras over the title, `s` current and faded in.
    void open(Screen s) {
        ui.screen = Screen::Title{};
        ui.extras_screen->enter_extras_screen(ui, game, s);
        ui.screen_fade = 1;
    }
};

// The tab record follows the focused tab row's kind in the tab column, the screen's own
// tab elsewhere in it, and is cleared off the column and away from the extras.
TEST_F(ExtrasFrame, TabRecordFollowsTheTabColumn) {
    open(Screen::Endings{});
    constexpr size_t kTabsFrom = 24;  // the endings' rows come first
    // Kinds 13, 15, 7, 19, 21 and 25 are the rows 0 to 5.
    for (uint64_t row = 0; row < 6; ++row) {
        ui.focus = SavedFocus::at(kTabsFrom + row);
        step();
        EXPECT_EQ(ui.extras_screen->extras_frame.tab, row);
    }
    // A focus on the page, or none, shows the screen's own tab.
    ui.focus = SavedFocus::at(3);
    step();
    EXPECT_EQ(ui.extras_screen->extras_frame.tab, 4u);

    // The change times move only with the tab.
    ui.update_state.screen_time = 2.0f;
    ui.focus = SavedFocus::at(kTabsFrom + 1);
    step(100);
    EXPECT_FLOAT_EQ(ui.extras_clocks.now, 2.1f);
    EXPECT_FLOAT_EQ(ui.extras_clocks.focus_changed, 2.1f);
    EXPECT_FLOAT_EQ(ui.extras_clocks.cursor_moved, 2.1f);
    ui.update_state.screen_time = 3.0f;
    step(100);
    EXPECT_FLOAT_EQ(ui.extras_clocks.focus_changed, 2.1f);

    ui.extras_tab_mode = false;
    step();
    EXPECT_FALSE(ui.extras_screen->extras_frame.tab);

    // Over the extras (a confirmation) the record stays; without them it goes.
    ui.extras_tab_mode = true;
    step();
    ui.push_screen(Screen::Confirm{ConfirmAction::ReplayEnding, 0});
    step();
    EXPECT_EQ(ui.extras_screen->extras_frame.tab, 1u);
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
    step();
    EXPECT_FALSE(ui.extras_screen->extras_frame.tab);
    ui.screen = Screen::Game{};
    step();
    EXPECT_EQ(ui.extras_clocks.now, 0.0f);

    // The flowchart opened from the extras shows the flowchart tab, unless it is leaving
    // with the record already set.
    ui.screen = Screen::Flowchart{true};
    ui.extras_tab = 2;
    step();
    EXPECT_EQ(ui.extras_screen->extras_frame.tab, 2u);
    ui.extras_tab = 0;
    ui.leaving = true;
    step();
    EXPECT_EQ(ui.extras_screen->extras_frame.tab, 2u);
}

// A direction seen after the screen asked for it focuses the tab row; the request is
// read once.
TEST_F(ExtrasFrame, RefocusOnTheTabRowAfterADirection) {
    open(Screen::Endings{});
    ui.focus = {};
    ui.extras_tab = 3;
    ui.extras_tab_refocus = true;
    ui.input.cursor_moved = false;
    step();
    EXPECT_FALSE(ui.focus.present);
    EXPECT_FALSE(ui.extras_tab_refocus);
    ui.extras_tab_refocus = true;
    ui.input.cursor_moved = true;
    step();
    EXPECT_EQ(ui.focus, SavedFocus::at(24 + 3));
    ui.extras_tab = 6;
    ui.extras_tab_refocus = true;
    EXPECT_THROW(step(), InternalError);
}

// Opening: the caption starts at the threshold and runs 0.5, 2.0 and 0.5 s; the view
// settles 0.5 s after the threshold.
TEST_F(ExtrasFrame, CaptionRunsItsThreeStates) {
    open(Screen::Gallery{});
    ui.push_screen(Screen::CgView{0, 0});
    ui.extras_screen->gallery.view_state = GalleryState::kOpening;
    ui.extras_screen->gallery.view_timer = 0;
    std::vector<std::pair<uint8_t, int>> changes;  // state, at ms
    uint8_t last = CgCaption::kOff;
    int settled = -1;
    for (int ms = 1; ms <= 4000; ++ms) {
        step(1);
        const auto state = ui.extras_screen->extras_frame.caption.state;
        if (state != last) changes.push_back({last = state, ms});
        if (settled < 0 && ui.extras_screen->gallery.view_state == GalleryState::kShowing) settled = ms;
    }
    // Each at its time, within the 1 ms steps' rounding.
    const std::vector<std::pair<uint8_t, int>> expected{{1, 134}, {2, 634}, {3, 2634}, {0, 3134}};
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].first, expected[i].first) << i;
        EXPECT_NEAR(changes[i].second, expected[i].second, 1) << i;
    }
    EXPECT_NEAR(settled, 634, 1);
    EXPECT_TRUE(ui.screen.is<Screen::CgView>());

    // Closing turns a showing caption to fading out.
    ui.extras_screen->extras_frame.caption = {CgCaption::kHolding, 1.0f, 0.5f};
    ui.extras_screen->gallery.view_state = GalleryState::kClosing;
    ui.extras_screen->gallery.view_timer = 0;
    step(17);
    EXPECT_EQ(ui.extras_screen->extras_frame.caption.state, CgCaption::kFadingOut);
    EXPECT_EQ(ui.extras_screen->extras_frame.caption.value, 0.0f);
}

// Closing ends by going back to the gallery, with the return record's timer at 0.5 s.
TEST_F(ExtrasFrame, ClosingReturnsToTheGallery) {
    open(Screen::Gallery{});
    ui.push_screen(Screen::CgView{3, 0});
    ui.extras_screen->gallery.view_state = GalleryState::kClosing;
    ui.extras_screen->gallery.view_timer = 0;
    ui.extras_screen->extras_frame.cg_return = {0, 3, 139, SavedFocus::at(3)};
    ui.extras_screen->extras_frame.cg_return_timer = 0;
    for (int i = 0; i < 100 && ui.screen.is<Screen::CgView>(); ++i) step(10);
    EXPECT_TRUE(ui.screen.is<Screen::Gallery>());
    EXPECT_TRUE(ui.screen_stack.size() == 1 && ui.screen_stack[0].is<Screen::Title>());
    EXPECT_EQ(ui.extras_screen->gallery.view_state, GalleryState::kShowing);
    EXPECT_NEAR(ui.extras_screen->extras_frame.cg_return_timer, 0.51f, 1e-6f);  // then it grows with the frame
    EXPECT_EQ(ui.extras_screen->extras_frame.cg_return.category, CgReturnRecord::kNone);
    for (int i = 0; i < 200; ++i) step(10);
    EXPECT_EQ(ui.extras_screen->extras_frame.cg_return_timer, 1.5f);
}

// A single pass of track 92 fades from 1.5 s before its window's end, track 12 once the
// clock passes the end; the fade ends with the room silent.
TEST_F(ExtrasFrame, SinglePassFadesAtItsStopPoint) {
    install_windows(game, {{92, 0, 10}, {12, 2, 5}});
    struct Case {
        uint64_t track;
        float fade_from;  // the clock when the fade starts
    } cases[] = {{92, 8.5f}, {12, 5.0f}};
    for (const auto& c : cases) {
        open(Screen::Music{});
        ui.extras_screen->music.loop = false;
        ui.extras_screen->play_music_track(ui, game, c.track);
        float started = -1;
        for (int i = 0; i < 200 && started < 0; ++i) {
            const float before = ui.extras_screen->music.timer;
            step(100);
            if (ui.extras_screen->extras_frame.end_fade) started = before;
        }
        EXPECT_NEAR(started, c.fade_from, 0.101f) << c.track;
        EXPECT_GT(started + 0.1f, c.fade_from) << c.track;
        EXPECT_EQ(music_requested(*game.sound), 0) << c.track;
        EXPECT_EQ(ui.extras_screen->music.playing, c.track);
        for (int i = 0; i < 13; ++i) step(100);
        EXPECT_EQ(ui.extras_screen->music.playing, c.track);
        EXPECT_LE(ui.extras_screen->music.timer, c.track == 92 ? 10.0f : 5.0f);
        step(150);
        EXPECT_FALSE(ui.extras_screen->music.playing);
        EXPECT_EQ(ui.extras_screen->music.timer, 0.0f);
        EXPECT_FALSE(ui.extras_screen->extras_frame.end_fade);
    }
}

// Loop mode wraps as often as a long frame needs and stays inside the window; without a
// window the clock just grows.
TEST_F(ExtrasFrame, LoopModeWrapsInsideTheWindow) {
    install_windows(game, {{5, 1.0, 1.01}});
    open(Screen::Music{});
    ui.extras_screen->music.loop = true;
    ui.extras_screen->play_music_track(ui, game, 5);
    for (int i = 0; i < 40; ++i) {
        step(100);
        if (ui.extras_screen->music.timer > 1.0f) {
            EXPECT_LE(ui.extras_screen->music.timer, 1.01f) << i;
            EXPECT_GE(ui.extras_screen->music.timer, 1.0f) << i;
        }
    }
    EXPECT_GT(ui.extras_screen->music.timer, 1.0f);
    step(3.6e6f);  // an hour in one frame
    EXPECT_LE(ui.extras_screen->music.timer, 1.01f);
    EXPECT_GE(ui.extras_screen->music.timer, 0.999f);
    EXPECT_EQ(ui.extras_screen->music.playing, 5u);

    ui.extras_screen->music.loop = false;
    ui.extras_screen->play_music_track(ui, game, 6);
    step(60'000);
    EXPECT_FLOAT_EQ(ui.extras_screen->music.timer, 60.0f);
    EXPECT_FALSE(ui.extras_screen->extras_frame.end_fade);
    ui.extras_screen->music.paused = true;
    step(1000);
    EXPECT_FLOAT_EQ(ui.extras_screen->music.timer, 60.0f);
}

// The movie of each row in each language.
TEST(ExtrasMovies, NumberByRowAndLanguage) {
    const int64_t expected[4][3] = {{4, 5, 6}, {46, 102, 103}, {47, 104, 105}, {106, 104, 105}};
    for (uint64_t language = 0; language < 4; ++language)
        for (uint64_t row = 0; row < 3; ++row)
            EXPECT_EQ(extras_movie_number(row, language), expected[language][row]) << language << " " << row;
    EXPECT_THROW(extras_movie_number(3, 0), InternalError);
}

// Row 0 plays the prologue after the lead-in, brings music 2 at 360 frames once, and the
// screen leaves 0.5 s after the movie with the music it interrupted.
TEST_F(ExtrasFrame, MoviePlaysAndReturns) {
    open(Screen::Movies{});
    ui.run_action(game, *f.env.renderer, UiAction::with_u64(UiAction::PlayMovie, 0));
    ASSERT_TRUE(ui.screen.is<Screen::MoviePlay>());
    ui.extras_screen->movie_play->resume_music = 4;  // the sample's music
    movie_step(400);
    EXPECT_FALSE(game.movie);
    EXPECT_TRUE(game.movie_runs_when_paused);
    movie_step(100);
    ASSERT_TRUE(game.movie);
    EXPECT_NE(game.movie->path.find("prologue.mp4"), std::string::npos);
    EXPECT_TRUE(game.intro_movie);
    EXPECT_EQ(ui.extras_screen->movie_play->state, MoviePlayRecord::kPlaying);

    // The play time counts while the player shows its pictures.
    movie_step(1000);
    EXPECT_EQ(ui.extras_screen->movie_play->second_timer, 0.0f);
    game.movie->hold_counter = 0;
    // The sample's music 2 is a wave sound: a sound archive whose music 2 and 4 are the
    // sample's stream lets the request reach the sound system, where it is read.
    use_stream_music(game);
    int music_at = -1, starts = 0;
    for (int step = 1; step <= 140; ++step) {
        const int32_t before = testing::requested_music(*game.sound);
        movie_step(50);  // three frames
        if (before != 2 && testing::requested_music(*game.sound) == 2) {
            if (music_at < 0) music_at = step;
            ++starts;
        }
    }
    EXPECT_EQ(music_at, 120);
    EXPECT_EQ(starts, 1);

    game.end_movie();
    movie_step();
    EXPECT_FALSE(game.intro_movie);
    movie_step(400);
    EXPECT_TRUE(ui.screen.is<Screen::MoviePlay>());
    movie_step(100);
    EXPECT_TRUE(ui.screen.is<Screen::Movies>());
    EXPECT_FALSE(ui.extras_screen->movie_play);
    EXPECT_FALSE(game.movie_runs_when_paused);
    EXPECT_EQ(music_requested(*game.sound), 4);
}

// A movie without its file, and a player that fails while it plays: one warning, the
// lead-out at once, then the movie list again.
TEST_F(ExtrasFrame, MissingOrFailingMovieEndsTheScreen) {
    // The sample has no movie for row 1.
    open(Screen::Movies{});
    game.extras_flags = 1;
    ui.run_action(game, *f.env.renderer, UiAction::with_u64(UiAction::PlayMovie, 1));
    ASSERT_TRUE(ui.screen.is<Screen::MoviePlay>());
    {
        log::ScopedCapture capture;
        movie_step(500);
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_TRUE(w[0].starts_with("movie op1_vae: ")) << w[0];
    }
    EXPECT_EQ(ui.extras_screen->movie_play->state, 2);
    movie_step(500);
    EXPECT_TRUE(ui.screen.is<Screen::Movies>());

    // The paused game leaves its player's failure to the screen, which ends the movie.
    ui.run_action(game, *f.env.renderer, UiAction::with_u64(UiAction::PlayMovie, 0));
    movie_step(500);
    ASSERT_TRUE(game.movie);
    game.movie->last_error = "the stream broke";
    game.paused = true;
    game.script_step(*f.env.renderer, kFrameMs, true);
    EXPECT_FALSE(game.fatal_error);
    ASSERT_TRUE(game.movie);
    {
        log::ScopedCapture capture;
        movie_step();
        EXPECT_EQ(warnings(capture), std::vector<std::string>{"movie-play screen: the stream broke"});
    }
    EXPECT_FALSE(game.movie);
    EXPECT_EQ(ui.extras_screen->movie_play->state, 2);
    movie_step(500);
    EXPECT_TRUE(ui.screen.is<Screen::Movies>());
    EXPECT_FALSE(game.screen_ends_failed_movie);

    // Elsewhere a paused game's player failure still stops the game.
    game.play_movie(*f.env.renderer, "prologue");
    ASSERT_TRUE(game.movie);
    game.movie_runs_when_paused = true;
    game.movie->last_error = "the stream broke";
    game.script_step(*f.env.renderer, kFrameMs, true);
    EXPECT_EQ(game.fatal_error, "the stream broke");
}

}  // namespace
}  // namespace extras_frame_test
}  // namespace ostrel::ui
