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

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "gpu/objects.hpp"

namespace ostrel::gpu {

// ---------------------------------------------------------------- faults and instance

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
    int64_t wait_timeout_ms = 120'000;
};

// ---------------------------------------------------------------- shaders and pipelines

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

// ---------------------------------------------------------------- device

struct PollWait {
    bool wait = false;  // block until every submitted command has finished
};

// The callables the device keeps (gpu/callbacks.hpp).
struct ErrorHandler;
struct LostCallback;
struct MapCallback;
struct DeferredContentsWriter;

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
    // drawn into, copied from or into); it writes at least every such texture the
    // submission uses (deferred_textures_used) and clears their flags. Submissions of its
    // own do not call it again. It answers whether textures with deferred contents
    // remain: when none do, the device forgets it, and later submissions are not
    // searched for them.
    void set_deferred_contents_writer(DeferredContentsWriter writer);
    // Inside the writer's call: the textures with deferred contents that the submission
    // uses, each once. Empty outside it.
    std::span<const TextureObj* const> deferred_textures_used() const;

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
    // Names a texture whose uploads alone the next check below forgives (none: null).
    void set_upload_exempt(const Texture& texture);
    // True when the last submission repeated the one before it but for pictures uploaded
    // into the exempt texture since (see SubmissionMemo::repeats_but_for); true as well
    // when it repeated outright.
    bool last_submission_repeated_but_for_uploads() const;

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
