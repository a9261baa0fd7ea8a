#pragma once
// The host's game controllers: one record per device id, merged once per frame into the
// engine's 20 pad buttons, with press and release events for the changes and automatic
// repeats of held directions; and the two analogue vectors the screens pan and scroll
// with. Owned by the engine instance beside the screens; worker thread only.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::ui {

// The controller button codes the hub stores (the pad buttons 0..19).
inline constexpr uint32_t kControllerButtons = 20;

struct GamepadDevice {
    uint64_t id = 0;
    // Slot s: 1 while the button of the code that maps to s is pressed.
    std::array<uint8_t, kControllerButtons> buttons{};
    std::array<float, 2> left_stick{};   // x, y in -1..1
    std::array<float, 2> right_stick{};  // x, y in -1..1
};

// One change of a merged pad button.
struct PadButtonEvent {
    bool pressed = false;
    uint8_t button = 0;  // pad button code
    bool repeat = false;
    bool operator==(const PadButtonEvent&) const = default;
};

class GamepadHub {
public:
    // A stick axis beyond this magnitude (strictly) counts as a pressed direction.
    static constexpr float kStickPressThreshold = 0.625f;
    // Frames from the first held direction to its first repeat, then between repeats.
    static constexpr float kFirstRepeatFrames = 15.0f;
    static constexpr float kRepeatFrames = 5.0f;
    // A longer frame lowers the repeat timer by this much only.
    static constexpr float kMaxRepeatStep = 2.0f;

    // Adds the device when new. The caller refuses codes of 20 and above; the hub
    // ignores them.
    void set_button(uint64_t id, uint32_t code, bool pressed);
    // Axis 0 is x, 1 is y; the value is clamped to -1..1. An axis of 2 or more is
    // ignored without adding the device.
    void set_left_stick_axis(uint64_t id, uint32_t axis, float value);
    void set_right_stick_axis(uint64_t id, uint32_t axis, float value);
    void remove_device(uint64_t id);
    // Forgets every device but keeps the last merged state, so the next merge releases
    // whatever was held.
    void clear();

    // Merges the devices into the 20 buttons: the changes against the last merge in
    // slot order, then the repeats of held directions. `frames` is the time since the
    // last call in 60 Hz frames (0 after a host controller event).
    std::vector<PadButtonEvent> poll_button_events(float frames);
    // The devices' left sticks scaled by 128 and summed, each sum kept in -128..128.
    std::pair<int32_t, int32_t> left_stick_vector() const;
    // The same for the right stick's y alone.
    int32_t right_stick_vertical() const;

    const std::unordered_map<uint64_t, GamepadDevice>& devices() const { return devices_; }

private:
    GamepadDevice& device(uint64_t id);

    std::unordered_map<uint64_t, GamepadDevice> devices_;
    std::array<uint8_t, kControllerButtons> previous_{};
    float repeat_timer_ = 0;
    bool repeat_active_ = false;
};

}  // namespace ostrel::ui
