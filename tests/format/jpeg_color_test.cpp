#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/jpeg_color.hpp"

namespace ostrel::format {
namespace {

// The vector form against the plain one on random rows: every width up to 40 (short
// rows, the eight-pixel steps and every tail) and 1920, with samples over their whole
// range so that both clamps are reached.
TEST(JpegColour, VectorRowsEqualThePlainOneOnRandomInput) {
    std::mt19937 rng(7);
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
    widths.push_back(1920);
    for (uint32_t w : widths)
        for (int round = 0; round < 8; ++round) {
            std::vector<uint8_t> y(w), cb(w), cr(w);
            for (auto* row : {&y, &cb, &cr})
                for (uint8_t& b : *row) b = uint8_t(rng());
            // Guard bytes after the row catch a store past it.
            std::vector<uint8_t> want(size_t(w) * 3 + 32, 0xCD), got(size_t(w) * 3 + 32, 0xCD);
            jpeg_ycc_row_to_rgb_plain(y.data(), cb.data(), cr.data(), w, want.data());
            jpeg_ycc_row_to_rgb(y.data(), cb.data(), cr.data(), w, got.data());
            ASSERT_EQ(got, want) << "width " << w << " round " << round;
        }
}

}  // namespace
}  // namespace ostrel::format
