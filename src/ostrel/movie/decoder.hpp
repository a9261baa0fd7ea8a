#pragma once
// The movie decoder: creates the media codec (hardware first, then the software
// names), reads its output geometry, drains decoded pictures into RGBA frames for the
// player, and runs the codec thread with its one mid-stream fallback to software (what
// that thread is handed: movie/codec_thread.hpp).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.hpp"
#include "movie/mediacodec.hpp"
#include "movie/picture.hpp"

namespace ostrel::movie {

// Every picture the player receives: 1920 x 1080 RGBA.
inline constexpr uint32_t kMovieWidth = 1920;
inline constexpr uint32_t kMovieHeight = 1080;
inline constexpr size_t kMovieFrameBytes = size_t(kMovieWidth) * kMovieHeight * 4;
// Pictures the frame channel holds: how far the decoder may run ahead of the player. A
// picture is 7.9 MiB; three ahead cover a 100 ms tick (a 30 fps movie needs one every
// other tick at 60 Hz).
inline constexpr size_t kFrameChannelCapacity = 3;
// Idle buffers the pool keeps: every buffer in circulation (the channel's, the one the
// decoder converts into and the one the player uploads), none beyond.
inline constexpr size_t kFramePoolLimit = kFrameChannelCapacity + 2;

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

// Raised by stop_movie_decoding. A movie started in an earlier epoch converts no more
// pictures and its threads end at their next sample or picture.
uint64_t movie_decoding_epoch();
bool movie_decoding_stopped(uint64_t epoch);

// Makes the codec of a movie (the hardware-first path, or the software one).
using CodecCreate = Result<MediaCodecDecoder> (*)(const CodecParams&);

Result<MediaCodecDecoder> mediacodec_create_hardware(const CodecParams& params);
Result<MediaCodecDecoder> mediacodec_create_software(const CodecParams& params);
// Configures and starts `codec`; on failure the codec is deleted.
Result<MediaCodecDecoder> mediacodec_configure(const CodecParams& params, std::unique_ptr<MediaCodec> codec,
                                               bool hardware);
void mediacodec_read_output_format(MediaCodecDecoder& decoder);
void mediacodec_release(std::unique_ptr<MediaCodec>& codec);

}  // namespace ostrel::movie
