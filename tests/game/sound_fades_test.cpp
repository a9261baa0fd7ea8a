// The fades of the sound and music commands as the host hears them: the level of the
// audio it pulls falls to silence (or rises to full) over the fade's length.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/host_pull.hpp"
#include "game_fixture.hpp"
#include "sound/sound_system.hpp"
#include "testing/music_decode_gate.hpp"
#include "testing/stage_fixture.hpp"

namespace ostrel::game::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kWindowFrames = kRate / 100;  // 10 ms
constexpr int kWindowMs = 10;
constexpr auto kDeadline = std::chrono::seconds(5);

using testing::WholeTrackGate;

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
    // Ticks (at most five seconds) until the requested music plays `state`: its whole
    // track, or its first window while the whole track is held back.
    bool music_starts(sound::BgmState state = sound::BgmState::Whole) {
        return ticks_until([&] { return f->game->sound->bgm.state == state; }, kWindowMs);
    }
    // Ticks of `ms` with a short real wait between them until `done` (at most five seconds).
    template <typename Done>
    bool ticks_until(Done done, double ms) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            sound_tick(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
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

// The level falls (along the mixer's volume curve) and the sound ends with the fade:
// still there in its last windows, nothing from its end on.
void expect_fade_of_length(const std::vector<float>& fading, float level, int length_ms) {
    SCOPED_TRACE(levels_text(fading, level));
    const size_t end = size_t(length_ms / kWindowMs);
    EXPECT_LT(fading[end / 2], 0.8f * level);
    EXPECT_GT(fading[end / 2], 0.1f * level);
    EXPECT_GT(fading[end - 2], 0.0f);
    const auto last_heard = std::find_if(fading.rbegin(), fading.rend(), [](float p) { return p > 0; });
    EXPECT_NEAR(int(fading.rend() - last_heard) * kWindowMs, length_ms, kWindowMs);
}

TEST(SoundFades, FadeOutsLastTheirLengthInThePull) {
    struct Case {
        const char* name;
        std::vector<std::string> music;  // the fade applies to this MPLY, else to a loop on channel 0
        std::vector<std::string> fade;
        int length_ms;
    };
    const Case cases[] = {
        {"SEFD over 500 ms", {}, {"SEFD", "0", "`001:500"}, 500},
        {"SEFD of every channel over 250 ms", {}, {"SEFD", "", "`001:250"}, 250},
        {"MSTP at full volume: 0.4 s", {"4"}, {"MSTP"}, 400},
        {"MFAD over 700 ms", {"4"}, {"MFAD", "`001:700"}, 700},
        // 100 x 100 / 25000.201 s per unit of volume
        {"END_ at full volume: 0.4 s", {"4"}, {"END_"}, 400},
        {"END_ at 75%: 0.3 s", {"4", "`017:75"}, {"END_"}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PulledGame g;
        if (!c.music.empty()) {
            g.run("MPLY", c.music);
            ASSERT_TRUE(g.music_starts());
        } else {
            g.run("SEPL", {"0", "1", "bgm01"});
        }
        const float level = median_level(g.pull_windows(20));
        ASSERT_GT(level, 0.02f) << "the sound plays before its fade";

        g.run(c.fade[0], std::vector<std::string>(c.fade.begin() + 1, c.fade.end()));
        expect_fade_of_length(g.pull_windows(size_t(2 * c.length_ms / kWindowMs)), level, c.length_ms);
    }
}

// Music stopped while it still plays the first window of its track (the whole track
// still decoding) fades over the fade's whole length with the track's own samples: the
// whole track takes the window's place when it comes, even after a newer request.
// Should the whole track fail, the fade ends with the window's rest and a warning.
TEST(SoundFades, MusicStoppedInItsFirstWindowFadesOverItsLength) {
    enum class Then { WholeTrackComes, NewerRequestThenWholeTrack, WholeTrackFails };
    struct Case {
        const char* name;
        std::vector<std::string> fade;
        int length_ms;
        Then then;
    };
    const Case cases[] = {
        {"MSTP at full volume: 0.4 s", {"MSTP"}, 400, Then::WholeTrackComes},
        {"MFAD over 700 ms", {"MFAD", "`001:700"}, 700, Then::WholeTrackComes},
        {"MFAD over 700 ms, then a silent MPLY 5", {"MFAD", "`001:700"}, 700, Then::NewerRequestThenWholeTrack},
        {"MFAD over 700 ms, the whole track fails", {"MFAD", "`001:700"}, 700, Then::WholeTrackFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::ScopedCapture capture;
        PulledGame g;
        sound::SoundSystem& s = *g.f->game->sound;
        WholeTrackGate gate(4);
        g.run("MPLY", {"4"});
        ASSERT_TRUE(g.music_starts(sound::BgmState::FirstWindow));
        // The track (0.2 s) is shorter than a window: the window holds it once, unlooped,
        // and runs out about 150 ms after the fade starts.
        const float level = median_level(g.pull_windows(5));
        ASSERT_GT(level, 0.02f) << "the first window plays before the fade";

        g.run(c.fade[0], std::vector<std::string>(c.fade.begin() + 1, c.fade.end()));
        std::vector<float> fading = g.pull_windows(3);
        EXPECT_EQ(s.fading_windows.size(), 1u);
        if (c.then == Then::NewerRequestThenWholeTrack) {
            g.run("MPLY", {"5", "`017:0"});
            ASSERT_TRUE(g.ticks_until([&] { return s.bgm.bgm_id == 5 && s.bgm.state != sound::BgmState::None; }, 1));
        }
        // The whole track (or its failure) comes while the window still plays.
        gate.open(c.then == Then::WholeTrackFails ? "injected decoding fault" : "");
        ASSERT_TRUE(g.ticks_until([&] { return s.fading_windows.empty(); }, 0));
        EXPECT_EQ(s.music_cache.contains(4), c.then != Then::WholeTrackFails);

        const std::vector<float> rest = g.pull_windows(size_t(2 * c.length_ms / kWindowMs) - fading.size());
        fading.insert(fading.end(), rest.begin(), rest.end());
        if (c.then == Then::WholeTrackFails) {
            SCOPED_TRACE(levels_text(fading, level));
            EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "bgm 4: injected decoding fault"));
            // Heard to the window's end, silent from there on.
            const auto last_heard = std::find_if(fading.rbegin(), fading.rend(), [](float p) { return p > 0; });
            EXPECT_NEAR(int(fading.rend() - last_heard) * kWindowMs, 150, 2 * kWindowMs);
            continue;
        }
        expect_fade_of_length(fading, level, c.length_ms);
        // Heard throughout: the whole track came before the window ran out.
        EXPECT_TRUE(std::all_of(fading.begin(), fading.begin() + c.length_ms / kWindowMs - 1,
                                [](float p) { return p > 0; }));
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
