// The sample game's demo scene through the loaded library, as `make demo` runs it: with
// no input at all it fades pictures in, shows a Japanese and an English line, moves a
// picture, plays music and a sound effect, and reaches its end.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace demo_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::on_event;
using ostrel::testing::e2e::on_log;
using ostrel::testing::e2e::PluginSession;

// The host's font folder with the CJK fonts that draw the Japanese line, as `make demo`.
constexpr const char* kCjkFonts = "/usr/share/fonts/opentype/noto";
constexpr int32_t kPullFrames = 800;  // one tick at 48 kHz
// The scene lasts about eleven seconds; this is almost twice that.
constexpr int kTickLimit = 1200;

// Pixels of a kind in a picture: their count and mean column.
struct Spot {
    size_t count = 0;
    double mean_x = 0;
};

class DemoScene : public PluginSession {
protected:
    void start() {
        const std::string options =
            json{{"start_scene", ostrel::testing::kDemoSceneName}, {"backing_scale", 0.5}}.dump();
        h = create(options.c_str(), true, kCjkFonts);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    // One tick and the host's pull of its audio, kept in `audio`.
    bool tick() {
        if (d->tick(h, 1.0 / 60.0) != 1) return false;
        std::vector<int16_t> pulled(2 * kPullFrames);
        d->audio_pull(h, pulled.data(), nullptr, kPullFrames);
        audio.insert(audio.end(), pulled.begin(), pulled.end());
        ++ticks;
        return true;
    }
    // Ticks until the condition holds, within the scene's time limit.
    ::testing::AssertionResult tick_until(const std::function<bool()>& done) {
        while (!done()) {
            if (ticks >= kTickLimit)
                return ::testing::AssertionFailure() << "still waiting at the scene's limit of " << kTickLimit
                                                     << " ticks, last error: \"" << error() << "\"; ";
            if (!tick())
                return ::testing::AssertionFailure() << "tick " << ticks + 1 << " failed, last error: \"" << error()
                                                     << "\"; ";
        }
        return ::testing::AssertionSuccess();
    }
    std::string message_text() {
        uint64_t serial = 0;
        char aux[64] = {};
        std::vector<char> text(4096);
        d->current_message(h, &serial, aux, sizeof aux, text.data(), text.size());
        return std::string(text.data());
    }
    bool ended() { return summary()["engineSpecific"]["game"]["execution"]["ended"].get<bool>(); }
    // The peak of the audio pulled since sample `from`, of full scale.
    double peak_since(size_t from) const {
        int peak = 0;
        for (size_t i = from; i < audio.size(); ++i) peak = std::max(peak, std::abs(int(audio[i])));
        return peak / 32768.0;
    }

    // Where the pixels whose (r, g, b) pass `kind` lie in a picture.
    static Spot find(const Picture& p, const std::function<bool(int r, int g, int b)>& kind) {
        Spot s;
        double sum_x = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
                if (kind(c[0], c[1], c[2])) {
                    ++s.count;
                    sum_x += x;
                }
            }
        if (s.count > 0) s.mean_x = sum_x / double(s.count);
        return s;
    }
    // The stage's blue background and its red picture, as the host shows them.
    static bool blue(int r, int, int b) { return b > r + 60; }
    static bool red(int r, int, int b) { return r > b + 60; }

    std::vector<int16_t> audio;  // interleaved stereo
    int ticks = 0;
};

TEST_F(DemoScene, ShowsPicturesTextAndSoundWithoutInputAndEnds) {
    ASSERT_NO_FATAL_FAILURE(start());

    // The Japanese line (its ruby is not part of the text) over the faded-in pictures.
    ASSERT_TRUE(tick_until([&] { return message_text().find("物語") != std::string::npos; })) << message_text();
    EXPECT_EQ(message_text(), "星空の下で、物語が始まる。");
    const Picture first = copy_picture();
    ASSERT_FALSE(first.rgba.empty());
    const size_t pixels = size_t(first.width) * size_t(first.height);
    EXPECT_LT(ostrel::testing::e2e::opaque_black_pixels(first.rgba.data(), first.rgba.size()), pixels / 100);
    EXPECT_GT(find(first, blue).count, pixels / 2) << "the background";
    const Spot red_before = find(first, red);
    EXPECT_GT(red_before.count, pixels / 50) << "the picture";
    // The music plays by now.
    const double music_peak = peak_since(0);
    EXPECT_GT(music_peak, 0.02);

    const size_t english_from = audio.size();
    ASSERT_TRUE(tick_until([&] { return message_text() == "This line is in English."; })) << message_text();

    // The picture moves, the sound effect plays over the music, the music fades out and
    // the scene ends. The state is asked for every half second only.
    ASSERT_TRUE(tick_until([&] { return ticks % 30 == 0 && ended(); })) << summary().dump();
    EXPECT_EQ(summary()["engineSpecific"]["game"]["execution"]["sceneName"], ostrel::testing::kDemoSceneName);
    EXPECT_GT(peak_since(english_from), music_peak + 0.015) << "the sound effect";
    const Picture last = copy_picture();
    ASSERT_FALSE(last.rgba.empty());
    EXPECT_GT(find(last, blue).count, pixels / 2);
    const Spot red_after = find(last, red);
    EXPECT_NEAR(double(red_after.count), double(red_before.count), double(red_before.count) / 50)
        << "the same picture, elsewhere";
    EXPECT_GT(red_after.mean_x, red_before.mean_x + double(last.width) / 10) << "moved to the right";
    // After the end nothing plays.
    const size_t end_from = audio.size();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
    EXPECT_LT(peak_since(end_from), 0.005);

    // From the scene's start on (the fonts are checked before it), every command is one
    // the engine carries out as written: nothing unimplemented, no warning.
    const std::string scene_start =
        "scene " + std::to_string(facts.demo_scene) + " " + ostrel::testing::kDemoSceneName;
    const auto entered = std::find_if(events.logs.begin(), events.logs.end(),
                                      [&](const auto& log) { return log.second.find(scene_start) != std::string::npos; });
    ASSERT_NE(entered, events.logs.end());
    for (auto it = entered; it != events.logs.end(); ++it) {
        EXPECT_EQ(it->second.find("unimplemented"), std::string::npos) << it->second;
        EXPECT_LT(it->first, QVOSTREL_LOG_WARN) << it->second;
    }
}

}  // namespace
}  // namespace demo_test
