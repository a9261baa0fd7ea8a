#pragma once
// The GPU layer's values: formats, descriptions, the objects and their handles, and the
// recorded commands with their encoders. Code that names textures or records commands
// includes this; the device, its queue, callbacks and the instance are in gpu/gpu.hpp,
// which the renderer and the backends include.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::gpu {

// ---------------------------------------------------------------- formats

enum class TextureFormat : uint8_t {
    R8Unorm,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Bc1RgbaUnorm,
    Bc1RgbaUnormSrgb,
    Bc3RgbaUnorm,
    Bc3RgbaUnormSrgb,
    Bc7RgbaUnorm,
    Bc7RgbaUnormSrgb,
};

struct FormatInfo {
    const char* name;
    uint32_t block;        // texels per block side (1 for plain formats)
    uint32_t block_bytes;  // bytes per block (per texel for plain formats)
    bool srgb;
    bool compressed;
    TextureFormat linear;  // the non-sRGB twin (itself for linear formats)
};
const FormatInfo& format_info(TextureFormat format);
inline bool is_srgb(TextureFormat f) { return format_info(f).srgb; }
inline TextureFormat remove_srgb_suffix(TextureFormat f) { return format_info(f).linear; }

// Bytes a w x h texture of `format` holds on the GPU (sizes rounded up to whole blocks).
uint64_t texture_data_size(TextureFormat format, uint32_t width, uint32_t height);

// ---------------------------------------------------------------- descriptions

enum class Backend : uint8_t { Gles, Headless };
enum class DeviceType : uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
std::string_view backend_name(Backend b);
std::string_view device_type_name(DeviceType t);

struct AdapterInfo {
    std::string name;
    uint32_t vendor = 0;
    uint32_t device = 0;
    DeviceType device_type = DeviceType::Other;
    std::string device_pci_bus_id;
    std::string driver;
    std::string driver_info;
    Backend backend = Backend::Headless;
};
// Debug form: "AdapterInfo { name: \"...\", vendor: 0, ... }".
std::string format_adapter_info(const AdapterInfo& info);

// The limits the layer knows, with the WebGPU defaults.
struct Limits {
    uint32_t max_texture_dimension_1d = 8192;
    uint32_t max_texture_dimension_2d = 8192;
    uint32_t max_texture_dimension_3d = 2048;
    uint32_t max_texture_array_layers = 256;
    uint32_t max_bind_groups = 4;
    uint32_t max_bindings_per_bind_group = 1000;
    uint32_t max_sampled_textures_per_shader_stage = 16;
    uint32_t max_samplers_per_shader_stage = 16;
    uint32_t max_uniform_buffers_per_shader_stage = 12;
    uint32_t max_uniform_buffer_binding_size = 65536;
    uint32_t max_storage_buffer_binding_size = 134217728;
    uint32_t min_uniform_buffer_offset_alignment = 256;
    uint32_t min_storage_buffer_offset_alignment = 256;
    uint32_t max_vertex_buffers = 8;
    uint64_t max_buffer_size = 268435456;
    uint32_t max_vertex_attributes = 16;
    uint32_t max_vertex_buffer_array_stride = 2048;
    uint32_t max_color_attachments = 8;
    bool operator==(const Limits&) const = default;
};

struct Features {
    bool texture_compression_bc = false;
    bool operator==(const Features&) const = default;
};

enum class PowerPreference : uint8_t { None, LowPower, HighPerformance };

enum class ErrorKind : uint8_t { Validation, OutOfMemory, Internal };
struct GpuError {
    ErrorKind kind;
    std::string message;
};
// "Validation Error: ...", "Out of Memory: ...", "Internal error: ...".
std::string format_gpu_error(const GpuError& e);

enum class LostReason : uint8_t { Unknown, Destroyed };
std::string_view lost_reason_name(LostReason r);

enum TextureUsage : uint32_t {
    TextureUsageCopySrc = 1,
    TextureUsageCopyDst = 2,
    TextureUsageBinding = 4,
    TextureUsageRenderAttachment = 8,
};
enum BufferUsage : uint32_t {
    BufferUsageMapRead = 1,
    BufferUsageCopyDst = 2,
    BufferUsageVertex = 4,
    BufferUsageUniform = 8,
    BufferUsageCopySrc = 16,
};

struct TextureDesc {
    std::string label;
    uint32_t width = 0;
    uint32_t height = 0;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    uint32_t usage = 0;
};
struct BufferDesc {
    std::string label;
    uint64_t size = 0;
    uint32_t usage = 0;
};

enum class FilterMode : uint8_t { Nearest, Linear };
// Clamp-to-edge on every axis, no comparison, anisotropy 1.
struct SamplerDesc {
    std::string label;
    FilterMode mag = FilterMode::Nearest;
    FilterMode min = FilterMode::Nearest;
    FilterMode mipmap = FilterMode::Nearest;
    float lod_min = 0.0f;
    float lod_max = 32.0f;
};

enum class BindingKind : uint8_t { FilterableTexture, UnfilterableTexture, FilteringSampler, UniformBuffer };
struct LayoutEntry {
    uint32_t binding;
    BindingKind kind;
};
struct BindGroupLayoutDesc {
    std::string label;
    std::vector<LayoutEntry> entries;
};

enum class BlendFactor : uint8_t { Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst };
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract };
struct BlendComponent {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;
    BlendOperation op = BlendOperation::Add;
    bool operator==(const BlendComponent&) const = default;
};
struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
    bool operator==(const BlendState&) const = default;
};

struct VertexAttribute {
    uint32_t location;
    uint32_t components;  // f32 components, 1 to 4
    uint32_t offset;
};
struct VertexLayout {
    uint32_t stride = 0;
    std::vector<VertexAttribute> attributes;
};

struct ColorF {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ColorF&) const = default;
};

// ---------------------------------------------------------------- objects

class DeviceCore;

// Every object knows whether it passed validation; an invalid object poisons each call
// that uses it (the call is reported and dropped). Backends derive their own data.
struct Object {
    virtual ~Object() = default;
    std::string label;
    bool valid = true;
};

struct TextureObj : Object {
    TextureDesc desc;
    uint64_t version = 0;  // advances whenever the contents may change
    // The contents are still to be written by the device's deferred-contents writer (see
    // Device::set_deferred_contents_writer), which clears the flag.
    bool contents_deferred = false;
};
struct BufferObj : Object {
    BufferDesc desc;
    uint64_t version = 0;  // advances whenever the contents may change
    enum class MapState : uint8_t { Unmapped, Pending, Mapped } map_state = MapState::Unmapped;
};
struct SamplerObj : Object {
    SamplerDesc desc;
};
struct BindGroupLayoutObj : Object {
    std::vector<LayoutEntry> entries;
};
struct PipelineLayoutObj : Object {
    std::vector<std::shared_ptr<BindGroupLayoutObj>> groups;
};

using Texture = std::shared_ptr<TextureObj>;
using Buffer = std::shared_ptr<BufferObj>;
using Sampler = std::shared_ptr<SamplerObj>;
using BindGroupLayout = std::shared_ptr<BindGroupLayoutObj>;
using PipelineLayout = std::shared_ptr<PipelineLayoutObj>;

struct BindingResource {
    uint32_t binding;
    std::variant<Texture, Sampler, Buffer> resource;
};
struct BindGroupDesc {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindingResource> entries;
};
struct BindGroupObj : Object {
    BindGroupLayout layout;
    std::vector<BindingResource> entries;
    const Texture* texture(uint32_t binding) const;
    const Sampler* sampler(uint32_t binding) const;
    const Buffer* buffer(uint32_t binding) const;
};
using BindGroup = std::shared_ptr<BindGroupObj>;

// Described with the device (gpu/gpu.hpp); the commands hold them by handle.
struct RenderPipelineObj;
using RenderPipeline = std::shared_ptr<RenderPipelineObj>;

// ---------------------------------------------------------------- commands

struct DrawCommand {
    RenderPipeline pipeline;
    std::array<BindGroup, 2> groups;
    Buffer vertex_buffer;
    uint32_t first_vertex = 0;
    uint32_t vertex_count = 0;
    uint32_t instance_count = 1;
};
struct RenderPassCommand {
    std::string label;
    Texture target;
    std::optional<ColorF> clear;  // none: keep the contents
    std::vector<DrawCommand> draws;
};
// The rectangle at (x, y) of `src` onto the same rectangle of `dst`.
struct CopyTextureToTexture {
    Texture src;
    Texture dst;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
};
struct CopyTextureToBuffer {
    Texture src;
    Buffer dst;
    uint64_t offset = 0;
    uint32_t bytes_per_row = 0;
    uint32_t rows_per_image = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
using Command = std::variant<RenderPassCommand, CopyTextureToTexture, CopyTextureToBuffer>;

struct CommandBuffer {
    std::string label;
    std::vector<Command> commands;
};

class CommandEncoder;

// Records one render pass; end() (or destruction) closes it into the encoder.
class RenderPassEncoder {
public:
    RenderPassEncoder(RenderPassEncoder&&) noexcept;
    RenderPassEncoder& operator=(RenderPassEncoder&&) = delete;
    ~RenderPassEncoder();

    void set_pipeline(const RenderPipeline& p) { pipeline_ = p; }
    void set_bind_group(uint32_t index, const BindGroup& g);
    void set_vertex_buffer(const Buffer& b) { vertex_ = b; }
    void draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex);
    void end();

private:
    friend class CommandEncoder;
    RenderPassEncoder(CommandEncoder* enc, RenderPassCommand pass) : enc_(enc), pass_(std::move(pass)) {}
    CommandEncoder* enc_;
    RenderPassCommand pass_;
    RenderPipeline pipeline_;
    std::array<BindGroup, 2> groups_;
    Buffer vertex_;
};

class CommandEncoder {
public:
    CommandEncoder() = default;
    CommandEncoder(CommandEncoder&&) noexcept = default;
    CommandEncoder& operator=(CommandEncoder&&) noexcept = default;

    // A pass on `target` (a render attachment); `clear` clears it first, none keeps it.
    RenderPassEncoder begin_render_pass(std::string_view label, const Texture& target, std::optional<ColorF> clear);
    void copy_texture_to_texture(const Texture& src, const Texture& dst, uint32_t width, uint32_t height) {
        copy_texture_to_texture(src, dst, 0, 0, width, height);
    }
    // The rectangle at (x, y) of `src` onto the same place of `dst`.
    void copy_texture_to_texture(const Texture& src, const Texture& dst, uint32_t x, uint32_t y, uint32_t width,
                                 uint32_t height);
    void copy_texture_to_buffer(const Texture& src, const Buffer& dst, uint64_t offset, uint32_t bytes_per_row,
                                uint32_t rows_per_image, uint32_t width, uint32_t height);
    CommandBuffer finish();
    bool valid() const { return core_ != nullptr; }
    // The one colour every texel of `texture` holds after the commands recorded so far:
    // the clear of the last of them that writes it when that is a pass without draws,
    // or what a texture of the same format held when copied over all of it. None when
    // that command does otherwise or no command recorded here writes the texture.
    std::optional<ColorF> uniform_colour(const Texture& texture) const;

private:
    friend class Device;
    friend class RenderPassEncoder;
    CommandEncoder(std::shared_ptr<DeviceCore> core, std::string label) : core_(std::move(core)) { buf_.label = std::move(label); }
    std::shared_ptr<DeviceCore> core_;
    CommandBuffer buf_;
    bool pass_open_ = false;
};

}  // namespace ostrel::gpu
