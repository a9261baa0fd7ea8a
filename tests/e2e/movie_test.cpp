// The sample game's movie scene through the loaded library: music, a sound effect and a
// voice start, the movie plays with its sound in the pull, the script goes on after it,
// and with the movie-skip option a confirm skips it.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace movie_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;
using ostrel::testing::e2e::kPullFrames;
using ostrel::testing::e2e::tone_level;

constexpr double kTick = 1.0 / 60.0;

class MovieScene : public PluginSession {
protected:
    void start(bool skip_movies) {
        const json options{{"start_scene", "movi"}, {"skip_movies", skip_movies}};
        h = create(options.dump().c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    // One tick with the host's pull of its audio; the movie decodes in real time, so
    // each tick also waits a little.
    void tick(std::vector<int16_t>* audio = nullptr) {
        ASSERT_EQ(d->tick(h, kTick), 1) << error();
        std::vector<int16_t> pulled(2 * kPullFrames);
        d->audio_pull(h, pulled.data(), nullptr, kPullFrames);
        if (audio) audio->insert(audio->end(), pulled.begin(), pulled.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool movie_playing() { return summary()["movie_playing"].get<bool>(); }
};

TEST_F(MovieScene, SoundReachesTheHostAndTheScriptGoesOn) {
    start(false);
    int n = 0;
    while (!movie_playing() && n < 600) {
        tick();
        ++n;
    }
    ASSERT_TRUE(movie_playing()) << error();
    // While the one-second movie plays, its sound and the music are in the pull: the
    // last 30 ticks' pulls carry both. The movie's sound decodes in real time, so a
    // loaded machine may need more ticks before it is heard.
    std::vector<int16_t> audio;
    const size_t window = 2 * 30 * size_t(kPullFrames);
    const auto last_window = [&] {
        return std::vector<int16_t>(audio.end() - std::ptrdiff_t(std::min(window, audio.size())), audio.end());
    };
    const auto tones_heard = [&] {
        if (audio.size() < window) return false;
        const std::vector<int16_t> recent = last_window();
        return tone_level(recent, 440.0) > 0.02 && tone_level(recent, 262.0) > 0.01;
    };
    const auto give_up_sound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!tones_heard() && movie_playing() && std::chrono::steady_clock::now() < give_up_sound) tick(&audio);
    EXPECT_TRUE(movie_playing());
    EXPECT_GT(tone_level(last_window(), 440.0), 0.02) << "the movie's tone";
    EXPECT_GT(tone_level(last_window(), 262.0), 0.01) << "the music of MPLY";
    // The movie's picture (red, then blue, under its fade-in) fills the frame. Its clock
    // waits for late pictures, so a loaded machine may need more ticks before it shows.
    const auto centre_colour = [&] {
        const auto picture = copy_picture();
        EXPECT_FALSE(picture.rgba.empty());
        const size_t centre = (size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2)) * 4;
        if (picture.rgba.size() < centre + 3) return std::array<uint8_t, 3>{};
        return std::array<uint8_t, 3>{picture.rgba[centre], picture.rgba[centre + 1], picture.rgba[centre + 2]};
    };
    const auto shows_movie = [](const std::array<uint8_t, 3>& c) { return std::max(c[0], c[2]) > 2 * c[1] + 20; };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::array<uint8_t, 3> c = centre_colour();
    while (!shows_movie(c) && movie_playing() && std::chrono::steady_clock::now() < give_up) {
        tick();
        c = centre_colour();
    }
    EXPECT_TRUE(shows_movie(c)) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);

    n = 0;
    while (movie_playing() && n < 1200) {
        tick();
        ++n;
    }
    EXPECT_FALSE(movie_playing());
    // The sequence still fades the (finished) movie out from frame 312, then the script
    // goes past TOMW (the scene's fifth command) to its end.
    for (int i = 0; i < 600 && summary()["pc"].get<uint64_t>() < 6; ++i) tick();
    const json s = summary();
    EXPECT_EQ(s["scene_name"], "MOVI");
    EXPECT_GE(s["pc"].get<uint64_t>(), 6u) << s.dump();
}

TEST_F(MovieScene, WithTheSkipOptionAConfirmEndsTheMovieEarly) {
    start(true);
    int n = 0;
    while (!movie_playing() && n < 600) {
        tick();
        ++n;
    }
    ASSERT_TRUE(movie_playing()) << error();
    // The story movie's skip is taken once its fade-in is over.
    int ticks = 0;
    while (movie_playing() && ticks < 400) {
        ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_CONFIRM, 0), 0) << error();
        tick();
        ++ticks;
    }
    EXPECT_FALSE(movie_playing());
    // Unskipped, movie 7 plays at least until its fade-out at frame 312.
    EXPECT_LT(ticks, 250);
}

}  // namespace
}  // namespace movie_test
