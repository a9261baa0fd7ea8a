#pragma once
// The 32-bit Tiny Mersenne Twister: the game's generator for visual variation. Seeded
// once from the wall clock; the seed is never stored.

#include <array>
#include <cstdint>

namespace ostrel::game {

struct TinyMT32State {
    std::array<uint32_t, 4> status{};

    static constexpr uint32_t kMat1 = 0x8f7011ee;
    static constexpr uint32_t kMat2 = 0xfc78ff1f;
    static constexpr uint32_t kTmat = 0x3793fdff;

    void next_state();
    uint32_t temper() const;
    // One step, then the tempered output.
    uint32_t next_u32() {
        next_state();
        return temper();
    }
    // A float in [0, 1) with 24 bits: (output >> 8) x 2^-24.
    float next_float() { return static_cast<float>(next_u32() >> 8) * 0x1p-24f; }
};

TinyMT32State tinymt32_init(uint32_t seed);

// The system clock in nanoseconds since 1970 (negative before).
int64_t wall_clock_ns();

// seconds x 1000000 + nanoseconds / 1000 of a wall-clock time in nanoseconds since 1970,
// in wrapping 32-bit arithmetic; 0 before 1970.
uint32_t clock_seed(int64_t ns_since_epoch);

}  // namespace ostrel::game
