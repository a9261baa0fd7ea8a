// Audio hot paths: the mixer's render of a host block with 1..128 resampled voices
// (44.1 kHz data into a 48 kHz output), with the worst block time, beside libswresample
// resampling as many voices (where it is installed); and the time the
// music loader takes to its first window of a long Opus track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/codec.hpp"
#include "audio/engine.hpp"
#include "audio/host_pull.hpp"
#include "testing/opus_container_writer.hpp"

#if defined(OSTREL_BENCH_HAS_SWRESAMPLE)
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#endif

namespace {

using namespace ostrel::audio;

void BM_host_pull_render(benchmark::State& state) {
    const int voices = int(state.range(0));
    host_pull_clear();
    host_pull_configure(true, 48000);
    AudioEngine engine;
    auto data = std::make_shared<DecodedSound>();
    data->rate = 44100;
    data->frames.resize(44100);
    for (size_t i = 0; i < data->frames.size(); ++i) {
        float v = 0.2f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 44100.0));
        data->frames[i] = {v, v};
    }
    std::vector<SoundHandle> handles;
    for (int v = 0; v < voices; ++v)
        handles.push_back(engine.play_with_params(data, {0.5f, 1.0f, v % 2 ? 0.3f : -0.3f}, true, 1, 0.0));
    engine.submit_pending();

    // The host asks for 256 frames (one mixing block) per call here, so that each call's
    // time is one block's.
    constexpr size_t kFrames = 256;
    std::vector<int16_t> out(2 * kFrames);
    double worst_block_ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = host_pull_render(out.data(), out.size(), false);
        auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        worst_block_ns = std::max(worst_block_ns, ns);
        benchmark::DoNotOptimize(r);
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block_us"] = worst_block_ns / 1000.0;
    state.counters["budget_ns_per_frame"] = 1e9 / 48000.0;
    host_pull_clear();
}
BENCHMARK(BM_host_pull_render)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

#if defined(OSTREL_BENCH_HAS_SWRESAMPLE)
// The reference: libswresample (its default filter) taking `voices` stereo float voices
// from 44.1 kHz to 48 kHz, one context per voice, 256 output frames of each per
// iteration, the input fed as a voice's position advances.
void BM_swresample_voices(benchmark::State& state) {
    const size_t voices = size_t(state.range(0));
    constexpr size_t kFrames = 256;
    constexpr int kInRate = 44100, kOutRate = 48000;
    std::vector<float> source(2 * kInRate);
    for (size_t i = 0; i < kInRate; ++i)
        source[2 * i] = source[2 * i + 1] = 0.2f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / kInRate));
    std::vector<SwrContext*> contexts;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    for (size_t v = 0; v < voices; ++v) {
        SwrContext* ctx = nullptr;
        if (swr_alloc_set_opts2(&ctx, &stereo, AV_SAMPLE_FMT_FLT, kOutRate, &stereo, AV_SAMPLE_FMT_FLT, kInRate, 0,
                                nullptr) < 0 ||
            swr_init(ctx) < 0) {
            swr_free(&ctx);
            for (SwrContext*& c : contexts) swr_free(&c);
            state.SkipWithError("swr_init failed");
            return;
        }
        contexts.push_back(ctx);
    }
    // Room for the frames a call may give beyond the block (the input comes in whole frames).
    std::vector<float> out(2 * (kFrames + 64));
    uint64_t block = 0, read = 0, produced = 0;
    for (auto _ : state) {
        // The input frames that bring the total to this block's end, at the rate ratio.
        const uint64_t until = (block + 1) * kFrames * kInRate / kOutRate;
        const int take = int(until - read);
        const size_t at = size_t(read % kInRate);
        const bool wraps = at + size_t(take) > kInRate;
        for (SwrContext* ctx : contexts) {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(source.data() + 2 * (wraps ? 0 : at));
            uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
            produced += uint64_t(swr_convert(ctx, &o, int(kFrames + 64), &in, take));
        }
        read = until;
        ++block;
        benchmark::DoNotOptimize(out.data());
    }
    for (SwrContext*& c : contexts) swr_free(&c);
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_voice_block"] = double(produced) / double(std::max<uint64_t>(block * voices, 1));
}
BENCHMARK(BM_swresample_voices)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
#endif

const std::vector<uint8_t>& long_track() {
    static const std::vector<uint8_t> bytes = [] {
        ostrel::testing::OpusContainerParams params;
        params.rate = 48000;
        params.channels = 2;
        const size_t frames = 48000 * 30;
        params.samples.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            float v = 0.3f * float(std::sin(2 * std::numbers::pi * 330.0 * double(i) / 48000.0));
            params.samples[2 * i] = v;
            params.samples[2 * i + 1] = -v;
        }
        return ostrel::testing::write_opus_container(params).bytes;
    }();
    return bytes;
}

// The first window of a 30 s track, at its start and 20 s in (with the pre-roll).
void BM_opus_first_window(benchmark::State& state) {
    const auto& bytes = long_track();
    const uint64_t start = uint64_t(state.range(0));
    for (auto _ : state) {
        auto w = opus_container_decode_window(bytes, start, start + 48000);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_opus_first_window)->Arg(0)->Arg(960000)->Unit(benchmark::kMillisecond);

void BM_opus_whole_track(benchmark::State& state) {
    const auto& bytes = long_track();
    for (auto _ : state) {
        auto w = opus_container_decode(bytes);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_opus_whole_track)->Unit(benchmark::kMillisecond);

}  // namespace
