// A whole frame on the GLES backend: clear, textured quads in several blend modes
// (hardware and layer-blend), present, readback; every pixel against the CPU model.

#include "base/log.hpp"
#include "fixture.hpp"

namespace render_test {
namespace {

using ostrel::testing::Rgba;

constexpr uint32_t kW = 32, kH = 18;  // 60 logical units per pixel

struct Quad {
    uint32_t x0, y0, x1, y1;  // pixels
    std::array<uint8_t, 4> texel;
    Color color;
    BlendMode blend;
    ShaderKind kind;
};

// The canvas as the GPU holds it: decoded values of the stored sRGB bytes.
struct Model {
    std::vector<Rgba> px = std::vector<Rgba>(kW * kH);
    static Rgba store(const Rgba& v) {
        using namespace ostrel::testing;
        return {srgb_sample(srgb_byte(v[0])), srgb_sample(srgb_byte(v[1])), srgb_sample(srgb_byte(v[2])),
                unorm_byte(v[3]) / 255.0};
    }
    void clear(const Color& c) {
        for (Rgba& p : px) p = store({c[0], c[1], c[2], c[3]});
    }
    void draw(const Quad& q) {
        Rgba t = {q.texel[0] / 255.0, q.texel[1] / 255.0, q.texel[2] / 255.0, q.texel[3] / 255.0};
        Rgba c = {q.color[0], q.color[1], q.color[2], q.color[3]};
        if (q.kind == ShaderKind::Mono) {
            double l = 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
            t = {l, l, l, t[3]};
        }
        for (uint32_t y = q.y0; y < q.y1; ++y)
            for (uint32_t x = q.x0; x < q.x1; ++x) {
                Rgba& d = px[y * kW + x];
                if (is_ps(q.blend)) {
                    d = store(ostrel::testing::model_ps(static_cast<int>(q.blend), d, t, c, q.kind == ShaderKind::Fill,
                                                        q.kind == ShaderKind::NoAlpha));
                } else {
                    double a = t[3] * c[3];
                    Rgba src = {t[0] * c[0] * a, t[1] * c[1] * a, t[2] * c[2] * a, a};
                    d = store(ostrel::testing::model_hw_blend(q.blend, src, d));
                }
            }
    }
    // The bytes the canvas stores.
    std::vector<uint8_t> stored() const {
        using namespace ostrel::testing;
        std::vector<uint8_t> out;
        for (const Rgba& p : px) out.insert(out.end(), {srgb_byte(p[0]), srgb_byte(p[1]), srgb_byte(p[2]), unorm_byte(p[3])});
        return out;
    }
};

// The presented picture of a canvas holding `stored` bytes.
std::vector<uint8_t> presented(const std::vector<uint8_t>& stored) {
    using namespace ostrel::testing;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < stored.size(); i += 4)
        out.insert(out.end(), {model_present(srgb_sample(stored[i])), model_present(srgb_sample(stored[i + 1])),
                               model_present(srgb_sample(stored[i + 2])), 255});
    return out;
}


TEST(Frame, EndToEndAgainstTheModel) {
    ostrel::log::ScopedCapture log;
    std::string why;
    auto r = ostrel::testing::gles_renderer(kW, kH, &why);
    ASSERT_TRUE(r) << why;
    RenderTarget canvas = r->create_target_texture(kW, kH, "canvas");
    canvas.logical_width = 1920;
    canvas.logical_height = 1080;
    const Color clear = {0.1f, 0.2f, 0.3f, 1.0f};
    const std::vector<Quad> quads = {
        {2, 2, 20, 12, {200, 100, 50, 160}, {1, 1, 1, 1}, BlendMode::Alpha, ShaderKind::Sprite},
        {10, 6, 28, 16, {40, 80, 200, 255}, {0.5f, 0.5f, 0.5f, 1}, BlendMode::Add, ShaderKind::Sprite},
        {0, 8, 16, 18, {255, 128, 0, 200}, {1, 1, 1, 0.9f}, ps_blend(PsBlendOp::Overlay), ShaderKind::Sprite},
        {20, 0, 32, 10, {128, 255, 64, 255}, {1, 1, 1, 1}, BlendMode::Multiply, ShaderKind::Sprite},
        {24, 10, 32, 18, {0, 0, 0, 255}, {0.8f, 0.3f, 0.6f, 1}, ps_blend(PsBlendOp::Difference), ShaderKind::Fill},
        {4, 0, 12, 6, {90, 90, 250, 128}, {1, 1, 1, 1}, BlendMode::Screen, ShaderKind::Mono},
        {14, 12, 26, 18, {250, 250, 250, 255}, {1, 1, 1, 0.5f}, ps_blend(PsBlendOp::SoftLight), ShaderKind::Sprite},
    };
    std::vector<DrawItem> items;
    Model model;
    model.clear(clear);
    for (const Quad& q : quads) {
        SharedTexture t = r->create_texture(1, 1, {PixelKind::Rgba8, q.texel}, "solid");
        items.push_back(rect_item(t, q.x0 * 60.0f, q.y0 * 60.0f, q.x1 * 60.0f, q.y1 * 60.0f, q.blend, q.kind));
        items.back().color = q.color;
        model.draw(q);
    }
    FrameEncoder f = r->begin_frame();
    std::optional<Color> c = clear;
    r->draw_items(f, canvas, c, items);
    r->present(std::move(f), canvas);
    std::vector<uint8_t> frame;
    Result<std::optional<ReadbackInfo>> info = r->read_back_frame(frame);
    ASSERT_TRUE(info.has_value()) << info.error().chain();
    ASSERT_TRUE(info->has_value());
    EXPECT_EQ(**info, (ReadbackInfo{kW, kH, true}));
    // The canvas against the model, then the presented picture against the canvas: each
    // within one step (the present pass magnifies a step of the canvas near white).
    std::vector<uint8_t> canvas_bytes = ostrel::testing::read_texture(r->device(), canvas.texture->texture);
    std::string diff = ostrel::testing::compare_images("frame_canvas", kW, kH, canvas_bytes, model.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
    diff = ostrel::testing::compare_images("frame_presented", kW, kH, frame, presented(canvas_bytes), 1);
    EXPECT_TRUE(diff.empty()) << diff;

    // The same frame again changes nothing; another quad changes its rows.
    auto again = [&](std::vector<DrawItem> list) {
        FrameEncoder g = r->begin_frame();
        std::optional<Color> cc = clear;
        r->draw_items(g, canvas, cc, list);
        r->present(std::move(g), canvas);
        return r->read_back_frame(frame);
    };
    info = again(items);
    ASSERT_TRUE(info.has_value() && info->has_value());
    EXPECT_FALSE((*info)->changed);
    items.push_back(rect_item(r->white(), 0, 0, 60, 60, BlendMode::Opaque));
    info = again(items);
    ASSERT_TRUE(info.has_value() && info->has_value());
    EXPECT_TRUE((*info)->changed);
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(r->frame_counter(), 3u);
    // The driver reported nothing: no validation, memory or internal error on the way.
    for (const auto& rec : log.capture().records())
        EXPECT_NE(rec.level, ostrel::log::Level::Error) << rec.message;
    EXPECT_FALSE(r->is_device_lost());
}

}  // namespace
}  // namespace render_test
