#pragma once
// Feeding an MP4 AVC track to the media codec: length-prefixed NAL units become an
// Annex-B stream (00 00 01 start codes) with the configuration's parameter sets put in
// front of IDR pictures unless the stream carries its own.

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::movie {

struct MediaCodecDecoder;
struct FrameSink;
struct TrackSampleCursor;

// The track's decoder configuration and the parameter-set insertion state, which
// carries from sample to sample and from one feeding pass to the next.
struct AvcConfig {
    std::vector<std::vector<uint8_t>> sps;
    std::vector<std::vector<uint8_t>> pps;
    bool picture_begun = true;
    bool sps_seen = false;
    bool pps_seen = false;
    uint8_t nal_length_size = 4;  // 1..4
};

// Rewrites one sample into `out` (emptied first). Errors: "Truncated AVC NAL length",
// "AVC NAL payload exceeds MP4 sample size", "Truncated AVC IDR slice header".
Result<void> convert_avc_sample(AvcConfig& config, std::span<const uint8_t> sample, std::vector<uint8_t>& out);

// Feeds every sample from the cursor on, then end of stream, draining pictures between
// inputs. Returns success early, without end of stream, once the player has gone.
Result<void> feed_avc_samples(MediaCodecDecoder& decoder, TrackSampleCursor& cursor, AvcConfig& config,
                              FrameSink& sink);

// Queues one converted sample (split over input buffers as needed) at `time` in track
// timescale units. Errors: "AMediaCodec_dequeueInputBuffer timed out after {} retries",
// "AMediaCodec_getInputBuffer returned null", "AMediaCodec_queueInputBuffer failed: {}".
Result<void> mediacodec_queue_sample(MediaCodecDecoder& decoder, std::span<const uint8_t> bytes, int64_t time,
                                     FrameSink& sink);

}  // namespace ostrel::movie
