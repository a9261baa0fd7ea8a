#include "format/nx.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/bytes.hpp"

namespace ostrel::format {
namespace {

// Deflate cannot expand data by more than about 1032:1, so a declared size beyond
// that is a lie and is not worth reserving for.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr size_t kInputChunk = 32768;
constexpr size_t kMinGrow = 65536;
// An NX stream may inflate to a little more than its header declares, never to more
// than this beyond it.
constexpr uint64_t kNxSlack = 65536;

// The inflater's loop over the whole input: `room(produced, false)` gives where the output
// goes once `produced` bytes were written (an empty room ends the run there, without
// error), and `room(produced, true)` tells the end of the run.
template <class Room>
Result<void> run_inflater(std::span<const uint8_t> input, DeflateWrapper wrapper, Room&& room) {
    z_stream zs{};
    const int window_bits = wrapper == DeflateWrapper::Zlib ? 15 : 15 + 16;
    if (inflateInit2(&zs, window_bits) != Z_OK) return fail("inflate: cannot initialise the inflater");
    uint64_t produced = 0;
    size_t consumed = 0;
    int rc = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && consumed < input.size()) {
            const size_t chunk = std::min(kInputChunk, input.size() - consumed);
            zs.next_in = const_cast<Bytef*>(input.data() + consumed);
            zs.avail_in = uInt(chunk);
            consumed += chunk;
        }
        const std::span<uint8_t> out = room(produced, false);
        if (out.empty()) break;
        const size_t size = std::min<size_t>(out.size(), std::numeric_limits<uInt>::max());
        zs.next_out = out.data();
        zs.avail_out = uInt(size);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += size - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed == input.size()) {
            inflateEnd(&zs);
            return fail("inflate: unexpected end of stream");
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::string msg = zs.msg ? zs.msg : fmt::format("error {}", rc);
            inflateEnd(&zs);
            return fail("inflate: {}", msg);
        }
        if (rc == Z_OK && zs.avail_in == 0 && consumed == input.size() && zs.avail_out != 0) {
            // Everything was fed and there was room left, yet the stream is not done.
            inflateEnd(&zs);
            return fail("inflate: unexpected end of stream");
        }
    }
    room(produced, true);
    inflateEnd(&zs);
    return {};
}

}  // namespace

Result<std::vector<uint8_t>> inflate_stream(std::span<const uint8_t> input, DeflateWrapper wrapper,
                                            uint64_t reserve_hint, uint64_t max_output) {
    std::vector<uint8_t> out;
    const uint64_t bound = uint64_t(input.size()) * kMaxDeflateRatio + 64;
    // One byte past the cap is produced at most, so the caller can tell a larger stream.
    const uint64_t cap = max_output == std::numeric_limits<uint64_t>::max() ? max_output : max_output + 1;
    out.resize(size_t(std::min({reserve_hint, bound, cap})));
    uint64_t written = 0;
    TRY(run_inflater(input, wrapper, [&](uint64_t produced, bool done) -> std::span<uint8_t> {
        written = produced;
        if (done || produced == cap) return {};
        if (produced == out.size())
            out.resize(size_t(std::min<uint64_t>(out.size() + std::max(kMinGrow, out.size() / 2), cap)));
        return std::span(out).subspan(size_t(produced));
    }));
    out.resize(size_t(written));
    return out;
}

Result<std::vector<std::vector<uint8_t>>> inflate_ranges(std::span<const uint8_t> input, DeflateWrapper wrapper,
                                                         std::span<const ByteRange> ranges) {
    const auto range_end = [](const ByteRange& r) { return r.offset + std::min(r.length, UINT64_MAX - r.offset); };
    std::vector<std::vector<uint8_t>> kept(ranges.size());
    uint64_t end = 0;
    for (const ByteRange& r : ranges) end = std::max(end, range_end(r));
    if (end == 0) return kept;
    std::vector<uint8_t> scratch(kMinGrow);
    uint64_t seen = 0;  // the stream's offset of the scratch buffer's first byte
    TRY(run_inflater(input, wrapper, [&](uint64_t produced, bool done) -> std::span<uint8_t> {
        // The bytes just inflated, [seen, produced), go to the ranges they fall in.
        for (size_t i = 0; i < ranges.size(); ++i) {
            const uint64_t from = std::max(seen, ranges[i].offset);
            const uint64_t to = std::min(produced, range_end(ranges[i]));
            if (from >= to) continue;
            if (kept[i].empty()) kept[i].reserve(size_t(std::min<uint64_t>(ranges[i].length, end)));
            const uint8_t* p = scratch.data() + (from - seen);
            kept[i].insert(kept[i].end(), p, p + (to - from));
        }
        seen = produced;
        if (done || produced >= end) return {};
        return scratch;
    }));
    return kept;
}

bool is_nx_magic(std::span<const uint8_t> b) {
    return b.size() >= 4 && b[0] == 'N' && b[1] == 'X' && (b[2] == 'C' || b[2] == 'G') && b[3] == 'X';
}

Result<std::vector<uint8_t>> nx_inflate(std::span<const uint8_t> bytes) {
    if (!is_nx_magic(bytes)) return fail("not an NX stream");
    if (bytes.size() < 16) return fail("truncated NX header");
    const uint32_t declared = load_u32le(bytes.data() + 4);
    const uint64_t compressed = load_u32le(bytes.data() + 8);
    const size_t end = size_t(std::min<uint64_t>(16 + compressed, bytes.size()));
    const auto payload = bytes.subspan(16, end - 16);
    const uint64_t limit = uint64_t(declared) + kNxSlack;
    auto out = TRY(inflate_stream(payload, bytes[2] == 'C' ? DeflateWrapper::Zlib : DeflateWrapper::Gzip, declared,
                                  limit));
    if (out.size() > limit) return fail("NX larger than declared");
    return out;
}

Result<std::vector<std::vector<uint8_t>>> nx_inflate_ranges(std::span<const uint8_t> bytes,
                                                            std::span<const ByteRange> ranges) {
    if (!is_nx_magic(bytes)) return fail("not an NX stream");
    if (bytes.size() < 16) return fail("truncated NX header");
    const uint64_t compressed = load_u32le(bytes.data() + 8);
    const size_t end = size_t(std::min<uint64_t>(16 + compressed, bytes.size()));
    return inflate_ranges(bytes.subspan(16, end - 16), bytes[2] == 'C' ? DeflateWrapper::Zlib : DeflateWrapper::Gzip,
                          ranges);
}

}  // namespace ostrel::format
