#include "game/model/tinymt.hpp"

#include <chrono>

namespace ostrel::game {

void TinyMT32State::next_state() {
    auto& s = status;
    uint32_t y = s[3];
    uint32_t x = (s[0] & 0x7fffffffu) ^ s[1] ^ s[2];
    x ^= x << 1;
    y ^= (y >> 1) ^ x;
    s[0] = s[1];
    s[1] = s[2];
    s[2] = x ^ (y << 10);
    s[3] = y;
    if (y & 1) {
        s[1] ^= kMat1;
        s[2] ^= kMat2;
    }
}

uint32_t TinyMT32State::temper() const {
    const auto& s = status;
    uint32_t t0 = s[3];
    const uint32_t t1 = s[0] + (s[2] >> 8);
    t0 ^= t1;
    if (t1 & 1) t0 ^= kTmat;
    return t0;
}

TinyMT32State tinymt32_init(uint32_t seed) {
    TinyMT32State r;
    auto& s = r.status;
    s = {seed, TinyMT32State::kMat1, TinyMT32State::kMat2, TinyMT32State::kTmat};
    for (uint32_t i = 1; i < 8; ++i) {
        const uint32_t prev = s[(i - 1) & 3];
        s[i & 3] ^= i + 1812433253u * (prev ^ (prev >> 30));
    }
    if ((s[0] & 0x7fffffffu) == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) s = {'T', 'I', 'N', 'Y'};
    for (int i = 0; i < 8; ++i) r.next_state();
    return r;
}

int64_t wall_clock_ns() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}

uint32_t clock_seed(int64_t ns_since_epoch) {
    if (ns_since_epoch < 0) return 0;
    const int64_t secs = ns_since_epoch / 1'000'000'000;
    const int64_t nanos = ns_since_epoch % 1'000'000'000;
    return static_cast<uint32_t>(uint64_t(secs) * 1000000u) + static_cast<uint32_t>(nanos / 1000);
}

}  // namespace ostrel::game
