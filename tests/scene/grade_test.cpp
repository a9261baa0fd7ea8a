/*
 * Checks colour grading from the preset table up to whole images. A preset row of floats becomes
 * GradeParams, grade_pixel applies them to one colour together with the brightness and contrast of
 * a request, and grade_image_parallel grades RGBA bytes in place, split into stripes. The larger
 * image tests rebuild the expected bytes pixel by pixel from grade_pixel and the sRGB encoding, so
 * an error at a stripe border or in precomputed values shows up as a mismatch. Installed tables,
 * title variant and processor override outlive a test body, which is why the fixture sets and
 * clears them.
 */
#include "grade/grade.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>

#include "globals/engine_globals.hpp"
#include "par/stripes.hpp"

namespace ostrel::grade {
namespace grade_test {
namespace {

constexpr float U = kUnset;

// The rows that are known exactly; every other row stays unset.
GradePresetTable fixture_table() {
    GradePresetTable t;
    // Unset has to be written explicitly, because 0 is a real gamma and a real level.
    for (auto& row : t) row.fill(U);
    // Columns 0 to 8 hold gamma, low and high for red, then green, then blue. Column 9 is the
    // mode: 1 and 2 are gradient maps, 3 keeps zero green and blue. Columns 10 to 14 and 15 to 19
    // are two layers, each red, green, blue and opacity on a 0..255 scale, then the blend type.
    auto set = [&](size_t n, GradePreset row) { t[n] = row; };
    set(0, {U, U, U, U, U, U, U, U, U, 0, U, U, U, U, U, U, U, U, U, U});
    set(1, {U, U, U, U, U, U, U, U, U, 2, U, U, U, U, U, U, U, U, U, U});
    set(2, {U, U, U, U, U, U, U, U, U, 1, U, U, U, U, U, U, U, U, U, U});
    set(4, {U, 255, 0, U, 255, 0, U, 255, 0, 0, U, U, U, U, U, U, U, U, U, U});
    set(5, {0, U, U, 0, U, U, 1, U, U, 1, U, U, U, U, U, U, U, U, U, U});
    set(3, {0.941f, U, U, 0.784f, U, U, 0.569f, U, U, 1, U, U, U, U, U, U, U, U, U, U});
    set(6, {0, U, U, 1, U, U, 0, U, U, 1, U, U, U, U, U, U, U, U, U, U});
    set(7, {1, U, U, 0, U, U, 0, U, U, 1, U, U, U, U, U, U, U, U, U, U});
    set(10, {1, 0, 84, 1, 0, 107, 1, 16, 144, 0, U, U, U, U, U, U, U, U, U, U});
    set(59, {0.62f, U, U, 0.78f, U, U, 1.48f, U, U, 0, 0, 51, 186, 119, 5, U, U, U, U, U});
    set(13, {1.06f, U, U, 0.76f, U, U, 0.68f, U, U, 0, 255, 101, 0, 35, 2, 215, 61, 0, 21, 8});
    set(67, {0.27f, 36, 173, 0.57f, 40, 191, 2.92f, 0, 215, 0, U, U, U, U, U, U, U, U, U, U});
    set(71, {0.85f, U, U, 0.99f, U, U, 2.06f, U, U, 0, 0, 40, 66, 66, 2, 0, 0, 0, 50, 18});
    // Row 82 equals row 67 apart from the mode, so a test can compare mode 3 with mode 0 directly.
    t[82] = t[67];
    t[82][9] = 3;
    return t;
}

class Grade : public ::testing::Test {
protected:
    void SetUp() override {
        set_title_variant(0);
        // The false argument addresses the first title's table, which variant 0 reads; a lookup
        // under variant 2 does not see it.
        install_grade_presets(false, fixture_table());
    }
    void TearDown() override {
        install_grade_presets(false, std::nullopt);
        set_title_variant(0);
        par::set_processor_override(0);
    }
};

TEST_F(Grade, PresetLookup) {
    // The table has 83 rows, so 82 is the last valid number. A preset of -1 cast to unsigned
    // becomes 0xFFFFFFFF and must find nothing either.
    EXPECT_FALSE(grade_preset_lookup(83));
    EXPECT_FALSE(grade_preset_lookup(0xFFFFFFFFu));

    const auto p0 = grade_preset_lookup(0);
    ASSERT_TRUE(p0);
    EXPECT_EQ(*p0, GradeParams{});  // nothing set: strength 0

    // Row 1 sets nothing but mode 2, and the gradient map alone is enough to raise the strength to
    // 1.
    const auto p1 = grade_preset_lookup(1);
    EXPECT_TRUE(p1->gradient);
    EXPECT_EQ(p1->strength, 1.0f);

    const auto p4 = grade_preset_lookup(4);
    // Levels are divided by 255, and a gamma left unset reads as 1.
    EXPECT_EQ(p4->low_r, 1.0f);
    EXPECT_EQ(p4->high_g, 0.0f);
    EXPECT_EQ(p4->gamma_b, 1.0f);
    EXPECT_FALSE(p4->gradient);

    const auto p13 = grade_preset_lookup(13);
    ASSERT_EQ(p13->layers.size(), 2u);
    // Colour and opacity are scaled to 0..1, but the blend type in the fifth cell is taken as it
    // is.
    EXPECT_EQ(p13->layers[0], (GradeLayer{1.0f, 101.0f / 255, 0, 35.0f / 255, 2}));
    EXPECT_EQ(p13->layers[1].kind, 8);

    const auto p82 = grade_preset_lookup(82);
    EXPECT_TRUE(p82->skip_zero_gb);
    EXPECT_EQ(p82->low_g, 40.0f / 255);

    // The second title reads its own table; none installed means every row unset.
    set_title_variant(2);
    EXPECT_EQ(*grade_preset_lookup(4), GradeParams{});
}

TEST_F(Grade, PixelFunction) {
    const GradeRequest plain;
    struct Case {
        uint32_t preset;
        Rgb in;
        Rgb out;  // 0..255 scale
    };
    // Presets 3, 5, 6 and 7 are gradient maps, yet grade_pixel still treats the channels one by
    // one; going through the luminance is left to the image function. In preset 10 green runs from
    // 0 to 107, so 100 becomes 100 * 107 / 255, and blue starts at its low point 16.
    const Case cases[] = {
        {4, {10, 20, 30}, {245, 235, 225}},  // negative
        {5, {100, 150, 200}, {0, 0, 200}},   // gamma 0 pins a channel to its low point
        {0, {10, 20, 30}, {10, 20, 30}},
        {6, {100, 150, 200}, {0, 150, 0}},
        {7, {100, 150, 200}, {100, 0, 0}},
        {10, {255, 100, 0}, {84, 100 * 107.0f / 255, 16}},
        {59, {0, 0, 0}, {0, 0, 0}},  // multiply keeps black
        {3, {255, 255, 255}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        const Rgb out = grade_pixel(grade_preset_lookup(c.preset), plain, c.in);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i] * 255, c.out[i], 1e-3) << c.preset << " ch " << i;
    }

    // Mode 3 keeps a zero green, adjusts red.
    const Rgb m3 = grade_pixel(grade_preset_lookup(82), plain, {100, 0, 50});
    // Row 67 has the same gammas and levels in mode 0, where a zero green is lifted towards its
    // low point of 40. Red must agree in both modes, which shows that the exception is per
    // channel.
    const Rgb m0 = grade_pixel(grade_preset_lookup(67), plain, {100, 0, 50});
    EXPECT_EQ(m3[1], 0.0f);
    EXPECT_GT(m0[1], 0.0f);
    EXPECT_EQ(m3[0], m0[0]);
    EXPECT_NE(m3[0], 100.0f / 255);

    // Colour dodge: low values vanish, a full layer saturates.
    GradeParams dodge;
    dodge.layers = {GradeLayer{1, 1, 1, 1, 8}};
    // With a layer colour of 1 the result jumps from 0 at input 3 to 1 at input 4, so these two
    // neighbours pin the cut-off.
    const Rgb d = grade_pixel(dodge, plain, {3, 4, 200});
    EXPECT_EQ(d, (Rgb{0, 1, 1}));
    // An unknown blend type changes nothing; layers apply with strength 0.
    GradeParams unknown;
    // Type 12 is skipped even at full opacity. The second layer is a half-opaque black of type 2,
    // which takes 100 to 50 although the strength is still its default 0.
    unknown.layers = {GradeLayer{1, 0, 0, 1, 12}, GradeLayer{0, 0, 0, 0.5f, 2}};
    const Rgb u = grade_pixel(unknown, plain, {100, 100, 100});
    EXPECT_NEAR(u[0] * 255, 50, 1e-3);

    GradeParams multiply;
    multiply.layers = {GradeLayer{0.5f, 0, 0, 0.5f, 5}};
    // The multiplied value is 127.5 * 200 / 255 = 100, and half opacity stops midway between 200
    // and 100, at 150.
    EXPECT_NEAR(grade_pixel(multiply, plain, {200, 0, 0})[0] * 255, 200 + (127.5f * 200 / 255 - 200) * 0.5f, 1e-3);
    GradeParams add;
    add.layers = {GradeLayer{1, 0.2f, 0, 1, 3}};
    // Red would reach 200 + 255 and is clamped to 255; green gets 0.2 * 255 = 51 on top of 100.
    EXPECT_NEAR(grade_pixel(add, plain, {200, 100, 7})[0] * 255, 255, 1e-3);
    EXPECT_NEAR(grade_pixel(add, plain, {200, 100, 7})[1] * 255, 151, 1e-3);
    GradeParams screen;
    screen.layers = {GradeLayer{0.5f, 0, 0, 1, 17}};
    // Screen multiplies the distances to white: 155 * 127.5 / 255 = 77.5, so the result is 177.5.
    EXPECT_NEAR(grade_pixel(screen, plain, {100, 0, 0})[0] * 255, 255 - 155 * 127.5f / 255, 1e-3);
    GradeParams overlay;
    overlay.layers = {GradeLayer{0.25f, 0.25f, 0, 1, 18}};
    // Both channels use the same layer colour, so the input picks the formula: 100 lies below the
    // middle and gives 50, 200 lies above it and gives 172.5.
    const Rgb ov = grade_pixel(overlay, plain, {100, 200, 0});
    EXPECT_NEAR(ov[0] * 255, 50, 1e-3);                  // 2 v c
    EXPECT_NEAR(ov[1] * 255, 255 - 1.5f * 55, 1e-3);  // 255 - (2 - 2c)(255 - v)
}

// Levels go in and come out on a 0..1 scale. Brightness acts as an offset of (brightness - 1) *
// 255, so 1.2 takes 51 to 102, while 0 subtracts 255 and leaves every input clamped at 0.
TEST_F(Grade, BrightnessAndContrast) {
    EXPECT_EQ(grade_levels_pair({0, 1, 1, false}, {0.2f, 0.5f, 1.0f}), (Rgb{51.0f / 255, 127.5f / 255, 1.0f}));
    // Brightness 0 sends everything to what the contrast makes of 0.
    EXPECT_EQ(grade_levels_pair({0, 0, 1, false}, {0.2f, 0.9f, 1.0f}), (Rgb{0, 0, 0}));
    // Contrast 0: e = 55/255 around the middle.
    const Rgb low = grade_levels_pair({0, 1, 0, false}, {0, 1, 0.5f});
    // 55 / 255 * 127.5 is 27.5, so black rises to 100 and white falls to 155.
    EXPECT_NEAR(low[0] * 255, 127.5f - 55.0f / 255 * 127.5f, 1e-3);
    EXPECT_NEAR(low[1] * 255, 127.5f + 55.0f / 255 * 127.5f, 1e-3);
    // Brightness 1.2 lifts by 51.
    EXPECT_NEAR(grade_levels_pair({0, 1.2f, 1, false}, {0.2f, 0, 0})[0] * 255, 102, 1e-3);
    // Contrasts at and above the pole stay finite.
    for (float k : {2.275f, 2.3f, 5.0f, INFINITY}) {
        // The middle level is among the inputs because an infinite slope times a zero distance
        // from the middle would be NaN.
        for (float v : {0.0f, 0.5f, 127.5f / 255, 1.0f}) {
            const Rgb r = grade_levels_pair({0, 1, k, false}, {v, v, v});
            EXPECT_TRUE(std::isfinite(r[0]) && r[0] >= 0 && r[0] <= 1) << k << " " << v;
        }
    }
    // NaN input channels count as 0.
    EXPECT_EQ(grade_pixel(std::nullopt, {}, {NAN, 0, 0})[0], 0.0f);
}

TEST_F(Grade, CacheKeys) {
    struct Case {
        GradeRequest r;
        const char* key;
    };
    // A request with all defaults has an empty key. A preset alone adds its number, but as soon as
    // brightness or contrast differs from 1 all three values are written, even preset 0, so that
    // the fields cannot be confused. The raw flag comes last. 1.0039216 shows that close levels
    // must not be rounded into the same key.
    const Case cases[] = {
        {{0, 1, 1, false}, ""},           {{5, 1, 1, false}, "#5"},
        {{0, 1, 1, true}, "#raw"},        {{0, 1.5f, 1, false}, "#0#1.5#1"},
        {{-3, 1, 1, false}, "#-3"},       {{7, 2, 0.1f, true}, "#7#2#0.1#raw"},
        {{0, 1.0039216f, 1, false}, "#0#1.0039216#1"},
    };
    for (const auto& c : cases) EXPECT_EQ(grade_cache_key(c.r), c.key);
}

std::vector<uint8_t> random_pixels(size_t n, uint32_t seed) {
    // The output of mt19937 is fixed by the standard, so a given seed yields the same picture on
    // every platform and failures can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST_F(Grade, ImageKnownValues) {
    // Raw, no preset: the byte goes straight to the sRGB encoding.
    std::vector<uint8_t> px = {100, 128, 0, 77, 255, 0, 100, 9};
    // The fourth byte of each pixel is alpha, here 77 and 9, and must come back untouched.
    ASSERT_TRUE(grade_image_parallel({0, 1.0f, 1.0f, true}, px, false));
    EXPECT_EQ(px, (std::vector<uint8_t>{168, 188, 0, 77, 255, 0, 168, 9}));

    // Gamma 1/2.2 for plain sources.
    px = {100, 100, 100, 1};
    // The contrast is a hair above 1 so that the request is not all defaults. 100 / 255 = 0.392
    // raised to 1 / 2.2 is 0.653, which the sRGB encoding turns into 211.
    ASSERT_TRUE(grade_image_parallel({0, 1.0f, 1.000001f, false}, px, false));
    EXPECT_EQ(px[0], 211);

    // Negative preset.
    px = {10, 255, 0, 3};
    // The negative is taken before encoding: 10 becomes 245, and 245 / 255 encodes to 251.
    ASSERT_TRUE(grade_image_parallel({4, 1, 1, true}, px, false));
    EXPECT_EQ(px, (std::vector<uint8_t>{251, 0, 255, 3}));

    // Grey-scale map: a grey pixel keeps its level, pure red becomes its luminance.
    px = {100, 100, 100, 50, 255, 0, 0, 60, 1, 2};
    // Red has a luminance weight of 54 / 256, so 255 becomes about 53.8, which encodes to 127 in
    // all three channels. The last two bytes do not form a pixel and stay as they are.
    ASSERT_TRUE(grade_image_parallel({1, 1, 1, true}, px, false));
    EXPECT_EQ(px, (std::vector<uint8_t>{168, 168, 168, 50, 127, 127, 127, 60, 1, 2}));

    // Empty and partial buffers are left alone.
    std::vector<uint8_t> empty;
    EXPECT_TRUE(grade_image_parallel({0, 1.2f, 1, false}, empty, true));
    std::vector<uint8_t> three = {1, 2, 3};
    // Fewer than four bytes hold no whole pixel, and that still counts as success.
    EXPECT_TRUE(grade_image_parallel({0, 1.2f, 1, false}, three, true));
    EXPECT_EQ(three, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Grade, ImageSameForAnyStripeCount) {
    // One request for each path: a preset with layers, a gradient map, and levels without a
    // preset.
    const GradeRequest requests[] = {{13, 1.1f, 1.2f, false}, {2, 0.9f, 1, false}, {0, 1.2f, 1, false}};
    for (const auto& req : requests) {
        for (bool srgb : {false, true}) {
            // The lengths cover a long buffer with three stray bytes, seven pixels for up to eight
            // stripes, three pixels and one stray byte, and a buffer without a whole pixel.
            for (size_t len : {size_t{4 * 1000 + 3}, size_t{4 * 7}, size_t{4 * 3 + 1}, size_t{1}}) {
                const std::vector<uint8_t> src = random_pixels(len, uint32_t(len + req.preset));
                std::vector<uint8_t> reference;
                for (size_t n = 1; n <= 8; ++n) {
                    par::set_processor_override(n);
                    std::vector<uint8_t> px = src;
                    ASSERT_TRUE(grade_image_parallel(req, px, srgb));
                    // Alpha is compared in whole pixels, and the next loop compares the bytes
                    // after the last whole pixel.
                    for (size_t i = 3; i + 1 <= len - len % 4; i += 4) ASSERT_EQ(px[i], src[i]);
                    for (size_t i = len - len % 4; i < len; ++i) ASSERT_EQ(px[i], src[i]);
                    // The single-stripe result is the reference, so this loop has to start at n =
                    // 1.
                    if (n == 1) reference = px;
                    else EXPECT_EQ(px, reference) << "stripes " << n << " len " << len;
                }
                // Guards against a grading that does nothing, which would pass the comparisons
                // above. It cannot hold for the one-byte buffer, which never changes.
                if (len > 100) {
                    EXPECT_NE(reference, src);
                }
            }
        }
    }
}

// Every row of a table that mixes all modes, gammas (also 0 and below), levels and
// blend types: each graded pixel equals the grading of that pixel alone, worked out
// from the pixel function the slow way (per pixel, per channel, no shared tables).
GradePresetTable mixed_table() {
    GradePresetTable t = fixture_table();
    // Every cell is drawn from one generator in turn, so adding or reordering a draw changes all
    // later rows.
    std::mt19937 rng(29);
    auto pick = [&](std::initializer_list<float> vs) { return *(vs.begin() + rng() % vs.size()); };
    auto level = [&] { return rng() % 4 == 0 ? U : float(rng() % 256); };
    const float kinds[] = {0, 2, 3, 5, 8, 12, 14, 17, 18, -1};
    // Starting at 14 and skipping four rows leaves the fixture's known presets in the table.
    for (size_t r = 14; r < kPresetRows; ++r) {
        if (r == 59 || r == 67 || r == 71 || r == 82) continue;
        GradePreset& row = t[r];
        for (size_t c = 0; c < 9; c += 3) {
            row[c] = pick({U, 1, 0, -0.5f, 0.27f, 0.76f, 1.48f, 2.92f});
            row[c + 1] = level();
            row[c + 2] = level();
        }
        row[9] = float(r % 4);  // modes 0..3, a gradient map in half the rows
        for (size_t base : {size_t{10}, size_t{15}}) {
            for (size_t c = 0; c < 4; ++c) row[base + c] = rng() % 5 == 0 ? U : float(rng() % 256);
            row[base + 4] = kinds[rng() % std::size(kinds)];
        }
        if (r % 8 == 1) std::fill(row.begin(), row.begin() + 9, U);  // a plain grey-scale map with layers
    }
    return t;
}

// Turns a source byte into the 0..255 level that grading works on. Raw is tested first, so srgb
// makes no difference to a raw request. An sRGB byte is decoded to linear light and then raised to
// 1 / 2.2, while a plain byte is raised to that power directly.
float source_level(uint8_t i, bool raw, bool srgb) {
    const float u = float(i) / 255.0f;
    if (raw) return float(i);
    if (srgb) {
        const float lin = u > 0.04045f ? std::pow((u + 0.055f) / 1.055f, 2.4f) : u / 12.92f;
        return 255.0f * std::pow(lin, 1.0f / 2.2f);
    }
    return 255.0f * std::pow(u, 1.0f / 2.2f);
}

std::array<uint8_t, 3> grade_one_pixel(const std::optional<GradeParams>& params, const GradeRequest& req,
                                       const uint8_t* px, bool srgb) {
    const Rgb x = {source_level(px[0], req.raw, srgb), source_level(px[1], req.raw, srgb),
                   source_level(px[2], req.raw, srgb)};
    if (!params || !params->gradient) {
        const Rgb y = grade_pixel(params, req, x);
        return {encode_srgb_byte(y[0]), encode_srgb_byte(y[1]), encode_srgb_byte(y[2])};
    }
    // The weights add up to 256, so p is the luminance in steps of 1/256 level and white gives 255
    // * 256 = 65280.
    const float p = 54.0f * x[0] + 183.0f * x[1] + 19.0f * x[2];
    // The cap of 65279 keeps m + 1 at 65280 or below, which is level 255. White then has m = 65279
    // and f = 1, so the blend below lands on the upper entry.
    const float m = std::clamp(std::trunc(p), 0.0f, 65279.0f);
    const float f = p - m;
    const Rgb lo = grade_pixel(params, req, {m / 256.0f, m / 256.0f, m / 256.0f});
    const Rgb hi = grade_pixel(params, req, {(m + 1) / 256.0f, (m + 1) / 256.0f, (m + 1) / 256.0f});
    std::array<uint8_t, 3> out;
    for (size_t c = 0; c < 3; ++c) out[c] = encode_srgb_byte(lo[c] + f * (hi[c] - lo[c]));
    return out;
}

TEST_F(Grade, ImageMatchesPerPixelGradingForEveryPreset) {
    install_grade_presets(false, mixed_table());
    // Three stripes make sure that the comparison also covers stripe borders.
    par::set_processor_override(3);
    // Every grey, every pure channel level, then random colours.
    std::vector<uint8_t> src;
    for (int i = 0; i < 256; ++i) {
        for (std::array<int, 3> c : {std::array{i, i, i}, std::array{i, 0, 0}, std::array{0, i, 0}, std::array{0, 0, i}})
            src.insert(src.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(i)});
    }
    const std::vector<uint8_t> noise = random_pixels(4 * 3000, 5);
    src.insert(src.end(), noise.begin(), noise.end());

    // The level sets rotate with the preset number, so raw, plain and adjusted requests are spread
    // over the table. The preset 0 written here is replaced below.
    const GradeRequest levels[] = {{0, 1, 1, false}, {0, 1.1f, 1.2f, false}, {0, 0.7f, 2.5f, true}};
    size_t gradient_rows = 0;
    for (int32_t preset = 0; preset < int32_t(kPresetRows); ++preset) {
        const auto params = grade_preset_lookup(uint32_t(preset));
        gradient_rows += params->gradient;
        GradeRequest req = levels[size_t(preset) % std::size(levels)];
        req.preset = preset;
        {
            for (bool srgb : {false, true}) {
                std::vector<uint8_t> px = src;
                ASSERT_TRUE(grade_image_parallel(req, px, srgb));
                // Preset 0 in a request means no preset, so the reference grades without params.
                const auto lookup = preset == 0 ? std::nullopt : params;
                // Mismatches are counted rather than asserted one by one, so a broken preset
                // reports one line instead of thousands.
                size_t wrong = 0;
                for (size_t i = 0; i < px.size(); i += 4) {
                    const auto want = grade_one_pixel(lookup, req, &src[i], srgb);
                    wrong += px[i] != want[0] || px[i + 1] != want[1] || px[i + 2] != want[2] || px[i + 3] != src[i + 3];
                }
                EXPECT_EQ(wrong, 0u) << "preset " << preset << " raw " << req.raw << " srgb " << srgb
                                     << " brightness " << req.brightness;
            }
        }
    }
    // Makes sure that the gradient path is really exercised: the mixed rows with mode 1 or 2 alone
    // number 34.
    EXPECT_GT(gradient_rows, 20u);
}

// Pictures graded one after another, each against per-pixel grading: a repeat of the
// grade just used, then a change of only the installed row behind the same preset
// number, of the levels, of the raw flag or of the source encoding.
TEST_F(Grade, RepeatedGradientPresetsFollowEveryChange) {
    GradePresetTable second_form = fixture_table();
    second_form[3][0] = 0.3f;  // row 3, still a gradient map, with another red gamma
    struct Step {
        bool second_table;
        GradeRequest req;
        bool srgb;
    };
    // Steps six and seven differ in the source encoding while raw is set, so they must give the
    // same pixels. The last three go from preset 3 to 2 and back, so nothing kept from preset 2
    // may leak into the final picture.
    const Step steps[] = {
        {false, {3, 1, 1, false}, true},   {false, {3, 1, 1, false}, true},  {true, {3, 1, 1, false}, true},
        {true, {3, 1, 1, false}, true},    {true, {3, 1.1f, 1, false}, true}, {true, {3, 1.1f, 1, true}, true},
        {true, {3, 1.1f, 1, true}, false}, {true, {2, 1.1f, 1, true}, false}, {true, {3, 1.1f, 1, true}, false},
    };
    const std::vector<uint8_t> src = random_pixels(4 * 4000, 9);
    for (size_t n = 0; n < std::size(steps); ++n) {
        const Step& step = steps[n];
        // The table is installed again at every step, also when its content has not changed, as in
        // the second step.
        install_grade_presets(false, step.second_table ? second_form : fixture_table());
        const auto params = grade_preset_lookup(uint32_t(step.req.preset));
        // Both presets have to be gradient maps, or the step would not test what the gradient path
        // keeps between pictures.
        ASSERT_TRUE(params && params->gradient);
        std::vector<uint8_t> px = src;
        ASSERT_TRUE(grade_image_parallel(step.req, px, step.srgb));
        size_t wrong = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            const auto want = grade_one_pixel(params, step.req, &src[i], step.srgb);
            wrong += px[i] != want[0] || px[i + 1] != want[1] || px[i + 2] != want[2];
        }
        EXPECT_EQ(wrong, 0u) << "step " << n;
    }
}

TEST_F(Grade, PresetsFromJson) {
    nlohmann::json rows = nlohmann::json::array();
    for (size_t r = 0; r < kPresetRows; ++r) {
        nlohmann::json row = nlohmann::json::array();
        // A JSON null stands for an unset cell, and the other cells carry the row number so that a
        // mixed-up row would show.
        for (size_t c = 0; c < kPresetColumns; ++c) row.push_back(c == 0 ? nlohmann::json(nullptr) : nlohmann::json(r));
        rows.push_back(row);
    }
    auto table = grade_presets_from_json({{"grade_presets", rows}});
    // The outer result tells whether parsing failed, the inner optional whether there was a table
    // at all, hence the double dereference below.
    ASSERT_TRUE(table);
    ASSERT_TRUE(*table);
    EXPECT_EQ((**table)[5][0], kUnset);
    EXPECT_EQ((**table)[5][7], 5.0f);

    // A missing key is no error; it gives a success that holds no table.
    auto none = grade_presets_from_json(nlohmann::json::object());
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    EXPECT_EQ(grade_presets_from_json({{"grade_presets", {1, 2}}}).error().message(),
              "grade_presets is not a list of 83 rows");
    // One string among the numbers rejects the whole table, and the message counts rows from 0.
    rows[7][3] = "x";
    EXPECT_EQ(grade_presets_from_json({{"grade_presets", rows}}).error().message(),
              "grade_presets row 7 is not a list of 20 numbers");
    // A row of the wrong shape gets the same message as a row with a wrong cell type.
    rows[7] = {1};
    EXPECT_EQ(grade_presets_from_json({{"grade_presets", rows}}).error().message(),
              "grade_presets row 7 is not a list of 20 numbers");
}

}  // namespace
}  // namespace grade_test
}  // namespace ostrel::grade

namespace ostrel::grade {
namespace {

TEST(GradeEncoding, TableFormMatchesTheDirectEncoding) {
    // Dense samples over [0, 1] and every neighbourhood where the byte changes.
    uint32_t mismatches = 0;
    // 0x3F800000 is 1.0f. Positive floats sort like their bit patterns, so stepping through the
    // bits visits every magnitude down to 0, not just evenly spaced values.
    for (uint32_t bits = 0; bits <= 0x3F800000; bits += 997) {
        const float y = std::bit_cast<float>(bits);
        mismatches += encode_srgb_byte(y) != encode_srgb_byte_fast(y);
    }
    uint32_t prev = 0;
    // Starts at 2^-23, far below the first byte change, and walks up in steps of 64 patterns to
    // find where the byte changes.
    for (uint32_t bits = 0x34000000; bits <= 0x3F800000; bits += 64) {
        const float y = std::bit_cast<float>(bits);
        const uint32_t now = encode_srgb_byte(y);
        if (now != prev) {
            // The change lies somewhere in the last 64 patterns, so each of them is compared,
            // including both ends. An encoding that switches one float too early or too late is
            // caught here.
            for (uint32_t b = bits - 64; b <= bits; ++b) {
                const float z = std::bit_cast<float>(b);
                mismatches += encode_srgb_byte(z) != encode_srgb_byte_fast(z);
            }
        }
        prev = now;
    }
    EXPECT_EQ(mismatches, 0u);
    // Negative, infinite and NaN inputs must agree as well, along with values near the linear
    // start of the sRGB curve.
    for (float y : {-1.0f, -0.0f, 0.0f, NAN, 1.0f, 2.0f, INFINITY, -INFINITY, 0.0031308f, 1e-30f}) {
        EXPECT_EQ(encode_srgb_byte(y), encode_srgb_byte_fast(y)) << y;
    }
    EXPECT_EQ(encode_srgb_byte_fast(1.0f), 255);
    EXPECT_EQ(encode_srgb_byte_fast(100.0f / 255), 168);
}

}  // namespace
}  // namespace ostrel::grade
