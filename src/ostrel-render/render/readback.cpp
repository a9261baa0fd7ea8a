// Frame readback: map the padded readback buffer, wait for the GPU, strip the padding
// and report whether the frame changed.

#include <cstring>

#include "gpu/callbacks.hpp"
#include "render/renderer.hpp"

namespace ostrel::render {

Result<std::optional<ReadbackInfo>> Renderer::read_back_owned_frame(std::vector<uint8_t>& frame) {
    if (!offscreen_ || !offscreen_->frame_ready) return std::optional<ReadbackInfo>();
    OffscreenTarget& off = *offscreen_;
    const uint32_t w = off.width, h = off.height;
    // A repeated frame whose picture this buffer already holds: only the device's health
    // is asked for, as a blocking wait would.
    if (!off.repeated || read_back_into_ == nullptr || read_back_into_ != frame.data() ||
        frame.size() != size_t(w) * 4 * h)
        return read_back_frame(frame);
    off.frame_ready = false;
    if (Result<void> polled = device_->poll({.wait = false}); !polled) {
        read_back_into_ = nullptr;
        device_lost_->store(true);
        return fail(std::move(polled).error().add_context("waiting for Ostrel GPU readback"));
    }
    return std::optional<ReadbackInfo>(ReadbackInfo{w, h, false});
}

Result<std::optional<ReadbackInfo>> Renderer::read_back_frame(std::vector<uint8_t>& frame) {
    if (!offscreen_ || !offscreen_->frame_ready) return std::optional<ReadbackInfo>();
    OffscreenTarget& off = *offscreen_;
    const uint32_t w = off.width, h = off.height, padded = off.padded_row;
    const size_t row = size_t(w) * 4, total = row * h;
    read_back_into_ = nullptr;

    // The GPU layer answers map requests inside a poll on the polling thread, so the
    // outcome slot is filled (or its callback dropped unanswered) once the poll returns.
    // The slot is the renderer's own: a callback holding only its address is stored
    // without a heap allocation, and the device (the only caller) lives no longer.
    std::optional<Result<void>>* outcome = &map_outcome_;
    outcome->reset();
    device_->map_read(off.readback, [outcome](Result<void> r) { *outcome = std::move(r); });

    auto failed = [&](Error e) -> Result<std::optional<ReadbackInfo>> {
        device_->unmap(off.readback);
        off.frame_ready = false;
        device_lost_->store(true);
        return fail(std::move(e));
    };

    Result<void> polled = device_->poll({.wait = true});
    if (!polled) return failed(std::move(polled).error().add_context("waiting for Ostrel GPU readback"));
    if (!outcome->has_value()) return failed(Error("Ostrel GPU readback callback disconnected"));
    if (!**outcome) return failed(Error("mapping Ostrel GPU readback"));
    Result<std::span<const uint8_t>> mapped = device_->mapped_range(off.readback);
    if (!mapped) return failed(std::move(mapped).error().add_context("reading Ostrel GPU frame"));

    const uint8_t* src = mapped->data();
    bool changed = false;
    if (frame.size() != total) {
        frame.resize(total);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(frame.data() + y * row, src + size_t(y) * padded, row);
        changed = true;
    } else {
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* dst = frame.data() + y * row;
            const uint8_t* s = src + size_t(y) * padded;
            if (std::memcmp(dst, s, row) != 0) {
                std::memcpy(dst, s, row);
                changed = true;
            }
        }
    }
    device_->unmap(off.readback);
    off.frame_ready = false;
    read_back_into_ = frame.data();
    return std::optional<ReadbackInfo>(ReadbackInfo{w, h, changed});
}

}  // namespace ostrel::render
