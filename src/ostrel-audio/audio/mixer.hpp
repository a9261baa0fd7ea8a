#pragma once
// The pull-driven mixing renderer. The worker side (MixerManager) hands new voices to
// the audio side (MixerRenderer) through a fixed lock-free queue, and takes finished
// voices back the same way, so the audio thread never allocates or frees a voice.
// The sound storage holds at most kMixerCapacity voices at a time.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/host_pull.hpp"
#include "audio/mix_sound.hpp"

namespace ostrel::audio {

inline constexpr size_t kMixerCapacity = 128;
// Frames the renderer mixes per voice call.
inline constexpr size_t kMixerInternalFrames = 128;

// A single-producer single-consumer ring of voice pointers. The storage bound keeps
// it from ever filling: at most kMixerCapacity voices exist per mixer.
class VoiceRing {
public:
    bool push(MixSound* voice);
    MixSound* pop();
    ~VoiceRing();

private:
    std::array<MixSound*, kMixerCapacity + 1> slots_{};
    std::atomic<size_t> head_{0};  // next to pop (consumer)
    std::atomic<size_t> tail_{0};  // next to fill (producer)
};

struct MixerShared {
    VoiceRing incoming;  // worker -> audio
    VoiceRing returned;  // audio -> worker
    // Set when the render side is released (the host pull was cleared): nothing would
    // ever take a new voice.
    std::atomic<bool> renderer_released{false};
};

// The render side, registered with the host pull.
class MixerRenderer final : public HostPullRenderer {
public:
    MixerRenderer(std::shared_ptr<MixerShared> shared, uint32_t rate);
    ~MixerRenderer() override;
    void start_processing() override;
    void process(float* out, size_t frames, size_t channels) override;
    uint32_t rate() const { return rate_; }

private:
    std::shared_ptr<MixerShared> shared_;
    uint32_t rate_;
    double dt_;
    std::array<MixSound*, kMixerCapacity> voices_{};
    std::array<StereoFrame, kMixerInternalFrames> scratch_{};
};

class MixerManager {
public:
    explicit MixerManager(uint32_t rate);
    // The render side, to be registered with the host pull (once).
    std::unique_ptr<MixerRenderer> take_renderer() { return std::move(renderer_); }

    // Adds a voice to the storage: false (and the voice released) when it is full or
    // the render side was released.
    bool add_sound(std::unique_ptr<MixSound> voice);
    // Releases the voices the audio side has finished with.
    void collect_finished();
    uint32_t rate() const { return rate_; }
    size_t live_sounds() const { return live_; }

private:
    std::shared_ptr<MixerShared> shared_;
    std::unique_ptr<MixerRenderer> renderer_;
    uint32_t rate_;
    size_t live_ = 0;
};

}  // namespace ostrel::audio
