// The full-target passes: transition, blur, and the present pass that ends a frame.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.hpp"
#include "render/renderer.hpp"

namespace ostrel::render {

namespace {

constexpr gpu::TextureFormat kTargetFormat = gpu::TextureFormat::Rgba8UnormSrgb;

// Six vertices over the rectangle (left, top)-(right, bottom) in clip space, texture
// coordinates from (0, 0) at the top left to (1, 1) at the bottom right.
std::array<Vertex, 6> quad(float left, float top, float right, float bottom) {
    const float pos[6][2] = {{left, top}, {right, top}, {right, bottom}, {left, top}, {right, bottom}, {left, bottom}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    std::array<Vertex, 6> out{};
    for (int i = 0; i < 6; ++i) {
        out[i].pos[0] = pos[i][0];
        out[i].pos[1] = pos[i][1];
        out[i].uv[0] = uv[i][0];
        out[i].uv[1] = uv[i][1];
        for (float& c : out[i].color) c = 1.0f;
    }
    return out;
}

}  // namespace

const gpu::Buffer& Renderer::fullscreen_buffer(std::string_view label, std::span<const Vertex, 6> quad) {
    // A pass's quad depends only on the output size, so the few in use are made once;
    // a replaced buffer lives on in the commands that still draw from it.
    for (const QuadBuffer& q : quad_buffers_)
        if (std::memcmp(q.vertices.data(), quad.data(), quad.size_bytes()) == 0) return q.buffer;
    if (quad_buffers_.size() == kQuadBuffers) quad_buffers_.erase(quad_buffers_.begin());
    QuadBuffer& q = quad_buffers_.emplace_back();
    std::copy(quad.begin(), quad.end(), q.vertices.begin());
    q.buffer = device_->create_buffer_init(
        {std::string(label), quad.size_bytes(), gpu::BufferUsageVertex},
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(quad.data()), quad.size_bytes()));
    return q.buffer;
}

void Renderer::draw_quad_pass(gpu::CommandEncoder& encoder, std::string_view label, const gpu::Texture& target,
                              std::optional<gpu::ColorF> clear, ShaderKind kind, gpu::TextureFormat format,
                              const gpu::BindGroup& group, std::span<const Vertex, 6> quad, uint32_t variant) {
    pipeline_for(kind, BlendMode::Opaque, format, variant);
    const gpu::Buffer& vb = fullscreen_buffer(label, quad);
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(label, target, clear);
    pass.set_pipeline(pipeline({kind, BlendMode::Opaque, format, variant}));
    pass.set_bind_group(0, group);
    pass.set_bind_group(1, soft_lut_group_);
    pass.set_vertex_buffer(vb);
    pass.draw(6, 1, 0);
    pass.end();
}

void Renderer::transition_pass(FrameEncoder& encoder, const RenderTarget& dst, const GpuTexture& from,
                               const GpuTexture& to, const GpuTexture* rule, float progress, float vague,
                               std::span<const DrawItem> over) {
    OSTREL_CHECK(dst.texture, "transition into a render target without a texture");
    float flags = static_cast<float>(8u * trunc_sat<uint32_t>(std::fmax(1.0f, std::fmin(vague, 255.0f))));
    TransUniform u;
    u.params = {progress, flags, rule ? 1.0f : 0.0f, 0.0f};
    gpu::BindGroup group = effect_bind_group(from.texture, to.texture, (rule ? *rule : *white_).texture, u);
    // Without a rule, over images of the target's size, the program leaves the rule's reads
    // and curve out and reads the images texel for pixel.
    const auto same_size = [&](const GpuTexture& t) {
        return t.width == dst.texture->width && t.height == dst.texture->height;
    };
    const bool texel_reads = !rule && specialised_programs && same_size(from) && same_size(to);
    const uint32_t variant = texel_reads ? 0 : kGeneralVariant;
    const LeadDraw lead{"transition", ShaderKind::Transition, variant, std::move(group),
                        fullscreen_buffer("transition", quad(-1, 1, 1, -1))};
    std::optional<Color> clear;
    draw_list(encoder, dst, clear, over, nullptr, nullptr, nullptr, &lead);
}

void Renderer::blur_pass(FrameEncoder& encoder, const GpuTexture& src, const RenderTarget& dst, float step_x,
                         float step_y, float sigma, int8_t mode) {
    OSTREL_CHECK(dst.texture, "blur into a render target without a texture");
    float k = static_cast<float>(dst.texture->width) / dst.logical_width;
    TransUniform u;
    u.params = {step_x * k, step_y * k, sigma, std::ceil(3.0f * sigma)};
    u.params2 = {static_cast<float>(mode), 0, 0, 0};
    gpu::BindGroup group = effect_bind_group(src.texture, white_->texture, white_->texture, u);
    draw_quad_pass(encoder.encoder_, "blur", dst.texture->texture, std::nullopt, ShaderKind::Blur, kTargetFormat,
                   group, quad(-1, 1, 1, -1));
}

void Renderer::present(FrameEncoder&& encoder, const RenderTarget& canvas) {
    OSTREL_CHECK(canvas.texture, "present of a canvas without a texture");
    FrameEncoder frame = std::move(encoder);
    gpu::TextureFormat fmt = output_format();
    OffscreenTarget& off = *offscreen_;

    // Fit the 16:9 canvas into the offscreen image, centred.
    float W = static_cast<float>(output_width_), H = static_cast<float>(output_height_);
    float s = std::min(W / 1920.0f, H / 1080.0f);
    float x0 = (W - 1920.0f * s) / 2.0f, y0 = (H - 1080.0f * s) / 2.0f;
    float x1 = x0 + 1920.0f * s, y1 = y0 + 1080.0f * s;
    std::array<Vertex, 6> q = quad(2.0f * x0 / W - 1.0f, 1.0f - 2.0f * y0 / H, 2.0f * x1 / W - 1.0f,
                                   1.0f - 2.0f * y1 / H);
    // The nearest group is kept while the canvas stays, so that a steady frame stays the same.
    if (present_nearest && nearest_canvas_.first != canvas.texture->texture)
        nearest_canvas_ = {canvas.texture->texture, sprite_group(canvas.texture->texture, nearest_sampler_)};
    const gpu::BindGroup& group = present_nearest ? nearest_canvas_.second : canvas.texture->bind_group;
    // A canvas that holds black is presented by the pass's clear alone: the program would
    // write the clear's opaque black wherever it draws.
    const std::optional<gpu::ColorF> uniform = frame.encoder_.uniform_colour(canvas.texture->texture);
    if (uniform && uniform->r == 0 && uniform->g == 0 && uniform->b == 0)
        frame.encoder_.begin_render_pass("present-offscreen", off.texture, gpu::ColorF{0, 0, 0, 1}).end();
    else
        draw_quad_pass(frame.encoder_, "present-offscreen", off.texture, gpu::ColorF{0, 0, 0, 1},
                       ShaderKind::Present, fmt, group, q);
    frame.encoder_.copy_texture_to_buffer(off.texture, off.readback, 0, off.padded_row, off.height, off.width,
                                          off.height);
    device_->queue().submit(frame.encoder_.finish());
    if (frame.draws_tint_map_) tint_map_drawn_ = tint_map_recorded_;
    rewind_frame_slots();
    off.frame_ready = true;
    off.repeated = device_->last_submission_repeated();
    if (!off.repeated) read_back_into_ = nullptr;
    ++frame_counter_;
}

}  // namespace ostrel::render
