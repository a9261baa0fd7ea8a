// Movie hot paths: the conversion of one 1080p picture to RGBA on 1, 2 and all (up to
// 8) stripes, beside a memcpy of the same 8,294,400 output bytes, libswscale's
// conversion of the same picture (where it is installed) and the 33 ms a picture may
// take at 30 fps; and decoding plus conversion of a real fixture movie
// through the codec thread, in pictures per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "movie/decoder.hpp"
#include "movie/picture_rows.hpp"
#include "movie/startup.hpp"
#include "par/stripes.hpp"
#include "testing/movie_fixture.hpp"

#if defined(OSTREL_BENCH_HAS_SWSCALE)
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

using namespace ostrel::movie;

constexpr double kBudgetMs = 1000.0 / 30.0;

ScratchPlanes picture_planes() {
    ScratchPlanes p;
    p.luma.resize(size_t(kMovieWidth) * kMovieHeight);
    p.chroma.resize(size_t(kMovieWidth) * (kMovieHeight / 2));
    for (size_t i = 0; i < p.luma.size(); ++i) p.luma[i] = uint8_t(16 + (i * 7 + i / kMovieWidth) % 220);
    for (size_t i = 0; i < p.chroma.size(); ++i) p.chroma[i] = uint8_t(64 + (i * 13) % 128);
    return p;
}

// The picture converted one pixel pair at a time, row by row: each row's own chroma row
// and the neighbour it leans to (the edge row standing in beyond the picture).
std::vector<uint8_t> plain_conversion(const ScratchPlanes& p) {
    std::vector<uint8_t> out(kMovieFrameBytes);
    const uint32_t chroma_rows = kMovieHeight / 2;
    for (uint32_t y = 0; y < kMovieHeight; ++y) {
        const uint32_t c = y / 2;
        const uint32_t n = (y & 1) ? std::min(c + 1, chroma_rows - 1) : (y < 2 ? 0 : c - 1);
        yuv_row_to_rgba_plain(p.luma.data() + size_t(y) * kMovieWidth, p.chroma.data() + size_t(c) * kMovieWidth,
                              p.chroma.data() + size_t(n) * kMovieWidth, kMovieWidth,
                              out.data() + size_t(y) * kMovieWidth * 4);
    }
    return out;
}

void BM_picture_conversion(benchmark::State& state) {
    const ScratchPlanes planes = picture_planes();
    const size_t workers = state.range(0) == 0 ? kMaxConversionWorkers : size_t(state.range(0));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        yuv420_to_rgba(planes, kMovieWidth, kMovieHeight, out, workers);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != plain_conversion(planes)) {
        state.SkipWithError("the conversion differs from the plain one of the same picture");
        return;
    }
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["stripes"] = double(std::min(workers, ostrel::par::stripe_workers(kMovieHeight / 2)));
}
BENCHMARK(BM_picture_conversion)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: copying the output's bytes once.
void BM_picture_memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kMovieFrameBytes, 7), to(kMovieFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kMovieFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_picture_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(OSTREL_BENCH_HAS_SWSCALE)
// The reference: libswscale's conversion of the same semi-planar picture to RGBA, on
// one thread. `full_chroma` asks it for chroma interpolated across columns too, as the
// engine's conversion does; without it each pixel pair shares its column pair's chroma.
void sws_bench(benchmark::State& state, bool full_chroma) {
    const ScratchPlanes planes = picture_planes();
    const int flags = SWS_BILINEAR | (full_chroma ? SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND : 0);
    SwsContext* ctx = sws_getContext(int(kMovieWidth), int(kMovieHeight), AV_PIX_FMT_NV12, int(kMovieWidth),
                                     int(kMovieHeight), AV_PIX_FMT_RGBA, flags, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    std::vector<uint8_t> out(kMovieFrameBytes);
    const uint8_t* src[4] = {planes.luma.data(), planes.chroma.data(), nullptr, nullptr};
    const int src_stride[4] = {int(kMovieWidth), int(kMovieWidth), 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {int(kMovieWidth) * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, src, src_stride, 0, int(kMovieHeight), dst, dst_stride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    state.counters["budget_ms"] = kBudgetMs;
}
void BM_picture_swscale(benchmark::State& state) { sws_bench(state, false); }
void BM_picture_swscale_full_chroma(benchmark::State& state) { sws_bench(state, true); }
BENCHMARK(BM_picture_swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_picture_swscale_full_chroma)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

const std::string& fixture_path() {
    static const std::string path = [] {
        ostrel::testing::MovieFixtureSpec spec;
        spec.frames = 60;
        spec.channels = 0;
        auto bytes = ostrel::testing::encode_fixture_movie(spec);
        auto p = std::filesystem::temp_directory_path() / "ostrel-bench-movie.mp4";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }();
    return path;
}

// The whole pipeline of the fixture (60 pictures of 1080p): start-up, decoding and
// conversion, the pictures taken as fast as they come.
void BM_decode_and_convert(benchmark::State& state) {
    const std::string& path = fixture_path();
    size_t pictures = 0;
    for (auto _ : state) {
        auto rx = spawn_pipeline(path, false, std::make_shared<MovieFramePool>(), 0.0f, 0.0f);
        auto started = rx->recv_timeout(std::chrono::seconds(20));
        if (!started || !*started) {
            state.SkipWithError("the fixture did not start");
            return;
        }
        while (auto frame = (*started)->frames.recv_timeout(std::chrono::seconds(20))) ++pictures;
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["needed_per_s"] = 30;
}
BENCHMARK(BM_decode_and_convert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
