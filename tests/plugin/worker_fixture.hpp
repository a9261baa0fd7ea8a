#pragma once
// Start-up and recovery on the headless GPU backend, for tests that need the engine but
// not its pixels (fast, also under the sanitizers), and a worker context of a test's
// own.

#include <atomic>
#include <memory>
#include <string>

#include "gpu/gpu.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/startup.hpp"
#include "qvostrel/worker.hpp"

namespace qvostrel::test {

inline ostrel::gpu::InstanceDesc headless_instance() {
    ostrel::gpu::InstanceDesc desc;
    desc.backend = ostrel::gpu::Backend::Headless;
    return desc;
}

struct ScopedHeadlessGpu {
    ScopedHeadlessGpu() { set_gpu_instance_hook(headless_instance); }
    ~ScopedHeadlessGpu() { set_gpu_instance_hook(nullptr); }
    ScopedHeadlessGpu(const ScopedHeadlessGpu&) = delete;
    ScopedHeadlessGpu& operator=(const ScopedHeadlessGpu&) = delete;
};

// A worker context on a game folder with fresh shared handles, as a session makes it.
inline WorkerContext test_worker_context(const std::string& game_root, const std::string& save_root) {
    WorkerContext ctx;
    ctx.config.game_root = game_root;
    ctx.config.save_root = save_root;
    ctx.config.sample_rate = 48000;
    ctx.log_ring = std::make_shared<LogRing>();
    ctx.audio_frames = std::make_shared<std::atomic<uint64_t>>(0);
    ctx.paused = std::make_shared<std::atomic<bool>>(false);
    ctx.resume_check = std::make_shared<std::atomic<bool>>(false);
    ctx.shared_status = std::make_shared<SharedStatus>();
    ctx.text_layout = std::make_shared<TextLayoutStore>();
    return ctx;
}

}  // namespace qvostrel::test
