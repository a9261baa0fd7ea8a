#pragma once
// Start-up and recovery on the headless GPU backend, for tests that need the engine but
// not its pixels: fast, also under the sanitizers.

#include "gpu/gpu.hpp"
#include "qvostrel/startup.hpp"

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

}  // namespace qvostrel::test
