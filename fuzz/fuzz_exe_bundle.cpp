// The executable-table bundle. Random bytes rarely inflate, so an input whose first
// byte is odd is taken as the inflated bundle and wrapped in a stored zlib stream
// here; an even first byte feeds the rest to the reader as it is.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/exe_bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> stream;
    if (data[0] & 1) {
        uLongf len = compressBound(uLong(size - 1));
        stream.resize(len);
        if (compress2(stream.data(), &len, data + 1, uLong(size - 1), 0) != Z_OK) return 0;
        stream.resize(len);
    } else {
        stream.assign(data + 1, data + size);
    }
    const auto bundle = ostrel::format::read_exe_table_bundle(stream);
    if (!bundle) return 0;
    for (const auto& s : bundle->segments) (void)bundle->bytes_at(s.address, s.length);
    (void)ostrel::format::read_exe_tables(*bundle);
    return 0;
}
