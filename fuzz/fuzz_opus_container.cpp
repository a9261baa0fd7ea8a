// Container Opus from arbitrary bytes: the whole track, and a window late enough to
// take the pre-roll path.
#include <cstdint>
#include <span>

#include "audio/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::audio;
    std::span<const uint8_t> bytes(data, size);
    (void)opus_container_decode(bytes);
    (void)opus_container_decode_window(bytes, 30000, 40000);
    return 0;
}
