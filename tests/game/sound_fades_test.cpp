// The fades of the sound and music commands as the host hears them: the level of the
// audio it pulls falls to silence (or rises to full) over the fade's length.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/host_pull.hpp"
#include "game_fixture.hpp"
#include "testing/stage_fixture.hpp"

namespace ostrel::game::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kWindowFrames = kRate / 100;  // 10 ms
constexpr int kWindowMs = 10;

// A game whose sound system mixes into the host's pull.
struct PulledGame {
    PulledGame() {
        audio::host_pull_clear();
        audio::host_pull_configure(true, kRate);
        f = std::make_unique<GameFixture>(0);
        // Full levels, so that the fades' ends stand well above the pull's rounding.
        f->game->sound->bgm_volume = 1.0f;
        f->game->sound->se_volume_setting = 1.0f;
    }
    ~PulledGame() {
        f.reset();
        audio::host_pull_clear();
        audio::host_pull_configure(false, 0);
    }
    void run(const std::string& name, const std::vector<std::string>& args) {
        f->game->execute_command(*f->renderer, testing::StageFixture::command(name, args));
        f->game->sound->submit_frame();
    }
    // What the game's tick does for its sound system over `ms`.
    void sound_tick(double ms) {
        sound::SoundSystem& s = *f->game->sound;
        s.poll_bgm_loader();
        s.advance_clock(ms);
        s.update();
        s.submit_frame();
    }
    // Waits (at most five seconds) until the requested music plays from its whole track.
    // (A stop while it still plays its first window ends with that window.)
    bool music_starts() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (f->game->sound->bgm.state != sound::BgmState::Whole && std::chrono::steady_clock::now() < deadline) {
            sound_tick(kWindowMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return f->game->sound->bgm.state == sound::BgmState::Whole;
    }
    // The peak of the left channel in each of the next `count` 10 ms windows, a sound
    // tick before each.
    std::vector<float> pull_windows(size_t count) {
        std::vector<int16_t> buf(2 * kWindowFrames);
        std::vector<float> peaks;
        for (size_t w = 0; w < count; ++w) {
            sound_tick(kWindowMs);
            audio::host_pull_render(buf.data(), buf.size(), false);
            int peak = 0;
            for (size_t i = 0; i < kWindowFrames; ++i) peak = std::max(peak, std::abs(int(buf[2 * i])));
            peaks.push_back(float(peak) / 32767.0f);
        }
        return peaks;
    }
    std::unique_ptr<GameFixture> f;
};

// The median of window peaks: the level of a tone whose loop seam dips now and then.
float median_level(std::vector<float> peaks) {
    std::nth_element(peaks.begin(), peaks.begin() + ptrdiff_t(peaks.size() / 2), peaks.end());
    return peaks[peaks.size() / 2];
}

std::string levels_text(const std::vector<float>& peaks, float level) {
    std::string text;
    for (float p : peaks) text += fmt::format("{:.3f} ", p / level);
    return text;
}

TEST(SoundFades, FadeOutsLastTheirLengthInThePull) {
    struct Case {
        const char* name;
        bool music;  // the fade applies to music 4, else to a loop on channel 0
        std::vector<std::string> fade;
        int length_ms;
    };
    const Case cases[] = {
        {"SEFD over 500 ms", false, {"SEFD", "0", "`001:500"}, 500},
        {"SEFD of every channel over 250 ms", false, {"SEFD", "", "`001:250"}, 250},
        {"MSTP at full volume: 0.4 s", true, {"MSTP"}, 400},
        {"MFAD over 700 ms", true, {"MFAD", "`001:700"}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PulledGame g;
        if (c.music) {
            g.run("MPLY", {"4"});
            ASSERT_TRUE(g.music_starts());
        } else {
            g.run("SEPL", {"0", "1", "bgm01"});
        }
        const float level = median_level(g.pull_windows(20));
        ASSERT_GT(level, 0.02f) << "the sound plays before its fade";

        g.run(c.fade[0], std::vector<std::string>(c.fade.begin() + 1, c.fade.end()));
        const std::vector<float> fading = g.pull_windows(size_t(2 * c.length_ms / kWindowMs));
        SCOPED_TRACE(levels_text(fading, level));
        // The level falls (along the mixer's volume curve) and the sound ends with the
        // fade: still there in its last windows, nothing from its end on.
        const size_t end = size_t(c.length_ms / kWindowMs);
        EXPECT_LT(fading[end / 2], 0.8f * level);
        EXPECT_GT(fading[end / 2], 0.1f * level);
        EXPECT_GT(fading[end - 2], 0.0f);
        const auto last_heard = std::find_if(fading.rbegin(), fading.rend(), [](float p) { return p > 0; });
        EXPECT_NEAR(int(fading.rend() - last_heard) * kWindowMs, c.length_ms, kWindowMs);
    }
}

TEST(SoundFades, MusicFadesInOverItsTime) {
    PulledGame g;
    g.run("MPLY", {"4", "`001:600"});
    ASSERT_TRUE(g.music_starts());
    const std::vector<float> rising = g.pull_windows(120);
    const float full = median_level(std::vector<float>(rising.begin() + 80, rising.end()));
    ASSERT_GT(full, 0.02f);
    SCOPED_TRACE(levels_text(rising, full));
    // Silent at first, about half way at 300 ms, still rising at 520 ms, full from the
    // fade's end on.
    EXPECT_LT(rising[0], 0.05f * full);
    EXPECT_NEAR(rising[30] / full, 0.5f, 0.2f);
    EXPECT_LT(rising[52], 0.95f * full);
    EXPECT_GE(median_level(std::vector<float>(rising.begin() + 62, rising.begin() + 80)), 0.99f * full);
}

}  // namespace
}  // namespace ostrel::game::test
