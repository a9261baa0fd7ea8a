#pragma once
// The bridge between the engine's mixers and the host's audio thread. The host owns
// the audio device and pulls interleaved 16-bit stereo samples whenever it needs
// them; the mixers of live audio engines register their render side here. The state
// is process-wide and outlives sessions.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ostrel::audio {

// The render side of one mixer.
class HostPullRenderer {
public:
    virtual ~HostPullRenderer() = default;
    // Applies everything the game thread queued since the last block.
    virtual void start_processing() = 0;
    // Fills `frames` interleaved frames of `channels` channels (always 2) into `out`.
    virtual void process(float* out, size_t frames, size_t channels) = 0;
};

struct HostPullResult {
    uint64_t loud_frames = 0;  // frames whose louder converted channel exceeds 64
    uint16_t peak = 0;         // the largest converted magnitude of the call
};

// Stores the enable flag and the host rate (0 stays 0, others clamp to 8000..192000).
void host_pull_configure(bool enabled, uint32_t rate);
bool host_pull_enabled();
uint32_t host_pull_rate();

// Removes (and releases, in list order) every registered renderer. Waits for a pull
// in progress.
void host_pull_clear();
// Appends a renderer to the list.
void host_pull_register(std::unique_ptr<HostPullRenderer> renderer);

// Fills `count` samples of `out` (stereo frames x 2): zeros first; then, unless
// `silence` is set or there is not one whole frame, mixes the registered renderers in
// blocks of at most 256 frames. Never blocks: while another thread holds the list the
// call leaves silence. Never allocates.
HostPullResult host_pull_render(int16_t* out, size_t count, bool silence);

}  // namespace ostrel::audio
