// MP4 headers from arbitrary bytes: the parser and the start-up facts drawn from it
// must give values or error values, never read outside the input.
#include <cstdint>
#include <span>

#include "movie/mp4.hpp"
#include "movie/startup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::movie;
    auto movie = parse_mp4(std::span<const uint8_t>(data, size));
    if (!movie) return 0;
    for (const Mp4Track& t : movie->tracks) {
        const float rate = video_frame_rate(t);
        (void)plan_start(t, 10.0f, rate);
        (void)plan_start(t, 1e9f, rate);
        (void)avc_config_from_entry(t.avc);
        if (t.mp4a && t.mp4a->config) (void)audio_specific_config(*t.mp4a->config);
    }
    return 0;
}
