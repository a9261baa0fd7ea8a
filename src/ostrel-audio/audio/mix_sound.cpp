#include "audio/mix_sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/cpu_features.hpp"
#include "base/numeric.hpp"

namespace ostrel::audio {

namespace {

// Gain per volume percent.
constexpr std::array<float, 100> kGainTable = {
    0.000000f, 0.001442f, 0.002885f, 0.004327f, 0.005769f, 0.007212f, 0.008654f, 0.010096f, 0.011538f, 0.016667f,
    0.021795f, 0.026923f, 0.030769f, 0.034615f, 0.038462f, 0.042308f, 0.046154f, 0.050000f, 0.055769f, 0.061538f,
    0.069231f, 0.076923f, 0.082692f, 0.088462f, 0.094231f, 0.100000f, 0.105769f, 0.111538f, 0.119231f, 0.126923f,
    0.132692f, 0.138462f, 0.150000f, 0.155769f, 0.161538f, 0.176923f, 0.182692f, 0.188462f, 0.200000f, 0.205769f,
    0.211538f, 0.226923f, 0.238462f, 0.244231f, 0.250000f, 0.261538f, 0.276923f, 0.288462f, 0.294231f, 0.300000f,
    0.311538f, 0.326923f, 0.338462f, 0.350000f, 0.361538f, 0.376923f, 0.382692f, 0.388462f, 0.400000f, 0.411538f,
    0.426923f, 0.438462f, 0.450000f, 0.461538f, 0.476923f, 0.488462f, 0.500000f, 0.511538f, 0.526923f, 0.538462f,
    0.550000f, 0.576923f, 0.588462f, 0.600000f, 0.611538f, 0.625000f, 0.638462f, 0.650000f, 0.661538f, 0.676923f,
    0.688462f, 0.711538f, 0.725000f, 0.738462f, 0.750000f, 0.776923f, 0.788462f, 0.800000f, 0.811538f, 0.826923f,
    0.850000f, 0.863462f, 0.876923f, 0.900000f, 0.913462f, 0.926923f, 0.938462f, 0.961538f, 0.976923f, 0.988462f,
};

// A read position as a frame index: negative positions count as 0.
uint64_t frame_index(double position) { return trunc_sat<uint64_t>(std::max(position, 0.0)); }

// The table phase of a fraction in [0, 1): frac * 1024 rounded half away from zero.
// The subtraction is exact, so this is std::round without its library call.
int64_t phase_of(double frac) {
    const double x = frac * 1024.0;
    if (!(x >= 0.0)) return 0;
    if (x >= 1024.0) return 1024;
    int64_t p = int64_t(x);
    if (x - double(p) >= 0.5) ++p;
    return p;
}

float pan_step(float x) {
    if (x < -1.0f) return 0.0f;
    float t = std::trunc(((std::min(x, 1.0f) + 1.0f) * 0.5f) * 256.0f + 0.5f);
    return std::min(256.0f, t) / 256.0f;
}

// A resampled frame panned and scaled by its gain.
StereoFrame pan_and_gain(const PanGains& g, float gain, StereoFrame f) {
    return {(g.ll * f.left + g.rl * f.right) * gain, (g.lr * f.left + g.rr * f.right) * gain};
}

// What the short loop of a steady voice reads (see MixSound::render).
struct SteadyVoice {
    const ResampleTable* table;
    const StereoFrame* frames;
    double ratio, dt;
    // Positions in [11, end) have all 24 taps inside the directly readable data.
    double end;
    bool has_loop;
    uint64_t loop_start, loop_end;
    PanGains g;
    float gain;
};

// Fills out[i], out[i + 1], ... while the position stays in [11, end); returns the index
// of the first frame it left. The loop is built twice, for the baseline instruction set
// and for AVX2 (the resampler's eight sums in one register); the results are the same.
// A run of frames takes its running sums first; their totals, the pan and the gain
// then go two frames to a vector, in the same operations as resample_total and
// pan_and_gain.
[[gnu::always_inline]] inline size_t steady_frames(const SteadyVoice& voice, std::span<StereoFrame> out, size_t i,
                                                   double& position, double& elapsed) {
    using Float8 = float __attribute__((vector_size(32)));
    using Float4 = float __attribute__((vector_size(16)));
    constexpr size_t kRun = 32;
    // A copy the output cannot alias, so that its fields stay in registers.
    const SteadyVoice v = voice;
    const Float4 from_left = {v.g.ll, v.g.lr, v.g.ll, v.g.lr}, from_right = {v.g.rl, v.g.rr, v.g.rl, v.g.rr};
    const Float4 gain = {v.gain, v.gain, v.gain, v.gain};
    double pos = position, el = elapsed;
    for (;;) {
        alignas(32) float sums[kRun][8];
        size_t n = 0;
        for (; n < kRun && i + n < out.size() && pos >= 11.0 && pos < v.end; ++n) {
            el += v.dt;
            const int64_t ibase = int64_t(pos);
            resample_sums(v.table->stereo_phase(phase_of(pos - double(ibase))), v.frames + (ibase - 11), sums[n]);
            pos += v.ratio;
            if (v.has_loop && frame_index(pos) >= v.loop_end) pos = pos - double(v.loop_end) + double(v.loop_start);
        }
        size_t j = 0;
        for (; j + 2 <= n; j += 2) {
            Float8 a, b;
            std::memcpy(&a, sums[j], sizeof a);
            std::memcpy(&b, sums[j + 1], sizeof b);
            const Float8 halves = __builtin_shufflevector(a, b, 0, 1, 4, 5, 8, 9, 12, 13) +
                                  __builtin_shufflevector(a, b, 2, 3, 6, 7, 10, 11, 14, 15);
            // Left and right totals of both frames.
            const Float4 t = __builtin_shufflevector(halves, halves, 0, 1, 4, 5) +
                             __builtin_shufflevector(halves, halves, 2, 3, 6, 7);
            const Float4 o = (__builtin_shufflevector(t, t, 0, 0, 2, 2) * from_left +
                              __builtin_shufflevector(t, t, 1, 1, 3, 3) * from_right) *
                             gain;
            std::memcpy(static_cast<void*>(&out[i + j]), &o, sizeof o);
        }
        if (j < n) out[i + j] = pan_and_gain(v.g, v.gain, resample_total(sums[j]));
        i += n;
        if (n < kRun) break;
    }
    position = pos;
    elapsed = el;
    return i;
}

size_t steady_frames_plain(const SteadyVoice& v, std::span<StereoFrame> out, size_t i, double& position,
                           double& elapsed) {
    return steady_frames(v, out, i, position, elapsed);
}

#if defined(OSTREL_X86_KERNELS)
OSTREL_TARGET_AVX2 size_t steady_frames_avx2(const SteadyVoice& v, std::span<StereoFrame> out, size_t i,
                                             double& position, double& elapsed) {
    return steady_frames(v, out, i, position, elapsed);
}
#endif

size_t run_steady_frames(const SteadyVoice& v, std::span<StereoFrame> out, size_t i, double& position,
                         double& elapsed) {
#if defined(OSTREL_X86_KERNELS)
    if (cpu_has_avx2()) return steady_frames_avx2(v, out, i, position, elapsed);
#endif
    return steady_frames_plain(v, out, i, position, elapsed);
}

}  // namespace

float table_gain(float x) {
    if (x < 0.0014423f) return x;
    float y = x * 100.0f;
    uint64_t n = trunc_sat<uint64_t>(y);
    if (n == 0) return 0.0014423f;
    if (n >= 99) return 1.0f;
    return kGainTable[n] + (kGainTable[n + 1] - kGainTable[n]) * (y - float(n));
}

float curve_gain(float v, uint8_t curve_mode) {
    if (curve_mode == 0) return v;
    if (curve_mode >= 2 && v > 0.0f && v < 1.0f) v = 2.0f * v * (1.0f - v) * 0.77f + v * v;
    return table_gain(v);
}

PanGains pan_gains(float p, bool mono_source) {
    if (p == 0.0f) return {};
    PanGains g;
    if (mono_source) {
        g.ll = std::sqrt(1.0f - pan_step(p)) * 1.4142135f;
        g.rr = std::sqrt(1.0f - pan_step(-p)) * 1.4142135f;
        g.rl = g.lr = 0.0f;
    } else {
        g.ll = std::sqrt(1.0f - pan_step(p - 1.0f));
        g.lr = std::sqrt(1.0f - pan_step(1.0f - p));
        g.rl = std::sqrt(1.0f - pan_step(p + 1.0f));
        g.rr = std::sqrt(1.0f - pan_step(-p - 1.0f));
    }
    return g;
}

MixSound::MixSound(SharedSound data, std::shared_ptr<PlaybackState> state, std::shared_ptr<FinishedFlag> finished,
                   uint64_t window_start, uint64_t start_frame, bool window_mode, bool looping,
                   std::shared_ptr<const ResampleTable> table)
    : table_(std::move(table)),
      data_(std::move(data)),
      state_(std::move(state)),
      finished_(std::move(finished)),
      window_start_(window_start),
      position_(double(start_frame)),
      window_mode_(window_mode),
      looping_(looping) {
    std::lock_guard lock(state_->mutex);
    params_ = *state_;
}

StereoFrame MixSound::frame_at(int64_t i) const {
    const auto& frames = data_->frames;
    const int64_t count = int64_t(frames.size());
    if (window_mode_) {
        if (i < 0) return {};
        uint64_t ui = uint64_t(i);
        if (ui < window_start_) return {};
        uint64_t j = ui - window_start_;
        return j < uint64_t(count) ? frames[j] : StereoFrame{};
    }
    if (count == 0 || i < 0) return {};
    const auto& loop = data_->loop;
    if (i >= count && !looping_) return {};
    if (looping_ && (i >= count || (loop && uint64_t(i) >= loop->second))) {
        if (loop) {
            uint64_t e = std::min<uint64_t>(loop->second, uint64_t(count));
            if (e <= loop->first) return {};
            uint64_t span = e - loop->first;
            // Here i >= e: either i passed the loop end or it passed the data's end.
            return frames[loop->first + (uint64_t(i) - e) % span];
        }
        return frames[uint64_t(i) % uint64_t(count)];
    }
    return frames[uint64_t(i)];
}

StereoFrame MixSound::process(double dt) {
    StereoFrame frame{};
    render(std::span<StereoFrame>(&frame, 1), dt);
    return frame;
}

void MixSound::render(std::span<StereoFrame> out, double dt) {
    std::unique_lock lock(state_->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        PlaybackState& shared = *state_;
        if (shared.replacement) {
            retired_ = std::move(data_);
            data_ = std::move(shared.replacement);
            shared.replacement.reset();
            window_mode_ = false;
            window_start_ = 0;
            if (shared.replacement_table) table_ = std::move(shared.replacement_table);
            shared.replacement_table.reset();
        }
        shared.tween_elapsed += unsynced_elapsed_;
        unsynced_elapsed_ = 0.0;
        params_ = shared;
    }
    PlaybackParams& st = params_;
    const double elapsed_before = st.tween_elapsed;

    const DecodedSound& data = *data_;
    const double ratio = double(data.rate) * dt;
    if (ratio != 1.0 && (!table_ || table_->ratio != ratio))
        table_ = std::make_shared<const ResampleTable>(build_resample_table(ratio));  // an unexpected rate

    const PanGains g = pan_gains(st.pan, data.mono_source);
    const uint64_t count = data.frames.size();
    const StereoFrame* frames = data.frames.data();
    const bool has_loop = looping_ && data.loop.has_value();
    const uint64_t loop_start = data.loop ? data.loop->first : 0;
    const uint64_t loop_end = data.loop ? data.loop->second : 0;
    // Frames that can be read directly without wrapping or silence.
    const uint64_t direct_limit =
        window_mode_ ? count : (looping_ ? (data.loop ? std::min(loop_end, count) : count) : count);

    // Once the tween is over the volume holds still, so the block plays at one gain.
    const bool flat = st.tween_over();
    const float flat_gain = flat ? curve_gain(st.current_volume() * st.volume_scale, st.curve_mode) : 0.0f;

    // A steady voice: playing at a flat gain through the table, with no fade to stop it.
    // Its frames whose 24 taps all lie in the directly readable data take the short
    // loop below, which does what the general one does for them.
    const bool steady = flat && !done_ && !st.stopped && !st.paused && !window_mode_ && table_ && ratio != 1.0 &&
                        !(st.stop_after_fade && st.tween_target <= 0.0f);
    const SteadyVoice steady_voice{table_.get(), frames,   ratio, dt, double(direct_limit) - 12.0,
                                   has_loop,     loop_start, loop_end, g, flat_gain};

    for (size_t i = 0; i < out.size(); ++i) {
        if (steady) {
            i = run_steady_frames(steady_voice, out, i, position_, st.tween_elapsed);
            if (i == out.size()) break;
        }
        StereoFrame& o = out[i];
        if (done_ || st.stopped) {
            done_ = true;
            o = {};
            continue;
        }
        if (st.paused) {
            o = {};
            continue;
        }
        st.tween_elapsed += dt;
        if (st.stop_after_fade && st.tween_over() && st.tween_target <= 0.0f) {
            done_ = true;
            o = {};
            continue;
        }
        const uint64_t idx = frame_index(position_);
        if (window_mode_) {
            if (idx + 12 >= window_start_ + count) {
                o = {};
                continue;
            }
        } else if (idx >= count) {
            if (has_loop)
                position_ = std::max(position_ - double(std::min(loop_end, count)), 0.0) + double(loop_start);
            else if (looping_ && count > 0)
                position_ = 0.0;
            else {
                done_ = true;
                o = {};
                continue;
            }
        }

        const double base = std::floor(position_);
        const double frac = position_ - base;
        const int64_t ibase = trunc_sat<int64_t>(base);
        StereoFrame f;
        if ((ratio == 1.0 && frac == 0.0) || !table_) {
            f = frame_at(ibase);
        } else {
            const float* t = table_->stereo_phase(phase_of(frac));
            const int64_t first = ibase - 11 - (window_mode_ ? int64_t(window_start_) : 0);
            if (first >= 0 && uint64_t(first) + kResampleTaps <= direct_limit) {
                f = resample_frames(t, frames + first);
            } else {
                std::array<StereoFrame, kResampleTaps> src;
                for (int k = 0; k < kResampleTaps; ++k) src[size_t(k)] = frame_at(ibase - 11 + k);
                f = resample_frames(t, src.data());
            }
        }

        const float gain = flat ? flat_gain : curve_gain(st.current_volume() * st.volume_scale, st.curve_mode);
        o = pan_and_gain(g, gain, f);

        position_ += ratio;
        if (has_loop && frame_index(position_) >= loop_end) position_ = position_ - double(loop_end) + double(loop_start);
    }
    if (lock.owns_lock())
        state_->tween_elapsed = st.tween_elapsed;
    else
        unsynced_elapsed_ += st.tween_elapsed - elapsed_before;
    if (done_) finished_->store(true, std::memory_order_release);
}

}  // namespace ostrel::audio
