#pragma once
// Starting a movie off the worker thread: the start-up thread reads the frame rate, the
// AVC configuration and the sample order, works out the key sample from which a start
// time is reached, starts the codec thread and hands the player one result.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "movie/avc_feed.hpp"
#include "movie/decoder.hpp"
#include "movie/mp4.hpp"

namespace ostrel::movie {

// The running pipeline: the frames and the frame rate they come at.
struct MoviePipeline {
    Receiver<MovieFrame> frames;
    float frame_rate = 30.0f;
};

using StartupResult = Result<MoviePipeline>;

// Where decoding starts for a start time.
struct StartPlan {
    uint32_t start_frame = 0;
    uint32_t key_sample = 0;  // 0-based decode index
    int32_t skip = 0;         // pictures dropped before the one at the start frame
};

StartPlan plan_start(const Mp4Track& track, float start_seconds, float frame_rate);

// The track's decoder configuration. Errors: "The track does not contain AVC1
// configuration", "Invalid AVC NAL length size".
Result<AvcConfig> avc_config_from_entry(const std::optional<AvcEntry>& entry);

// Starts the start-up thread "ostrel-movie-start". On a restart `frame_rate` is used
// instead of the measured one. `create` makes the codec (the hardware-first path).
Result<Receiver<StartupResult>> spawn_pipeline(const std::string& path, bool restart,
                                               std::shared_ptr<MovieFramePool> pool, float start_seconds,
                                               float frame_rate, CodecCreate create = mediacodec_create_hardware);

}  // namespace ostrel::movie
