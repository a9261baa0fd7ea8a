// MZP containers: the header, the entry table and every entry's range.
#include <cstddef>
#include <cstdint>

#include "base/error.hpp"
#include "format/mzp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);
    const auto c = ostrel::format::parse_mzp(in);
    if (!c) return 0;
    uint64_t sum = 0;
    // The index equal to the entry count is asked for as well; a failed lookup is skipped.
    for (size_t i = 0; i <= c->entry_count(); ++i)
        if (const auto e = c->entry(i)) {
            OSTREL_CHECK(e->data() >= data && e->data() + e->size() <= data + size, "entry {} outside the input", i);
            if (!e->empty()) sum += (*e)[0] + e->back();
        }
    // The result depends on the sum, so the reads of each entry's first and last byte cannot be
    // optimised away.
    return sum == 0xFFFFFFFFFFFFull;
}
