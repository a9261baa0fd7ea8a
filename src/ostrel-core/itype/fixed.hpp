#pragma once
// Fixed-point arithmetic shared by the outline font engine. Products and quotients
// round half away from zero and saturate at 2^31 - 1 in magnitude instead of
// wrapping; the 64-bit intermediate makes the "32-bit while small" paths of the
// format agree bit for bit with the wide ones.

#include <cstdint>
#include <cstdlib>

#include "base/bytes.hpp"
#include "base/wrapping.hpp"

namespace ostrel::itype {

inline constexpr int32_t kFixedMax = 0x7FFFFFFF;

inline uint32_t abs_u32(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

inline int32_t with_sign_capped(uint64_t magnitude, bool negative) {
    int32_t m = magnitude > uint64_t(kFixedMax) ? kFixedMax : int32_t(magnitude);
    return negative ? -m : m;
}

// (|a| * |b| + 2^(s-1)) >> s with the sign of a * b, capped; 0 when either is 0.
inline int32_t mul_shift(int32_t a, int32_t b, int s) {
    if (a == 0 || b == 0) return 0;
    uint64_t p = uint64_t(abs_u32(a)) * abs_u32(b);
    return with_sign_capped((p + (uint64_t(1) << (s - 1))) >> s, (a < 0) != (b < 0));
}
inline int32_t mul16(int32_t a, int32_t b) { return mul_shift(a, b, 16); }

// ((|a| << s) + |b| / 2) / |b| with the sign of a * b, capped. A zero divisor gives
// +-(2^31 - 1) by the sign of a; a zero dividend gives 0.
inline int32_t div_shift(int32_t a, int32_t b, int s) {
    if (b == 0) return a < 0 ? -kFixedMax : kFixedMax;
    if (a == 0) return 0;
    unsigned __int128 n = (static_cast<unsigned __int128>(abs_u32(a)) << s) + abs_u32(b) / 2;
    unsigned __int128 q = n / abs_u32(b);
    uint64_t m = q > static_cast<unsigned __int128>(kFixedMax) ? uint64_t(kFixedMax) : uint64_t(q);
    return with_sign_capped(m, (a < 0) != (b < 0));
}

// Truncating 32-bit division that wraps instead of trapping on MIN / -1; 0 for a zero divisor.
inline int32_t wrap_div(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap_neg(a);
    return a / b;
}

// Whole pixel in 26.6, halves up: (v + 32) AND NOT 63.
inline int32_t round_pixel(int32_t v) { return int32_t(uint32_t(wrap_add<int32_t>(v, 32)) & ~uint32_t(63)); }

// Big-endian reads over a font file in which every field outside the data reads as 0.
struct BeView {
    Bytes d;
    bool has(uint64_t off, uint64_t len) const { return range_ok(d.size(), off, len); }
    // True when the position `end` (one past a field) lies within the data.
    bool reaches(uint64_t end) const { return end <= d.size(); }
    uint8_t u8(uint64_t off) const { return has(off, 1) ? d[off] : 0; }
    uint16_t u16(uint64_t off) const { return has(off, 2) ? load_u16be(d.data() + off) : 0; }
    int16_t i16(uint64_t off) const { return int16_t(u16(off)); }
    uint32_t u32(uint64_t off) const { return has(off, 4) ? load_u32be(d.data() + off) : 0; }
};

}  // namespace ostrel::itype
