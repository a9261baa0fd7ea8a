// MZX0 streams: never more output than declared, never a read outside the input.
#include <cstddef>
#include <cstdint>

#include "base/bytes.hpp"
#include "format/mzx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto out = ostrel::format::mzx_decompress({data, size});
    if (out) {
        OSTREL_CHECK(size >= 8 && out->size() <= ostrel::load_u32le(data + 4), "output beyond the declared size");
        // Each command byte yields at most 128 bytes.
        OSTREL_CHECK(out->size() <= (size - 8) * 128, "output beyond what the commands can make");
    }
    return 0;
}
