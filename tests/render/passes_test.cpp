// The transition, blur and present passes.

#include <algorithm>
#include <random>
#include <set>

#include "fixture.hpp"

namespace render_test {
namespace {

// Records frames on a renderer and checks the commands, vertices, uniforms and bind groups that
// come out, plus real pixels in one case. Most tests use a headless device with tracing switched
// on here, since trace_commands hands back what was submitted. Each call also empties the trace,
// so a test calls it once to drop earlier commands and again after the frame to get only that
// frame's. Passes that are not submitted are read straight from the finished command buffer
// instead. The reuse tests compare object identity across frames, and then check that the contents
// still follow the frame.
std::unique_ptr<Renderer> headless(uint32_t w, uint32_t h) {
    auto r = ostrel::testing::headless_renderer(w, h);
    r->device().set_trace(true);
    return r;
}

// Returns the first render pass and skips copies and other commands; it does not check that the
// pass is the only one. The result refers into cmds, so the caller must keep that vector alive
// while using it.
const gpu::RenderPassCommand& only_pass(const std::vector<gpu::Command>& cmds) {
    for (const auto& c : cmds)
        if (auto* p = std::get_if<gpu::RenderPassCommand>(&c)) return *p;
    throw std::runtime_error("no pass");
}

// Edges are in clip space, with y pointing up. For 1000x1000 the 1920x1080 canvas scales by
// 1000/1920 to a height of 562.5, which leaves bars of (1000 - 562.5) / 2 = 218.75 pixels, so top
// is 1 - 0.4375 = 0.5625 and bottom is -0.5625. For 1000x400 the height decides: the width is
// about 711.1 and the side bars about 144.4, giving left and right near -0.711 and 0.711.
TEST(Present, LetterboxesTheCanvasIntoTheOffscreenImage) {
    struct Case {
        uint32_t w, h;
        float left, top, right, bottom;
    } cases[] = {
        {1920, 1080, -1, 1, 1, -1},
        {1000, 1000, -1, 1 - 2 * 218.75f / 1000, 1, 1 - 2 * 781.25f / 1000},
        {1000, 400, 2 * ((1000 - 1920 * (400 / 1080.0f)) / 2) / 1000 - 1, 1, 1 - 2 * ((1000 - 1920 * (400 / 1080.0f)) / 2) / 1000, -1},
    };
    for (const Case& c : cases) {
        auto r = headless(c.w, c.h);
        RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
        // Empties the trace, so that the count below covers the present alone.
        trace_commands(*r);
        r->present(r->begin_frame(), canvas);
        std::vector<gpu::Command> cmds = trace_commands(*r);
        // A headless present is one pass into the offscreen image followed by the copy of that
        // image into the readback buffer; the order matters because the copy must see the finished
        // picture.
        ASSERT_EQ(cmds.size(), 2u);
        const auto& pass = std::get<gpu::RenderPassCommand>(cmds[0]);
        EXPECT_EQ(pass.label, "present-offscreen");
        EXPECT_EQ(pass.target, r->offscreen()->texture);
        // The bars are not drawn: they are what the opaque black clear leaves around the quad.
        EXPECT_EQ(pass.clear, (gpu::ColorF{0, 0, 0, 1}));
        ASSERT_EQ(pass.draws.size(), 1u);
        EXPECT_EQ(pass.draws[0].pipeline->label, "fs_present");
        EXPECT_EQ(pass.draws[0].groups[0], canvas.texture->bind_group);
        std::vector<Vertex> v = vertices_of(*r, pass.draws[0].vertex_buffer);
        ASSERT_EQ(v.size(), 6u);
        // Vertices 0 and 2 are opposite corners, top left and bottom right, so these four values
        // fix the whole rectangle.
        EXPECT_FLOAT_EQ(v[0].pos[0], c.left) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v[0].pos[1], c.top);
        EXPECT_FLOAT_EQ(v[2].pos[0], c.right);
        EXPECT_FLOAT_EQ(v[2].pos[1], c.bottom);
        // Texture v runs downwards while clip y runs upwards, so the bottom left corner has uv (0,
        // 1). A flipped picture would fail here even with correct positions.
        EXPECT_EQ((std::array<float, 2>{v[5].uv[0], v[5].uv[1]}), (std::array<float, 2>{0, 1}));
        const auto& copy = std::get<gpu::CopyTextureToBuffer>(cmds[1]);
        EXPECT_EQ(copy.dst, r->offscreen()->readback);
        // Rows in the buffer are padded to a multiple of 256 bytes: a width of 1000 needs 4000
        // bytes and takes 4096.
        EXPECT_EQ(copy.bytes_per_row, padded_row_bytes(c.w));
        EXPECT_EQ(copy.rows_per_image, c.h);
        EXPECT_TRUE(r->offscreen()->frame_ready);
        EXPECT_EQ(r->frame_counter(), 1u);
    }
}

TEST(Present, NearestSamplingUsesItsOwnBindGroup) {
    auto r = headless(8, 8);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    r->present_nearest = true;
    trace_commands(*r);
    r->present(r->begin_frame(), canvas);
    std::vector<gpu::Command> cmds = trace_commands(*r);
    const gpu::DrawCommand& d = only_pass(cmds).draws.at(0);
    // The filter belongs to the bind group, so nearest sampling needs a second group over the same
    // canvas texture; the texture's own group must stay as it is for other users.
    EXPECT_NE(d.groups[0], canvas.texture->bind_group);
    EXPECT_EQ(*d.groups[0]->texture(0), canvas.texture->texture);
    EXPECT_EQ((*d.groups[0]->sampler(1))->label, "nearest");
    // The counter goes up on a second present too, although nothing was drawn to the canvas in
    // between.
    r->present(r->begin_frame(), canvas);
    EXPECT_EQ(r->frame_counter(), 2u);
}

// The full-target passes keep their few quads in buffers made once; each pass still
// draws its own quad, however the passes of a frame interleave.
TEST(Present, FullTargetPassesReuseOneBufferPerQuad) {
    auto r = headless(1000, 1000);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    RenderTarget dst = r->create_render_target(1920, 1080, "dst");
    SharedTexture a = r->create_texture(1, 1, {PixelKind::Rgba8, std::vector<uint8_t>(4)}, "a");
    // This is 0.5625, while the transition quad starts at 1, so the y of the first vertex tells
    // which quad a buffer holds.
    const float letterbox_top = 1 - 2 * 218.75f / 1000;
    std::vector<gpu::Buffer> seen;
    for (int frame = 0; frame < 3; ++frame) {
        trace_commands(*r);
        FrameEncoder f = r->begin_frame();
        r->transition_pass(f, dst, *a, *a, nullptr, 0.5f, 0);
        // The encoder moves into present, which submits both passes together; f must not be used
        // afterwards.
        r->present(std::move(f), canvas);
        std::vector<gpu::Command> cmds = trace_commands(*r);
        ASSERT_EQ(cmds.size(), 3u);
        const auto& transition = std::get<gpu::RenderPassCommand>(cmds[0]);
        const auto& present = std::get<gpu::RenderPassCommand>(cmds[1]);
        EXPECT_EQ(transition.label, "transition");
        EXPECT_EQ(present.label, "present-offscreen");
        EXPECT_EQ(present.target, r->offscreen()->texture);
        // Both buffers are read after the whole frame is recorded, so if one pass had overwritten
        // the other's quad, one of the two checks below would fail.
        std::vector<Vertex> tv = vertices_of(*r, transition.draws.at(0).vertex_buffer);
        std::vector<Vertex> pv = vertices_of(*r, present.draws.at(0).vertex_buffer);
        ASSERT_EQ(tv.size(), 6u);
        ASSERT_EQ(pv.size(), 6u);
        EXPECT_FLOAT_EQ(tv[0].pos[1], 1) << frame;
        EXPECT_FLOAT_EQ(pv[0].pos[1], letterbox_top) << frame;
        // The first frame fixes which buffers are in use and that they differ; frames 1 and 2 must
        // then draw from the same two.
        if (frame == 0) {
            seen = {transition.draws[0].vertex_buffer, present.draws[0].vertex_buffer};
            EXPECT_NE(seen[0], seen[1]);
        } else {
            EXPECT_EQ(transition.draws[0].vertex_buffer, seen[0]) << frame;
            EXPECT_EQ(present.draws[0].vertex_buffer, seen[1]) << frame;
        }
    }
}

TEST(Transition, UniformAndTextures) {
    auto r = headless(8, 8);
    RenderTarget dst = r->create_render_target(16, 8, "dst");
    SharedTexture a = r->create_texture(1, 1, {PixelKind::Rgba8, std::vector<uint8_t>(4)}, "a");
    SharedTexture b = r->create_texture(2, 2, {PixelKind::Rgba8, std::vector<uint8_t>(16)}, "b");
    SharedTexture rule = r->create_texture(1, 1, {PixelKind::R8, std::vector<uint8_t>(1)}, "rule");
    // The expected params are progress, softness, a flag for the rule, and zero. Softness is vague
    // cut to a whole number, held within 1 to 255 and multiplied by 8: 0 gives 8, 300 gives 255 *
    // 8 = 2040, and 12.7 gives 12 * 8 = 96. It is filled in even when there is no rule.
    struct Case {
        const GpuTexture* rule;
        float progress, vague;
        std::array<float, 4> params;
    } cases[] = {{nullptr, 0.25f, 0, {0.25f, 8, 0, 0}}, {rule.get(), 0.5f, 300, {0.5f, 8 * 255, 1, 0}},
                 {rule.get(), 1, 12.7f, {1, 96, 1, 0}}};
    for (const Case& c : cases) {
        FrameEncoder f = r->begin_frame();
        r->transition_pass(f, dst, *a, *b, c.rule, c.progress, c.vague);
        // Nothing is submitted here: the pass is read from the command buffer, and its uniforms
        // can already be read back through the bind group.
        gpu::CommandBuffer cb = f.commands().finish();
        ASSERT_EQ(cb.commands.size(), 1u);
        const auto& pass = std::get<gpu::RenderPassCommand>(cb.commands[0]);
        EXPECT_EQ(pass.label, "transition");
        EXPECT_FALSE(pass.clear);
        const gpu::DrawCommand& d = pass.draws.at(0);
        EXPECT_EQ(d.pipeline->label, "fs_transition");
        EXPECT_EQ(*d.groups[0]->texture(0), a->texture);
        EXPECT_EQ(*d.groups[0]->texture(2), b->texture);
        // Without a rule the white texture fills binding 3, so the group has the same shape in
        // both cases and params[2] alone tells them apart.
        EXPECT_EQ(*d.groups[0]->texture(3), (c.rule ? rule : r->white())->texture);
        EXPECT_EQ(uniform_of(*r, d.groups[0]).params, c.params);
    }
}

// Without a rule, over images of the target's size, the transition reads them texel for
// pixel: within one step of the filtered reads of the general program (which can take a
// trace of a neighbouring texel into a pixel), and in most pixels the same, on random
// images and progress at the sizes of the render scales 1 and 1.5 and a small odd one.
// Images of another size are read through the filter, by the general program.
TEST(Transition, TexelReadsMatchTheFilteredReadsOnRandomImages) {
    std::string why;
    // This test compares drawn pixels, so it needs the GLES renderer rather than the headless one;
    // why holds the reason if none can be made.
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    r->device().set_trace(true);
    // The fixed seed makes a failing image come back on the next run. All images and progress
    // values draw from this one generator, so adding or reordering draws changes every later one.
    std::mt19937 rng(17);
    const auto random_target = [&](uint32_t w, uint32_t h) {
        RenderTarget t = r->create_target_texture(w, h, "image");
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (uint8_t& b : px) b = uint8_t(rng());
        r->device().queue().write_texture(t.texture->texture, 0, 0, w, h, w * 4, px);
        return t;
    };
    // The transition into a fresh target, with its program's defines.
    const auto transition = [&](const RenderTarget& from, const RenderTarget& to, uint32_t w, uint32_t h,
                                float progress, bool specialised) {
        // The switch stays set on the renderer, so each call sets it anew instead of relying on
        // the last one.
        r->specialised_programs = specialised;
        const RenderTarget dst = r->create_target_texture(w, h, "dst");
        trace_commands(*r);
        FrameEncoder f = r->begin_frame();
        r->transition_pass(f, dst, *from.texture, *to.texture, nullptr, progress, 1);
        r->device().queue().submit(f.commands().finish());
        // The command list is a temporary that lives until the end of this statement. Copying
        // defines into a string is what keeps it valid; a reference kept from only_pass would
        // dangle.
        const std::string defines = only_pass(trace_commands(*r)).draws.at(0).pipeline->desc.defines;
        return std::pair{ostrel::testing::read_texture(r->device(), dst.texture->texture), defines};
    };
    struct Size {
        uint32_t w, h;
    };
    for (const Size& size : {Size{1920, 1080}, Size{2880, 1620}, Size{37, 23}}) {
        SCOPED_TRACE(fmt::format("{}x{}", size.w, size.h));
        const RenderTarget from = random_target(size.w, size.h), to = random_target(size.w, size.h);
        const float progress = std::uniform_real_distribution<float>(0, 1)(rng);
        // Both runs get the same images and the same progress, so any difference comes from the
        // choice of program.
        const auto [texels, texel_defines] = transition(from, to, size.w, size.h, progress, true);
        const auto [filtered, filtered_defines] = transition(from, to, size.w, size.h, progress, false);
        // The defines prove that two different programs ran. Without these checks the comparison
        // would also pass if both calls had used the general one.
        EXPECT_NE(texel_defines, "");
        EXPECT_EQ(filtered_defines, "");
        EXPECT_EQ(ostrel::testing::compare_images("transition_texels", size.w, size.h, texels, filtered, 1), "");
        // Counts pixels rather than bytes: four channels are compared at once, and one differing
        // channel counts the pixel.
        size_t differing = 0;
        for (size_t i = 0; i < texels.size(); i += 4)
            differing += std::equal(texels.begin() + ptrdiff_t(i), texels.begin() + ptrdiff_t(i + 4),
                                    filtered.begin() + ptrdiff_t(i))
                             ? 0
                             : 1;
        // Fewer than a tenth of the pixels may differ. At 37x23 that is 851 pixels, 851 / 10 = 85
        // in whole numbers, so at most 84.
        EXPECT_LT(differing, texels.size() / 4 / 10);
    }
    // The special program needs both images to match the 16x8 target: one 8x8 image on either side
    // is enough to fall back to the general one, even with the switch on.
    const RenderTarget small = random_target(8, 8), other = random_target(16, 8);
    EXPECT_EQ(transition(small, other, 16, 8, 0.5f, true).second, "");
    EXPECT_EQ(transition(other, small, 16, 8, 0.5f, true).second, "");
    EXPECT_NE(transition(other, other, 16, 8, 0.5f, true).second, "");
}

// The expected taps fit twice sigma in physical pixels, rounded up: 2 * 1.25 * 1.5 = 3.75 gives 4,
// 2 * 2 * 1.5 = 6 stays 6, and 2 * 0.5 * 1.5 = 1.5 gives 2.
TEST(Blur, TapsAndStepsInPhysicalPixels) {
    struct Case {
        float sigma;
        int8_t mode;
        float taps;
    } cases[] = {{1.25f, 0, 4}, {2.0f, 1, 6}, {0.5f, 2, 2}};
    for (const Case& c : cases) {
        auto r = headless(8, 8);
        RenderTarget src = r->create_target_texture(60, 30, "src"), dst = r->create_target_texture(60, 30, "dst");
        dst.logical_width = 40;  // 1.5 physical pixels per logical pixel
        dst.logical_height = 20;
        FrameEncoder f = r->begin_frame();
        r->blur_pass(f, *src.texture, dst, 1.0f, 0.0f, c.sigma, c.mode);
        gpu::CommandBuffer cb = f.commands().finish();
        const auto& pass = std::get<gpu::RenderPassCommand>(cb.commands.at(0));
        EXPECT_EQ(pass.label, "blur");
        const gpu::DrawCommand& d = pass.draws.at(0);
        EXPECT_EQ(d.pipeline->label, "fs_blur");
        TransUniform u = uniform_of(*r, d.groups[0]);
        // The direction (1, 0) becomes a step of (1.5, 0) physical pixels, while sigma is passed
        // on unscaled.
        EXPECT_EQ(u.params, (std::array<float, 4>{1.5f, 0, c.sigma, c.taps}));
        EXPECT_EQ(u.params2, (std::array<float, 4>{float(c.mode), 0, 0, 0}));
        // A blur has one source image, so the white texture fills the binding that holds the
        // transition's second image.
        EXPECT_EQ(*d.groups[0]->texture(2), r->white()->texture);
    }
}

// The GPU objects a frame draws with, in draw order: each draw's vertex buffer, its
// first bind group and that group's uniform buffer (none for sprite groups).
std::vector<std::shared_ptr<void>> draw_objects(const std::vector<gpu::Command>& cmds) {
    // The shared pointers keep the objects alive. With raw addresses, a new object placed where a
    // freed one had been would pass for the old one.
    std::vector<std::shared_ptr<void>> out;
    for (const auto& c : cmds)
        if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c))
            for (const gpu::DrawCommand& d : p->draws) {
                out.push_back(d.vertex_buffer);
                out.push_back(d.groups[0]);
                const gpu::Buffer* u = d.groups[0]->buffer(4);
                // The null is pushed as well, so each draw takes exactly three entries and lists
                // from two frames line up.
                out.push_back(u ? *u : nullptr);
            }
    return out;
}

TEST(FrameObjects, ASecondIdenticalFrameMakesNoNewBuffersOrGroups) {
    auto r = headless(64, 36);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    RenderTarget scratch = r->create_render_target(1920, 1080, "scratch");
    SharedTexture a = r->create_texture(1, 1, {PixelKind::Rgba8, std::vector<uint8_t>{9, 8, 7, 255}}, "a");
    DrawItem ruled = rect_item(a, 0, 0, 300, 300);
    ruled.rule = RuleMask{a, 0.25f, 8};
    // The mix of a plain, a ruled, an Overlay and a white item takes the frame through different
    // kinds of draw, so reuse is not tested on simple sprites alone.
    const std::vector<DrawItem> items = {rect_item(a, 0, 0, 100, 100), ruled,
                                         rect_item(a, 50, 50, 500, 400, ps_blend(PsBlendOp::Overlay)),
                                         rect_item(r->white(), 10, 10, 20, 20)};
    auto frame = [&](float progress) {
        trace_commands(*r);
        FrameEncoder f = r->begin_frame();
        std::optional<Color> clear = Color{0, 0, 0, 1};
        r->draw_items(f, canvas, clear, items);
        r->transition_pass(f, scratch, *a, *canvas.texture, nullptr, progress, 1);
        r->blur_pass(f, *scratch.texture, canvas, 1, 0, 1.25f, 0);
        // A second draw_items call in the same frame needs vertices of its own: reusing the first
        // call's buffer would change what the earlier draws read.
        r->draw_items(f, canvas, clear, std::span(items).first(1));
        r->present(std::move(f), canvas);
        return trace_commands(*r);
    };
    const std::vector<gpu::Command> first = frame(0.5f);
    const std::vector<std::shared_ptr<void>> objects = draw_objects(first);
    // Three entries per draw, so at least seven draws. This guards the equality checks below
    // against passing on a nearly empty frame.
    ASSERT_GE(objects.size(), 3u * 7);
    // Each draw_items call has its own vertex buffer and each effect its own uniforms.
    std::set<std::shared_ptr<void>> distinct(objects.begin(), objects.end());
    distinct.erase(nullptr);
    EXPECT_GE(distinct.size(), 10u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(draw_objects(frame(0.5f)), objects) << "frame " << i + 2;
    // New uniforms go into the same buffer: the transition's progress follows.
    const std::vector<gpu::Command> changed = frame(0.75f);
    EXPECT_EQ(draw_objects(changed), objects);
    // Points into changed, which therefore has to outlive it.
    const gpu::RenderPassCommand* transition = nullptr;
    for (const auto& c : changed)
        if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c); p && p->label == "transition") transition = p;
    ASSERT_TRUE(transition);
    EXPECT_EQ(uniform_of(*r, transition->draws.at(0).groups[0]).params[0], 0.75f);
}

}  // namespace
}  // namespace render_test
