// AVC samples from arbitrary bytes: the first byte picks the NAL length size, the rest
// is cut into samples at each 0xff byte; conversion must give bytes or an error value.
#include <cstdint>
#include <span>
#include <vector>

#include "movie/avc_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::movie;
    if (size == 0) return 0;
    AvcConfig config;
    config.sps = {{0x67, 0x64, 0x00, 0x28}};
    config.pps = {{0x68, 0xee, 0x3c, 0x80}};
    config.nal_length_size = uint8_t(1 + data[0] % 4);
    std::vector<uint8_t> out;
    size_t start = 1;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == 0xff) {
            (void)convert_avc_sample(config, std::span<const uint8_t>(data + start, i - start), out);
            start = i + 1;
        }
    }
    return 0;
}
