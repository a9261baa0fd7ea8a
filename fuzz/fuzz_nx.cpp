// NX streams: the header checks and the zlib / gzip inflater behind them.
#include <cstddef>
#include <cstdint>

#include "format/nx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ostrel::format::nx_inflate({data, size});
    return 0;
}
