// Sounds from the project's own writers played by the sound system and pulled as the
// host pulls them: 16-bit stereo at the host's rate.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.hpp"
#include "audio/bfsar.hpp"
#include "audio/codec.hpp"
#include "audio/host_pull.hpp"
#include "sound/sound_system.hpp"
#include "testing/opus_container_writer.hpp"
#include "testing/sound_archive_writer.hpp"

namespace ostrel::sound {
namespace {

// Pulls `frames` frames as the host does (1024-frame callbacks); returns the left channel.
std::vector<float> pull_left(size_t frames, uint64_t* loud = nullptr) {
    std::vector<int16_t> buf(2 * 1024);
    std::vector<float> left;
    // Only whole 1024-frame blocks are pulled, so the stream advances by the request rounded up:
    // 22050 frames take 22 callbacks, or 22528 frames, and pull_left(1) still consumes 1024. The
    // resize drops the surplus, but the loud count includes it.
    for (size_t done = 0; done < frames; done += 1024) {
        auto r = audio::host_pull_render(buf.data(), buf.size(), false);
        if (loud) *loud += r.loud_frames;
        // Samples are interleaved, so even indexes are the left channel; dividing by 32767 maps
        // positive full scale to 1.0.
        for (size_t i = 0; i < 1024; ++i) left.push_back(float(buf[2 * i]) / 32767.0f);
    }
    left.resize(frames);
    return left;
}

// The host pull state is global, so it is cleared on entry and disabled on exit to keep tests
// independent. Declare this before any SoundSystem, so that it is destroyed after them.
struct HostPullSession {
    explicit HostPullSession(uint32_t rate) {
        audio::host_pull_clear();
        audio::host_pull_configure(true, rate);
    }
    ~HostPullSession() {
        audio::host_pull_clear();
        audio::host_pull_configure(false, 0);
    }
};

TEST(PlaybackThroughHost, ArchiveWaveAndOpusVoiceAtTheHostRate) {
    HostPullSession host(44100);
    testing::WaveParams wave;
    wave.encoding = testing::WaveEncoding::Adpcm;
    wave.coefficients = testing::default_adpcm_coefficients();
    wave.rate = 32000;
    // 16000 frames at 32000 Hz last half a second, which is 22050 frames at the 44100 Hz host
    // rate.
    wave.channels = {testing::sine_wave(1000, 32000, 16000, 0.5)};
    testing::SoundArchiveParams params;
    params.waves = {{"se_tone", wave, 127}};
    const auto bytes = testing::write_sound_archive(params);
    auto archive = audio::open_sound_archive(nullptr, bytes);
    ASSERT_TRUE(archive.has_value());
    // The archive stores the name in lower case, so this lookup also checks that case is ignored.
    auto tone = archive->load_sound_by_name("SE_TONE");
    ASSERT_TRUE(tone.has_value()) << fmt::format("{:#}", tone.error());

    SoundSystem sound;
    sound.se_volume_setting = 1.0f;
    sound.play_se(0, "se_tone", std::make_shared<audio::DecodedSound>(std::move(*tone)), false, 1.0f, 0.0, 0.0f);
    sound.submit_frame();
    uint64_t loud = 0;
    auto left = pull_left(22050, &loud);
    // Frames 2000 to 19999 lie well inside the 22050-frame tone, keeping its start and end out of
    // the measurement.
    std::span<const float> body(left.data() + 2000, 18000);
    EXPECT_NEAR(audio::test::zero_crossing_frequency(body, 44100), 1000.0, 1.0);
    // A sine's RMS level is its amplitude over the square root of two, here about 0.354.
    EXPECT_NEAR(audio::test::tone_level(body, 1000, 44100), 0.5 * 0.70710677, 0.01);
    EXPECT_GT(loud, 20000u);
    sound.advance_clock(600);
    sound.update();
    EXPECT_TRUE(sound.se_channel_present(0));  // finished, lingering
    EXPECT_EQ(sound.se_channel_playing(0), SeChannelState::Playing);

    // An Opus voice at 24 kHz through a voice slot.
    testing::OpusContainerParams opus;
    opus.rate = 24000;
    opus.channels = 1;
    for (int i = 0; i < 12000; ++i) opus.samples.push_back(0.6f * float(std::sin(2 * std::numbers::pi * 440.0 * i / 24000)));
    auto voice = audio::opus_container_decode(testing::write_opus_container(opus).bytes);
    ASSERT_TRUE(voice.has_value());
    sound.queue_voice(std::make_shared<audio::DecodedSound>(std::move(*voice)), false, 1.0f);
    sound.submit_frame();
    sound.advance_clock(13);
    sound.update();
    sound.submit_frame();
    left = pull_left(20000);
    // The span must be rebuilt, because assigning to left replaced the storage it pointed into.
    body = std::span<const float>(left.data() + 2000, 16000);
    EXPECT_NEAR(audio::test::zero_crossing_frequency(body, 44100), 440.0, 1.0);
    EXPECT_NEAR(audio::test::tone_level(body, 440, 44100), 0.6 * 0.70710677, 0.02);
}

TEST(PlaybackThroughHost, ClearedOutputFinishesSoundsAndCanBeRenewed) {
    HostPullSession host(48000);
    SoundSystem sound;
    auto dc = std::make_shared<audio::DecodedSound>();
    dc->rate = 48000;
    // The loop is shorter than one 1024-frame callback, so it wraps within a single pull; constant
    // samples make the expected value independent of position.
    dc->frames.assign(1000, {0.5f, 0.5f});
    sound.se_volume_setting = 1.0f;
    sound.play_se(1, "loop", dc, true, 1.0f, 0.0, 0.0f);
    sound.submit_frame();
    // The tolerance covers 16-bit rounding, where one step is about 0.00003.
    EXPECT_NEAR(pull_left(1)[0], 0.5f, 1e-4);

    audio::host_pull_clear();  // what the device-loss rebuild does first
    EXPECT_TRUE(sound.se_channels.at(1).handle.is_finished());
    EXPECT_EQ(pull_left(1)[0], 0.0f);

    sound.renew_output();
    sound.play_se(1, "loop", dc, true, 1.0f, 0.0, 0.0f);
    sound.submit_frame();
    EXPECT_NEAR(pull_left(1)[0], 0.5f, 1e-4);

    // With the host pull disabled the engine is silent: sounds finish at once.
    audio::host_pull_clear();
    // The rate stays non-zero here, so the flag alone is what disables output.
    audio::host_pull_configure(false, 48000);
    SoundSystem silent;
    silent.play_se(2, "x", dc, false, 1.0f, 0.0, 0.0f);
    EXPECT_TRUE(silent.se_channels.at(2).handle.is_finished());
}

}  // namespace
}  // namespace ostrel::sound
