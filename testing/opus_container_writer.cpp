/*
 * Encodes float PCM with libopus and lays the container out in one byte vector. A fixed 40-byte
 * head is written by offset first, the packets are appended behind it, and the data chunk's size
 * is filled in last, once the total is known.
 */
#include "testing/opus_container_writer.hpp"

#include <stdexcept>
#include <string>

#include <opus.h>

#include "testing/byte_writer.hpp"

namespace ostrel::testing {

OpusContainer write_opus_container(const OpusContainerParams& params) {
    int err = OPUS_OK;
    OpusEncoder* enc = opus_encoder_create(opus_int32(params.rate), int(params.channels), OPUS_APPLICATION_AUDIO, &err);
    if (!enc || err != OPUS_OK) throw std::runtime_error(std::string("opus_encoder_create: ") + opus_strerror(err));
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(params.bitrate));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead));

    OpusContainer out;
    out.pre_skip = uint32_t(lookahead);
    std::vector<uint8_t>& b = out.bytes;
    // 8 + 24 + 8 bytes: the header chunk's tag and size, its body, then the data chunk's tag and
    // size. Fields not set below stay zero.
    b.assign(0x28, 0);
    ByteWriter w(b);
    ByteWriter packet_header(b, Endian::Big);
    w.u32_at(0, 0x80000001u);
    w.u32_at(4, 0x18);  // header chunk size
    b[8] = 0;  // version
    b[9] = uint8_t(params.channels);
    const uint32_t frame = params.rate / 50;  // 20 ms
    w.u16_at(10, uint16_t(frame));
    w.u32_at(12, params.rate);
    w.u32_at(16, 0x20);  // data chunk offset
    w.u32_at(28, out.pre_skip);
    w.u32_at(0x20, 0x80000004u);
    const size_t data_start = b.size();

    // Feed the pre-skip's worth of extra silence at the end so that every input sample
    // comes out of the decoder.
    std::vector<float> pcm = params.samples;
    // The samples are interleaved, so the padding counts every channel: a lookahead of 312 in
    // stereo adds 624 floats.
    pcm.resize(pcm.size() + size_t(lookahead) * params.channels, 0.0f);
    const size_t per_packet = size_t(frame) * params.channels;
    std::vector<uint8_t> packet(4000);
    std::vector<float> chunk(per_packet);
    for (size_t at = 0; at < pcm.size(); at += per_packet) {
        // The last chunk may be short; clearing first keeps the previous packet's samples out of
        // its tail, as the encoder takes whole frames.
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        std::copy(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + per_packet), chunk.begin());
        int n = opus_encode_float(enc, chunk.data(), int(frame), packet.data(), opus_int32(packet.size()));
        if (n < 0) {
            // The encoder is a plain C handle, so it is freed by hand before the throw.
            opus_encoder_destroy(enc);
            throw std::runtime_error(std::string("opus_encode_float: ") + opus_strerror(n));
        }
        packet_header.u32(uint32_t(n));
        packet_header.u32(0);  // final range, not read
        b.insert(b.end(), packet.begin(), packet.begin() + n);
        ++out.packets;
    }
    opus_encoder_destroy(enc);
    // Counts the 8-byte packet prefixes as well as the packets.
    w.u32_at(0x24, uint32_t(b.size() - data_start));
    return out;
}

}  // namespace ostrel::testing
