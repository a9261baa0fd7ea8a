/*
 * Reads AVC samples from an MP4 track, rewrites each as a start-code stream and pushes it into the
 * codec's input buffers. Output is drained on the same thread whenever input is queued or has to
 * wait, so a full output side cannot block the input side for good. The parameter-set state in
 * AvcConfig lives across samples, so they have to be converted in decode order. Once the samples
 * run out, an end-of-stream marker is queued and the remaining pictures are collected.
 */
#include "movie/avc_feed.hpp"

#include <algorithm>
#include <cstring>

#include "movie/codec_thread.hpp"
#include "movie/decoder.hpp"
#include "movie/mp4.hpp"

namespace ostrel::movie {

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 1};
constexpr uint8_t kNalNonIdrSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
// Input buffer polls (10 ms each) before a sample is given up.
constexpr int kInputRetries = 200;
// Input buffer polls before the end of stream is given up.
constexpr int kEndOfStreamRetries = 50;
// With the retry counts above, a sample waits about 2 s for an input buffer and the end of stream
// about 0.5 s.
constexpr int64_t kInputTimeoutUs = 10'000;

void put_unit(std::vector<uint8_t>& out, std::span<const uint8_t> unit) {
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace

Result<void> convert_avc_sample(AvcConfig& config, std::span<const uint8_t> sample, std::vector<uint8_t>& out) {
    out.clear();
    const size_t len_size = config.nal_length_size;
    // Local mirrors of the config flags, which agree again at the end of each unit. `p` false
    // means the sets were just inserted for the current IDR picture; true means the next IDR slice
    // must check whether it needs them.
    bool p = config.picture_begun, s = config.sps_seen, q = config.pps_seen;
    size_t pos = 0;
    while (pos < sample.size()) {
        if (sample.size() - pos < len_size) return fail("Truncated AVC NAL length");
        uint64_t n = 0;
        // The length is big-endian: 00 00 01 2C gives 300.
        for (size_t k = 0; k < len_size; ++k) n = (n << 8) | sample[pos + k];
        pos += len_size;
        // Skipping empty units also guarantees that unit[0] exists below.
        if (n == 0) continue;
        if (n > sample.size() - pos) return fail("AVC NAL payload exceeds MP4 sample size");
        const auto unit = sample.subspan(pos, size_t(n));
        pos += size_t(n);
        // The low five bits hold the unit type: 0x65 gives 5, an IDR slice, and 0x67 gives 7, an
        // SPS.
        const uint8_t type = unit[0] & 0x1f;
        if (type == kNalSps) config.sps_seen = s = true;
        if (type == kNalPps) config.pps_seen = q = true;
        if (type == kNalIdrSlice) {
            if (n == 1) return fail("Truncated AVC IDR slice header");
            // first_mb_in_slice not 0 (top bit clear): this slice continues a begun picture.
            const bool continues = !p && !(unit[1] & 0x80);
            if (!continues) {
                if (!p) config.picture_begun = true;
                // The stream brought neither set, so all configured ones go in front. Clearing `p`
                // keeps the picture's later slices from getting them again.
                if (!s && !q) {
                    for (const auto& sps : config.sps) put_unit(out, sps);
                    for (const auto& pps : config.pps) put_unit(out, pps);
                    config.picture_begun = p = false;
                } else if (s && !q && !config.pps.empty()) {
                    for (const auto& pps : config.pps) put_unit(out, pps);
                    p = true;
                } else {
                    p = true;
                }
            }
        }
        put_unit(out, unit);
        // The first non-IDR slice after an insertion re-arms it for the next IDR picture. If `p`
        // is already true, the seen flags stay, so the stream's own sets still count.
        if (type == kNalNonIdrSlice && !p) {
            config.picture_begun = p = true;
            config.sps_seen = s = config.pps_seen = q = false;
        }
    }
    return {};
}

Result<void> mediacodec_queue_sample(MediaCodecDecoder& decoder, std::span<const uint8_t> bytes, int64_t time,
                                     FrameSink& sink) {
    const uint32_t timescale = std::max<uint32_t>(decoder.timescale, 1);
    // 128 bits keep the product from overflowing. Time 3003 at timescale 30000 gives 100100 us;
    // negative times become 0.
    const auto micros = (__int128)std::max<int64_t>(time, 0) * 1'000'000 / timescale;
    const uint64_t time_us = micros > (__int128)UINT64_MAX ? UINT64_MAX : uint64_t(micros);
    size_t done = 0;
    // A sample larger than one input buffer is queued in pieces that share one timestamp; empty
    // input queues nothing.
    while (done < bytes.size()) {
        int64_t index = -1;
        for (int attempt = 1;; ++attempt) {
            index = decoder.codec->dequeue_input_buffer(kInputTimeoutUs);
            if (index >= 0) break;
            // The codec may be unable to free an input buffer until its finished output is taken.
            TRY(mediacodec_drain_outputs(decoder, sink, false));
            if (attempt >= kInputRetries)
                return fail("AMediaCodec_dequeueInputBuffer timed out after {} retries", kInputRetries);
        }
        size_t capacity = 0;
        uint8_t* buffer = decoder.codec->input_buffer(size_t(index), &capacity);
        if (!buffer || capacity == 0) return fail("AMediaCodec_getInputBuffer returned null");
        const size_t n = std::min(capacity, bytes.size() - done);
        std::memcpy(buffer, bytes.data() + done, n);
        const int32_t status = decoder.codec->queue_input_buffer(size_t(index), 0, n, time_us, 0);
        if (status != 0) return fail("AMediaCodec_queueInputBuffer failed: {}", status);
        done += n;
        TRY(mediacodec_drain_outputs(decoder, sink, false));
    }
    return {};
}

Result<void> feed_avc_samples(MediaCodecDecoder& decoder, TrackSampleCursor& cursor, AvcConfig& config,
                              FrameSink& sink) {
    std::vector<uint8_t> out;
    for (;;) {
        auto sample = TRY(mp4_read_sample_locked(cursor));
        if (!sample) break;
        TRY(convert_avc_sample(config, sample->bytes, out));
        // Decode time plus rendering offset is the display time.
        TRY(mediacodec_queue_sample(decoder, out, int64_t(sample->decode_time) + sample->rendering_offset, sink));
        if (sink.consumer_closed || movie_decoding_stopped(sink.epoch)) return {};
    }
    bool queued_eos = false;
    for (int attempt = 0; attempt < kEndOfStreamRetries; ++attempt) {
        const int64_t index = decoder.codec->dequeue_input_buffer(kInputTimeoutUs);
        if (index >= 0) {
            // If the marker is not accepted, the final drain takes only what is ready instead of
            // waiting for an end that cannot come.
            queued_eos = decoder.codec->queue_input_buffer(size_t(index), 0, 0, 0, kBufferFlagEndOfStream) == 0;
            break;
        }
        TRY(mediacodec_drain_outputs(decoder, sink, false));
    }
    return mediacodec_drain_outputs(decoder, sink, queued_eos);
}

}  // namespace ostrel::movie
