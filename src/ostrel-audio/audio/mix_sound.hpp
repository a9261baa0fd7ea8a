#pragma once
// The mixer voice: plays one DecodedSound at the output rate through the windowed-sinc
// resampler, following the volume tween, curve, pan, loop, stop and pause of its
// PlaybackState. Runs on the audio thread and never waits there for the state's lock;
// reports back only through the finished flag.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/decoded_sound.hpp"
#include "audio/playback.hpp"
#include "audio/resampler.hpp"

namespace ostrel::audio {

// Seconds per output frame at a mixer rate; the same value everywhere a ratio is formed.
inline double output_dt(uint32_t rate) { return 1.0 / double(rate); }

// The gain curves: 0 linear, 1 the gain table, 2 and above shaped then the table.
float table_gain(float x);
float curve_gain(float v, uint8_t curve_mode);

// LL, RL (right input to left output), LR (left input to right output), RR.
struct PanGains {
    float ll = 1.0f, rl = 0.0f, lr = 0.0f, rr = 1.0f;
};
PanGains pan_gains(float pan, bool mono_source);

class MixSound {
public:
    MixSound(SharedSound data, std::shared_ptr<PlaybackState> state, std::shared_ptr<FinishedFlag> finished,
             uint64_t window_start, uint64_t start_frame, bool window_mode, bool looping,
             std::shared_ptr<const ResampleTable> table = nullptr);

    void on_start_processing() {}
    void render(std::span<StereoFrame> out, double dt);
    StereoFrame process(double dt);
    bool finished() const { return done_; }
    // The mixer that held the voice is gone: the sound will never play again.
    void mark_dropped() { finished_->store(true, std::memory_order_release); }

    StereoFrame frame_at(int64_t i) const;
    double position() const { return position_; }

private:
    std::shared_ptr<const ResampleTable> table_;
    SharedSound data_;
    SharedSound retired_;  // data swapped out on the audio thread, released with the voice
    std::shared_ptr<PlaybackState> state_;
    // The state's values as last read; a block that finds the state locked plays by
    // them and hands the time it played to the state at the next block that gets in.
    PlaybackParams params_;
    double unsynced_elapsed_ = 0.0;
    std::shared_ptr<FinishedFlag> finished_;
    uint64_t window_start_ = 0;
    double position_ = 0.0;
    bool window_mode_ = false;
    bool looping_ = false;
    bool done_ = false;
};

}  // namespace ostrel::audio
