#pragma once
// The CFF INDEX: a count, an offset size and an offset array in front of the entries.
// Read by the table parser and by the charstring interpreter for every subroutine
// call, so the readers stay inline.

#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

struct CffIndex {
    uint64_t start = 0;
    uint32_t count = 0;
    uint8_t off_size = 0;
    uint64_t end = 0;  // one past the INDEX
    bool operator==(const CffIndex&) const = default;
};

inline uint64_t read_offset(const BeView& v, uint64_t at, uint8_t size) {
    uint64_t r = 0;
    for (uint8_t i = 0; i < size; ++i) r = (r << 8) | v.u8(at + i);
    return r;
}

// The INDEX header at `pos` with its offset array inside the data.
inline std::optional<CffIndex> read_index(const BeView& v, uint64_t pos) {
    if (!v.has(pos, 2)) return std::nullopt;
    CffIndex ix;
    ix.start = pos;
    ix.count = v.u16(pos);
    if (ix.count == 0) {
        ix.end = pos + 2;
        return ix;
    }
    if (!v.has(pos + 2, 1)) return std::nullopt;
    ix.off_size = v.u8(pos + 2);
    uint64_t array = (uint64_t(ix.count) + 1) * ix.off_size;
    if (!v.has(pos, 3 + array)) return std::nullopt;
    ix.end = pos + 2 + array + read_offset(v, pos + 3 + uint64_t(ix.count) * ix.off_size, ix.off_size);
    return ix;
}

// A subroutine INDEX with the bias its numbers are taken from, read once per font
// and dictionary: absent index when the header does not lie within the data.
struct CffSubrs {
    std::optional<CffIndex> index;
    int32_t bias = 0;
    bool operator==(const CffSubrs&) const = default;
};

inline int32_t subr_bias(uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

inline CffSubrs read_subrs(const BeView& v, uint64_t pos) {
    CffSubrs s;
    s.index = read_index(v, pos);
    if (s.index) s.bias = subr_bias(s.index->count);
    return s;
}

// Byte range of entry k; absent when it is reversed or leaves the data.
inline std::optional<Bytes> index_entry(const BeView& v, const CffIndex& ix, uint32_t k) {
    if (k >= ix.count) return std::nullopt;
    uint64_t data_start = ix.start + 3 + (uint64_t(ix.count) + 1) * ix.off_size;
    uint64_t a = read_offset(v, ix.start + 3 + uint64_t(k) * ix.off_size, ix.off_size);
    uint64_t b = read_offset(v, ix.start + 3 + uint64_t(k + 1) * ix.off_size, ix.off_size);
    if (b < a) return std::nullopt;
    uint64_t from = data_start - 1 + a;
    if (!v.has(from, b - a)) return std::nullopt;
    return v.d.subspan(from, b - a);
}

}  // namespace ostrel::itype
