// Renderer creation, the offscreen image, the render scale and device-loss detection.

#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "gpu/callbacks.hpp"
#include "render/shader_sources.hpp"

namespace ostrel::render {

namespace {

// Brings up the GPU device with its fixed objects, sizes the offscreen image by the render scale,
// and tracks device loss. Renderer::create works in order of dependency: adapter, device,
// offscreen image, error handlers, then layouts and shaders and what is built from them.
// make_offscreen serves both creation and a change of scale. Loss is one shared flag, set by the
// device's handlers, a failed health poll or a failed readback; once it is set, poll_device_health
// answers false without polling.
constexpr const char* kTarget = "ostrel_render";

// Start from the WebGPU defaults, take the adapter's texture dimensions, then make every
// limit no better than the adapter's own.
gpu::Limits required_limits(const gpu::Limits& adapter) {
    gpu::Limits r;
    // Later steps only lower a limit, so without these copies a larger adapter would be held to
    // the defaults. The 2D limit also bounds the scale in set_render_scale.
    r.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
    r.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
    r.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
    // A device request that asks for more than the adapter offers fails, so each limit drops to
    // the smaller value.
    auto lo = [](auto& v, auto a) { v = std::min(v, a); };
    lo(r.max_texture_dimension_1d, adapter.max_texture_dimension_1d);
    lo(r.max_texture_dimension_2d, adapter.max_texture_dimension_2d);
    lo(r.max_texture_dimension_3d, adapter.max_texture_dimension_3d);
    lo(r.max_texture_array_layers, adapter.max_texture_array_layers);
    lo(r.max_bind_groups, adapter.max_bind_groups);
    lo(r.max_bindings_per_bind_group, adapter.max_bindings_per_bind_group);
    lo(r.max_sampled_textures_per_shader_stage, adapter.max_sampled_textures_per_shader_stage);
    lo(r.max_samplers_per_shader_stage, adapter.max_samplers_per_shader_stage);
    lo(r.max_uniform_buffers_per_shader_stage, adapter.max_uniform_buffers_per_shader_stage);
    lo(r.max_uniform_buffer_binding_size, adapter.max_uniform_buffer_binding_size);
    lo(r.max_storage_buffer_binding_size, adapter.max_storage_buffer_binding_size);
    lo(r.max_vertex_buffers, adapter.max_vertex_buffers);
    lo(r.max_buffer_size, adapter.max_buffer_size);
    lo(r.max_vertex_attributes, adapter.max_vertex_attributes);
    lo(r.max_vertex_buffer_array_stride, adapter.max_vertex_buffer_array_stride);
    lo(r.max_color_attachments, adapter.max_color_attachments);
    // For alignments the smaller value is the better one, so the larger is requested: a default of
    // 256 against an adapter's 64 stays 256.
    r.min_uniform_buffer_offset_alignment =
        std::max(r.min_uniform_buffer_offset_alignment, adapter.min_uniform_buffer_offset_alignment);
    r.min_storage_buffer_offset_alignment =
        std::max(r.min_storage_buffer_offset_alignment, adapter.min_storage_buffer_offset_alignment);
    return r;
}

}  // namespace

Result<std::unique_ptr<Renderer>> Renderer::create(uint32_t width, uint32_t height,
                                                   const gpu::InstanceDesc& instance_desc) {
    gpu::Instance instance(instance_desc);
    Result<gpu::Adapter> adapter = instance.request_adapter({gpu::PowerPreference::HighPerformance, false});
    if (!adapter) return fail(std::move(adapter).error().add_context("no suitable GPU adapter"));
    LOG_INFO(kTarget, "offscreen adapter: {}", gpu::format_adapter_info(adapter->info()));

    gpu::DeviceDesc dd;
    dd.label = "ostrel-offscreen";
    dd.required_limits = required_limits(adapter->limits());
    // Requested only when the adapter has it, because asking for an unsupported feature fails the
    // device request.
    dd.required_features.texture_compression_bc = adapter->features().texture_compression_bc;
    Result<gpu::Device> device = adapter->request_device(dd);
    if (!device) return fail(std::move(device).error().add_context("creating device"));

    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<Renderer> r(new Renderer());
    r->device_.emplace(std::move(*device));
    r->bc_supported_ = dd.required_features.texture_compression_bc;
    gpu::Device& dev = *r->device_;

    // A zero size becomes 1, and the stored size stays equal to that of the offscreen image, which
    // set_render_scale relies on when it skips an unchanged size.
    r->output_width_ = std::max(width, 1u);
    r->output_height_ = std::max(height, 1u);
    r->offscreen_ = r->make_offscreen(r->output_width_, r->output_height_);

    // The handlers touch nothing but the shared flag and the log.
    std::shared_ptr<std::atomic<bool>> lost = r->device_lost_;
    // The callbacks hold their own reference to the flag and none to the renderer, so one that
    // fires during teardown still writes to live memory.
    dev.set_device_lost_callback([lost](gpu::LostReason reason, const std::string& message) {
        // Destroyed reports a deliberate teardown, not a failure.
        if (reason == gpu::LostReason::Destroyed) return;
        LOG_ERROR(kTarget, "Ostrel gpu: device lost ({}): {}", gpu::lost_reason_name(reason), message);
        lost->store(true);
    });
    dev.set_uncaptured_error_handler([lost](const gpu::GpuError& e) {
        LOG_ERROR(kTarget, "Ostrel gpu: uncaptured error: {}", gpu::format_gpu_error(e));
        // A validation error rejects a faulty call and leaves the device usable, so it is only
        // logged; any other kind counts as a loss.
        if (e.kind != gpu::ErrorKind::Validation) lost->store(true);
    });

    using gpu::FilterMode;
    r->linear_sampler_ = dev.create_sampler({"linear", FilterMode::Linear, FilterMode::Linear, FilterMode::Nearest});
    r->nearest_sampler_ =
        dev.create_sampler({"nearest", FilterMode::Nearest, FilterMode::Nearest, FilterMode::Nearest});
    using gpu::BindingKind;
    r->sprite_layout_ = dev.create_bind_group_layout(
        {"sprite", {{0, BindingKind::FilterableTexture}, {1, BindingKind::FilteringSampler}}});
    // Passes that need fewer than three textures still have to fill every slot: blur_pass binds
    // the white texture twice, and transition_pass binds it when there is no rule.
    r->transition_layout_ = dev.create_bind_group_layout({"transition",
                                                          {{0, BindingKind::FilterableTexture},
                                                           {1, BindingKind::FilteringSampler},
                                                           {2, BindingKind::FilterableTexture},
                                                           {3, BindingKind::FilterableTexture},
                                                           {4, BindingKind::UniformBuffer}}});
    // Bound without a sampler, so shaders load its texels directly, unfiltered.
    r->soft_lut_layout_ = dev.create_bind_group_layout({"soft lut", {{0, BindingKind::UnfilterableTexture}}});
    r->soft_lut_ = dev.create_texture(
        {"soft lut", 257, 18, gpu::TextureFormat::R8Unorm, gpu::TextureUsageCopyDst | gpu::TextureUsageBinding});
    r->soft_lut_group_ = dev.create_bind_group({"soft lut", r->soft_lut_layout_, {{0, r->soft_lut_}}});

    gpu::ShaderModuleDesc md;
    md.label = "ostrel shaders";
    // The two common sources go into their own fields and the rest become entry points under their
    // own names. Only the prefix "vs_" marks a vertex shader; any other name is taken as a
    // fragment shader, so a new source has to follow this naming.
    for (const ShaderSource& s : shader_sources()) {
        if (s.name == "common_vertex")
            md.vertex_common = s.text;
        else if (s.name == "common_fragment")
            md.fragment_common = s.text;
        else
            md.entries.emplace(std::string(s.name),
                               gpu::ShaderEntry{s.name.starts_with("vs_") ? gpu::ShaderStage::Vertex
                                                                          : gpu::ShaderStage::Fragment,
                                                s.text});
    }
    r->shaders_ = dev.create_shader_module(md);
    // Both pipeline layouts keep the soft lut at group 1, so draw_quad_pass can set it the same
    // way for every kind.
    r->sprite_pipeline_layout_ = dev.create_pipeline_layout("sprite", {r->sprite_layout_, r->soft_lut_layout_});
    r->transition_pipeline_layout_ =
        dev.create_pipeline_layout("transition", {r->transition_layout_, r->soft_lut_layout_});

    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    r->white_ = r->texture_path(1, 1, {PixelKind::Rgba8, kWhite}, false, "white");
    r->render_scale_ = 1.0f;
    r->present_nearest = false;
    return r;
}

Renderer::~Renderer() = default;

// Makes the image that present draws into and the buffer it is copied to. Rows are padded because
// texture-to-buffer copies need a multiple of 256 bytes: a width of 100 has 400 bytes of pixels
// and takes 512, while 1920 takes exactly 7680.
OffscreenTarget Renderer::make_offscreen(uint32_t width, uint32_t height) {
    OffscreenTarget o;
    o.width = std::max(width, 1u);
    o.height = std::max(height, 1u);
    o.padded_row = padded_row_bytes(o.width);
    // The format has to stay that of output_format(), for which present builds its pipeline.
    o.texture = device_->create_texture({"ostrel offscreen present", o.width, o.height, gpu::TextureFormat::Rgba8Unorm,
                                         gpu::TextureUsageCopySrc | gpu::TextureUsageRenderAttachment});
    o.readback = device_->create_buffer(
        {"ostrel offscreen readback", uint64_t(o.padded_row) * o.height, gpu::BufferUsageMapRead | gpu::BufferUsageCopyDst});
    // Until present fills the new image, readback returns nothing.
    o.frame_ready = false;
    return o;
}

void Renderer::set_render_scale(float requested) {
    float limit = static_cast<float>(device_->limits().max_texture_dimension_2d);
    // The width is the longer side, so bounding it bounds the height too. A limit of 8192 allows a
    // scale of about 4.27; the bound is never below 1.
    float upper = std::max(limit / 1920.0f, 1.0f);
    float scale = requested;  // not-a-number stays not-a-number
    if (scale < 0.5f)
        scale = 0.5f;
    else if (scale > upper)
        scale = upper;
    // Stored before the early return below, because physical_size uses the exact scale even when
    // the output size rounds to the same pixels: 1.0001 still gives 1920 x 1080.
    render_scale_ = scale;
    uint32_t w = std::max(round_sat<uint32_t>(1920.0f * scale), 1u);
    uint32_t h = std::max(round_sat<uint32_t>(1080.0f * scale), 1u);
    // Remaking the image would throw away a frame that is ready but not yet read back.
    if (w == output_width_ && h == output_height_) return;
    output_width_ = w;
    output_height_ = h;
    // Only the offscreen image is remade here; existing render targets keep their size until
    // rescale_target is called for them.
    if (offscreen_) offscreen_ = make_offscreen(w, h);
}

bool Renderer::poll_device_health() {
    if (device_lost_->load()) return false;
    // Does not wait for the GPU, so it can be called without stalling the worker thread on
    // unfinished work.
    Result<void> r = device_->poll({.wait = false});
    if (!r) {
        LOG_WARN(kTarget, "Ostrel gpu: device health poll failed: {}", r.error().chain());
        device_lost_->store(true);
        return false;
    }
    // The flag is read again because a handler may have set it although the poll itself succeeded.
    return !device_lost_->load();
}

uint32_t Renderer::physical_size(float logical) const {
    // At scale 0.5 a length of 3 gives 1.5 and rounds to 2; a length of 0 gives 1, so the result
    // can always size a texture.
    return std::max(round_sat<uint32_t>(render_scale_ * logical), 1u);
}

}  // namespace ostrel::render
