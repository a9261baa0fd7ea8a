// Decodes the input as blocks of one block-compressed format, chosen by the first byte.
#include <cstddef>
#include <cstdint>

#include "format/bc_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace ostrel::format;
    struct Kind {
        void (*decode)(const uint8_t*, uint8_t*, size_t);
        size_t block_bytes;
        size_t channels;
    };
    static constexpr Kind kinds[] = {
        {decode_bc1_block, 8, 4}, {decode_bc3_block, 16, 4}, {decode_bc4_block, 8, 1}, {decode_bc7_block, 16, 4}};
    const Kind& k = kinds[data[0] % 4];
    uint8_t out[4 * 4 * 4];
    for (size_t at = 1; at + k.block_bytes <= size; at += k.block_bytes) k.decode(data + at, out, 4 * k.channels);
    return 0;
}
