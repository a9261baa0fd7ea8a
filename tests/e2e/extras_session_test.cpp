// The extras' music room and movie list through the loaded library: reached from the
// title by keys, a track played that the host hears, and a movie played and left.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace extras_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;
using ostrel::testing::e2e::kPullFrames;
using ostrel::testing::e2e::tone_level;

constexpr double kTick = 1.0 / 60.0;

class ExtrasSession : public HeadlessSession<PluginSession> {
protected:
    // A first session runs the movie scene, whose music marks the sample's music heard,
    // and flushes; the save then gets bit 485 of the first flag set (the prologue
    // played). G000 lies at byte 108, a G word is two bytes, low byte first.
    void write_progress_save() {
        h = create(small_frames(json{{"start_scene", "movi"}}).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        ASSERT_TRUE(tick_until([&] { return summary()["movie_playing"].get<bool>(); }, 600)) << error();
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
        const auto file = std::filesystem::path(save) / "savedata000";
        std::vector<uint8_t> bytes = ostrel::testing::read_file(file);
        bytes.at(108 + 2 * 140) |= uint8_t(1u << 5);
        ostrel::testing::write_file(file, bytes);
    }
    // The second session from the title, with the extras open on the gallery.
    void open_extras() {
        write_progress_save();
        h = create(small_frames(json{{"skip_intro", true}}).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        ASSERT_TRUE(reach("title"));
        // No slot is used: new game (focused), load, configuration, extras.
        for (int i = 0; i < 3; ++i) key(kDown);
        key(kEnter);
        ASSERT_TRUE(reach("gallery")) << screen();
    }
    // One tick with the host's pull of its audio.
    void tick(std::vector<int16_t>* audio = nullptr) {
        ASSERT_EQ(d->tick(h, kTick), 1) << error();
        std::vector<int16_t> pulled(2 * kPullFrames);
        d->audio_pull(h, pulled.data(), nullptr, kPullFrames);
        if (audio) audio->insert(audio->end(), pulled.begin(), pulled.end());
    }
    void key(int32_t usage) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            tick();
        }
    }
    std::string screen() { return summary()["engineSpecific"]["ui"].value("screen", ""); }
    // Ticks until the screen shows, then two seconds for its fade-in, so input reaches it.
    bool reach(const std::string& name) {
        if (!tick_until([&] { return screen() == name; }, 240)) return false;
        for (int i = 0; i < 120; ++i)
            if (d->tick(h, kTick) < 0) return false;
        return screen() == name;
    }

    static constexpr int32_t kEnter = 0x28, kRight = 0x4F, kDown = 0x51;
};

TEST_F(ExtrasSession, TheMusicRoomPlaysATrackTheHostHears) {
    open_extras();
    // The tab column has the focus on the gallery tab; down and Enter open the music room.
    key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("music")) << screen();
    // Right gives the list its first track; track 32 plays the sample's music.
    key(kRight);
    for (int i = 0; i < 32; ++i) key(kDown);
    std::vector<int16_t> audio;
    const size_t window = 2 * 30 * size_t(kPullFrames);
    const auto heard = [&] {
        if (audio.size() < window) return false;
        return tone_level(std::vector<int16_t>(audio.end() - std::ptrdiff_t(window), audio.end()), 262.0) > 0.01;
    };
    // The room starts silent: the tone comes from the track, not from the title.
    for (int i = 0; i < 30; ++i) tick(&audio);
    ASSERT_FALSE(heard()) << "music before the track was chosen";
    key(kEnter);
    for (int i = 0; i < 120 && !heard(); ++i) tick(&audio);
    EXPECT_TRUE(heard()) << "the music's tone";
    EXPECT_EQ(screen(), "music");
}

TEST_F(ExtrasSession, TheMovieListPlaysAMovieAndComesBack) {
    open_extras();
    // The movies tab is three below the gallery's.
    for (int i = 0; i < 3; ++i) key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("movies")) << screen();
    key(kRight);
    key(kEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "movie_play"; }, 240)) << screen();
    ASSERT_TRUE(tick_until([&] { return summary()["movie_playing"].get<bool>(); }, 600)) << error();
    // The one-second movie decodes in real time; the list shows again after it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (screen() != "movies" && std::chrono::steady_clock::now() < give_up) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(screen(), "movies");
}

}  // namespace
}  // namespace extras_session_test
