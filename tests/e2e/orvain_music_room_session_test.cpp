// The second title's music room through the loaded library: the unlock scene's flags
// kept in the save open every track; from the title's extras the room opens over no
// other screen, a held touch focuses a track, Enter plays it for the host to hear, and
// Escape goes back to the title.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace orvain_music_room_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::kPullFrames;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::OrvainPluginSession;
using ostrel::testing::e2e::tone_level;

constexpr int32_t kEnter = 0x28, kEscape = 0x29, kRight = 0x4F, kDown = 0x51;
// Track 2's cell: column 2, row 0 at (429.333, 63.052) in the 640 x 448 layout, 172 x 27;
// its middle on the 1920 x 1080 frame.
constexpr float kTrackTwoX = (429.333f + 86) * 3, kTrackTwoY = (63.052f + 13.5f) * 1080 / 448;

class OrvainMusicRoomSession : public HeadlessSession<OrvainPluginSession> {
protected:
    // The unlock scene runs to its end and its flags go to the save.
    void unlock_everything() {
        ASSERT_NO_FATAL_FAILURE(start(json{{"start_scene", std::to_string(facts.unlock_scene)}}));
        for (int i = 0; i < 120; ++i) ASSERT_GE(d->tick(h, kTick), 0);
        ASSERT_NO_FATAL_FAILURE(stop());
    }
    // A step and the host's pull of its audio, kept in `audio` when given.
    void tick(std::vector<int16_t>* audio) {
        ASSERT_EQ(d->tick(h, kTick), 1) << error();
        std::vector<int16_t> pulled(2 * kPullFrames);
        d->audio_pull(h, pulled.data(), nullptr, kPullFrames);
        if (audio) audio->insert(audio->end(), pulled.begin(), pulled.end());
    }
    void step() override { tick(nullptr); }
    json bgm_id() { return summary()["engineSpecific"]["game"]["media"]["sound"]["bgmId"]; }
};

TEST_F(OrvainMusicRoomSession, ATrackChosenByTouchAndEnterPlaysAndEscapeGoesBack) {
    ASSERT_NO_FATAL_FAILURE(unlock_everything());
    ASSERT_NO_FATAL_FAILURE(start(json{{"skip_intro", true}}));
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 240));
    ticks(300);  // the title and its menu fade in
    // The last main item is the extras; their third row the music room.
    key(kRight);
    key(kEnter);
    ticks(90);
    key(kDown);
    key(kDown);
    key(kEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 240)) << ui().dump();
    EXPECT_EQ(ui()["stack"], json::array());
    ticks(90);  // the room fades in

    HostInputEvent down{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, kTrackTwoX, kTrackTwoY, 0, 1};
    d->input_event(h, &down);
    ticks(4);
    std::vector<int16_t> audio;
    const size_t window = 2 * 30 * size_t(kPullFrames);
    const auto heard = [&] {
        if (audio.size() < window) return false;
        return tone_level(std::vector<int16_t>(audio.end() - std::ptrdiff_t(window), audio.end()), 262.0) > 0.01;
    };
    for (int i = 0; i < 30; ++i) tick(&audio);
    ASSERT_FALSE(heard()) << "the room opens silent";
    for (const int32_t pressed : {1, 0}) {
        HostInputEvent e{QVOSTREL_INPUT_KEY, kEnter, pressed, 0, 0, 0, 0};
        d->input_event(h, &e);
        tick(&audio);
    }
    for (int i = 0; i < 180 && !heard(); ++i) tick(&audio);
    EXPECT_TRUE(heard()) << "the track's tone";
    EXPECT_EQ(bgm_id(), 4);
    HostInputEvent up{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_UP, kTrackTwoX, kTrackTwoY, 0, 1};
    d->input_event(h, &up);
    ticks(2);

    key(kEscape);
    EXPECT_TRUE(tick_until([&] { return screen() == "title"; }, 120)) << ui().dump();
}

}  // namespace
}  // namespace orvain_music_room_session_test
