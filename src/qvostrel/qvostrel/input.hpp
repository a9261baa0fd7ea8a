#pragma once
// The host's input vocabulary translated into the engine's: USB HID keyboard usages
// to pad buttons, Android key codes to controller buttons, and gamepad device ids.

#include <cstdint>
#include <optional>

namespace qvostrel {

// The engine's pad buttons (up to kPadStart the screens' own) and the three codes only
// the host sends.
enum PadButton : uint32_t {
    kPadUp = 0,
    kPadDown = 1,
    kPadLeft = 2,
    kPadRight = 3,
    kPadConfirm = 4,
    kPadCancel = 5,
    kPadButton6 = 6,
    kPadButton7 = 7,
    kPadL1 = 8,  // auto mode
    kPadR1 = 9,  // skip mode
    kPadL2 = 10,
    kPadR2 = 11,
    kPadR3 = 12,
    kPadL3 = 13,
    kPadStickUp = 14,
    kPadStickDown = 15,
    kPadStickLeft = 16,
    kPadStickRight = 17,
    kPadSelect = 18,
    kPadStart = 19,
    kPadScrollUp = 20,
    kPadScrollDown = 21,
    kPadHoldSkip = 22,
};

// The pad button (0..22) of a keyboard usage; nullopt for keys the engine ignores.
std::optional<uint32_t> hid_usage_to_pad_button(int32_t usage);
// The controller button (0..19) of an Android key code; codes 0..18 pass through.
std::optional<int32_t> android_key_to_controller_button(int32_t code);
// The event's device id brought into 1..4294967295, as the request carries it.
int32_t gamepad_device_id(int64_t id);
// Whether a scroll amount of a non-precise wheel has a fractional part.
bool scroll_is_fractional(float value);

}  // namespace qvostrel
