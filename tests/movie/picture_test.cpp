#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

#include "movie/picture.hpp"
#include "movie/picture_rows.hpp"
#include "par/stripes.hpp"

namespace ostrel::movie {
namespace {

ScratchPlanes uniform(uint32_t w, uint32_t h, uint8_t y, uint8_t u, uint8_t v) {
    ScratchPlanes p;
    p.luma.assign(size_t(w) * h, y);
    p.chroma.resize(size_t(w) * (h / 2));
    for (size_t i = 0; i < p.chroma.size(); i += 2) {
        p.chroma[i] = u;
        p.chroma[i + 1] = v;
    }
    return p;
}

TEST(PictureConversion, UniformColoursGiveTheLimitedRangeValues) {
    struct Case {
        const char* name;
        uint8_t y, u, v;
        std::array<uint8_t, 4> rgba;
    };
    const Case cases[] = {
        {"black", 16, 128, 128, {0, 0, 0, 255}},
        {"grey", 128, 128, 128, {130, 130, 130, 255}},
        {"white", 235, 128, 128, {254, 254, 254, 255}},
        {"above white clamps", 255, 128, 128, {255, 255, 255, 255}},
        {"BT.601 red clamps, never wraps", 81, 90, 240, {254, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        yuv420_to_rgba(uniform(8, 4, c.y, c.u, c.v), 8, 4, out);
        ASSERT_EQ(out.size(), 8u * 4 * 4) << c.name;
        for (size_t i = 0; i < out.size(); i += 4)
            ASSERT_EQ((std::array<uint8_t, 4>{out[i], out[i + 1], out[i + 2], out[i + 3]}), c.rgba) << c.name << " at " << i;
    }
}

TEST(PictureConversion, EdgePairsAndRowsUseTheirOwnChroma) {
    // Chroma of column pair 0 differs from pair 1: the left pixel of pair 0 weighs only
    // its own chroma, the right one 3:1 towards pair 1.
    ScratchPlanes p = uniform(4, 2, 128, 128, 128);
    p.chroma[0] = 128 + 64;  // U of pair 0
    std::vector<uint8_t> out;
    yuv420_to_rgba(p, 4, 2, out);
    // Left pixel: u = 16 x 64 -> B = (base + 516 x 1024) >> 12 with base of Y 128.
    const int base = 4768 * 128 - 76288;
    EXPECT_EQ(out[2], std::min(255, (base + 516 * 1024) >> 12));
    EXPECT_EQ(out[6], std::min(255, (base + 516 * (16 * 48)) >> 12));
    // Row 1 (the last) reads chroma row 0 for both neighbours: same as row 0.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 16, out.begin() + 16));
}

// The vector forms against the plain one on random rows: every even width up to 80
// (the edge pairs alone, the four- and eight-pair steps and every tail) and 1920, with
// luma and chroma over their whole range so that both clamps are reached.
TEST(PictureConversion, VectorRowsEqualThePlainOneOnRandomInput) {
    std::mt19937 rng(42);
    std::vector<uint32_t> widths;
    for (uint32_t w = 2; w <= 80; w += 2) widths.push_back(w);
    widths.push_back(1920);
    for (uint32_t w : widths)
        for (int round = 0; round < 8; ++round) {
            std::vector<uint8_t> luma(w), near(w), far(w);
            for (auto* row : {&luma, &near, &far})
                for (uint8_t& b : *row) b = uint8_t(rng());
            // Guard bytes after the output catch a store past the row.
            std::vector<uint8_t> want(size_t(w) * 4 + 64, 0xCD), got(size_t(w) * 4 + 64, 0xCD);
            yuv_row_to_rgba_plain(luma.data(), near.data(), far.data(), w, want.data());
            yuv_row_to_rgba(luma.data(), near.data(), far.data(), w, got.data());
            ASSERT_EQ(got, want) << "width " << w << " round " << round;
        }
}

TEST(PictureConversion, OneToEightWorkersGiveTheSameBytes) {
    const uint32_t w = 1920, h = 1080;
    ScratchPlanes p;
    p.luma.resize(size_t(w) * h);
    p.chroma.resize(size_t(w) * (h / 2));
    for (size_t i = 0; i < p.luma.size(); ++i) p.luma[i] = uint8_t(i * 7 + i / w);
    for (size_t i = 0; i < p.chroma.size(); ++i) p.chroma[i] = uint8_t(i * 13 + i / w * 3);
    par::set_processor_override(8);
    std::vector<uint8_t> first;
    yuv420_to_rgba(p, w, h, first, 1);
    for (size_t workers = 2; workers <= 8; ++workers) {
        std::vector<uint8_t> out;
        yuv420_to_rgba(p, w, h, out, workers);
        EXPECT_EQ(out, first) << workers << " workers";
    }
    par::set_processor_override(0);
}

TEST(PictureConversion, EightWorkersCut1080RowsIntoStripesOf136) {
    // The conversion cuts in row pairs with a cap of eight stripes.
    par::set_processor_override(16);
    std::vector<uint8_t> out(size_t(1920) * 4 * 1080);
    std::mutex m;
    std::multiset<size_t> rows;
    std::set<size_t> firsts;
    par::for_each_stripe(
        out, 1920 * 4 * 2,
        [&](size_t first_pair, std::span<uint8_t> stripe) {
            std::lock_guard lock(m);
            rows.insert(stripe.size() / (1920 * 4));
            firsts.insert(first_pair * 2);
        },
        kMaxConversionWorkers);
    par::set_processor_override(0);
    EXPECT_EQ(rows.count(136), 7u);
    EXPECT_EQ(rows.count(128), 1u);
    EXPECT_EQ(rows.size(), 8u);
    for (size_t f : firsts) EXPECT_EQ(f % 136, 0u);
}

TEST(PictureExtraction, NeededSizesOfTheCommonLayouts) {
    PictureGeometry semi{0, 0, 1920, 1080, 2048, 1088, kColorYuv420SemiPlanar, true};
    EXPECT_EQ(*picture_bytes_needed(semi), 3'334'016u);
    PictureGeometry planar{0, 0, 1920, 1080, 1920, 1080, kColorYuv420Planar, true};
    EXPECT_EQ(*picture_bytes_needed(planar), 3'110'400u);
}

TEST(PictureExtraction, ErrorsNameTheBufferAndFormat) {
    ScratchPlanes planes;
    PictureGeometry planar{0, 0, 1920, 1080, 1920, 1080, kColorYuv420Planar, false};
    std::vector<uint8_t> buffer(3'110'400 - 1);
    auto r = extract_planes(planar, buffer, 0, int64_t(buffer.size()), planes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "AMediaCodec output buffer too short: 3110399 < 3110400 bytes (fmt=0x13, 1920x1080, stride=1920, slice_h=1080)");
    PictureGeometry odd = planar;
    odd.colour_format = 0x7F420888;
    odd.hardware = true;
    EXPECT_EQ(extract_planes(odd, buffer, 0, 10, planes).error().message(),
              "unsupported or unresolved AMediaCodec output color format 0x7f420888 (hw=true)");
    PictureGeometry huge{0, 0, 4, 4, 0xffffffffu, 0xffffffffu, kColorYuv420Planar, false};
    // 2^32 squared still fits in 64 bits; the needed size saturates and the buffer is short.
    EXPECT_FALSE(extract_planes(huge, buffer, 0, 10, planes));
}

TEST(PictureExtraction, PlanarAndSemiPlanarWithPaddingAndCropGiveTheSamePlanes) {
    // A 4x4 picture at crop (2, 2) inside an 8x8 buffer of both layouts.
    const uint32_t stride = 8, slice = 8;
    auto luma_at = [](uint32_t x, uint32_t y) { return uint8_t(10 * y + x); };
    std::vector<uint8_t> planar(stride * slice * 3 / 2), semi(stride * slice * 3 / 2);
    for (uint32_t y = 0; y < slice; ++y)
        for (uint32_t x = 0; x < stride; ++x) planar[y * stride + x] = semi[y * stride + x] = luma_at(x, y);
    for (uint32_t r = 0; r < slice / 2; ++r)
        for (uint32_t j = 0; j < stride / 2; ++j) {
            const uint8_t u = uint8_t(100 + r * 4 + j), v = uint8_t(200 + r * 4 + j);
            planar[stride * slice + r * (stride / 2) + j] = u;
            planar[stride * slice + (slice / 2) * (stride / 2) + r * (stride / 2) + j] = v;
            semi[stride * slice + r * stride + 2 * j] = u;
            semi[stride * slice + r * stride + 2 * j + 1] = v;
        }
    ScratchPlanes a, b;
    ASSERT_TRUE(extract_planes({2, 2, 4, 4, stride, slice, kColorYuv420Planar, false}, planar, 0, int64_t(planar.size()), a));
    ASSERT_TRUE(extract_planes({2, 2, 4, 4, stride, slice, kColorQcomSemiPlanar, false}, semi, 0, int64_t(semi.size()), b));
    EXPECT_EQ(a.luma, b.luma);
    EXPECT_EQ(a.chroma, b.chroma);
    EXPECT_EQ(a.luma[0], luma_at(2, 2));
    EXPECT_EQ(a.luma[15], luma_at(5, 5));
    EXPECT_EQ(a.chroma[0], 100 + 4 + 1);  // U of chroma row 1, column 1
    EXPECT_EQ(a.chroma[1], 200 + 4 + 1);
}

}  // namespace
}  // namespace ostrel::movie
