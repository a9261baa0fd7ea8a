// The sound, music and voice commands against the real sound system: its recorded
// values, what plays on each channel, the delayed queue, the audio held while
// fast-forwarding, and the system sounds.

#include <gtest/gtest.h>

#include "game/model/text_helpers.hpp"
#include "game_fixture.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game::test {
namespace sound_commands_test {
namespace {

vm::ScriptCommand cmd(const std::string& name, std::vector<std::string> args) {
    vm::ScriptCommand c;
    c.name = name;
    c.code = vm::command_code(name);
    c.args = std::move(args);
    return c;
}

struct SoundFixture : GameFixture {
    SoundFixture(unsigned variant = 0) : GameFixture(variant) {}
    void run(const std::string& name, std::vector<std::string> args) {
        game->execute_command(*renderer, cmd(name, std::move(args)));
    }
    sound::SoundSystem& s() { return *game->sound; }
    const void* handle_of(int32_t channel) {
        auto it = s().se_channels.find(channel);
        return it == s().se_channels.end() ? nullptr : it->second.handle.state().get();
    }
};

TEST(SoundEffects, SameLoopInAnotherCaseKeepsPlayingUntilFadedOut) {
    SoundFixture f;
    f.run("SEPL", {"0", "1", "bgm01"});
    const void* first = f.handle_of(0);
    ASSERT_NE(first, nullptr);
    f.run("SEPL", {"0", "1", "BGM01"});
    EXPECT_EQ(f.handle_of(0), first);
    f.run("SEFD", {"0"});
    EXPECT_EQ(f.s().channel_percents[0], 0);
    f.run("SEPL", {"0", "1", "BGM01"});
    ASSERT_NE(f.handle_of(0), nullptr);
    EXPECT_NE(f.handle_of(0), first);
    EXPECT_EQ(f.s().channel_percents[0], 100);
    EXPECT_EQ(f.s().looping_se_names.at(0), "BGM01");
}

TEST(SoundEffects, PlayVolumesOptionBitsAndSkipping) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool skipping;
        bool plays;
        float volume;        // of the playing sound
        int16_t recorded;
        int16_t pan;         // thousandths
    };
    const Case cases[] = {
        {"volume above 100 plays full, records as given", {"3", "0", "voice01", "`017:150"}, false, true, 1.0f, 150, 0},
        {"option bit 21 is out of range: silent", {"3", "0", "voice01", "`070:21"}, false, true, 0.0f, 0, 0},
        {"pan 128 is right, not clamped", {"3", "0", "voice01", "`018:128"}, false, true, 1.0f, 100, 1000},
        {"pan 0 is left", {"3", "0", "voice01", "`018:0", "`017:40"}, false, true, 0.4f, 40, -1000},
        {"channel 23 is channel 3", {"23", "0", "voice01"}, false, true, 1.0f, 100, 0},
        {"one-shot while skipping plays nothing", {"3", "0", "voice01", "`017:50"}, true, false, 0, 100, 0},
        {"missing sound stops the channel", {"3", "0", "no_such_sound"}, false, false, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundFixture f;
        f.game->settings.flag8 = true;
        f.game->skip = c.skipping;
        f.run("SEPL", c.args);
        EXPECT_EQ(f.handle_of(3) != nullptr, c.plays);
        if (c.plays) {
            EXPECT_FLOAT_EQ(f.s().se_channels.at(3).handle.state()->tween_target, c.volume);
        }
        EXPECT_EQ(f.s().channel_percents[3], c.recorded);
        EXPECT_EQ(f.s().channel_pans[3], c.pan);
    }
}

TEST(SoundEffects, OneShotWhileSkippingStopsTheChannelsLoop) {
    SoundFixture f;
    f.run("SEPL", {"4", "1", "bgm01"});
    ASSERT_NE(f.handle_of(4), nullptr);
    f.game->skip = true;
    f.run("SEPL", {"4", "0", "voice01"});
    EXPECT_EQ(f.handle_of(4), nullptr);
    EXPECT_FALSE(f.s().looping_se_names.contains(4));
}

TEST(SoundEffects, FadeStopAndVolumeOverAllChannels) {
    SoundFixture f;
    for (int c = 0; c < 3; ++c) f.run("SEPL", {std::to_string(c), "1", "bgm01"});
    f.run("SEPL", {"5", "0", "voice01", "`068:500"});
    f.run("SEVL", {"", "", "", "`017:30"});
    // SEVL without a channel does nothing.
    EXPECT_EQ(f.s().channel_percents[0], 100);
    f.run("SEVL", {"1"});
    EXPECT_EQ(f.s().channel_percents[1], 0);  // no volume argument: 0
    f.run("SEFD", {"", "`001:1000"});
    EXPECT_TRUE(f.game->pending_se.empty());  // the queued play is dropped
    for (int c = 0; c < 20; ++c) EXPECT_EQ(f.s().channel_percents[size_t(c)], 0) << c;
    EXPECT_TRUE(f.s().se_channels.at(0).fading);
    EXPECT_TRUE(f.s().looping_se_names.empty());
    f.run("SEPL", {"6", "0", "voice01", "`068:500"});
    f.run("SEVL", {"6"});
    ASSERT_EQ(f.game->pending_se.size(), 1u);
    EXPECT_EQ(f.game->pending_se[0].volume, 0);  // SEVL's volume went to the queued play
    f.run("SEVL", {"6", "", "", "`017:170"});
    EXPECT_EQ(f.game->pending_se[0].volume, 100);
    f.run("SESP", {});
    EXPECT_TRUE(f.game->pending_se.empty());
    EXPECT_TRUE(f.s().se_channels.empty());
}

TEST(SoundEffects, DelayedCommands) {
    SoundFixture f;
    f.run("SEPL", {"2", "0", "voice01", "`068:100", "`017:80"});
    ASSERT_EQ(f.game->pending_se.size(), 1u);
    const PendingSeCommand& r = f.game->pending_se[0];
    EXPECT_EQ(r.kind, SeCommandKind::Play);
    EXPECT_EQ(r.delay_frames, 6);
    EXPECT_NEAR(r.remaining_ms, 83.333336f, 1e-4);
    EXPECT_EQ(r.volume, 80);
    EXPECT_EQ(f.handle_of(2), nullptr);

    // A second command on the channel carries out the first at once and waits itself.
    f.run("SEVL", {"2", "`017:20", "`068:0"});
    ASSERT_EQ(f.game->pending_se.size(), 1u);
    EXPECT_EQ(f.game->pending_se[0].kind, SeCommandKind::Volume);
    EXPECT_EQ(f.game->pending_se[0].remaining_ms, 0.0f);
    EXPECT_NE(f.handle_of(2), nullptr);
    EXPECT_EQ(f.s().channel_percents[2], 80);
    f.tick();
    EXPECT_TRUE(f.game->pending_se.empty());
    EXPECT_EQ(f.s().channel_percents[2], 20);

    // A delayed SEVL without a channel waits on every channel; a delayed SEAC reaches its
    // target volume and pan at once when it runs.
    f.run("SEVL", {"", "`017:20", "`068:50"});
    EXPECT_EQ(f.game->pending_se.size(), 20u);
    f.run("SESP", {});
    f.run("SEAC", {"7", "voice01", "0", "0", "60", "0", "128", "2000", "`068:0"});
    ASSERT_EQ(f.game->pending_se.size(), 1u);
    EXPECT_EQ(f.game->pending_se[0].kind, SeCommandKind::Compound);
    f.tick();
    EXPECT_EQ(f.s().channel_percents[7], 60);
    EXPECT_EQ(f.s().channel_pans[7], 1000);
}

TEST(SoundEffects, SeacStartsAtOnePercentAndSkipsAnUnchangedVolume) {
    SoundFixture f;
    f.run("SEAC", {"1", "voice01", "0", "0", "50"});
    EXPECT_EQ(f.s().channel_percents[1], 50);
    SoundFixture g;
    g.run("SEAC", {"1", "voice01", "0", "0"});
    EXPECT_EQ(g.s().channel_percents[1], 1);
    g.run("SEAC", {"2", "voice01", "0", "40", "40", "0"});
    EXPECT_EQ(g.s().channel_percents[2], 40);
    EXPECT_EQ(g.s().channel_pans[2], -1000);  // no SEPN: the target pan is the start pan
}

// A delayed SEAC's volume move: a start of 0 counts as 1, the target as it is, so a
// move to 0 ends silent and a move to 1 from 1 changes nothing. The recorded volume
// changes only with the move.
TEST(SoundEffects, DelayedSeacMovesToItsTargetVolume) {
    const struct {
        const char *start, *target;
        int16_t percent;
    } cases[] = {{"1", "0", 0}, {"50", "0", 0}, {"1", "1", 1}, {"20", "70", 70}};
    for (const auto& c : cases) {
        SoundFixture f;
        f.run("SEAC", {"3", "voice01", "1", c.start, c.target, "64", "64", "0", "`068:0"});
        ASSERT_EQ(f.game->pending_se.size(), 1u);
        f.tick();
        EXPECT_EQ(f.s().channel_percents[3], c.percent) << c.start << " -> " << c.target;
    }
}

TEST(Music, MplyMstpMfadAndMvol) {
    SoundFixture f;
    sound::SoundSystem& s = f.s();
    f.run("MPLY", {"4", "`017:50"});
    EXPECT_TRUE(bitset_test(f.game->heard_bits, 4));
    EXPECT_EQ(s.pending_bgm.bgm_id, 4);
    EXPECT_EQ(s.music_word, 50);
    // The music already loading is neither restarted nor changed; its record is.
    const uint64_t request = s.pending_bgm.request_id;
    f.run("MPLY", {"4", "`017:80"});
    EXPECT_EQ(s.pending_bgm.request_id, request);
    EXPECT_FLOAT_EQ(s.pending_bgm.own_volume, 0.5f);
    EXPECT_EQ(s.music_word, 80);
    f.run("MVOL", {"`017:30", "`001:500"});
    EXPECT_EQ(s.music_word, 30);
    f.run("MPLY", {"-1"});
    EXPECT_EQ(s.pending_bgm.state, sound::BgmRequestState::None);
    f.run("MPLY", {"99"});  // no stream item: a warning, nothing plays
    EXPECT_EQ(s.pending_bgm.state, sound::BgmRequestState::None);
    EXPECT_TRUE(bitset_test(f.game->heard_bits, 99));
}

TEST(Music, SecondTitleVolumesOnTheByteScale) {
    SoundFixture f(2);
    f.run("MPLY", {"4", "`017:50"});
    EXPECT_EQ(f.s().music_word, 127);
    EXPECT_FLOAT_EQ(f.s().pending_bgm.own_volume, 127.0f / 255.0f);
    f.run("MVOL", {"`017:50"});
    EXPECT_EQ(f.s().music_word, 127);
}

TEST(FastForward, HeldMusicAndLoopsReplayOnceAtTheEnd) {
    SoundFixture f;
    f.run("MPLY", {"4"});
    f.run("SEPL", {"1", "1", "bgm01"});
    f.run("SEPL", {"2", "1", "voice01"});
    f.game->start_fast_forward();
    EXPECT_EQ(f.game->held_audio.state, AudioState::HeldWithMusic);
    EXPECT_EQ(f.game->held_audio.loops.size(), 2u);
    EXPECT_TRUE(f.s().se_channels.empty());
    EXPECT_EQ(f.s().pending_bgm.state, sound::BgmRequestState::None);
    // Commands change only what is held.
    f.run("SEFD", {"2"});
    f.run("SEPL", {"3", "1", "voice01", "`017:40"});
    f.run("MSTP", {});
    f.run("MPLY", {"4", "`017:60"});
    EXPECT_TRUE(f.s().se_channels.empty());
    f.game->end_fast_forward(true);
    EXPECT_TRUE(f.game->held_audio.live());
    EXPECT_NE(f.handle_of(1), nullptr);
    EXPECT_EQ(f.handle_of(2), nullptr);
    ASSERT_NE(f.handle_of(3), nullptr);
    EXPECT_FLOAT_EQ(f.s().se_channels.at(3).handle.state()->tween_target, 0.4f);
    EXPECT_EQ(f.s().pending_bgm.bgm_id, 4);
    EXPECT_FLOAT_EQ(f.s().pending_bgm.own_volume, 0.6f);

    // Without restore the held audio is dropped; MSTP while held leaves silence.
    f.game->start_fast_forward();
    f.game->end_fast_forward(false);
    EXPECT_TRUE(f.s().se_channels.empty());
}

}  // namespace
}  // namespace sound_commands_test
}  // namespace ostrel::game::test
