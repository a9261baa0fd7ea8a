#pragma once
// The screen effect's particles (falling notes, focus lines). The game owns one; its
// animation and drawing join later.

#include <cstdint>
#include <vector>

#include "stage/layer_table.hpp"

namespace ostrel::fx {

struct EffectParticle {
    float x = 0, y = 0;  // 640x448 layout space
    float alpha = 0;
    int16_t sub_kind = -1;  // -1: free slot
    int16_t frame = 0;
    int16_t angle = 0;  // units of pi/32768
};

struct ScreenEffect {
    static constexpr size_t kSlots = 400;
    static constexpr uint64_t kSeed = 0x5CAC1D;

    std::vector<EffectParticle> particles = std::vector<EffectParticle>(kSlots);
    uint32_t kind = 0;
    float progress = 0;
    float speed = 1.0f;
    float rate = 0.05f;
    int16_t elapsed_frames = 0;
    int16_t spawn_frames = 0;
    uint8_t state = 0;  // 0 off, 1 starting, 2 running, 3 stopping
    stage::Xorshift64 rng{kSeed};

    // Off at once: state 0, progress 0, speed 1.
    void turn_off() {
        state = 0;
        progress = 0;
        speed = 1.0f;
    }
};

}  // namespace ostrel::fx
