#pragma once
// What a backend implements. The front (gpu.cpp) calls these only with objects and
// arguments that passed validation, so a backend checks nothing the front checks.

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"

namespace ostrel::gpu {

// How a backend reports what the driver tells it.
class Signals {
public:
    virtual ~Signals() = default;
    virtual void report_error(GpuError error) = 0;
    virtual void report_lost(std::string message) = 0;
};

class BackendDevice {
public:
    virtual ~BackendDevice() = default;

    // `data` is empty for a zero-filled texture, else exactly texture_data_size bytes.
    virtual Texture create_texture(const TextureDesc& desc, std::span<const uint8_t> data) = 0;
    // `data` is empty for a zero-filled buffer, else exactly desc.size bytes.
    virtual Buffer create_buffer(const BufferDesc& desc, std::span<const uint8_t> data) = 0;
    virtual Sampler create_sampler(const SamplerDesc& desc) = 0;
    // Builds the program of the two entry points; a rejected program is a validation error.
    virtual Result<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& desc) = 0;

    // A rectangle in texels (block-aligned for compressed formats), rows `bytes_per_row` apart.
    virtual void write_texture(const Texture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                               uint32_t bytes_per_row, std::span<const uint8_t> data) = 0;
    virtual void write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) = 0;
    virtual void submit(const CommandBuffer& commands) = 0;

    // Blocks until all submitted work is done, at most `timeout`.
    virtual Result<void> wait_idle(std::chrono::milliseconds timeout) = 0;
    // True when all submitted work is done (never blocks).
    virtual bool idle() = 0;
    // Checks the driver's health (reset status, lost context); reports through Signals.
    virtual void check_health() = 0;

    virtual Result<std::span<const uint8_t>> map_read(const Buffer& b) = 0;
    virtual void unmap(const Buffer& b) = 0;

    virtual std::optional<std::vector<uint8_t>> texture_bytes(const Texture&) { return std::nullopt; }
    virtual std::optional<std::vector<uint8_t>> buffer_bytes(const Buffer&) { return std::nullopt; }
};

class BackendAdapter {
public:
    virtual ~BackendAdapter() = default;
    virtual const AdapterInfo& info() const = 0;
    virtual Limits limits() const = 0;
    virtual Features features() const = 0;
    virtual Result<std::unique_ptr<BackendDevice>> create_device(const DeviceDesc& desc, Signals* signals) = 0;
};

Result<std::shared_ptr<BackendAdapter>> gles_adapter();
Result<std::shared_ptr<BackendAdapter>> headless_adapter();

}  // namespace ostrel::gpu
