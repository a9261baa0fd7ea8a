// The composition's soft footprints cut into the part where the mask is whole and the
// strips around it: the pieces draw the pixels of the whole record, on the GLES backend.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "game/frame/soft_mask_pieces.hpp"
#include "render/renderer.hpp"
#include "testing/gpu_model.hpp"

namespace ostrel::game {
namespace {

using render::BlendMode;
using render::DrawItem;

DrawItem white_quad(const render::SharedTexture& white, float x0, float y0, float x1, float y1) {
    DrawItem d;
    d.texture = white;
    d.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    return d;
}

// Random upright soft-masked quads of the white texture, over a random picture, at the
// render scales 0.5, 1 and 1.5: drawn in pieces, the same pixels as drawn whole, in each
// blend of the group footprints and of plain records; most of them are cut.
TEST(SoftMaskPieces, PiecesDrawTheWholeRecordsPixels) {
    std::string why;
    std::unique_ptr<render::Renderer> r = testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::mt19937 rng(31);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(256));
    for (auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(std::min<size_t>(255, i * 2 + rng() % 3));
    r->upload_soft_lut(rows);
    const BlendMode blends[] = {BlendMode::FootprintMask, BlendMode::Opaque, BlendMode::Alpha, BlendMode::Add};
    size_t cut = 0, cases = 0;
    for (float scale : {0.5f, 1.0f, 1.5f}) {
        r->set_render_scale(scale);
        const render::RenderTarget under = r->create_render_target(1920, 1080, "under");
        const uint32_t pw = under.texture->width, ph = under.texture->height;
        std::vector<uint8_t> px(size_t(pw) * ph * 4);
        for (uint8_t& b : px) b = uint8_t(rng());
        r->device().queue().write_texture(under.texture->texture, 0, 0, pw, ph, pw * 4, px);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(fmt::format("scale {} round {}", scale, round));
            const float x0 = uniform(-100, 1200), y0 = uniform(-100, 600);
            const float x1 = x0 + uniform(40, 900), y1 = y0 + uniform(40, 700);
            DrawItem item = white_quad(r->white(), x0, y0, x1, y1);
            item.blend = blends[size_t(round) % std::size(blends)];
            item.color = {uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0.2f, 1)};
            const float e = uniform(2, 30);
            render::SoftMask m;
            m.center = {(x0 + x1) / 2 + uniform(-5, 5), (y0 + y1) / 2 + uniform(-5, 5)};
            m.rect = {x0 - m.center[0] + e, y0 - m.center[1] + e, x1 - m.center[0] - e, y1 - m.center[1] - e};
            m.radius = 2 * e;
            m.lut_row = uint32_t(round % 2);
            m.steps = 16 + uint32_t(rng() % 200);
            item.mask = m;
            if (round % 3 == 0) item.clip = render::Quad{{{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}};
            std::vector<DrawItem> pieces;
            append_soft_mask_pieces(pieces, item, under, r->white());
            cut += pieces.size() > 1 ? 1 : 0;
            ++cases;
            const auto draw = [&](std::span<const DrawItem> items) {
                const render::RenderTarget t = r->create_render_target(1920, 1080, "pieces");
                render::FrameEncoder f = r->begin_frame();
                r->copy_target(f, under, t);
                std::optional<render::Color> clear;
                r->draw_items(f, t, clear, items);
                r->device().queue().submit(f.commands().finish());
                return testing::read_texture(r->device(), t.texture->texture);
            };
            const std::string diff =
                testing::compare_images("soft_mask_pieces", pw, ph, draw(pieces), draw(std::span(&item, 1)), 0);
            EXPECT_TRUE(diff.empty()) << diff;
        }
    }
    EXPECT_GE(cut, cases * 3 / 4);
}

// Records the cut does not apply to are kept whole: a rotated or partly transparent mask,
// another texture, a clip that cuts into the quad, a tilted quad, and a mask inside too
// thin to hold a whole pixel.
TEST(SoftMaskPieces, OtherRecordsStayWhole) {
    std::unique_ptr<render::Renderer> r = testing::headless_renderer(16, 9);
    const render::RenderTarget target = r->create_render_target(1920, 1080, "target");
    const render::SharedTexture other =
        r->create_texture(1, 1, {render::PixelKind::Rgba8, std::vector<uint8_t>(4, 255)}, "other");
    const auto masked = [&] {
        DrawItem d = white_quad(r->white(), 100, 100, 500, 400);
        d.mask = render::SoftMask{{-180, -130, 180, 130}, {300, 250}, 0, 40, 0, 64, 1};
        return d;
    };
    std::vector<DrawItem> out;
    append_soft_mask_pieces(out, masked(), target, r->white());
    EXPECT_EQ(out.size(), 5u);
    const std::function<void(DrawItem&)> changes[] = {
        [](DrawItem& d) { d.mask->angle = 0.3f; },
        [](DrawItem& d) { d.mask->inner = 0.5f; },
        [&](DrawItem& d) { d.texture = other; },
        [](DrawItem& d) { d.clip = render::Quad{{{150, 100}, {500, 100}, {500, 400}, {150, 400}}}; },
        [](DrawItem& d) { d.corners[1][1] = 110; },
        [](DrawItem& d) { d.mask->rect = {-180, -0.2f, 180, 0.2f}; },
        [](DrawItem& d) { d.kind = render::ShaderKind::Mono; },
        [](DrawItem& d) { d.hx[0] = 1; },
        [](DrawItem& d) { d.mask.reset(); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        DrawItem d = masked();
        changes[i](d);
        out.clear();
        append_soft_mask_pieces(out, d, target, r->white());
        EXPECT_EQ(out.size(), 1u) << i;
    }
}

}  // namespace
}  // namespace ostrel::game
