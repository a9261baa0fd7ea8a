#pragma once
// The engine's small GPU layer: instance, adapter, device, queue, textures, buffers,
// samplers, bind groups, pipelines, command encoders with render passes and copies,
// buffer mapping for readback, error and device-lost signals, and polling.
//
// The front (this header and gpu.cpp) owns every rule that does not depend on the
// hardware: it zero-fills new textures and buffers, validates every size, rectangle,
// data length and binding before a backend sees it, reports a bad call to the
// uncaptured-error handler as a validation error and drops it, and injects faults for
// tests. Backends (OpenGL ES through EGL, and a headless one that keeps contents on the
// CPU and draws nothing) only carry out calls that already passed those checks.
//
// Conventions shared by every backend: clip y = +1 is the top row, texture v = 0 is the
// first uploaded row, fragment positions have a top-left origin, and the first row a
// texture-to-buffer copy writes is the top row of the picture.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"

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

// Faults a test can inject into an instance and every adapter and device made from it.
// Shared and thread-safe; each flag stays until cleared unless noted.
struct FaultInjector {
    std::atomic<bool> refuse_adapter{false};
    std::atomic<bool> refuse_device{false};
    std::atomic<bool> fail_poll{false};            // the next polls fail
    std::atomic<bool> stall{false};                // submitted work never finishes
    std::atomic<bool> fail_map{false};             // map requests complete with an error
    std::atomic<bool> drop_map_callback{false};    // map requests are dropped unanswered
    std::atomic<bool> fail_mapped_range{false};    // mapped bytes are unavailable
    std::optional<Limits> limits;                  // replaces the adapter's limits (set before use)
    std::optional<Features> features;              // replaces the adapter's features (set before use)
};

struct InstanceDesc {
    Backend backend = Backend::Gles;
    std::shared_ptr<FaultInjector> faults;
    // Longest wait of a blocking poll; generous because a software GPU under sanitizers is slow.
    std::chrono::milliseconds wait_timeout{std::chrono::seconds(120)};
};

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

enum class ShaderStage : uint8_t { Vertex, Fragment };
// One entry point's source; `common` is the text shared by every program of its stage.
struct ShaderEntry {
    ShaderStage stage;
    std::string_view source;
};
struct ShaderModuleDesc {
    std::string label;
    std::string_view vertex_common;
    std::string_view fragment_common;
    std::map<std::string, ShaderEntry, std::less<>> entries;
};
struct ShaderModuleObj : Object {
    ShaderModuleDesc desc;
};
using ShaderModule = std::shared_ptr<ShaderModuleObj>;

struct RenderPipelineDesc {
    std::string label;
    PipelineLayout layout;
    ShaderModule module;
    std::string vertex_entry;
    std::string fragment_entry;
    VertexLayout vertex;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::optional<BlendState> blend;
    // Preprocessor lines ("#define NAME VALUE\n") placed after the version line of both
    // stages' programs: one source builds in several variants.
    std::string defines;
};
struct RenderPipelineObj : Object {
    RenderPipelineDesc desc;
};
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

// ---------------------------------------------------------------- device

struct PollWait {
    bool wait = false;  // block until every submitted command has finished
};

using ErrorHandler = std::function<void(const GpuError&)>;
using LostCallback = std::function<void(LostReason, const std::string&)>;
// The outcome of a map request; an error carries the interface's reason.
using MapCallback = std::function<void(Result<void>)>;

class Queue {
public:
    // Writes a w x h rectangle at (x, y) from rows of `bytes_per_row` bytes.
    void write_texture(const Texture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bytes_per_row,
                       std::span<const uint8_t> data) const;
    void write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) const;
    void submit(CommandBuffer buffer) const;

private:
    friend class Device;
    std::shared_ptr<DeviceCore> core_;
};

class Device {
public:
    Device(Device&&) noexcept = default;
    Device& operator=(Device&&) noexcept = default;
    // Destroying the last handle destroys the device (its lost callback sees "Destroyed").
    ~Device();

    const Limits& limits() const;
    const Features& features() const;
    const AdapterInfo& adapter_info() const;
    const Queue& queue() const { return queue_; }

    // New textures and buffers hold zeros.
    Texture create_texture(const TextureDesc& desc);
    // Creates and fills in one call; `data` must cover the block-rounded size.
    Texture create_texture_with_data(const TextureDesc& desc, std::span<const uint8_t> data);
    Buffer create_buffer(const BufferDesc& desc);
    Buffer create_buffer_init(const BufferDesc& desc, std::span<const uint8_t> data);
    Sampler create_sampler(const SamplerDesc& desc);
    BindGroupLayout create_bind_group_layout(const BindGroupLayoutDesc& desc);
    PipelineLayout create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups);
    BindGroup create_bind_group(const BindGroupDesc& desc);
    ShaderModule create_shader_module(const ShaderModuleDesc& desc);
    RenderPipeline create_render_pipeline(const RenderPipelineDesc& desc);
    CommandEncoder create_command_encoder(std::string label = {});

    void set_uncaptured_error_handler(ErrorHandler handler);
    void set_device_lost_callback(LostCallback callback);
    // Called before a submission that uses a texture whose contents are deferred (bound,
    // drawn into, copied from or into); it writes every such texture and clears their
    // flags. Submissions of its own do not call it again. It answers whether textures
    // with deferred contents remain: when none do, the device forgets it, and later
    // submissions are not searched for them.
    void set_deferred_contents_writer(std::function<bool()> writer);

    // Requests a read mapping of the whole buffer; the callback runs inside a later poll.
    void map_read(const Buffer& b, MapCallback callback);
    // The mapped bytes of a mapped buffer.
    Result<std::span<const uint8_t>> mapped_range(const Buffer& b);
    void unmap(const Buffer& b);

    // Runs finished work's callbacks; with wait, first blocks until the GPU is idle
    // (at most the instance's wait timeout). Fails on a lost device or a timeout.
    Result<void> poll(PollWait mode);

    // True when the last submission was dropped because running it would have left
    // every texture and buffer as they already were (see SubmissionMemo).
    bool last_submission_repeated() const;

    // Records every submitted command buffer (tests inspect the commands of a frame).
    void set_trace(bool on);
    std::vector<CommandBuffer> take_trace();

    // Lose the device now, as a driver reset would (tests).
    void lose(std::string message);
    // Report an error as the driver would (tests).
    void inject_error(GpuError error);
    // Bytes the backend holds for a texture, top row first (headless backend only; tests).
    std::optional<std::vector<uint8_t>> debug_texture_bytes(const Texture& t);
    // Bytes the backend holds for a buffer (headless backend only; tests).
    std::optional<std::vector<uint8_t>> debug_buffer_bytes(const Buffer& b);

private:
    friend class Adapter;
    explicit Device(std::shared_ptr<DeviceCore> core);
    std::shared_ptr<DeviceCore> core_;
    Queue queue_;
};

struct DeviceDesc {
    std::string label;
    Features required_features;
    Limits required_limits;
};

class BackendAdapter;

class Adapter {
public:
    const AdapterInfo& info() const;
    const Limits& limits() const { return limits_; }
    const Features& features() const { return features_; }
    // Fails when the required features or limits exceed the adapter's or the backend refuses.
    Result<Device> request_device(const DeviceDesc& desc);

private:
    friend class Instance;
    std::shared_ptr<BackendAdapter> impl_;
    Limits limits_;
    Features features_;
    InstanceDesc inst_;
};

struct AdapterRequest {
    PowerPreference power = PowerPreference::HighPerformance;
    bool force_fallback = false;
};

class Instance {
public:
    explicit Instance(InstanceDesc desc) : desc_(std::move(desc)) {}
    // Fails with the backend's reason when no adapter is available.
    Result<Adapter> request_adapter(const AdapterRequest& req) const;
    const InstanceDesc& desc() const { return desc_; }

private:
    InstanceDesc desc_;
};

}  // namespace ostrel::gpu
