// Texture deswizzling (into a touched buffer, with its allocation, and interleaved with
// a memcpy of the same bytes at a cache-sized and the full side) and block decoding at
// one stripe and at all stripes, against a plain copy of the same bytes;
// JPEG decoding (into a reused image, and into a new one each time) against
// libjpeg-turbo, run once as is and once with JSIMD_FORCENONE=1 for its plain C paths.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "format/bntx.hpp"
#include "format/jpeg.hpp"
#include "par/stripes.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/jpeg_encoder.hpp"

namespace {

using namespace ostrel;
using format::BntxFormat;

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t r = rng();
        std::memcpy(&v[i], &r, 4);
    }
    return v;
}

// 0 = all processors, 1 = one stripe.
void set_stripes(const benchmark::State& state) { par::set_processor_override(size_t(state.range(0))); }

struct Swizzled {
    std::vector<uint8_t> source;
    uint64_t blocks_wide, blocks_high;
    uint32_t bytes_per_block;
};

// A side x side texture of noise in block-linear order, made once per format and side.
const Swizzled& swizzled(BntxFormat f, uint32_t side = 4096) {
    static std::map<std::pair<BntxFormat, uint32_t>, Swizzled> made;
    Swizzled& s = made[{f, side}];
    if (s.source.empty()) {
        const uint32_t b = format::bntx_block_size(f);
        s.blocks_wide = s.blocks_high = side / b;
        s.bytes_per_block = format::bntx_bytes_per_block(f);
        s.source = testing::swizzle_block_linear(noise(format::bntx_data_length(f, side, side), 1), s.blocks_wide,
                                                 s.blocks_high, s.bytes_per_block, 16);
    }
    return s;
}

// A plain copy of the swizzled bytes into an already-touched buffer: the reference of
// the deswizzle rows below.
void memcpy_bench(benchmark::State& state, BntxFormat f) {
    const auto& s = swizzled(f);
    std::vector<uint8_t> out(s.source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.source.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
void BM_MemcpyRgba8_4096(benchmark::State& state) { memcpy_bench(state, BntxFormat::Rgba8); }
void BM_MemcpyBc7Atlas_4096(benchmark::State& state) { memcpy_bench(state, BntxFormat::Bc7); }

// The plain zero-filled output alone: fresh pages for 64 MB.
void BM_AllocZeroed_4096(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> out(size_t(4096) * 4096 * 4);
        benchmark::DoNotOptimize(out.data());
    }
}

// The deswizzle into an already-touched buffer (the work itself).
void deswizzle_bench(benchmark::State& state, BntxFormat f) {
    set_stripes(state);
    const auto& s = swizzled(f);
    std::vector<uint8_t> out(s.blocks_wide * s.blocks_high * s.bytes_per_block, 1);
    for (auto _ : state) {
        format::deswizzle_into(out, s.source, s.blocks_wide, s.bytes_per_block, 16);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    par::set_processor_override(0);
}
void BM_DeswizzleRgba8_4096(benchmark::State& state) { deswizzle_bench(state, BntxFormat::Rgba8); }
void BM_DeswizzleBc7Atlas_4096(benchmark::State& state) { deswizzle_bench(state, BntxFormat::Bc7); }

// The deswizzle and a memcpy of the same bytes in every iteration, each on its own
// clock and in turns first: both meet the same memory traffic of the other cores, so
// their ratio holds from run to run where two rows run apart do not. range(1) is the
// side: one whose source and output fit the last-level cache together, and 4096. The
// row's time is the deswizzle's; memcpy_share is the memcpy's time over it.
void deswizzle_beside_memcpy(benchmark::State& state, BntxFormat f) {
    set_stripes(state);
    const auto& s = swizzled(f, uint32_t(state.range(1)));
    std::vector<uint8_t> out(s.source.size(), 1), copy(s.source.size(), 1);
    using Clock = std::chrono::steady_clock;
    double deswizzle_s = 0, memcpy_s = 0;
    bool deswizzle_first = true;
    const auto deswizzle = [&] {
        const auto t0 = Clock::now();
        format::deswizzle_into(out, s.source, s.blocks_wide, s.bytes_per_block, 16);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto plain_copy = [&] {
        const auto t0 = Clock::now();
        std::memcpy(copy.data(), s.source.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        double ours = 0;
        if (deswizzle_first) {
            ours = deswizzle();
            memcpy_s += plain_copy();
        } else {
            memcpy_s += plain_copy();
            ours = deswizzle();
        }
        deswizzle_first = !deswizzle_first;
        deswizzle_s += ours;
        state.SetIterationTime(ours);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["memcpy_ms"] = memcpy_s * 1e3 / double(state.iterations());
    state.counters["memcpy_share"] = memcpy_s / deswizzle_s;
    par::set_processor_override(0);
}
void BM_DeswizzleBesideMemcpyRgba8(benchmark::State& state) { deswizzle_beside_memcpy(state, BntxFormat::Rgba8); }
void BM_DeswizzleBesideMemcpyBc7(benchmark::State& state) { deswizzle_beside_memcpy(state, BntxFormat::Bc7); }

// The same including the allocation of the output, as the file reader runs it.
void deswizzle_alloc_bench(benchmark::State& state, BntxFormat f) {
    set_stripes(state);
    const auto& s = swizzled(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(format::deswizzle_parallel(s.source, s.blocks_wide, s.blocks_high, s.bytes_per_block, 16));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.blocks_wide * s.blocks_high * s.bytes_per_block));
    par::set_processor_override(0);
}
void BM_DeswizzleAllocRgba8_4096(benchmark::State& state) { deswizzle_alloc_bench(state, BntxFormat::Rgba8); }
void BM_DeswizzleAllocBc7Atlas_4096(benchmark::State& state) { deswizzle_alloc_bench(state, BntxFormat::Bc7); }

// Random block bytes: for BC7 every mode occurs (mode 0 in half of the blocks).
void decode_bench(benchmark::State& state, BntxFormat f) {
    set_stripes(state);
    format::BntxTexture t;
    t.format = f;
    t.width = t.height = 2048;
    t.data = noise(format::bntx_data_length(f, t.width, t.height), 2);
    for (auto _ : state) benchmark::DoNotOptimize(format::decode_bntx_pixels(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * t.width * t.height);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(t.width) * t.height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    par::set_processor_override(0);
}
void BM_DecodeBc1_2048(benchmark::State& state) { decode_bench(state, BntxFormat::Bc1); }
void BM_DecodeBc7_2048(benchmark::State& state) { decode_bench(state, BntxFormat::Bc7); }

// A 32x32 texture, as small part images are: the stripe runner's fixed
// cost against the work itself, at one stripe and at all processors.
void BM_DecodeBc1_32(benchmark::State& state) {
    set_stripes(state);
    format::BntxTexture t;
    t.format = BntxFormat::Bc1;
    t.width = t.height = 32;
    t.data = noise(format::bntx_data_length(t.format, t.width, t.height), 4);
    for (auto _ : state) benchmark::DoNotOptimize(format::decode_bntx_pixels(t));
    par::set_processor_override(0);
}

const std::vector<uint8_t>& jpeg_1080p() {
    static std::vector<uint8_t> file = [] {
        const int w = 1920, h = 1080;
        std::vector<uint8_t> px(size_t(w) * h * 3);
        std::mt19937 rng(3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(size_t(y) * w + x) * 3 + c] = uint8_t((x * (c + 1) / 9 + y / 5 + (x / 60 + y / 40) % 3 * 40 +
                                                               int(rng() % 9)) & 255);
        return testing::encode_baseline_jpeg(w, h, px);
    }();
    return file;
}

// Our decoder into one image whose buffer serves every decode, as the references'
// output buffer does.
void BM_JpegOurs_1080p(benchmark::State& state) {
    const auto& file = jpeg_1080p();
    format::JpegImage img;
    for (auto _ : state) {
        if (auto done = format::decode_jpeg_into(file, img); !done) {
            state.SkipWithError(done.error().chain().c_str());
            break;
        }
        benchmark::DoNotOptimize(img.pixels.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(1920.0 * 1080 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same with a new output on every decode.
void BM_JpegOursAlloc_1080p(benchmark::State& state) {
    const auto& file = jpeg_1080p();
    for (auto _ : state) {
        auto img = format::decode_jpeg(file);
        if (!img) {
            state.SkipWithError(img.error().chain().c_str());
            break;
        }
        benchmark::DoNotOptimize(img);
    }
    state.counters["Mpixel/s"] = benchmark::Counter(1920.0 * 1080 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// One libjpeg-turbo decode to RGB with its accurate integer IDCT.
void turbo_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * 1920 * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void BM_JpegLibjpegTurbo_1080p(benchmark::State& state) {
    const auto& file = jpeg_1080p();
    std::vector<uint8_t> out(1920 * 1080 * 3);
    for (auto _ : state) {
        turbo_decode(file, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(1920.0 * 1080 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same with libjpeg-turbo's plain C paths. It decides on SIMD once per thread, at
// its first use, from JSIMD_FORCENONE; so the loop runs on a thread of its own that
// sees the variable at that first use, while the calling thread (the run above) never
// does.
void BM_JpegLibjpegTurboScalar_1080p(benchmark::State& state) {
    const auto& file = jpeg_1080p();
    std::vector<uint8_t> out(1920 * 1080 * 3);
    setenv("JSIMD_FORCENONE", "1", 1);
    std::thread runner([&] {
        turbo_decode(file, out);
        unsetenv("JSIMD_FORCENONE");
        for (auto _ : state) {
            turbo_decode(file, out);
            benchmark::DoNotOptimize(out.data());
        }
    });
    runner.join();
    state.counters["Mpixel/s"] = benchmark::Counter(1920.0 * 1080 * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_MemcpyRgba8_4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllocZeroed_4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeswizzleRgba8_4096)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeswizzleAllocRgba8_4096)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Sides of 1024 (RGBA8, 4 MiB) and 2048 (BC7, 4 MiB): source and output in the cache.
BENCHMARK(BM_DeswizzleBesideMemcpyRgba8)->ArgNames({"stripes_1_or_all_0", "side"})->ArgsProduct({{1, 0}, {1024, 4096}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeswizzleBesideMemcpyBc7)->ArgNames({"stripes_1_or_all_0", "side"})->ArgsProduct({{1, 0}, {2048, 4096}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBc7Atlas_4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeswizzleBc7Atlas_4096)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeswizzleAllocBc7Atlas_4096)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBc1_2048)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBc7_2048)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBc1_32)->ArgName("stripes_1_or_all_0")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_JpegOurs_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegOursAlloc_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLibjpegTurbo_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLibjpegTurboScalar_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
