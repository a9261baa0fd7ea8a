#include "testing/sample_orvain_drawn_pages.hpp"

#include <cmath>

namespace ostrel::testing {

// The sample's two gallery pictures at any size: the sunrise over the sea, and the clock
// tower against an evening sky.
Canvas orvain_cg_story_picture(size_t picture, uint32_t width, uint32_t height) {
    Canvas c(width, height);
    const int w = int(width), h = int(height);
    const auto sx = [&](double f) { return int(std::lround(f * w)); };
    const auto sy = [&](double f) { return int(std::lround(f * h)); };
    const int horizon = sy(0.62);
    if (picture == 0) {
        c.vertical(0, horizon, {70, 96, 170, 255}, {250, 170, 110, 255});
        c.disc(sx(0.5), horizon, sy(0.12), {255, 226, 150, 255});
        c.disc(sx(0.5), horizon, sy(0.09), {255, 245, 210, 255});
        c.vertical(horizon, h, {60, 80, 130, 255}, {20, 30, 70, 255});
        for (int k = 0; k < 14; ++k) {  // the sun's road on the water
            const int y = horizon + sy(0.02) + k * sy(0.025), half = sx(0.02) + k * sx(0.006);
            c.rect(sx(0.5) - half, y, sx(0.5) + half, y + std::max(1, sy(0.006)), {255, 220, 160, 200});
        }
        for (int k = 0; k < 5; ++k)  // far clouds lit from below
            c.rect(sx(0.08 + 0.19 * k), sy(0.18 + 0.05 * (k % 3)), sx(0.2 + 0.19 * k), sy(0.2 + 0.05 * (k % 3)),
                   {255, 200, 170, 170});
    } else {
        c.vertical(0, horizon, {30, 30, 80, 255}, {200, 120, 120, 255});
        c.disc(sx(0.8), sy(0.18), sy(0.06), {250, 240, 210, 255});
        c.vertical(horizon, h, {50, 40, 60, 255}, {20, 18, 30, 255});
        // The tower: a shaft, its clock, a pointed roof, lit windows.
        const Rgba8 stone{28, 24, 40, 255};
        c.rect(sx(0.42), sy(0.22), sx(0.58), h, stone);
        c.trapezoid(sx(0.5), sy(0.06), sy(0.22), 1, sx(0.1), stone);
        c.disc(sx(0.5), sy(0.31), sy(0.06), {240, 220, 170, 255});
        c.rect(sx(0.5) - 1, sy(0.27), sx(0.5) + 2, sy(0.31), stone);
        c.rect(sx(0.5), sy(0.305), sx(0.53), sy(0.315), stone);
        for (int k = 0; k < 4; ++k)
            c.rect(sx(0.48), sy(0.45 + 0.12 * k), sx(0.52), sy(0.51 + 0.12 * k), {255, 200, 110, 255});
        for (int k = 0; k < 6; ++k)  // the houses at its foot
            c.rect(sx(0.05 + 0.16 * k), sy(0.7 - 0.03 * (k % 2)), sx(0.17 + 0.16 * k), h, {40, 34, 52, 255});
    }
    return c;
}

}  // namespace ostrel::testing
