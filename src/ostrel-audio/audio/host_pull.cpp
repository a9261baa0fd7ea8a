/*
 * Mixes the registered renderers into 16-bit stereo when the host's audio thread asks for samples.
 * Registering and clearing wait for the list's lock, while host_pull_render only tries it and
 * otherwise leaves the zeros it wrote first. The enable flag and rate are separate atomics that
 * rendering does not consult.
 */
#include "audio/host_pull.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace ostrel::audio {
namespace {

constexpr size_t kBlockFrames = 256;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;

struct HostPullState {
    std::atomic<bool> enabled{false};
    std::atomic<uint32_t> rate{0};
    // The worker takes it blocking; the audio thread only ever tries it.
    std::mutex lock;
    std::vector<std::unique_ptr<HostPullRenderer>> renderers;
};

HostPullState& state() {
    // Never destroyed: the host's audio thread may still pull during process exit.
    static HostPullState* s = new HostPullState;
    return *s;
}

inline int16_t to_sample(float x) {
    // NaN compares false both ways and would survive the clamp; it is silence.
    if (!(x == x)) return 0;
    const float c = std::clamp(x, -1.0f, 1.0f);
    return static_cast<int16_t>(c * 32767.0f);  // truncation toward zero
}

}  // namespace

void host_pull_configure(bool enabled, uint32_t rate) {
    auto& s = state();
    s.enabled.exchange(enabled);
    // 0 is kept out of the clamp because it means no rate; 4000, for example, becomes 8000.
    s.rate.exchange(rate == 0 ? 0 : std::clamp(rate, kMinRate, kMaxRate));
}

bool host_pull_enabled() { return state().enabled.load(); }
uint32_t host_pull_rate() { return state().rate.load(); }

void host_pull_clear() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Released front to back, as they were registered.
    for (auto& r : s.renderers) r.reset();
    s.renderers.clear();
}

void host_pull_register(std::unique_ptr<HostPullRenderer> renderer) {
    if (!renderer) return;
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.renderers.push_back(std::move(renderer));
}

HostPullResult host_pull_render(int16_t* out, size_t count, bool silence) {
    HostPullResult result;
    if (out == nullptr) return result;
    // Clearing first makes each early return below silent, and covers an odd count: 5 samples give
    // 2 frames and the fifth stays 0.
    std::memset(out, 0, count * sizeof(int16_t));
    const size_t frames = count / 2;
    if (silence || frames == 0) return result;
    auto& s = state();
    std::unique_lock guard(s.lock, std::try_to_lock);
    if (!guard.owns_lock() || s.renderers.empty()) return result;

    float mix[kBlockFrames * 2];
    float scratch[kBlockFrames * 2];
    const bool single = s.renderers.size() == 1;
    for (size_t done = 0; done < frames;) {
        // A pull of 600 frames runs as blocks of 256, 256 and 88, which lets the fixed stack
        // buffers serve any size.
        const size_t n = std::min(kBlockFrames, frames - done);
        std::fill_n(mix, n * 2, 0.0f);
        if (single) {
            // Called before each block, not once per pull, so queued changes can take effect
            // partway through a long pull.
            s.renderers.front()->start_processing();
            s.renderers.front()->process(mix, n, 2);
        } else {
            for (auto& r : s.renderers) {
                std::fill_n(scratch, n * 2, 0.0f);
                r->start_processing();
                r->process(scratch, n, 2);
                // Sums may pass 1.0 here; clamping waits for to_sample, after all renderers are
                // added.
                for (size_t i = 0; i < n * 2; ++i) mix[i] += scratch[i];
            }
        }
        int16_t* dst = out + done * 2;
        for (size_t i = 0; i < n; ++i) {
            const int16_t l = to_sample(mix[2 * i]);
            const int16_t r = to_sample(mix[2 * i + 1]);
            dst[2 * i] = l;
            dst[2 * i + 1] = r;
            // Magnitudes never reach 32768: the conversion stops at -32767.
            const uint16_t m = static_cast<uint16_t>(std::max(std::abs(int{l}), std::abs(int{r})));
            if (m > 64) ++result.loud_frames;
            result.peak = std::max(result.peak, m);
        }
        done += n;
    }
    return result;
}

}  // namespace ostrel::audio
