#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "format/jpeg_idct.hpp"

namespace ostrel::format {
namespace {

// The 32-bit lane transform gives the 64-bit one's samples on random blocks of every
// magnitude: small ones, ones near the limits where it hands over to 64 bits (in the
// first or only in the second pass), and far beyond them; sparse and dense blocks.
TEST(JpegIdct, LaneTransformMatchesTheWideOne) {
    std::mt19937 rng(11);
    const int32_t magnitudes[] = {1, 40, 600, 2048, 6000, 11000, 12000, 12001, 20000, 1 << 20, INT32_MAX / 2};
    int compared = 0;
    for (int32_t m : magnitudes)
        for (int density : {1, 4, 16, 64})
            for (int n = 0; n < 400; ++n) {
                int32_t coef[64] = {};
                for (int i = 0; i < 64; ++i)
                    if (i == 0 || int(rng() % 64) < density) coef[i] = int32_t(int64_t(rng() % (2 * uint64_t(m) + 1)) - m);
                uint8_t lanes[8 * 12], wide[8 * 12];
                std::memset(lanes, 7, sizeof lanes);
                std::memset(wide, 7, sizeof wide);
                jpeg_idct_islow(coef, lanes, 12);
                jpeg_idct_islow_wide(coef, wide, 12);
                ASSERT_EQ(0, std::memcmp(lanes, wide, sizeof lanes)) << "magnitude " << m << ", density " << density;
                ++compared;
            }
    EXPECT_EQ(compared, 11 * 4 * 400);
}

// A block with only its DC term is one flat value, the full transform's.
TEST(JpegIdct, DcOnlyBlocksAreFlat) {
    for (int64_t dc = -40000; dc <= 40000; dc += 7) {
        int32_t coef[64] = {int32_t(dc)};
        uint8_t wide[64];
        jpeg_idct_islow_wide(coef, wide, 8);
        for (uint8_t v : wide) ASSERT_EQ(v, jpeg_idct_dc_only(int32_t(dc))) << dc;
    }
    for (int32_t dc : {INT32_MIN, INT32_MIN / 4 - 1, INT32_MAX / 4 + 1, INT32_MAX}) {
        int32_t coef[64] = {dc};
        uint8_t wide[64];
        jpeg_idct_islow_wide(coef, wide, 8);
        EXPECT_EQ(wide[0], jpeg_idct_dc_only(dc)) << dc;
        EXPECT_EQ(wide[63], jpeg_idct_dc_only(dc)) << dc;
    }
}

}  // namespace
}  // namespace ostrel::format
