// Wave files from arbitrary bytes: the decoder must return a sound or an error value.
#include <cstdint>
#include <span>

#include "audio/bfsar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ostrel::audio::fwav_decode(std::span<const uint8_t>(data, size));
    return 0;
}
