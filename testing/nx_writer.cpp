/*
 * Compresses data with zlib in one call and can put an NX header before the result. The size
 * overrides change only header fields, never the payload, so the two can disagree.
 */
#include "testing/nx_writer.hpp"

#include <zlib.h>

#include <stdexcept>

namespace ostrel::testing {

std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> data, format::DeflateWrapper wrapper, int level) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib write a gzip wrapper instead.
    const int bits = wrapper == format::DeflateWrapper::Zlib ? 15 : 31;
    if (deflateInit2(&zs, level, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Sized for the worst case, so a single Z_FINISH call can complete the stream.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())) + 32);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const size_t produced = out.size() - zs.avail_out;
    deflateEnd(&zs);
    // Tested after deflateEnd, so zlib's state is released before a throw as well.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(produced);
    return out;
}

std::vector<uint8_t> write_nx(std::span<const uint8_t> data, format::DeflateWrapper wrapper,
                              std::optional<uint32_t> declared_size, std::optional<uint32_t> compressed_size, int level) {
    const std::vector<uint8_t> payload = deflate_bytes(data, wrapper, level);
    std::vector<uint8_t> out = {'N', 'X', uint8_t(wrapper == format::DeflateWrapper::Zlib ? 'C' : 'G'), 'X'};
    const auto put32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
    };
    put32(declared_size.value_or(uint32_t(data.size())));
    put32(compressed_size.value_or(uint32_t(payload.size())));
    put32(0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace ostrel::testing
