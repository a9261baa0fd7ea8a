// The order of a path's lines across the scan converter's bands: each band, taking the
// lines of the bands up to it less those that end below it, holds every line that draws
// in it and, but for the last, none that lies wholly above it (the last takes those left,
// which draw nothing above its top).

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "itype/band_order.hpp"

namespace ostrel::itype {
namespace {

constexpr int32_t kPx = 65536;

TEST(BandOrder, EachBandHoldsTheLinesThatDrawInItAndNoneAboveIt) {
    // Bands of whole pixels (none high too, where all but the last are empty) over lines
    // reaching below the first and above the last, ending on band edges or not, in
    // either direction. Each line is known by its x0, its place in the lines.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> pick(0, 9), bands(2, 20), height(0, 12), span(-40, 300);
    for (int round = 0; round < 400; ++round) {
        const int64_t bottom = int64_t(span(rng)) * kPx;
        const int32_t count = bands(rng), band_h = (round % 10 == 0 ? 0 : height(rng)) * kPx;
        const int64_t top = bottom + int64_t(band_h) * (count - 1) + int64_t(height(rng)) * kPx;
        std::uniform_int_distribution<int64_t> y(bottom - 8 * kPx, top + 8 * kPx);
        std::vector<Line> lines(size_t(pick(rng) * 20));
        for (size_t i = 0; i < lines.size(); ++i) {
            int64_t y0 = y(rng), y1 = y(rng);
            if (pick(rng) < 3) y0 &= ~int64_t(kPx - 1);
            if (pick(rng) < 3) y1 &= ~int64_t(kPx - 1);
            lines[i] = {int32_t(i), int32_t(y0), 0, int32_t(y1)};
        }
        BandOrder order;
        order_by_first_band(lines, bottom, band_h, count, order);
        ASSERT_EQ(order.starts.size(), size_t(count) + 1);
        ASSERT_EQ(order.starts[0], 0u);
        ASSERT_EQ(order.starts[size_t(count)], lines.size());
        ASSERT_TRUE(std::is_sorted(order.starts.begin(), order.starts.end()));
        std::vector<int32_t> placed;
        for (const Line& l : order.lines) placed.push_back(l.x0);
        std::sort(placed.begin(), placed.end());
        for (size_t i = 0; i < placed.size(); ++i) ASSERT_EQ(placed[i], int32_t(i)) << "round " << round;
        for (int32_t b = 0; b < count; ++b) {
            const int64_t band_bottom = bottom + int64_t(band_h) * b;
            const int64_t band_top = b == count - 1 ? top : band_bottom + band_h;
            std::vector<bool> held(lines.size(), false);
            for (size_t k = 0; k < order.starts[size_t(b) + 1]; ++k) {
                const Line& l = order.lines[k];
                if (std::max(l.y0, l.y1) < band_bottom) continue;
                held[size_t(l.x0)] = true;
                if (b < count - 1) {
                    EXPECT_LE(std::min(l.y0, l.y1), band_top) << "round " << round << " band " << b << " line " << l.x0;
                }
            }
            for (const Line& l : lines) {
                if (std::min(l.y0, l.y1) < band_top && std::max(l.y0, l.y1) > band_bottom) {
                    EXPECT_TRUE(held[size_t(l.x0)]) << "round " << round << " band " << b << " line " << l.x0;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ostrel::itype
