// Textures, upload conversions, dynamic textures, the soft-mask table and render targets.

#include <cmath>

#include "fixture.hpp"
#include "gpu/callbacks.hpp"

namespace render_test {
namespace {

// Tracing is on from the start, so passes the renderer submits by itself inside a create call can
// be read back with trace_commands.
std::unique_ptr<Renderer> headless() {
    auto r = ostrel::testing::headless_renderer(64, 36);
    r->device().set_trace(true);
    return r;
}

struct Errors {
    std::vector<gpu::GpuError> list;
    // The handler captures this, so the object must stay at its address and be alive whenever the
    // device reports an error.
    explicit Errors(Renderer& r) {
        r.device().set_uncaptured_error_handler([this](const gpu::GpuError& e) { list.push_back(e); });
    }
};

// The byte counts come from whole 4x4 blocks: 100x50 in Bc1 is 25 by 13 blocks of 8 bytes, 2600 in
// all, and 5x3 in Bc3 is 2 by 1 blocks of 16 bytes, 32 in all.
TEST(Textures, BlockCompressedSizesRoundUpToBlocks) {
    auto r = headless();
    Errors errors(*r);
    struct Case {
        PixelKind kind;
        uint32_t w, h, gw, gh;
        uint64_t bytes;
        gpu::TextureFormat format;
    } cases[] = {
        {PixelKind::Bc1, 100, 50, 100, 52, 2600, gpu::TextureFormat::Bc1RgbaUnorm},
        {PixelKind::Bc3, 5, 3, 8, 4, 32, gpu::TextureFormat::Bc3RgbaUnorm},
        {PixelKind::Bc7, 4, 4, 4, 4, 16, gpu::TextureFormat::Bc7RgbaUnorm},
        {PixelKind::Rgba8, 3, 2, 3, 2, 24, gpu::TextureFormat::Rgba8Unorm},
        {PixelKind::R8, 5, 3, 5, 3, 15, gpu::TextureFormat::R8Unorm},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.bytes, 3);
        SharedTexture t = r->create_texture(c.w, c.h, {c.kind, data}, "img");
        // The shared texture keeps the image's own size, while the GPU texture beneath it has the
        // size rounded up to blocks. Code that samples the image must allow for the difference.
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->height, c.h);
        EXPECT_EQ(t->texture->desc.width, c.gw);
        EXPECT_EQ(t->texture->desc.height, c.gh);
        EXPECT_EQ(t->texture->desc.format, c.format);
        EXPECT_EQ(texture_byte_size(*t), c.bytes);
        EXPECT_EQ(*r->device().debug_texture_bytes(t->texture), data);
    }
    EXPECT_TRUE(errors.list.empty());
    // The sRGB flag picks the sRGB twin, except for single-channel images.
    EXPECT_EQ(pixel_format(PixelKind::Bc7, true), gpu::TextureFormat::Bc7RgbaUnormSrgb);
    EXPECT_EQ(pixel_format(PixelKind::Rgba8, true), gpu::TextureFormat::Rgba8UnormSrgb);
    EXPECT_EQ(pixel_format(PixelKind::R8, true), gpu::TextureFormat::R8Unorm);
    // Short data is refused by the layer, not read past.
    std::vector<uint8_t> few(10);
    // 10 bytes stand against the 2600 that this size needs. The refusal arrives through the error
    // handler, and the device stays usable.
    SharedTexture t = r->create_texture(100, 50, {PixelKind::Bc1, few}, "short");
    ASSERT_FALSE(errors.list.empty());
    EXPECT_EQ(errors.list.back().message, "texture \"short\": 10 bytes of data for 2600 needed");
    EXPECT_FALSE(r->is_device_lost());
}

TEST(Textures, RenderTargetsFollowTheRenderScale) {
    struct Case {
        float scale;
        uint32_t lw, lh, pw, ph;
    } cases[] = {{1.5f, 1920, 1080, 2880, 1620}, {0.5f, 1920, 1080, 960, 540}, {0.5f, 1, 1, 1, 1},
                 {1.0f, 7, 3, 7, 3}, {0.75f, 3, 3, 2, 2}};
    for (const Case& c : cases) {
        auto r = headless();
        r->set_render_scale(c.scale);
        RenderTarget t = r->create_render_target(c.lw, c.lh, "t");
        EXPECT_EQ(t.texture->width, c.pw) << c.scale << " " << c.lw;
        EXPECT_EQ(t.texture->height, c.ph);
        EXPECT_EQ(t.logical_width, float(c.lw));
        EXPECT_EQ(t.logical_height, float(c.lh));
        EXPECT_EQ(t.texture->texture->desc.format, gpu::TextureFormat::Rgba8UnormSrgb);
    }
}

TEST(Textures, RescaleRedrawsOnlyWhenTheSizeChanges) {
    auto r = headless();
    RenderTarget t = r->create_render_target(100, 50, "layer");
    // This second reference keeps the replaced texture alive, so that its bind group can be
    // compared with the one the redraw reads.
    SharedTexture old = t.texture;
    FrameEncoder f = r->begin_frame();
    // The scale has not changed since the target was made, so the texture stays and no command is
    // recorded.
    r->rescale_target(f, t, "layer");
    EXPECT_EQ(t.texture, old);
    EXPECT_TRUE(f.commands().finish().commands.empty());

    r->set_render_scale(0.5f);
    // The first encoder's commands were already taken by finish, so the real rescale records into
    // a new one.
    FrameEncoder g = r->begin_frame();
    r->rescale_target(g, t, "layer");
    EXPECT_NE(t.texture, old);
    EXPECT_EQ(t.texture->width, 50u);
    EXPECT_EQ(t.texture->height, 25u);
    EXPECT_EQ(t.logical_width, 100.0f);
    gpu::CommandBuffer cb = g.commands().finish();
    ASSERT_EQ(cb.commands.size(), 1u);
    const auto& pass = std::get<gpu::RenderPassCommand>(cb.commands[0]);
    EXPECT_EQ(pass.target, t.texture->texture);
    // The old picture is drawn with blending off over a transparent clear, so its alpha is carried
    // over as it is and not mixed with the background.
    EXPECT_EQ(pass.clear, (gpu::ColorF{0, 0, 0, 0}));
    ASSERT_EQ(pass.draws.size(), 1u);
    EXPECT_EQ(pass.draws[0].vertex_count, 6u);
    EXPECT_EQ(pass.draws[0].pipeline->label, "fs_sprite");
    EXPECT_FALSE(pass.draws[0].pipeline->desc.blend);  // Opaque
    EXPECT_EQ(pass.draws[0].groups[0], old->bind_group);
}

// The table is 18 rows of 257 bytes. Row 0 loses its last 43 bytes, row 1 is filled up with 247
// zeros, and rows 18 and 19 of the input are dropped, which leaves the row of 18s last.
TEST(Textures, SoftLutRowsAreCutAndPadded) {
    auto r = headless();
    std::vector<std::vector<uint8_t>> rows(20);
    rows[0].assign(300, 1);
    rows[1].assign(10, 2);
    for (size_t i = 2; i < 20; ++i) rows[i].assign(257, uint8_t(i + 1));
    r->upload_soft_lut(rows);
    std::vector<uint8_t> lut = *r->device().debug_texture_bytes(r->soft_lut());
    ASSERT_EQ(lut.size(), 257u * 18);
    auto row = [&](size_t i) { return std::vector<uint8_t>(lut.begin() + 257 * i, lut.begin() + 257 * (i + 1)); };
    EXPECT_EQ(row(0), std::vector<uint8_t>(257, 1));
    std::vector<uint8_t> second(257, 0);
    std::fill_n(second.begin(), 10, 2);
    EXPECT_EQ(row(1), second);
    EXPECT_EQ(row(17), std::vector<uint8_t>(257, 18));
    // Fewer rows leave the rest zero.
    r->upload_soft_lut(std::vector<std::vector<uint8_t>>{{9, 9}});
    // The table has 4626 bytes, so 4624 zeros beside the two 9s show that a new upload replaces
    // the whole table and leaves nothing of the earlier rows.
    lut = *r->device().debug_texture_bytes(r->soft_lut());
    EXPECT_EQ(std::count(lut.begin(), lut.end(), 0), 257 * 18 - 2);
}

// The alter pass samples the image area of a block-rounded source, stretched for a crop.
TEST(Textures, AlterPassTextureCoordinates) {
    struct Case {
        PixelKind kind;
        uint32_t w, h;
        std::optional<Crop> crop;
        float scale;
        // The first three are the quad's texture coordinates; u_max and v_max lie half a texel
        // inside the image edge. For the 100x50 Bc1 image the GPU texture is 52 rows high, so the
        // image ends at 50/52 and the limit is 49.5/52, short of the two padding rows.
        float u_right, v_top, v_bottom, u_max, v_max;
    } cases[] = {
        {PixelKind::Rgba8, 640, 480, std::nullopt, 1.0f, 1, 0, 1, 639.5f / 640, 479.5f / 480},
        {PixelKind::Bc1, 100, 50, std::nullopt, 1.0f, 1, 0, 50.0f / 52, 99.5f / 100, 49.5f / 52},
        // 641 / (2/3) truncates to 961 and 301 / (2/3) to 451 (single precision), so the strip
        // is sampled slightly beyond its width and below its band.
        {PixelKind::Rgba8, 641, 100, Crop{301, 100}, 0.6666667f, 641 / (961 * 0.6666667),
         (100 / (451 * 0.6666667 / 301) - 100) / 100, (200 / (451 * 0.6666667 / 301) - 100) / 100, 640.5f / 641,
         99.5f / 100},
    };
    for (const Case& c : cases) {
        auto r = headless();
        // The size is asked of the format, so the Bc1 case gets data for its padding rows too.
        std::vector<uint8_t> data(gpu::texture_data_size(pixel_format(c.kind, false), c.w, c.h));
        SharedTexture t = r->create_texture_altered(c.w, c.h, {c.kind, data}, false, c.crop, c.scale, "alt");
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->texture->desc.width, c.w);
        // The result is a plain sRGB RGBA texture of the exact image size, even when the source is
        // block-compressed and rounded up.
        EXPECT_EQ(t->texture->desc.format, gpu::TextureFormat::Rgba8UnormSrgb);
        std::vector<gpu::Command> cmds = trace_commands(*r);
        ASSERT_EQ(cmds.size(), 1u);
        const auto& pass = std::get<gpu::RenderPassCommand>(cmds[0]);
        EXPECT_EQ(pass.label, "alter");
        EXPECT_EQ(pass.clear, (gpu::ColorF{0, 0, 0, 0}));
        ASSERT_EQ(pass.draws.size(), 1u);
        EXPECT_EQ(pass.draws[0].pipeline->label, "fs_alter");
        std::vector<Vertex> v = vertices_of(*r, pass.draws[0].vertex_buffer);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_FLOAT_EQ(v[0].uv[0], 0);
        // In the crop case 451 * 0.6666667 / 301 is about 0.9989, so v runs from about 0.0011 to
        // 1.0022, and u ends at 641 / 640.667, about 1.0005.
        EXPECT_NEAR(v[0].uv[1], c.v_top, 1e-5);
        EXPECT_NEAR(v[2].uv[0], c.u_right, 1e-5);
        EXPECT_NEAR(v[2].uv[1], c.v_bottom, 1e-5);
        EXPECT_FLOAT_EQ(v[0].hx[0], c.u_max);
        EXPECT_FLOAT_EQ(v[0].hx[1], c.v_max);
        // The last vertex is the bottom left corner in clip space, so the quad reaches the
        // target's edge.
        EXPECT_EQ(v[5].pos[0], -1);
        EXPECT_EQ(v[5].pos[1], -1);
    }
    auto r = headless();
    std::vector<uint8_t> rgba(16);
    // This entry point takes raw RGBA bytes, 16 for 2x2, and must select its own fragment program.
    r->create_texture_alter_copy(2, 2, rgba, std::nullopt, 1.0f, "copy");
    std::vector<gpu::Command> cmds = trace_commands(*r);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(std::get<gpu::RenderPassCommand>(cmds[0]).draws.at(0).pipeline->label, "fs_alter_copy");
}

TEST(Textures, DynamicTexturesTakeRectangleWrites) {
    auto r = headless();
    Errors errors(*r);
    SharedTexture glyphs = r->create_dynamic_texture(8, 4, true, "glyph cache");
    SharedTexture movie = r->create_dynamic_texture(2, 2, false, "movie");
    EXPECT_EQ(glyphs->texture->desc.format, gpu::TextureFormat::R8Unorm);
    EXPECT_EQ(movie->texture->desc.format, gpu::TextureFormat::Rgba8Unorm);
    EXPECT_EQ(*r->device().debug_texture_bytes(glyphs->texture), std::vector<uint8_t>(32, 0));
    // Rows of the texture are 8 bytes long, so the rectangle at (5, 1) starts at byte 8 + 5 = 13,
    // and its second row at 16 + 5 = 21.
    r->write_dynamic_texture(*glyphs, {5, 1, 3, 2}, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> g = *r->device().debug_texture_bytes(glyphs->texture);
    EXPECT_EQ((std::vector<uint8_t>(g.begin() + 13, g.begin() + 16)), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ((std::vector<uint8_t>(g.begin() + 21, g.begin() + 24)), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_TRUE(errors.list.empty());
    // One byte per texel into an RGBA texture, or a rectangle past the edge, is refused.
    r->write_dynamic_texture(*movie, {0, 0, 2, 2}, 1, std::vector<uint8_t>(16));
    ASSERT_EQ(errors.list.size(), 1u);
    EXPECT_EQ(errors.list[0].message, "write to texture \"movie\": 2 bytes per row for 8 needed");
    // The row length is right this time, but the rectangle would end at 3 in a texture of 2.
    r->write_dynamic_texture(*movie, {1, 1, 2, 2}, 4, std::vector<uint8_t>(16));
    ASSERT_EQ(errors.list.size(), 2u);
    EXPECT_EQ(errors.list[1].message, "write of 2x2 at (1, 1) outside texture \"movie\" of 2x2");
}

// At scale 0.5 the logical 20x10 targets have 10x5 texels, and the copy must use the texel size.
// The command is inspected without being submitted.
TEST(Textures, CopyTargetCopiesThePhysicalSize) {
    auto r = headless();
    r->set_render_scale(0.5f);
    RenderTarget a = r->create_render_target(20, 10, "a"), b = r->create_render_target(20, 10, "b");
    FrameEncoder f = r->begin_frame();
    r->copy_target(f, a, b);
    gpu::CommandBuffer cb = f.commands().finish();
    ASSERT_EQ(cb.commands.size(), 1u);
    const auto& c = std::get<gpu::CopyTextureToTexture>(cb.commands[0]);
    EXPECT_EQ(c.src, a.texture->texture);
    EXPECT_EQ(c.dst, b.texture->texture);
    EXPECT_EQ(c.width, 10u);
    EXPECT_EQ(c.height, 5u);
}

}  // namespace
}  // namespace render_test
