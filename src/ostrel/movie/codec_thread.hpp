#pragma once
// The codec thread: what the start-up thread hands it, its output side, its one report,
// and the stop of every movie thread that runs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "movie/avc_feed.hpp"
#include "movie/decoder.hpp"
#include "movie/mp4.hpp"

namespace ostrel::movie {

// The codec thread's output side.
struct FrameSink {
    Sender<MovieFrame> frames;
    ScratchPlanes planes;
    std::shared_ptr<MovieFramePool> pool;
    int32_t skip = 0;       // pictures still to drop
    int32_t delivered = 0;  // pictures sent by the current decoder
    bool consumer_closed = false;    // no picture is wanted any more: the player is gone or decoding was stopped
    bool wrong_size_warned = false;  // pictures of another size were reported
    uint64_t epoch = 0;              // movie_decoding_epoch() when the movie was started
    std::stop_token stop;            // movie_decoding_stop(epoch): ends a wait for room in `frames`
};

// Requested by the stop_movie_decoding that ends `epoch` (at once when it has ended), so
// that a decoder whose pictures nobody takes stops waiting for room for the next.
std::stop_token movie_decoding_stop(uint64_t epoch);

// Stops the movie threads that run now: once it returns, none of them converts another
// picture (so none reaches the stripe pool, which the engine's stop ends next), and
// each ends at its next sample or picture, or at once if it waits for room in a frame
// channel nobody reads. Waits up to `deadline` for a conversion in
// progress. Errors: "a movie picture conversion still ran after {} ms".
Result<void> stop_movie_decoding(std::chrono::milliseconds deadline);

// The codec thread's one report to the start-up thread: running, or why not.
struct CodecStartReport {
    bool started = false;
    Error error;
};

// What the start-up thread hands to the codec thread.
struct CodecJob {
    Sender<CodecStartReport> started;
    Sender<MovieFrame> frames;
    CodecCreate create = nullptr;
    CodecParams params;
    AvcConfig config;
    TrackSampleCursor cursor;
    std::shared_ptr<MovieFramePool> pool;
    int32_t skip = 0;
    uint32_t key_sample = 0;  // 0-based decode index
    uint64_t epoch = 0;       // movie_decoding_epoch() when the movie was started
};

Result<void> mediacodec_drain_outputs(MediaCodecDecoder& decoder, FrameSink& sink, bool wait);

// The codec thread's body: reports on `job.started`, then feeds and drains until the
// end of the track, an error, or the player gone.
void platform_decoder_thread_main(CodecJob job);

}  // namespace ostrel::movie
