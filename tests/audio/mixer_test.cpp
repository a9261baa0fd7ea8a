#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "audio_test_util.hpp"
#include "audio/engine.hpp"

namespace ostrel::audio {
namespace {

// An engine whose renderer the test pulls directly, in blocks of at most 256 frames
// with start-processing before each, as the host pull does.
struct Rig {
    std::unique_ptr<HostPullRenderer> renderer;
    AudioEngine engine;
    explicit Rig(uint32_t rate)
        : engine(true, rate, [this](std::unique_ptr<HostPullRenderer> r) { renderer = std::move(r); }) {}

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
};

SharedSound tone(double freq, uint32_t rate, size_t frames, float amp, bool mono = false) {
    auto d = std::make_shared<DecodedSound>();
    d->rate = rate;
    d->mono_source = mono;
    d->frames.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float v = amp * float(std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
        d->frames[i] = {v, v};
    }
    return d;
}

SharedSound ramp(size_t frames, uint32_t rate) {
    auto d = std::make_shared<DecodedSound>();
    d->rate = rate;
    for (size_t i = 0; i < frames; ++i) d->frames.push_back({float(i), -float(i)});
    return d;
}

std::vector<float> lefts(const std::vector<StereoFrame>& v, size_t from = 0, size_t count = SIZE_MAX) {
    std::vector<float> l;
    for (size_t i = from; i < v.size() && i - from < count; ++i) l.push_back(v[i].left);
    return l;
}

TEST(Mixer, SameRatePlaysTheDataFrameForFrame) {
    Rig rig(48000);
    auto data = ramp(1000, 48000);
    auto h = rig.engine.play_simple(data, false, 0.5f, 0.0);
    EXPECT_FALSE(h.is_finished());
    rig.engine.submit_pending();
    auto out = rig.pull(1100);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i], (StereoFrame{0.5f * i, -0.5f * i})) << i;
    // The first frame at the end is silent, and the voice reports finished.
    EXPECT_EQ(out[1000], StereoFrame{});
    EXPECT_TRUE(h.is_finished());
}

TEST(Mixer, ResamplingKeepsFrequencyAndLevel) {
    struct Case {
        uint32_t source, output;
    } cases[] = {{32000, 48000}, {44100, 22050}, {44100, 48000}};
    for (auto c : cases) {
        Rig rig(c.output);
        rig.engine.play_simple(tone(1000, c.source, c.source / 2, 0.5f), false, 1.0f, 0.0);
        rig.engine.submit_pending();
        auto out = rig.pull(c.output / 2);
        auto l = lefts(out, c.output / 20, c.output / 3);
        EXPECT_NEAR(test::zero_crossing_frequency(l, c.output), 1000.0, 1.0) << c.source << "->" << c.output;
        EXPECT_NEAR(test::tone_level(l, 1000, c.output), 0.5, 0.005) << c.source << "->" << c.output;
    }
}

TEST(Mixer, ResamplerTable) {
    for (double ratio : {32000.0 / 48000.0, 2.0}) {
        ResampleTable t = build_resample_table(ratio);
        ASSERT_EQ(t.taps.size(), size_t(kResamplePhases * kResampleTaps));
        for (int p = 0; p < kResamplePhases; p += 64) {
            double sum = 0;
            for (int k = 0; k < kResampleTaps; ++k) sum += t.taps[p * kResampleTaps + k];
            EXPECT_NEAR(sum, 1.0, 1e-5);
        }
        // Phase 0 sits on a source frame (tap 11): at ratio below 1 the cut-off is pi
        // and the neighbours are zeros of the sinc.
        if (ratio < 1) {
            EXPECT_NEAR(t.taps[11], 1.0f, 1e-6);
            EXPECT_NEAR(t.taps[10], 0.0f, 1e-6);
        }
    }
    EXPECT_EQ(shared_resample_table(2.0).get(), shared_resample_table(2.0).get());
}

TEST(Mixer, VectorResamplerMatchesPlainSum) {
    // The eight running sums against the plain tap-by-tap sum, on random frames at
    // every 7th phase of two tables: equal within 1e-6 of the sum of the magnitudes.
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (double ratio : {44100.0 / 48000.0, 2.0}) {
        const ResampleTable t = build_resample_table(ratio);
        ASSERT_EQ(t.stereo_taps.size(), 2 * t.taps.size());
        for (int p = 0; p < kResamplePhases; p += 7) {
            std::array<StereoFrame, kResampleTaps> src;
            for (auto& f : src) f = {sample(rng), sample(rng)};
            const float* taps = t.taps.data() + size_t(p) * kResampleTaps;
            float l = 0.0f, r = 0.0f, scale_l = 0.0f, scale_r = 0.0f;
            for (int k = 0; k < kResampleTaps; ++k) {
                l += taps[k] * src[size_t(k)].left;
                r += taps[k] * src[size_t(k)].right;
                scale_l += std::abs(taps[k] * src[size_t(k)].left);
                scale_r += std::abs(taps[k] * src[size_t(k)].right);
            }
            const StereoFrame v = resample_frames(t.stereo_phase(p), src.data());
            EXPECT_NEAR(v.left, l, 1e-6 * scale_l) << ratio << " phase " << p;
            EXPECT_NEAR(v.right, r, 1e-6 * scale_r) << ratio << " phase " << p;
        }
    }
}

TEST(Mixer, SteadyVoiceReadsAsFrameByFrame) {
    // A steady voice reads most frames straight from the data; every output frame must
    // equal the taps applied to the frames the voice reads one by one (frame_at), also
    // across the loop's end and start, then panned and scaled as the general path does.
    // The voice's loop runs in AVX2 registers where the processor has them and pans two
    // frames at a time, the sums here at the baseline instruction set one frame at a
    // time: the two must agree to the bit.
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    auto d = std::make_shared<DecodedSound>();
    d->rate = 44100;
    d->frames.resize(3000);
    for (auto& f : d->frames) f = {sample(rng), sample(rng)};
    d->loop = std::pair<uint64_t, uint64_t>{500, 2600};
    auto state = std::make_shared<PlaybackState>();
    state->tween_target = 1.0f;
    state->volume_scale = 0.7f;
    state->pan = 0.35f;
    const PanGains g = pan_gains(0.35f, false);
    const double dt = 1.0 / 48000.0;
    const double ratio = 44100.0 * dt;
    auto table = shared_resample_table(ratio);
    MixSound v(d, state, std::make_shared<FinishedFlag>(false), 0, 0, false, true, table);
    std::vector<StereoFrame> out(256);
    double pos = 0.0;
    for (int block = 0; block < 40; ++block) {  // about four passes over the loop
        v.render(out, dt);
        for (size_t i = 0; i < out.size(); ++i) {
            const double base = std::floor(pos);
            const int64_t ibase = int64_t(base);
            std::array<StereoFrame, kResampleTaps> src;
            for (int k = 0; k < kResampleTaps; ++k) src[size_t(k)] = v.frame_at(ibase - 11 + k);
            const int64_t phase = std::min<int64_t>(int64_t(std::round((pos - base) * 1024.0)), 1024);
            const StereoFrame f = resample_frames(table->stereo_phase(phase), src.data());
            ASSERT_EQ(out[i].left, (g.ll * f.left + g.rl * f.right) * 0.7f) << "block " << block << " frame " << i;
            ASSERT_EQ(out[i].right, (g.lr * f.left + g.rr * f.right) * 0.7f) << "block " << block << " frame " << i;
            pos += ratio;
            if (pos >= 2600.0) pos = pos - 2600.0 + 500.0;
        }
    }
    EXPECT_DOUBLE_EQ(v.position(), pos);
}

TEST(Mixer, CurvesAndPans) {
    EXPECT_FLOAT_EQ(table_gain(0.005f), 0.0014423f);
    EXPECT_NEAR(table_gain(0.255f), 0.100000f + (0.105769f - 0.100000f) * 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(table_gain(0.995f), 1.0f);
    EXPECT_FLOAT_EQ(table_gain(0.001f), 0.001f);
    EXPECT_FLOAT_EQ(curve_gain(0.3f, 0), 0.3f);
    EXPECT_NEAR(curve_gain(0.5f, 2), 0.461538f + (0.476923f - 0.461538f) * 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(curve_gain(0.5f, 1), 0.311538f);

    struct Case {
        float pan;
        bool mono;
        PanGains g;
    } cases[] = {
        {0.0f, true, {1, 0, 0, 1}},
        {1.0f, false, {0.70710677f, 0, 0.70710677f, 1}},
        {-1.0f, false, {1, 0.70710677f, 0, 0.70710677f}},
        {-1.0f, true, {1.4142135f, 0, 0, 0}},
        {1.0f, true, {0, 0, 0, 1.4142135f}},
        {0.5f, true, {std::sqrt(1.0f - 192.0f / 256) * 1.4142135f, 0, 0, std::sqrt(1.0f - 64.0f / 256) * 1.4142135f}},
    };
    for (auto c : cases) {
        PanGains g = pan_gains(c.pan, c.mono);
        EXPECT_NEAR(g.ll, c.g.ll, 1e-6) << c.pan << c.mono;
        EXPECT_NEAR(g.rl, c.g.rl, 1e-6) << c.pan << c.mono;
        EXPECT_NEAR(g.lr, c.g.lr, 1e-6) << c.pan << c.mono;
        EXPECT_NEAR(g.rr, c.g.rr, 1e-6) << c.pan << c.mono;
    }

    // Through a voice: pan 1.0 on a stereo source sends 0.7071 of the left to each side.
    Rig rig(48000);
    auto d = std::make_shared<DecodedSound>();
    d->rate = 48000;
    d->frames.assign(10, {0.5f, 0.25f});
    rig.engine.play_with_params(d, {1.0f, 1.0f, 3.0f}, false, 0, 0.0);  // pan clamped to 1
    rig.engine.submit_pending();
    auto out = rig.pull(4);
    EXPECT_FLOAT_EQ(out[0].left, 0.70710677f * 0.5f);
    EXPECT_FLOAT_EQ(out[0].right, 0.70710677f * 0.5f + 0.25f);
}

TEST(Mixer, LoopsWrapSeamlessly) {
    // frame_at: reads past the loop end come from the loop start; before 0 is silence.
    auto d = std::make_shared<DecodedSound>(*ramp(6000, 48000));
    d->loop = std::pair<uint64_t, uint64_t>{1000, 5000};
    auto state = std::make_shared<PlaybackState>();
    state->tween_target = 1.0f;
    MixSound v(d, state, std::make_shared<FinishedFlag>(false), 0, 0, false, true);
    EXPECT_EQ(v.frame_at(5003).left, 1003.0f);
    EXPECT_EQ(v.frame_at(-1), StereoFrame{});
    EXPECT_EQ(v.frame_at(4999).left, 4999.0f);

    // The read position wraps from 5000.25 to 1000.25.
    MixSound w(d, state, std::make_shared<FinishedFlag>(false), 0, 4999, false, true);
    std::vector<StereoFrame> one(1);
    const double dt = 1.25 / 48000.0;  // ratio 1.25
    w.render(one, dt);
    EXPECT_DOUBLE_EQ(w.position(), 1000.25);  // 4999 + 1.25 passed the loop end
    w.render(one, dt);
    EXPECT_DOUBLE_EQ(w.position(), 1001.5);

    // A tone whose loop holds whole periods plays on without a click at 32 -> 48 kHz.
    auto t = std::make_shared<DecodedSound>(*tone(1000, 32000, 3200, 0.5f));
    t->loop = std::pair<uint64_t, uint64_t>{320, 3200};
    Rig rig(48000);
    auto h = rig.engine.play_simple(t, true, 1.0f, 0.0);
    rig.engine.submit_pending();
    auto out = rig.pull(48000);
    EXPECT_FALSE(h.is_finished());
    float worst_step = 0;
    for (size_t i = 1000; i < out.size(); ++i) worst_step = std::max(worst_step, std::abs(out[i].left - out[i - 1].left));
    // A 1 kHz sine of amplitude 0.5 at 48 kHz moves at most 0.5 * 2 pi / 48 per frame.
    EXPECT_LT(worst_step, 0.5f * 2.0f * 3.1416f / 48.0f * 1.02f);
    EXPECT_NEAR(test::tone_level(lefts(out, 24000, 24000), 1000, 48000), 0.5, 0.005);

    // Looping without a loop region: back to frame 0.
    Rig rig2(48000);
    rig2.engine.play_simple(ramp(300, 48000), true, 1.0f, 0.0);
    rig2.engine.submit_pending();
    auto o2 = rig2.pull(700);
    EXPECT_EQ(o2[299].left, 299.0f);
    EXPECT_EQ(o2[300].left, 0.0f);
    EXPECT_EQ(o2[601].left, 1.0f);
}

TEST(Mixer, WindowThenWholeIsContinuous) {
    const uint32_t rate = 48000;
    auto whole = ramp(200000, rate);
    auto window = std::make_shared<DecodedSound>();
    window->rate = rate;
    window->frames.assign(whole->frames.begin(), whole->frames.begin() + 48000);

    Rig rig(rate);
    auto h = rig.engine.play_window(window, 0, true, 0, 1.0f, 0.0, 0);
    rig.engine.submit_pending();
    auto a = rig.pull(48000);
    // The window plays up to 12 frames before its end, then waits silently.
    EXPECT_EQ(a[47987].left, 47987.0f);
    EXPECT_EQ(a[47988], StereoFrame{});
    EXPECT_EQ(a[47999], StereoFrame{});
    h.replace_data(whole);
    rig.engine.submit_pending();
    auto b = rig.pull(1000);
    EXPECT_EQ(b[0].left, 47988.0f);  // continues where it waited
    EXPECT_EQ(b[999].left, 48987.0f);

    // A window starting late: 30000 frames in, the replacement continues at 510000.
    auto late_window = std::make_shared<DecodedSound>();
    late_window->rate = rate;
    for (size_t i = 480000; i < 528000; ++i) late_window->frames.push_back({float(i) / 1e6f, 0});
    auto late_whole = std::make_shared<DecodedSound>();
    late_whole->rate = rate;
    for (size_t i = 0; i < 600000; ++i) late_whole->frames.push_back({float(i) / 1e6f, 0});
    Rig rig2(rate);
    auto h2 = rig2.engine.play_window(late_window, 480000, false, 480000, 1.0f, 0.0, 0);
    rig2.engine.submit_pending();
    auto c = rig2.pull(30000);
    h2.replace_data(late_whole);
    rig2.engine.submit_pending();
    auto d = rig2.pull(2);
    EXPECT_EQ(c[29999].left, 509999 / 1e6f);
    EXPECT_EQ(d[0].left, 510000 / 1e6f);

    // A window stopped with a fade and run out before the whole data came: the whole
    // data carries the fade on over the rest of its length (a frame per millisecond).
    auto dc = std::make_shared<DecodedSound>();
    dc->rate = 1000;
    dc->frames.assign(5000, {1.0f, 1.0f});
    dc->loop = std::pair<uint64_t, uint64_t>{0, 5000};
    auto dc_window = std::make_shared<DecodedSound>(*dc);
    dc_window->frames.resize(100);
    dc_window->loop.reset();
    Rig rig3(1000);
    auto h3 = rig3.engine.play_window(dc_window, 0, true, 0, 1.0f, 0.0, 0);
    rig3.engine.submit_pending();
    rig3.pull(50);
    h3.stop(0.5);
    rig3.engine.submit_pending();
    auto fading = rig3.pull(60);
    EXPECT_NEAR(fading[37].left, 1.0f - 38.0f / 500, 1e-5);  // the window's last playable frame
    EXPECT_EQ(fading[38], StereoFrame{});
    EXPECT_FALSE(h3.is_finished());
    h3.replace_data(dc);
    rig3.engine.submit_pending();
    auto rest = rig3.pull(600);
    for (size_t i : {0, 100, 300, 438}) EXPECT_NEAR(rest[i].left, 1.0f - float(61 + i) / 500, 1e-5) << i;
    EXPECT_EQ(rest[439], StereoFrame{});
    EXPECT_TRUE(h3.is_finished());
}

TEST(Mixer, CommandsTakeEffectAtTheNextBlock) {
    const uint32_t rate = 1000;  // one frame per millisecond keeps the timings readable
    auto dc = std::make_shared<DecodedSound>();
    dc->rate = rate;
    dc->frames.assign(5000, {1.0f, 1.0f});

    {  // Stop with 0 then a tween in the same frame: stopped at the next block.
        Rig rig(rate);
        auto h = rig.engine.play_simple(dc, true, 1.0f, 0.0);
        h.stop(0.0);
        h.set_volume(0.5f, 0.0);
        rig.engine.submit_pending();
        auto out = rig.pull(10);
        EXPECT_EQ(out[0], StereoFrame{});
        EXPECT_TRUE(h.is_finished());
    }
    {  // A 0.5 s stop fade from 0.8 reaches 0 and finishes.
        Rig rig(rate);
        auto h = rig.engine.play_simple(dc, true, 0.8f, 0.0);
        rig.engine.submit_pending();
        rig.pull(10);
        h.stop(0.5);
        rig.engine.submit_pending();
        auto out = rig.pull(600);
        EXPECT_NEAR(out[0].left, 0.8f * (1 - 1.0f / 500), 1e-5);
        EXPECT_NEAR(out[249].left, 0.4f, 1e-5);
        EXPECT_EQ(out[499], StereoFrame{});
        EXPECT_TRUE(h.is_finished());
    }
    {  // Fade-in 0.25 s: starts at 0, full after 250 frames; pause holds it.
        Rig rig(rate);
        auto h = rig.engine.play_simple(dc, false, 1.0f, 0.25);
        rig.engine.submit_pending();
        auto out = rig.pull(300);
        EXPECT_NEAR(out[0].left, 1.0f / 250, 1e-6);
        EXPECT_NEAR(out[124].left, 0.5f, 1e-6);
        EXPECT_EQ(out[249].left, 1.0f);
        h.set_paused(true);
        rig.engine.submit_pending();
        EXPECT_EQ(rig.pull(100)[50], StereoFrame{});
        h.set_paused(false);
        rig.engine.submit_pending();
        EXPECT_EQ(rig.pull(1)[0].left, 1.0f);
    }
    {  // Tween at speed 0.6 from 0.4 to 1.0 takes 1 s; speed 0 is immediate; fade-out speed 0 ends it.
        Rig rig(rate);
        auto h = rig.engine.play_simple(dc, true, 0.4f, 0.0);
        h.tween_volume_at_speed(1.0f, 0.6f);
        rig.engine.submit_pending();
        auto out = rig.pull(1000);
        EXPECT_NEAR(out[499].left, 0.7f, 1e-5);
        EXPECT_EQ(out[999].left, 1.0f);
        EXPECT_EQ(h.current_volume(), 1.0f);
        h.tween_volume_at_speed(0.2f, 0.0f);
        h.set_volume_scale(0.5f);
        rig.engine.submit_pending();
        EXPECT_FLOAT_EQ(rig.pull(1)[0].left, 0.1f);
        h.fade_out_at_speed(0.0f);
        rig.engine.submit_pending();
        EXPECT_EQ(rig.pull(1)[0], StereoFrame{});
        EXPECT_TRUE(h.is_finished());
    }
    {  // Pan commands clamp.
        auto state = std::make_shared<PlaybackState>();
        PlaybackCommand c;
        c.kind = PlaybackCommand::Kind::SetPan;
        c.value = 3.0f;
        c.apply(*state);
        EXPECT_EQ(state->pan, 1.0f);
        c.value = -2.0f;
        c.apply(*state);
        EXPECT_EQ(state->pan, -1.0f);
    }
    {  // Releasing the handle of a looping sound leaves it playing.
        Rig rig(rate);
        rig.engine.play_simple(dc, true, 1.0f, 0.0);
        rig.engine.submit_pending();
        EXPECT_EQ(rig.pull(6000)[5999].left, 1.0f);
    }
}

TEST(Mixer, FullStorageAndSilentEngine) {
    auto dc = std::make_shared<DecodedSound>();
    dc->rate = 48000;
    dc->frames.assign(100, {0.001f, 0.001f});
    Rig rig(48000);
    std::vector<SoundHandle> handles;
    for (size_t i = 0; i < kMixerCapacity + 1; ++i) handles.push_back(rig.engine.play_simple(dc, true, 1.0f, 0.0));
    rig.engine.submit_pending();
    for (size_t i = 0; i < kMixerCapacity; ++i) EXPECT_FALSE(handles[i].is_finished());
    EXPECT_TRUE(handles.back().is_finished());
    auto out = rig.pull(1);
    EXPECT_NEAR(out[0].left, 0.001f * kMixerCapacity, 1e-5);

    // Once voices finish and come back, their slots take new sounds.
    handles[0].stop(0.0);
    handles[1].stop(0.0);
    rig.engine.submit_pending();
    rig.pull(1);
    auto again = rig.engine.play_simple(dc, true, 1.0f, 0.0);
    rig.engine.submit_pending();
    EXPECT_FALSE(again.is_finished());

    // Without a mixer every sound is finished at once and nothing is queued.
    bool registered = false;
    AudioEngine silent(false, 48000, [&](std::unique_ptr<HostPullRenderer>) { registered = true; });
    auto h = silent.play_simple(dc, true, 1.0f, 0.0);
    EXPECT_TRUE(h.is_finished());
    EXPECT_EQ(silent.pending_plays(), 0u);
    EXPECT_FALSE(registered);
    AudioEngine no_rate(true, 0, nullptr);
    EXPECT_FALSE(no_rate.has_mixer());
}

TEST(Mixer, ReleasedRendererFinishesItsSoundsAndANewOneTakesOver) {
    auto dc = std::make_shared<DecodedSound>();
    dc->rate = 48000;
    dc->frames.assign(100, {0.25f, 0.25f});
    Rig rig(48000);
    auto playing = rig.engine.play_simple(dc, true, 1.0f, 0.0);
    rig.engine.submit_pending();
    rig.pull(10);
    auto queued = rig.engine.play_simple(dc, true, 1.0f, 0.0);
    rig.engine.submit_pending();  // handed over, not yet taken by the audio side
    rig.renderer.reset();         // what clearing the host pull does
    EXPECT_TRUE(playing.is_finished());

    // The new mixer replaces the old one; a sound still in transit goes with it.
    rig.engine.renew_mixer(true, 48000, [&](std::unique_ptr<HostPullRenderer> r) { rig.renderer = std::move(r); });
    EXPECT_TRUE(queued.is_finished());
    ASSERT_TRUE(rig.renderer != nullptr);
    auto fresh = rig.engine.play_simple(dc, false, 1.0f, 0.0);
    rig.engine.submit_pending();
    EXPECT_EQ(rig.pull(1)[0].left, 0.25f);
    EXPECT_FALSE(fresh.is_finished());
}

TEST(Mixer, VoiceNeverWaitsForTheStateLock) {
    auto d = std::make_shared<DecodedSound>();
    d->rate = 48000;
    d->frames.assign(1000, {0.5f, 0.5f});
    auto state = std::make_shared<PlaybackState>();
    state->tween_target = 1.0f;
    MixSound voice(d, state, std::make_shared<FinishedFlag>(false), 0, 0, false, false);
    std::vector<StereoFrame> block(64);
    voice.render(block, 1.0 / 48000.0);

    // The worker holds the lock (a command half applied): the block plays on the last values.
    std::unique_lock held(state->mutex);
    std::atomic<bool> rendered{false};
    std::thread audio([&] {
        voice.render(block, 1.0 / 48000.0);
        rendered = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!rendered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool in_time = rendered.load();
    held.unlock();
    audio.join();
    ASSERT_TRUE(in_time) << "the audio thread waited for the state's lock";
    EXPECT_EQ(block[63].left, 0.5f);
    EXPECT_EQ(voice.position(), 128.0);
}

TEST(Mixer, SoundPlayedBetweenClearAndRenewFinishes) {
    auto dc = std::make_shared<DecodedSound>();
    dc->rate = 48000;
    dc->frames.assign(100, {0.25f, 0.25f});
    Rig rig(48000);
    rig.renderer.reset();  // the host pull cleared; no new mixer yet
    auto late = rig.engine.play_simple(dc, false, 1.0f, 0.0);
    rig.engine.submit_pending();
    EXPECT_TRUE(late.is_finished());  // a script waiting on it goes on
}

}  // namespace
}  // namespace ostrel::audio
