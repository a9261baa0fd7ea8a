// Container Opus decoding over libopus.

#include "audio/codec.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <opus.h>

namespace ostrel::audio {

namespace {

uint64_t sat_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::unexpected<Error> opus_failure(const char* function, int code) {
    return fail("{} failed: {} ({})", function, opus_strerror(code), code);
}

struct DecoderDeleter {
    void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};

}  // namespace

Result<std::pair<uint64_t, DecodedSound>> opus_container_decode_window(Bytes bytes, uint64_t start, uint64_t end,
                                                                        const std::function<bool()>& stop_requested) {
    const uint64_t size = bytes.size();
    if (size < 4) return fail("truncated");
    if (load_u32le(bytes.data()) != kOpusHeaderChunk) return fail("not a Nintendo Opus file");
    if (size < 32) return fail("truncated");
    const uint32_t channels = bytes[9];
    const uint32_t rate = load_u32le(bytes.data() + 12);
    const uint64_t data_chunk = load_u32le(bytes.data() + 16);
    const uint64_t pre_skip = load_u32le(bytes.data() + 28);
    if (data_chunk + 4 > size) return fail("truncated");
    if (load_u32le(bytes.data() + data_chunk) != kOpusDataChunk) return fail("Nintendo Opus data chunk missing");
    if (data_chunk + 8 > size) return fail("truncated");
    const uint64_t data_size = load_u32le(bytes.data() + data_chunk + 4);

    const uint64_t window_a = sat_add(start, pre_skip);
    const uint64_t window_b = sat_add(end, pre_skip);
    const uint64_t packets_end = std::min(data_chunk + 8 + data_size, size);

    // Pre-roll: skip whole packets that end at least a second before the window, so
    // that about one second is decoded ahead of it to settle the decoder.
    uint64_t pos = data_chunk + 8;
    uint64_t decoded_pos = 0;  // samples per channel before the packet at `pos`
    if (window_a > rate) {
        const uint64_t skip_limit = window_a - rate;
        while (pos < packets_end) {
            if (pos + 8 > packets_end) return fail("truncated");  // the data ends inside a packet header
            uint64_t len = load_u32be(bytes.data() + pos);
            if (pos + 8 + len > size) break;
            int n = opus_packet_get_nb_samples(bytes.data() + pos + 8, opus_int32(std::min<uint64_t>(len, INT32_MAX)),
                                               opus_int32(rate));
            if (n < 0) return opus_failure("opus_packet_get_nb_samples", n);
            if (decoded_pos + uint64_t(n) > skip_limit) break;
            decoded_pos += uint64_t(n);
            pos += 8 + len;
        }
    }

    const int decoder_channels = channels == 1 ? 1 : 2;
    int error = OPUS_OK;
    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder(
        opus_decoder_create(opus_int32(std::min<uint32_t>(rate, INT32_MAX)), decoder_channels, &error));
    if (!decoder || error != OPUS_OK) return opus_failure("opus_decoder_create", error);

    // One buffer for the longest packet (120 ms at 48 kHz) per declared channel.
    std::vector<float> buffer(size_t(5760) * std::max<uint32_t>(1, channels));
    const int frame_size = int(buffer.size() / size_t(decoder_channels));

    DecodedSound out;
    out.rate = rate;
    out.mono_source = channels == 1;
    // The frames kept, counted from the packets' headers first: the sound is made at its
    // size, not grown to up to twice it (a whole track of music is megabytes).
    uint64_t kept = 0;
    for (uint64_t at = pos, p = decoded_pos; at + 8 <= packets_end && p < window_b;) {
        const uint64_t len = load_u32be(bytes.data() + at);
        if (at + 8 + len > size) break;
        const int n = opus_packet_get_nb_samples(bytes.data() + at + 8, opus_int32(std::min<uint64_t>(len, INT32_MAX)),
                                                 opus_int32(rate));
        if (n < 0) break;  // the decoding below reports it
        const uint64_t from = std::max(p, window_a), to = std::min(p + uint64_t(n), window_b);
        if (to > from) kept += to - from;
        p += uint64_t(n);
        at += 8 + len;
    }
    out.frames.reserve(size_t(kept));
    while (pos + 8 <= packets_end && decoded_pos < window_b) {
        if (stop_requested && stop_requested()) return fail("stopped");
        uint64_t len = load_u32be(bytes.data() + pos);
        if (pos + 8 + len > size) break;  // a file that simply ends early
        int n = opus_decode_float(decoder.get(), bytes.data() + pos + 8, opus_int32(std::min<uint64_t>(len, INT32_MAX)),
                                  buffer.data(), frame_size, 0);
        if (n < 0) return opus_failure("opus_decode_float", n);
        pos += 8 + len;
        const uint64_t p = decoded_pos;
        decoded_pos += uint64_t(n);
        uint64_t keep_from = std::max(p, window_a);
        uint64_t keep_to = std::min(decoded_pos, window_b);
        for (uint64_t s = keep_from; s < keep_to; ++s) {
            size_t i = size_t(s - p);
            if (decoder_channels == 1) {
                float v = buffer[i] * 0.70710677f;
                out.frames.push_back({v, v});
            } else {
                out.frames.push_back({buffer[2 * i] * 0.68f, buffer[2 * i + 1] * 0.68f});
            }
        }
    }
    return std::pair{start, std::move(out)};
}

Result<DecodedSound> opus_container_decode(Bytes bytes, const std::function<bool()>& stop_requested) {
    auto [window_start, sound] =
        TRY(opus_container_decode_window(bytes, 0, std::numeric_limits<uint64_t>::max(), stop_requested));
    return std::move(sound);
}

}  // namespace ostrel::audio
