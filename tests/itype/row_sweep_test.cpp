// Sweeping rows of cell accumulators into pixels: the vector forms against the plain one.

#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "itype/row_sweep.hpp"

namespace ostrel::itype {
namespace {

TEST(RowSweep, PlainFormGivesTheCoverageOfTheRunningSum) {
    // 256 per step of coverage; the sum's sign does not count; 255 at most; the sum
    // wraps as 32-bit integers do (INT_MAX + 1 is INT_MIN, whose magnitude saturates).
    std::vector<int32_t> acc = {256, 256, -768, -256, 66047, -65535, INT_MAX, 1, INT_MAX, 5};
    std::vector<uint8_t> out(9, 7);
    row_sweep::scalar(acc.data(), out.data(), 9);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 1, 2, 255, 0, 255, 255, 0}));
    EXPECT_EQ(acc, std::vector<int32_t>(10, 0));
}

#if defined(__SSE2__)
// Rows of every width to past several of the widest steps, with small cell values,
// whole-pixel heights, and values near the limits whose sums wrap, each swept by
// `form` and by the plain form.
template <class Form>
void expect_matches_plain_form_on_random_rows(Form form) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> small(-70000, 70000), any(INT_MIN, INT_MAX), pick(0, 9);
    for (int32_t width = 0; width <= 75; ++width) {
        for (int round = 0; round < 40; ++round) {
            std::vector<int32_t> acc(size_t(width) + 1);
            for (int32_t& v : acc) {
                const int32_t p = pick(rng);
                v = p < 4 ? 0 : p < 8 ? small(rng) : p < 9 ? 65536 * (p - 8 + (round % 3) - 1) : any(rng);
            }
            std::vector<int32_t> plain_acc = acc, vector_acc = acc;
            std::vector<uint8_t> plain(size_t(width), 1), vector(size_t(width), 2);
            row_sweep::scalar(plain_acc.data(), plain.data(), width);
            form(vector_acc.data(), vector.data(), width);
            ASSERT_EQ(vector, plain) << "width " << width << " round " << round;
            ASSERT_EQ(vector_acc, std::vector<int32_t>(size_t(width) + 1, 0)) << "width " << width;
        }
    }
}

TEST(RowSweep, VectorFormMatchesThePlainOneOnRandomRows) { expect_matches_plain_form_on_random_rows(row_sweep::sse2); }

#if defined(__x86_64__) || defined(__i386__)
TEST(RowSweep, WideVectorFormMatchesThePlainOneOnRandomRows) {
    if (!row_sweep::has_avx2()) GTEST_SKIP() << "the processor lacks the wider instructions";
    expect_matches_plain_form_on_random_rows(row_sweep::avx2);
}

TEST(RowSweep, WideVectorRowsMatchThePlainFormRowByRow) {
    // Several rows of every width at once, into pixel rows one after the other (whose
    // last steps write past a row only into rows swept after it): the accumulators of
    // each row, with the extra one, end cleared, and what lies between the rows (a
    // stride past the extra accumulator) is left as it was.
    if (!row_sweep::has_avx2()) GTEST_SKIP() << "the processor lacks the wider instructions";
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> small(-70000, 70000), any(INT_MIN, INT_MAX), pick(0, 9), gap(0, 20);
    for (int32_t width = 0; width <= 75; ++width) {
        for (int round = 0; round < 12; ++round) {
            const int32_t rows = 1 + round % 5;
            const size_t stride = size_t(width) + 1 + size_t(round % 3 == 0 ? gap(rng) : 0);
            std::vector<int32_t> acc(stride * size_t(rows));
            for (int32_t& v : acc) {
                const int32_t p = pick(rng);
                v = p < 4 ? 0 : p < 8 ? small(rng) : any(rng);
            }
            std::vector<int32_t> plain_acc = acc, vector_acc = acc;
            std::vector<uint8_t> plain(size_t(width) * size_t(rows), 1), vector(plain.size(), 2);
            for (int32_t row = 0; row < rows; ++row)
                row_sweep::scalar(plain_acc.data() + size_t(row) * stride, plain.data() + size_t(row) * size_t(width),
                                  width);
            row_sweep::avx2_rows(vector_acc.data(), stride, vector.data(), width, rows);
            ASSERT_EQ(vector, plain) << "width " << width << " rows " << rows;
            for (size_t i = 0; i < acc.size(); ++i)
                ASSERT_EQ(vector_acc[i], i % stride <= size_t(width) ? 0 : acc[i]) << "width " << width << " at " << i;
        }
    }
}

TEST(RowSweep, PaddedRowsMatchThePlainFormRowByRow) {
    // Rows of every width a padded stride apart, whose accumulators past the extra one
    // hold zeros: every step is whole, writing only zeros into the padding; the rows'
    // pixels are the plain form's and every accumulator ends cleared.
    if (!row_sweep::has_avx2()) GTEST_SKIP() << "the processor lacks the wider instructions";
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> small(-70000, 70000), any(INT_MIN, INT_MAX), pick(0, 9);
    for (int32_t width = 0; width <= 75; ++width) {
        const size_t stride = padded_stride(width);
        ASSERT_EQ(stride % 16, 0u);
        ASSERT_GT(stride, size_t(width));
        ASSERT_LE(stride, size_t(width) + 16);
        for (int round = 0; round < 12; ++round) {
            const int32_t rows = 1 + round % 5;
            std::vector<int32_t> acc(stride * size_t(rows));
            for (size_t i = 0; i < acc.size(); ++i) {
                const int32_t p = pick(rng);
                acc[i] = i % stride > size_t(width) || p < 4 ? 0 : p < 8 ? small(rng) : any(rng);
            }
            std::vector<int32_t> plain_acc = acc, vector_acc = acc;
            std::vector<uint8_t> plain(size_t(width) * size_t(rows), 1), vector(plain.size(), 2);
            for (int32_t row = 0; row < rows; ++row)
                row_sweep::scalar(plain_acc.data() + size_t(row) * stride, plain.data() + size_t(row) * size_t(width),
                                  width);
            row_sweep::avx2_padded_rows(vector_acc.data(), vector.data(), width, rows);
            ASSERT_EQ(vector, plain) << "width " << width << " rows " << rows;
            ASSERT_EQ(vector_acc, std::vector<int32_t>(acc.size(), 0)) << "width " << width << " rows " << rows;
        }
    }
}
#endif
#endif

}  // namespace
}  // namespace ostrel::itype
