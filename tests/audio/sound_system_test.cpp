#include "sound/sound_system.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "audio_test_util.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "audio/codec.hpp"
#include "testing/fixtures.hpp"
#include "testing/music_decode_gate.hpp"
#include "testing/opus_container_writer.hpp"
#include "testing/thread_refusal.hpp"

namespace ostrel::sound {
namespace {

using audio::DecodedSound;
using audio::StereoFrame;

constexpr uint32_t kRate = 48000;

// A sound system whose mixer the test pulls directly, with the clock in its hands.
struct SoundRig {
    std::unique_ptr<audio::HostPullRenderer> renderer;
    SoundSystem sound;
    SoundRig()
        : sound(audio::AudioEngine(true, kRate, [this](std::unique_ptr<audio::HostPullRenderer> r) {
              renderer = std::move(r);
          })) {}

    std::vector<StereoFrame> pull(size_t frames) {
        std::vector<float> buf(frames * 2, 0.0f);
        for (size_t at = 0; at < frames; at += 256) {
            size_t n = std::min<size_t>(256, frames - at);
            renderer->start_processing();
            renderer->process(buf.data() + 2 * at, n, 2);
        }
        std::vector<StereoFrame> out(frames);
        for (size_t i = 0; i < frames; ++i) out[i] = {buf[2 * i], buf[2 * i + 1]};
        return out;
    }
    // One engine frame of `ms` milliseconds: tick (clock, update), then the frame's submit.
    void frame(double ms) {
        sound.advance_clock(ms);
        sound.update();
        sound.submit_frame();
    }
};

SharedSound constant(size_t frames, float v = 0.5f) {
    auto d = std::make_shared<DecodedSound>();
    d->rate = kRate;
    d->frames.assign(frames, {v, v});
    return d;
}

TEST(SoundSystem, VoicesStartAfterTheDelayAndAFrame) {
    SoundRig rig;
    auto& s = rig.sound;
    s.queue_voice(constant(480), false, 0.5f);
    EXPECT_EQ(s.current_voice_slot, 1u);
    s.advance_clock(12.4);
    s.update();
    EXPECT_FALSE(s.voice_slots[1].handle.has_value());  // too early, and no frame yet
    s.advance_clock(0.1);
    s.update();
    EXPECT_FALSE(s.voice_slots[1].handle.has_value());  // 12.5 ms, but the same frame
    s.submit_frame();
    s.update();
    ASSERT_TRUE(s.voice_slots[1].handle.has_value());
    EXPECT_TRUE(s.voice_playing());
    s.submit_frame();
    auto out = rig.pull(500);
    EXPECT_FLOAT_EQ(out[0].left, 0.25f);  // volume x voice volume 1.0
    EXPECT_EQ(out[480], StereoFrame{});

    // Seen finished at the next update; still counted as playing for 49.5 ms.
    s.advance_clock(5);
    s.update();
    EXPECT_TRUE(s.voice_slots[1].finished);
    EXPECT_TRUE(s.voice_playing());
    s.advance_clock(49.4);
    EXPECT_TRUE(s.voice_playing());
    s.advance_clock(0.1);
    EXPECT_FALSE(s.voice_playing());

    // Voices alternate; the third request stops the first.
    s.queue_voice(constant(48000), false, 1.0f);
    EXPECT_EQ(s.current_voice_slot, 0u);
    s.queue_voice(constant(48000), false, 1.0f);
    EXPECT_EQ(s.current_voice_slot, 1u);
    EXPECT_TRUE(s.voice_slots[0].active);
    s.queue_voice(constant(48000), true, 1.0f);
    EXPECT_FALSE(s.voice_slots[1].active);
    EXPECT_TRUE(s.voice_slots[0].active);

    // A voice requested and stopped within the same tick never sounds.
    s.voice_slots[0].stop();
    rig.frame(20);
    rig.frame(20);
    EXPECT_FALSE(s.voice_slots[0].handle.has_value());
}

TEST(SoundSystem, EffectsLingerAndStop) {
    SoundRig rig;
    auto& s = rig.sound;
    s.play_se(5, "se_a", constant(100), false, 1.0f, 0.0, 0.0f);
    s.play_se(6, "se_loop", constant(100), true, 1.0f, 0.0, 0.0f);
    s.play_se(7, "se_b", constant(100000), false, 1.0f, 0.0, 0.0f);
    rig.frame(1);
    rig.pull(200);
    EXPECT_EQ(s.se_channel_playing(5), SeChannelState::Playing);
    s.advance_clock(1);
    s.update();  // end time of channel 5 recorded now
    s.advance_clock(30);
    s.update();
    EXPECT_TRUE(s.se_channel_present(5));
    EXPECT_EQ(s.state_json()["seActiveChannels"], nlohmann::json::parse("[5,6,7]"));
    s.advance_clock(19.5);
    EXPECT_FALSE(s.se_channel_present(5));
    s.update();
    EXPECT_FALSE(s.se_channels.contains(5));

    EXPECT_EQ(s.looping_se_list().size(), 1u);
    s.channel_percents[6] = 50;
    EXPECT_EQ(s.looping_se_list()[0].volume, 0.5f);
    s.stop_se(6);
    EXPECT_FALSE(s.se_channels.contains(6));
    EXPECT_TRUE(s.se_channels.contains(7));
    EXPECT_TRUE(s.looping_se_list().empty());
    s.play_se(6, "se_loop", constant(100), true, 1.0f, 0.0, 0.0f);
    s.stop_se(-1);
    EXPECT_TRUE(s.se_channels.empty());
    EXPECT_TRUE(s.se_end_times.empty());
    EXPECT_TRUE(s.looping_se_names.empty());
}

TEST(SoundSystem, EffectGainsSpeedsAndPans) {
    SoundRig rig;
    auto& s = rig.sound;
    s.group_gains.assign(19, 0.25f);
    s.group_gains[3] = 0.7f;
    s.se_groups[2] = {true, 3};
    s.se_mute = true;
    s.play_se(2, "a", constant(96000), false, 1.0f, 0.0, 0.0f);
    auto* st = s.se_channels.at(2).handle.state().get();
    EXPECT_EQ(st->curve_mode, 0);
    EXPECT_EQ(st->volume_scale, 0.7f);  // the group's gain, even with effects muted
    s.se_mute = false;
    s.play_se(2, "a", constant(96000), false, 1.0f, 0.5, 0.0f);
    st = s.se_channels.at(2).handle.state().get();
    EXPECT_EQ(st->curve_mode, 1);  // a fade-in drops the group
    EXPECT_EQ(st->volume_scale, 0.4f);
    s.play_se(3, "b", constant(96000), false, 1.0f, 0.0, 0.0f);
    rig.frame(1);

    auto duration_after = [&](auto&& command) {
        command();
        rig.frame(1);
        return s.se_channels.at(3).handle.state()->tween_duration;
    };
    EXPECT_NEAR(duration_after([&] { s.tween_se_volume(3, 0.5f, -5.0f); }), 0.5 / 3.0, 1e-6);
    EXPECT_EQ(duration_after([&] { s.tween_se_volume(3, 1.0f, 2000.0f); }), 0.0);
    EXPECT_NEAR(duration_after([&] { s.tween_se_volume(3, 0.88f, 0.0f); }), 0.12 / 0.12, 1e-5);
    s.tween_se_volume(3, 1.0f, 2000.0f);
    rig.frame(1);
    EXPECT_NEAR(duration_after([&] { s.fade_out_se(3, 2.0f); }), 1.0 / 1.2, 1e-6);
    EXPECT_EQ(s.se_channel_playing(3), SeChannelState::Fading);
    // Pans apply only to channels that play and do not fade.
    s.set_se_pan(3, 500);
    s.set_se_pan(2, -250);
    rig.frame(1);
    EXPECT_EQ(s.se_channels.at(3).handle.state()->pan, 0.0f);
    EXPECT_EQ(s.se_channels.at(2).handle.state()->pan, -0.25f);
    rig.pull(24000);  // channel 2's fade-in runs out
    s.fade_out_se(2, 0.0f);
    rig.frame(1);
    EXPECT_NEAR(s.se_channels.at(2).handle.state()->tween_duration, 1.0 / 0.12, 1e-5);

    // Volume settings reach the effects.
    s.se_volume_setting = 0.9f;
    s.play_se(4, "c", constant(96000), false, 1.0f, 0.0, 0.0f);
    s.apply_volume_settings();
    rig.frame(1);
    EXPECT_EQ(s.se_channels.at(4).handle.state()->volume_scale, 0.9f);
    ASSERT_TRUE(s.se_volume(4).has_value());
    EXPECT_EQ(*s.se_volume(4), 1.0f);
    EXPECT_FALSE(s.se_volume(11).has_value());
}

TEST(SoundSystem, SystemSoundsTestVoiceAndMovieAudio) {
    SoundRig rig;
    auto& s = rig.sound;
    std::vector<SoundHandle> handles;
    for (int kind : {0, 0, 1, 1}) {
        s.play_system_sound(kind, constant(96000), 1.0f);
        handles.push_back(*s.system_slots[kind == 0 ? handles.size() : handles.size() - 2]);
    }
    rig.frame(1);
    rig.pull(10);
    EXPECT_TRUE(handles[0].is_finished());  // cut off by kind 1 in the same slots
    EXPECT_TRUE(handles[1].is_finished());
    EXPECT_FALSE(handles[2].is_finished());
    EXPECT_EQ(s.system_cursors, (std::array<uint64_t, 2>{2, 2}));

    s.voice_volume = 0.5f;
    s.play_test_voice(constant(96000), 0.8f);
    rig.frame(1);
    EXPECT_EQ(s.test_voice->current_volume(), 0.4f);

    s.bgm_volume = 0.6f;
    s.play_movie_audio(constant(48000));
    rig.frame(1);
    EXPECT_EQ(s.movie_handle->current_volume(), 0.6f);
    s.seek_movie_audio(0.5f);
    rig.frame(1);
    EXPECT_EQ(s.movie_handle->state()->curve_mode, 0);
    s.seek_movie_audio(2.0f);  // past the end: silent
    EXPECT_FALSE(s.movie_handle.has_value());
    EXPECT_TRUE(s.movie_data != nullptr);
}

// Writes `count` Opus tracks of `seconds` each (a different tone per track).
std::vector<std::string> write_tracks(const testing::TempDir& dir, int count, double seconds) {
    std::vector<std::string> paths;
    for (int t = 0; t < count; ++t) {
        testing::OpusContainerParams params;
        params.rate = kRate;
        params.channels = 1;
        size_t frames = size_t(seconds * kRate);
        for (size_t i = 0; i < frames; ++i)
            params.samples.push_back(0.4f * float(std::sin(2 * std::numbers::pi * (300.0 + 100 * t) * double(i) / kRate)));
        auto path = dir.path() / fmt::format("track{}.opus", t);
        testing::write_file(path, testing::write_opus_container(params).bytes);
        paths.push_back(path.string());
    }
    return paths;
}

template <typename Pred>
bool poll_until(SoundSystem& s, Pred pred) {
    for (int i = 0; i < 20000; ++i) {
        s.poll_bgm_loader();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Music, FirstWindowThenWholeTrackWithoutAGap) {
    testing::TempDir dir("music");
    auto paths = write_tracks(dir, 1, 4.0);  // long enough that the window always comes first
    auto whole = audio::opus_container_decode(testing::read_file(paths[0]));
    ASSERT_TRUE(whole.has_value());

    SoundRig rig;
    auto& s = rig.sound;
    s.bgm_volume = 1.0f;
    s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::Loading);
    EXPECT_EQ(s.state_json()["bgmId"], nullptr);
    EXPECT_EQ(s.activity_counts(), (std::pair<uint64_t, uint64_t>{0, 0}));
    ASSERT_TRUE(poll_until(s, [&] { return s.pending_bgm.state != BgmRequestState::Loading; }));
    ASSERT_EQ(s.pending_bgm.state, BgmRequestState::FirstWindowReady);
    {
        EXPECT_EQ(s.pending_bgm.data->frames.size(), 48000u);
        rig.frame(6);  // the request's own frame ends
        EXPECT_EQ(s.bgm.state, BgmState::None);
        rig.frame(6.4);  // 12.4 ms: still waiting
        EXPECT_EQ(s.bgm.state, BgmState::None);
        rig.frame(0.1);
        EXPECT_EQ(s.bgm.state, BgmState::FirstWindow);
        EXPECT_EQ(s.state_json()["bgmId"], 1);
        auto a = rig.pull(30000);
        ASSERT_TRUE(poll_until(s, [&] { return s.bgm.state == BgmState::Whole; }));
        rig.frame(16);
        auto b = rig.pull(40000);
        std::vector<StereoFrame> out = a;
        out.insert(out.end(), b.begin(), b.end());
        // Every frame is the whole track's frame at the music curve's gain: no gap,
        // no repeat at the swap.
        const float gain = audio::curve_gain(1.0f, 2);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out[i].left, whole->frames[i].left * gain) << i;
    }
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.size() == 1; }));
    EXPECT_EQ(s.music_cache.at(1)->loop, (std::pair<uint64_t, uint64_t>{0, whole->frames.size()}));

    // Requesting the playing track again changes only its volume.
    const uint64_t id = s.bgm.request_id;
    s.play_bgm(1, 0, paths[0], {}, 0.5f, 0.0);
    EXPECT_EQ(s.bgm.request_id, id);
    EXPECT_EQ(s.bgm.own_volume, 0.5f);

    // Stopping with a fade fades the playing music out; a pending request is dropped.
    ASSERT_TRUE(s.bgm.handle.has_value());
    SoundHandle playing = *s.bgm.handle;
    s.stop_bgm(0.5);
    rig.frame(1);
    EXPECT_TRUE(playing.state()->stop_after_fade);
    EXPECT_EQ(playing.state()->tween_duration, 0.5);
    s.play_bgm(2, 0, paths[0], {}, 1.0f, 0.0);  // another id: decoded again
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::Loading);
    s.stop_bgm(0.5);
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::None);
    EXPECT_EQ(s.bgm.state, BgmState::None);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.size() == 2; }));  // the superseded track still caches
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::None);
}

TEST(Music, CacheSupersedingLoopsAndErrors) {
    testing::TempDir dir("music");
    auto paths = write_tracks(dir, 5, 0.1);
    SoundRig rig;
    auto& s = rig.sound;

    // A newer request drops the older one.
    s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.contains(1); }));
    s.play_bgm(2, 0, paths[1], {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.size() == 2 && s.pending_bgm.state == BgmRequestState::WholeReady; }));
    EXPECT_EQ(s.pending_bgm.bgm_id, 2);
    rig.frame(13);
    rig.frame(1);
    EXPECT_EQ(s.bgm.state, BgmState::Whole);
    EXPECT_EQ(s.bgm.bgm_id, 2);
    // A cached track is ready at once.
    s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::WholeReady);
    EXPECT_EQ(s.bgm.state, BgmState::None);  // the request stopped the old music

    // Loop points beyond the decoded length are clamped to it.
    s.play_bgm(3, 0, paths[2], audio::StreamSoundInfo{std::pair<uint32_t, uint32_t>{100, 999999}, "", 1.0f}, 1.0f,
               0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.contains(3); }));
    EXPECT_EQ(s.music_cache.at(3)->loop, (std::pair<uint64_t, uint64_t>{100, s.music_cache.at(3)->frames.size()}));
    s.play_bgm(4, 0, paths[3], {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.size() == 4; }));
    // Four tracks fill the cache: the fifth empties it and stays alone.
    s.play_bgm(5, 0, paths[4], {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.music_cache.contains(5); }));
    EXPECT_EQ(s.music_cache.size(), 1u);

    // An unreadable track is logged and dropped.
    log::ScopedCapture capture;
    s.play_bgm(9, 0, (dir.path() / "missing.opus").string(), {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.pending_bgm.state == BgmRequestState::None; }));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "bgm 9: reading "));
}

// Beside its four tracks the cache holds no more than its bytes: a track that would
// take it over them empties it whole, and a track over them alone does not stay. The
// music plays on from its own data.
TEST(Music, TheCacheIsEmptiedWholeOverItsBytesToo) {
    SoundRig rig;
    auto& s = rig.sound;
    auto of_mib = [](uint64_t mib) { return constant(size_t((mib << 20) / sizeof(StereoFrame))); };
    s.cache_music_track(10, of_mib(24));
    s.cache_music_track(11, of_mib(36));
    ASSERT_EQ(s.music_cache.size(), 2u);
    s.cache_music_track(10, of_mib(28));  // in place of its older copy: 64 MiB
    ASSERT_EQ(s.music_cache.size(), 2u);
    s.cache_music_track(12, constant(1));
    EXPECT_EQ(s.music_cache.size(), 1u);
    EXPECT_TRUE(s.music_cache.contains(12));

    s.music_cache[1] = of_mib(2);
    s.play_bgm(1, 0, "", {}, 1.0f, 0.0);
    rig.frame(13);
    rig.frame(1);
    ASSERT_EQ(s.bgm.state, BgmState::Whole);
    s.cache_music_track(20, of_mib(65));
    EXPECT_TRUE(s.music_cache.empty());
    ASSERT_TRUE(s.bgm.handle);
    EXPECT_FALSE(s.bgm.handle->is_finished());
}

// While the system refuses new threads a music request cannot decode: the request fails
// with its text as an error line (the session goes on), nothing is left waiting, and the
// next request tries again.
TEST(MusicDeathTest, ADecodingThreadThatCannotStartFailsTheRequest) {
    testing::TempDir dir("music");
    auto paths = write_tracks(dir, 1, 0.1);
    SoundRig rig;
    auto& s = rig.sound;
    EXPECT_EXIT(
        {
            if (const std::string why = testing::refuse_new_threads(); !why.empty()) {
                std::fprintf(stderr, "no refusal: %s\n", why.c_str());
                std::_Exit(2);
            }
            log::ScopedCapture capture;
            for (int i = 0; i < 2; ++i) s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
            int failures = 0;
            std::string text;
            for (const auto& e : capture.capture().records())
                if (e.level == log::Level::Error && e.message.find("music decoding thread") != std::string::npos) {
                    ++failures;
                    text = e.message;
                }
            const bool dropped = s.pending_bgm.state == BgmRequestState::None && s.bgm.state == BgmState::None;
            std::fprintf(stderr, "failures %d dropped %d requests %llu: %s\n", failures, int(dropped),
                         (unsigned long long)s.music_request_counter, text.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "failures 2 dropped 1 requests 2: bgm 1: starting the music decoding thread: ");
}

// A request superseded while its track decodes lets the decoding finish: the track
// enters the cache beside the newer one.
TEST(Music, ASupersededDecodeFinishesAndFillsTheCache) {
    testing::TempDir dir("music");
    auto paths = write_tracks(dir, 2, 1.0);
    testing::WholeTrackGate gate(1);  // track 1's whole track waits for the newer request
    SoundRig rig;
    auto& s = rig.sound;
    s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
    s.play_bgm(2, 0, paths[1], {}, 1.0f, 0.0);  // before track 1 is decoded
    gate.open();
    ASSERT_TRUE(join_background_threads(std::chrono::seconds(60)).has_value());
    s.poll_bgm_loader();
    EXPECT_TRUE(s.music_cache.contains(2));
    EXPECT_TRUE(s.music_cache.contains(1)) << "the superseded thread finished its track";
    EXPECT_EQ(s.pending_bgm.bgm_id, 2);
    EXPECT_EQ(s.pending_bgm.state, BgmRequestState::WholeReady);
}

// Music stopped with a fade in its first window keeps its track's hand-over past a newer
// request while the fade needs the track, and lets go of it once the fade is over; the
// whole track still enters the cache when it comes.
TEST(Music, AFadingFirstWindowHoldsItsHandOverUntilTheFadeEnds) {
    testing::TempDir dir("music");
    auto paths = write_tracks(dir, 2, 0.5);
    testing::WholeTrackGate gate(1);  // track 1's whole track waits until the test lets it go

    SoundRig rig;
    auto& s = rig.sound;
    s.play_bgm(1, 0, paths[0], {}, 1.0f, 0.0);
    ASSERT_TRUE(poll_until(s, [&] { return s.pending_bgm.state == BgmRequestState::FirstWindowReady; }));
    rig.frame(13);
    rig.frame(1);
    ASSERT_EQ(s.bgm.state, BgmState::FirstWindow);
    s.stop_bgm(0.1);
    s.play_bgm(2, 0, paths[1], {}, 1.0f, 0.0);
    ASSERT_EQ(s.fading_windows.size(), 1u);
    rig.frame(1);
    rig.pull(kRate / 10 + 256);  // the fade is over
    s.poll_bgm_loader();
    EXPECT_TRUE(s.fading_windows.empty());

    gate.open();
    ASSERT_TRUE(join_background_threads(std::chrono::seconds(60)).has_value());
    s.poll_bgm_loader();
    EXPECT_TRUE(s.music_cache.contains(2));
    EXPECT_TRUE(s.music_cache.contains(1));
}

TEST(SoundReport, KeysOrderAndCounts) {
    SoundRig rig;
    auto& s = rig.sound;
    EXPECT_EQ(s.state_json().dump(),
              R"({"bgmId":null,"bgmPlaying":false,"bgmWord":0,"bgmCacheCount":0,"seActiveChannels":[],)"
              R"("seLoopChannels":[],"voicesPlaying":[false,false],"curVoice":0,"movieAudioPlaying":false,)"
              R"("volumes":{"bgm":0.4000000059604645,"se":0.4000000059604645,"voice":1.0,"bgmMute":false,"seMute":false}})");
    EXPECT_EQ(s.activity_counts(), (std::pair<uint64_t, uint64_t>{0, 0}));

    s.play_se(3, "x", constant(10), false, 1.0f, 0.0, 0.0f);
    s.play_se(1, "loop", constant(1000), true, 1.0f, 0.0, 0.0f);
    s.queue_voice(constant(10), false, 1.0f);
    s.play_system_sound(0, constant(10), 1.0f);
    s.play_movie_audio(constant(10));
    s.music_word = -3;
    rig.frame(1);
    rig.frame(13);
    rig.frame(1);
    rig.pull(100);
    s.advance_clock(1);
    s.update();
    s.advance_clock(30);  // the finished effect is still listed 30 ms after its end
    auto j = s.state_json();
    EXPECT_EQ(j["seActiveChannels"], nlohmann::json::parse("[1,3]"));
    EXPECT_EQ(j["seLoopChannels"], nlohmann::json::parse("[1]"));
    EXPECT_EQ(j["voicesPlaying"], nlohmann::json::parse("[false,true]"));
    EXPECT_EQ(j["curVoice"], 1);
    EXPECT_EQ(j["movieAudioPlaying"], true);
    EXPECT_EQ(j["bgmWord"], -3);
    // active: 2 effects + 1 voice slot + 1 system slot + 1 movie; audible the same.
    EXPECT_EQ(s.activity_counts(), (std::pair<uint64_t, uint64_t>{5, 5}));
}

}  // namespace
}  // namespace ostrel::sound
