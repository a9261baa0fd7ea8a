#include "audio/mixer.hpp"

#include <algorithm>

namespace ostrel::audio {

bool VoiceRing::push(MixSound* voice) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    size_t next = (tail + 1) % slots_.size();
    if (next == head_.load(std::memory_order_acquire)) return false;
    slots_[tail] = voice;
    tail_.store(next, std::memory_order_release);
    return true;
}

MixSound* VoiceRing::pop() {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    MixSound* voice = slots_[head];
    head_.store((head + 1) % slots_.size(), std::memory_order_release);
    return voice;
}

VoiceRing::~VoiceRing() {
    while (MixSound* v = pop()) {
        v->mark_dropped();
        delete v;
    }
}

MixerRenderer::MixerRenderer(std::shared_ptr<MixerShared> shared, uint32_t rate)
    : shared_(std::move(shared)), rate_(rate), dt_(output_dt(rate)) {}

// Released by the worker (the host pull's clear): every voice still held reports
// finished, so the game never waits on a sound that cannot play any more.
MixerRenderer::~MixerRenderer() {
    shared_->renderer_released.store(true, std::memory_order_release);
    for (MixSound*& v : voices_) {
        if (!v) continue;
        v->mark_dropped();
        delete v;
        v = nullptr;
    }
    // Voices handed over but never taken finish too.
    while (MixSound* v = shared_->incoming.pop()) {
        v->mark_dropped();
        delete v;
    }
}

void MixerRenderer::start_processing() {
    while (MixSound* v = shared_->incoming.pop()) {
        auto slot = std::find(voices_.begin(), voices_.end(), nullptr);
        if (slot == voices_.end()) {
            // Cannot happen while the storage bound holds; hand it back unplayed.
            shared_->returned.push(v);
            continue;
        }
        v->on_start_processing();
        *slot = v;
    }
}

void MixerRenderer::process(float* out, size_t frames, size_t channels) {
    if (channels != 2) return;
    for (size_t done = 0; done < frames; done += kMixerInternalFrames) {
        const size_t n = std::min(kMixerInternalFrames, frames - done);
        float* dst = out + 2 * done;
        std::span<StereoFrame> block(scratch_.data(), n);
        for (MixSound*& v : voices_) {
            if (!v) continue;
            v->render(block, dt_);
            for (size_t i = 0; i < n; ++i) {
                dst[2 * i] += block[i].left;
                dst[2 * i + 1] += block[i].right;
            }
            if (v->finished()) {
                shared_->returned.push(v);
                v = nullptr;
            }
        }
    }
}

MixerManager::MixerManager(uint32_t rate)
    : shared_(std::make_shared<MixerShared>()),
      renderer_(std::make_unique<MixerRenderer>(shared_, rate)),
      rate_(rate) {}

void MixerManager::collect_finished() {
    while (MixSound* v = shared_->returned.pop()) {
        delete v;
        if (live_ > 0) --live_;
    }
}

bool MixerManager::add_sound(std::unique_ptr<MixSound> voice) {
    // The worker both clears the host pull and adds voices, so no voice slips in
    // between the release and this check.
    if (shared_->renderer_released.load(std::memory_order_acquire)) return false;
    if (live_ >= kMixerCapacity) collect_finished();
    if (live_ >= kMixerCapacity) return false;
    ++live_;
    collect_finished();
    bool pushed = shared_->incoming.push(voice.get());
    if (!pushed) {
        --live_;
        return false;
    }
    voice.release();
    return true;
}

}  // namespace ostrel::audio
