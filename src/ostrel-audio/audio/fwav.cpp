// Wave decoding: 8-bit and 16-bit PCM and 4-bit DSP ADPCM into stereo float frames.

#include <algorithm>
#include <array>

#include "base/numeric.hpp"
#include "audio/bfsar.hpp"

namespace ostrel::audio {

std::vector<float> pcm8_decode_channel(Bytes data, uint64_t frames) {
    std::vector<float> out(frames, 0.0f);
    uint64_t n = std::min<uint64_t>(frames, data.size());
    for (uint64_t i = 0; i < n; ++i) out[i] = float(int8_t(data[i])) / 128.0f;
    return out;
}

std::vector<float> pcm16_decode_channel(Bytes data, uint64_t frames) {
    std::vector<float> out(frames, 0.0f);
    uint64_t n = std::min<uint64_t>(frames, data.size() / 2);
    for (uint64_t i = 0; i < n; ++i) out[i] = float(int16_t(load_u16le(data.data() + 2 * i))) / 32768.0f;
    return out;
}

std::vector<float> dsp_adpcm_decode_channel(Bytes data, uint64_t frames, std::span<const int16_t, 16> coefficients,
                                            int16_t history1, int16_t history2) {
    std::vector<float> out;
    out.reserve(std::min<uint64_t>(frames, (data.size() + 7) / 8 * 14));
    int32_t s1 = history1, s2 = history2;
    for (size_t frame = 0; frame < data.size() && out.size() < frames; frame += 8) {
        size_t frame_len = std::min<size_t>(8, data.size() - frame);
        if (frame_len < 2) break;  // a lone header byte holds no samples
        uint8_t header = data[frame];
        unsigned pair = (header >> 4) & 7;
        unsigned scale = header & 0xF;
        int32_t c1 = coefficients[2 * pair];
        int32_t c2 = coefficients[2 * pair + 1];
        for (size_t b = 1; b < frame_len && out.size() < frames; ++b) {
            for (int half = 0; half < 2 && out.size() < frames; ++half) {
                int32_t nibble = half == 0 ? (data[frame + b] >> 4) : (data[frame + b] & 0xF);
                if (nibble >= 8) nibble -= 16;
                // The sum may pass the 32-bit range on hostile data: it wraps as the
                // decoder's 32-bit arithmetic does, then the result is clamped.
                int32_t v = wrap_mul<int32_t>(wrap_mul<int32_t>(nibble, int32_t(1) << scale), 2048);
                v = wrap_add(v, wrap_mul(c1, s1));
                v = wrap_add(v, wrap_mul(c2, s2));
                v = wrap_add<int32_t>(v, 1024);
                int32_t s = std::clamp<int32_t>(v >> 11, -32768, 32767);
                out.push_back(float(s) / 32768.0f);
                s2 = s1;
                s1 = s;
            }
        }
    }
    return out;
}

std::vector<StereoFrame> fwav_channels_to_frames(std::span<const std::vector<float>> channels, uint64_t frames) {
    std::vector<StereoFrame> out(frames);
    if (channels.empty()) return out;
    const auto& c0 = channels[0];
    if (channels.size() == 1) {
        for (uint64_t i = 0; i < frames; ++i) {
            float v = i < c0.size() ? c0[i] * 0.70710677f : 0.0f;
            out[i] = {v, v};
        }
        return out;
    }
    const auto& c1 = channels[1];
    for (uint64_t i = 0; i < frames; ++i)
        out[i] = {i < c0.size() ? c0[i] : 0.0f, i < c1.size() ? c1[i] : 0.0f};
    return out;
}

Result<DecodedSound> fwav_decode(Bytes bytes) {
    BlockTable blocks = TRY(bfsar_read_block_table(bytes, "FWAV"));
    auto info = blocks.find(kBlockWaveInfo);
    if (info == blocks.end()) return fail("FWAV INFO missing");
    auto data = blocks.find(kBlockWaveData);
    if (data == blocks.end()) return fail("FWAV DATA missing");
    uint64_t i0 = info->second.offset;
    if (!range_ok(bytes.size(), i0 + 8, 2)) return std::unexpected(bfsar_range_error());
    uint8_t encoding = bytes[i0 + 8];
    uint8_t loop_flag = bytes[i0 + 9];
    uint32_t rate = TRY(bfsar_read_u32(bytes, i0 + 12));
    // A rate of 0 would never advance, so the sound would never finish.
    if (rate == 0) return fail("FWAV sample rate 0");
    uint32_t loop_start = TRY(bfsar_read_u32(bytes, i0 + 16));
    uint32_t frames = TRY(bfsar_read_u32(bytes, i0 + 20));
    ReferenceTable channel_refs = TRY(bfsar_read_reference_table(bytes, i0 + 28));
    uint64_t data_body = uint64_t(data->second.offset) + 8;

    // The frame count sizes every buffer below. No encoding stores more than two
    // samples per byte, so a count beyond that is not backed by the file.
    if (uint64_t(frames) > 2 * uint64_t(bytes.size()) + 65536) return fail("FWAV frame count {} exceeds its data", frames);

    // Channels after the second are checked like the others but not kept: only the
    // first two reach the output, and keeping the rest would let a small file with
    // many channel references claim memory in proportion to their number.
    std::vector<std::vector<float>> channels;
    size_t channel_count = 0;
    for (const auto& ref : channel_refs) {
        if (!ref) continue;
        ++channel_count;
        uint64_t keep = channel_count <= 2 ? frames : 0;
        int32_t sample_offset = TRY(bfsar_read_i32(bytes, *ref + 4));
        int64_t start = int64_t(data_body) + sample_offset;
        if (start < 0 || uint64_t(start) > bytes.size()) return fail("bad sample offset");
        Bytes samples = bytes.subspan(uint64_t(start));
        switch (encoding) {
            case 0: channels.push_back(pcm8_decode_channel(samples, keep)); break;
            case 1: channels.push_back(pcm16_decode_channel(samples, keep)); break;
            case 2: {
                int32_t adpcm_offset = TRY(bfsar_read_i32(bytes, *ref + 12));
                int64_t at = int64_t(*ref) + adpcm_offset;
                if (at < 0 || !range_ok(bytes.size(), uint64_t(at), 38)) return std::unexpected(bfsar_range_error());
                std::array<int16_t, 16> coefs;
                for (int k = 0; k < 16; ++k) coefs[k] = int16_t(load_u16le(bytes.data() + at + 2 * k));
                int16_t h1 = int16_t(load_u16le(bytes.data() + at + 34));
                int16_t h2 = int16_t(load_u16le(bytes.data() + at + 36));
                channels.push_back(dsp_adpcm_decode_channel(samples, keep, coefs, h1, h2));
                break;
            }
            default: return fail("unsupported FWAV encoding {}", encoding);
        }
        if (channel_count > 2) channels.pop_back();
    }
    if (channel_count == 0) return fail("FWAV without channels");

    DecodedSound out;
    out.frames = fwav_channels_to_frames(channels, frames);
    if (loop_flag != 0) out.loop = std::pair<uint64_t, uint64_t>{loop_start, frames};
    out.rate = rate;
    out.mono_source = channel_count == 1;
    return out;
}

}  // namespace ostrel::audio
