// A whole frame on the GLES backend: clear, textured quads in several blend modes
// (hardware and layer-blend) and pictures uploaded through the alter pass, present,
// readback; every pixel against the CPU model.

#include <cstdlib>
#include <functional>

#include "base/log.hpp"
#include "fixture.hpp"

namespace render_test {
namespace {

constexpr uint32_t kW = 32, kH = 18;  // 60 logical units per pixel

struct Quad {
    uint32_t x0, y0, x1, y1;  // pixels
    std::array<uint8_t, 4> texel;
    Color color;
    BlendMode blend;
    ShaderKind kind;
};

// A kW x kH target that stands for the whole 1920x1080 logical space.
RenderTarget logical_canvas(Renderer& r) {
    RenderTarget canvas = r.create_target_texture(kW, kH, "canvas");
    canvas.logical_width = 1920;
    canvas.logical_height = 1080;
    return canvas;
}

TEST(Frame, EndToEndAgainstTheModel) {
    ostrel::log::ScopedCapture log;
    std::string why;
    auto r = ostrel::testing::gles_renderer(kW, kH, &why);
    ASSERT_TRUE(r) << why;
    RenderTarget canvas = logical_canvas(*r);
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
    ostrel::testing::CanvasModel model(kW, kH);
    model.clear(clear);
    for (const Quad& q : quads) {
        SharedTexture t = r->create_texture(1, 1, {PixelKind::Rgba8, q.texel}, "solid");
        items.push_back(rect_item(t, q.x0 * 60.0f, q.y0 * 60.0f, q.x1 * 60.0f, q.y1 * 60.0f, q.blend, q.kind));
        items.back().color = q.color;
        model.draw(q.x0, q.y0, q.x1, q.y1, q.texel, q.color, q.blend, q.kind);
    }
    // The image store's pictures come through the alter pass: a half-transparent one over
    // an opaque one mixes their altered values, which the present pass then shows.
    const std::vector<Quad> pictures = {
        {0, 12, 8, 18, {30, 60, 200, 255}, {1, 1, 1, 1}, BlendMode::Alpha, ShaderKind::Sprite},
        {2, 13, 6, 18, {40, 200, 60, 255}, {1, 1, 1, 128.0f / 255.0f}, BlendMode::Alpha, ShaderKind::Sprite},
    };
    for (const Quad& q : pictures) {
        SharedTexture t =
            r->create_texture_altered(1, 1, {PixelKind::Rgba8, q.texel}, false, std::nullopt, 1.0f, "picture");
        items.push_back(rect_item(t, q.x0 * 60.0f, q.y0 * 60.0f, q.x1 * 60.0f, q.y1 * 60.0f, q.blend, q.kind));
        items.back().color = q.color;
        model.draw(q.x0, q.y0, q.x1, q.y1, ostrel::testing::CanvasModel::altered(q.texel), q.color, q.blend, q.kind);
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
    diff = ostrel::testing::compare_images("frame_presented", kW, kH, frame, ostrel::testing::presented(canvas_bytes), 1);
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

// A steady frame is read back without being drawn; whatever changes after such a
// stretch is in the very next picture.
TEST(Frame, ChangesAfterASteadyStretchShowInTheNextPicture) {
    std::string why;
    auto r = ostrel::testing::gles_renderer(kW, kH, &why);
    ASSERT_TRUE(r) << why;
    RenderTarget canvas = logical_canvas(*r);
    SharedTexture dynamic = r->create_dynamic_texture(1, 1, false, "dynamic");
    auto upload = [&](std::array<uint8_t, 4> texel) { r->write_dynamic_texture(*dynamic, {0, 0, 1, 1}, 4, texel); };
    upload({255, 0, 0, 255});
    Color background = {0, 0, 0, 1};
    std::vector<DrawItem> items = {rect_item(dynamic, 0, 0, 960, 1080, BlendMode::Opaque),
                                   rect_item(r->white(), 960, 0, 1920, 1080)};
    std::vector<uint8_t> frame;
    // One frame; (drawn, changed, the left and the right half's first pixel).
    struct Shown {
        bool drawn, changed;
        std::array<uint8_t, 3> left, right;
    };
    auto show = [&] {
        FrameEncoder f = r->begin_frame();
        std::optional<Color> clear = background;
        r->draw_items(f, canvas, clear, items);
        r->present(std::move(f), canvas);
        Result<std::optional<ReadbackInfo>> info = r->read_back_frame(frame);
        EXPECT_TRUE(info.has_value() && info->has_value());
        const size_t right = (kW - 1) * 4;
        return Shown{!r->device().last_submission_repeated(), info.has_value() && info->has_value() && (*info)->changed,
                     {frame[0], frame[1], frame[2]}, {frame[right], frame[right + 1], frame[right + 2]}};
    };
    auto near = [](std::array<uint8_t, 3> a, std::array<uint8_t, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
        return true;
    };
    Shown s = show();
    EXPECT_TRUE(s.drawn && s.changed);
    EXPECT_TRUE(near(s.left, {255, 0, 0}));
    EXPECT_TRUE(near(s.right, {255, 255, 255}));
    struct Change {
        const char* name;
        std::function<void()> apply;
        std::array<uint8_t, 3> left, right;
    } changes[] = {
        {"texture upload", [&] { upload({0, 255, 0, 255}); }, {0, 255, 0}, {255, 255, 255}},
        {"tint", [&] { items[1].color = {0, 0, 1, 1}; }, {0, 255, 0}, {0, 0, 255}},
        {"moved quad", [&] { items[0].corners = {{{960, 0}, {1920, 0}, {1920, 1080}, {960, 1080}}}; }, {0, 0, 0},
         {0, 0, 255}},
        {"clear colour", [&] { background = {1, 1, 1, 1}; }, {255, 255, 255}, {0, 0, 255}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            s = show();
            EXPECT_FALSE(s.drawn || s.changed) << "steady frame " << i;
        }
        c.apply();
        s = show();
        EXPECT_TRUE(s.drawn && s.changed);
        EXPECT_TRUE(near(s.left, c.left)) << int(s.left[0]) << " " << int(s.left[1]) << " " << int(s.left[2]);
        EXPECT_TRUE(near(s.right, c.right)) << int(s.right[0]) << " " << int(s.right[1]) << " " << int(s.right[2]);
    }
    EXPECT_FALSE(r->is_device_lost());
}

}  // namespace
}  // namespace render_test
