// Decompression speed of the story and archive streams: MZX0 against a memcpy of the
// same output size, and the NX inflater against plain zlib on the same data.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/mzx.hpp"
#include "format/nx.hpp"
#include "testing/mzx_writer.hpp"
#include "testing/nx_writer.hpp"
#include "testing/scene_script_writer.hpp"

namespace {

// 4 MiB (4,194,304 bytes): the exact unpacked size, and the byte count behind each row's
// throughput.
constexpr size_t kInputSize = 4 << 20;

// Scene-script-like text: commands, message references, labels and line breaks.
const std::vector<uint8_t>& script_input() {
    static const std::vector<uint8_t> data = [] {
        // The fixed seed gives the same numbers on every run, so speeds and the ratio are measured
        // on the same data.
        std::mt19937 rng(42);
        ostrel::testing::SceneScriptWriter w;
        const char* cmds[] = {"BGLD", "MSAD", "WAIT", "SELR", "SEPL", "BGMP", "CHLD", "FADE"};
        int n = 0;
        while (w.text().size() < kInputSize) {
            // 0 writes a message, 1 a label, and 2 or 3 a command, so about half of the entries
            // are commands.
            switch (rng() % 4) {
                case 0: w.message(fmt::format("{}", 10000 + n), fmt::format("line {}", rng() % 1000)); break;
                case 1: w.label(fmt::format("L{}", n), "ZLABEL"); break;
                default:
                    w.command(cmds[rng() % 8], {std::to_string(rng() % 64), std::to_string(rng() % 4096), "0"});
            }
            ++n;
        }
        std::vector<uint8_t> out(w.text().begin(), w.text().end());
        // The loop stops only once the text has reached kInputSize, so this cuts the excess,
        // possibly in the middle of an entry.
        out.resize(kInputSize);
        // The XOR maps each byte value to one other (0x42 becomes 0xBD), so repeated strings stay
        // repeated and compress as the plain text would.
        for (auto& b : out) b ^= 0xFF;  // stored scrambled, as in the archives
        return out;
    }();
    return data;
}

void BM_MzxDecompress(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the packing is done once.
    static const std::vector<uint8_t> packed = ostrel::testing::mzx_compress(script_input());
    for (auto _ : state) {
        auto out = ostrel::format::mzx_decompress(packed);
        benchmark::DoNotOptimize(out->data());
    }
    // Counts unpacked bytes, not packed ones, so the rate compares directly with the memcpy row.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputSize));
    state.counters["ratio"] = double(kInputSize) / double(packed.size());
}
BENCHMARK(BM_MzxDecompress)->Unit(benchmark::kMillisecond);

void BM_MemcpyOutput(benchmark::State& state) {
    const auto& src = script_input();
    for (auto _ : state) {
        // Allocated and zero-filled in every pass, so the row times a fresh output buffer plus the
        // copy.
        std::vector<uint8_t> out(src.size());
        std::memcpy(out.data(), src.data(), src.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputSize));
}
BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& nx_input() {
    // The zlib wrapper is needed by BM_ZlibUncompress: uncompress() expects that header and
    // checksum and would reject a raw deflate stream.
    static const std::vector<uint8_t> nx = ostrel::testing::write_nx(script_input(), ostrel::format::DeflateWrapper::Zlib);
    return nx;
}

void BM_NxInflate(benchmark::State& state) {
    for (auto _ : state) {
        auto out = ostrel::format::nx_inflate(nx_input());
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputSize));
}
BENCHMARK(BM_NxInflate)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const auto& nx = nx_input();
    for (auto _ : state) {
        std::vector<uint8_t> out(kInputSize);
        // Capacity on entry, bytes written on return, so it is set again for every call.
        uLongf len = uLongf(out.size());
        // The zlib stream begins after the first 16 bytes of the NX data.
        const int rc = uncompress(out.data(), &len, nx.data() + 16, uLong(nx.size() - 16));
        if (rc != Z_OK) state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputSize));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
