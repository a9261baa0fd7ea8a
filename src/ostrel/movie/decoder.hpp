#pragma once
// The movie decoder: creates the media codec (hardware first, then the software
// names), reads its output geometry, drains decoded pictures into RGBA frames for the
// player, and runs the codec thread with its one mid-stream fallback to software.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "movie/avc_feed.hpp"
#include "movie/mediacodec.hpp"
#include "movie/mp4.hpp"
#include "movie/picture.hpp"

namespace ostrel::movie {

// Every picture the player receives: 1920 x 1080 RGBA.
inline constexpr uint32_t kMovieWidth = 1920;
inline constexpr uint32_t kMovieHeight = 1080;
inline constexpr size_t kMovieFrameBytes = size_t(kMovieWidth) * kMovieHeight * 4;
// Pictures the frame channel holds: how far the decoder may run ahead of the player.
inline constexpr size_t kFrameChannelCapacity = 6;
// Idle buffers the pool keeps.
inline constexpr size_t kFramePoolLimit = 8;

// One decoded picture as it travels to the player, rows top to bottom, R G B A.
using MovieFrame = std::vector<uint8_t>;

// Recycled picture buffers shared by the player and the codec thread.
class MovieFramePool {
public:
    // A buffer from the pool, or a new empty one.
    MovieFrame take();
    // Keeps the buffer unless the pool already holds kFramePoolLimit.
    void give_back(MovieFrame frame);
    size_t idle() const;

private:
    mutable std::mutex mutex_;
    std::vector<MovieFrame> buffers_;
};

struct CodecParams {
    uint32_t width = 0, height = 0, timescale = 0;
};

struct MediaCodecDecoder {
    std::unique_ptr<MediaCodec> codec;
    uint32_t timescale = 1;
    uint32_t width = 0, height = 0;
    uint32_t crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
    uint32_t stride = 0, slice_height = 0;
    int32_t colour_format = 0;
    bool colour_format_known = false;
    bool hardware = false;

    PictureGeometry geometry() const;
};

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

// Raised by stop_movie_decoding. A movie started in an earlier epoch converts no more
// pictures and its threads end at their next sample or picture.
uint64_t movie_decoding_epoch();
bool movie_decoding_stopped(uint64_t epoch);
// Requested by the stop_movie_decoding that ends `epoch` (at once when it has ended), so
// that a decoder whose pictures nobody takes stops waiting for room for the next.
std::stop_token movie_decoding_stop(uint64_t epoch);

// Stops the movie threads that run now: once it returns, none of them converts another
// picture (so none reaches the stripe pool, which the engine's stop ends next), and
// each ends at its next sample or picture, or at once if it waits for room in a frame
// channel nobody reads. Waits up to `deadline` for a conversion in
// progress. Errors: "a movie picture conversion still ran after {} ms".
Result<void> stop_movie_decoding(std::chrono::milliseconds deadline);

using CodecCreate = std::function<Result<MediaCodecDecoder>(const CodecParams&)>;

// The codec thread's one report to the start-up thread: running, or why not.
struct CodecStartReport {
    bool started = false;
    Error error;
};

// What the start-up thread hands to the codec thread.
struct CodecJob {
    Sender<CodecStartReport> started;
    Sender<MovieFrame> frames;
    CodecCreate create;
    CodecParams params;
    AvcConfig config;
    TrackSampleCursor cursor;
    std::shared_ptr<MovieFramePool> pool;
    int32_t skip = 0;
    uint32_t key_sample = 0;  // 0-based decode index
    uint64_t epoch = 0;       // movie_decoding_epoch() when the movie was started
};

Result<MediaCodecDecoder> mediacodec_create_hardware(const CodecParams& params);
Result<MediaCodecDecoder> mediacodec_create_software(const CodecParams& params);
// Configures and starts `codec`; on failure the codec is deleted.
Result<MediaCodecDecoder> mediacodec_configure(const CodecParams& params, std::unique_ptr<MediaCodec> codec,
                                               bool hardware);
void mediacodec_read_output_format(MediaCodecDecoder& decoder);
Result<void> mediacodec_drain_outputs(MediaCodecDecoder& decoder, FrameSink& sink, bool wait);
void mediacodec_release(std::unique_ptr<MediaCodec>& codec);

// The codec thread's body: reports on `job.started`, then feeds and drains until the
// end of the track, an error, or the player gone.
void platform_decoder_thread_main(CodecJob job);

}  // namespace ostrel::movie
