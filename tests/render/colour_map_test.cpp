// The colour map read by linear value, on the GLES backend.

#include <random>

#include "fixture.hpp"

namespace render_test {
namespace {

// A layer-blend record that copies its source through the map of one or two tinted draws
// writes, for a source texel of each 8-bit value, the map's entry for that value (the
// entry of its first row) bit for bit, in every colour channel, at random tints and tints
// of one channel each, specialised and general.
TEST(ColourMapByLinearValue, EveryValueReadsItsOwnEntry) {
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    constexpr uint32_t kW = 256, kH = 3;
    // Row y holds in channel c the value (x * (2c + 1) + y) mod 256: every value in each
    // channel, in three orders.
    std::vector<uint8_t> px(kW * kH * 4);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            for (uint32_t c = 0; c < 4; ++c) px[(y * kW + x) * 4 + c] = c == 3 ? 255 : uint8_t(x * (2 * c + 1) + y);
    const RenderTarget source = r->create_target_texture(kW, kH, "source");
    r->device().queue().write_texture(source.texture->texture, 0, 0, kW, kH, kW * 4, px);
    std::mt19937 rng(13);
    const auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
    for (int round = 0; round < 6; ++round)
        for (uint32_t draws : {1u, 2u})
            for (bool specialised : {true, false}) {
                SCOPED_TRACE(fmt::format("round {} draws {} specialised {}", round, draws, specialised));
                r->specialised_programs = specialised;
                const Color tint = round % 2 == 0 ? Color{0.3f + 0.7f * unit(), 0.3f + 0.7f * unit(), unit(), 1}
                                                  : Color{unit(), unit(), unit(), 1};
                const RenderTarget out = r->create_target_texture(kW, kH, "out");
                FrameEncoder f = r->begin_frame();
                const GpuTexture& map = r->tint_map(f, tint, draws);
                const DrawItem copy = rect_item(source.texture, 0, 0, kW, kH, ps_blend(PsBlendOp::Copy));
                std::optional<Color> clear;
                r->draw_items(f, out, clear, std::span(&copy, 1), nullptr, &map);
                r->device().queue().submit(f.commands().finish());
                const std::vector<uint8_t> got = ostrel::testing::read_texture(r->device(), out.texture->texture);
                const std::vector<uint8_t> entries = ostrel::testing::read_texture(r->device(), map.texture);
                size_t wrong = 0;
                for (size_t i = 0; i < px.size(); ++i)
                    if (i % 4 != 3 && got[i] != entries[size_t(px[i]) * 4 + i % 4]) ++wrong;
                EXPECT_EQ(wrong, 0u);
            }
}

}  // namespace
}  // namespace render_test
