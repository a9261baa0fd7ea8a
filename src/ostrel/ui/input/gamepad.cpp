#include "ui/input/gamepad.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"

namespace ostrel::ui {
namespace {

// Where each controller button code is stored: the identity on 0..11, the rest moved so
// that the four left-stick directions (codes 14..17) take slots 12..15.
constexpr std::array<uint8_t, kControllerButtons> kCodeToSlot{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                               10, 11, 18, 19, 12, 13, 14, 15, 16, 17};
constexpr std::array<uint8_t, kControllerButtons> kSlotToCode = [] {
    std::array<uint8_t, kControllerButtons> out{};
    for (uint8_t code = 0; code < kControllerButtons; ++code) out[kCodeToSlot[code]] = code;
    return out;
}();

// The direction codes that repeat while held, in the order their repeats are emitted.
constexpr std::array<uint8_t, 8> kRepeatingDirections{0, 1, 2, 3, 14, 15, 16, 17};

// A stick value as stored: NaN counts as centred.
float stick_value(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

// The pad button code of each stick direction.
struct StickCodes {
    uint8_t up, down, left, right;
};
constexpr StickCodes kRightStickCodes{0, 1, 2, 3};
constexpr StickCodes kLeftStickCodes{14, 15, 16, 17};

void merge_stick(std::array<uint8_t, kControllerButtons>& merged, const std::array<float, 2>& stick,
                 StickCodes codes) {
    const float t = GamepadHub::kStickPressThreshold;
    if (stick[1] > t) merged[kCodeToSlot[codes.up]] = 1;
    if (stick[1] < -t) merged[kCodeToSlot[codes.down]] = 1;
    if (stick[0] < -t) merged[kCodeToSlot[codes.left]] = 1;
    if (stick[0] > t) merged[kCodeToSlot[codes.right]] = 1;
}

// One stick axis scaled to -128..128 steps, added to a running sum that stays in range.
int32_t add_axis(int32_t sum, float value) {
    return std::clamp(sum + trunc_sat<int32_t>(value * 128.0f), -128, 128);
}

}  // namespace

GamepadDevice& GamepadHub::device(uint64_t id) {
    auto [it, inserted] = devices_.try_emplace(id);
    if (inserted) it->second.id = id;
    return it->second;
}

void GamepadHub::set_button(uint64_t id, uint32_t code, bool pressed) {
    if (code >= kControllerButtons) return;
    device(id).buttons[kCodeToSlot[code]] = pressed ? 1 : 0;
}

void GamepadHub::set_left_stick_axis(uint64_t id, uint32_t axis, float value) {
    if (axis >= 2) return;
    device(id).left_stick[axis] = stick_value(value);
}

void GamepadHub::set_right_stick_axis(uint64_t id, uint32_t axis, float value) {
    if (axis >= 2) return;
    device(id).right_stick[axis] = stick_value(value);
}

void GamepadHub::remove_device(uint64_t id) { devices_.erase(id); }

void GamepadHub::clear() { devices_.clear(); }

std::vector<PadButtonEvent> GamepadHub::poll_button_events(float frames) {
    std::array<uint8_t, kControllerButtons> merged{};
    for (const auto& [id, d] : devices_) {
        for (size_t s = 0; s < kControllerButtons; ++s) merged[s] |= d.buttons[s];
        merge_stick(merged, d.right_stick, kRightStickCodes);
        merge_stick(merged, d.left_stick, kLeftStickCodes);
    }

    std::vector<PadButtonEvent> events;
    std::array<bool, kControllerButtons> newly{};
    for (size_t s = 0; s < kControllerButtons; ++s) {
        if (merged[s] != previous_[s]) events.push_back({merged[s] != 0, kSlotToCode[s], false});
        newly[s] = merged[s] && !previous_[s];
    }
    previous_ = merged;

    const auto held = [&](uint8_t code) { return merged[kCodeToSlot[code]] != 0; };
    if (std::none_of(kRepeatingDirections.begin(), kRepeatingDirections.end(), held)) {
        repeat_active_ = false;
        return events;
    }
    if (!repeat_active_) {
        repeat_active_ = true;
        repeat_timer_ = kFirstRepeatFrames;
        return events;
    }
    // A negative or non-finite frame time does not advance the repeat.
    const float step = std::isfinite(frames) && frames > 0 ? std::min(frames, kMaxRepeatStep) : 0.0f;
    repeat_timer_ -= step;
    if (repeat_timer_ > 0) return events;
    repeat_timer_ = kRepeatFrames;
    for (uint8_t code : kRepeatingDirections)
        if (held(code) && !newly[kCodeToSlot[code]]) events.push_back({true, code, true});
    return events;
}

std::pair<int32_t, int32_t> GamepadHub::left_stick_vector() const {
    int32_t x = 0, y = 0;
    for (const auto& [id, d] : devices_) {
        x = add_axis(x, d.left_stick[0]);
        y = add_axis(y, d.left_stick[1]);
    }
    return {x, y};
}

int32_t GamepadHub::right_stick_vertical() const {
    int32_t y = 0;
    for (const auto& [id, d] : devices_) y = add_axis(y, d.right_stick[1]);
    return y;
}

}  // namespace ostrel::ui
