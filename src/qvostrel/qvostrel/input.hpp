#pragma once
// The host's input vocabulary translated into the engine's: USB HID keyboard usages
// to pad buttons, Android key codes to controller buttons, and gamepad device ids.

#include <cstdint>
#include <optional>

#include "qvostrel/qvostrel.h"
#include "ui/core/pad.hpp"

namespace qvostrel {

// The engine's pad buttons are the screens' own.
using ostrel::ui::PadButton;
using enum ostrel::ui::PadButton;

// The pad button (0..22) of a keyboard usage; nullopt for keys the engine ignores.
std::optional<uint32_t> hid_usage_to_pad_button(int32_t usage);
// The controller button (0..19) of an Android key code; codes 0..18 pass through.
std::optional<int32_t> android_key_to_controller_button(int32_t code);
// The event's device id brought into 1..4294967295, as the request carries it.
int32_t gamepad_device_id(int64_t id);
// Whether a scroll amount of a non-precise wheel has a fractional part.
bool scroll_is_fractional(float value);

// Passes one host input event to the session, under the handle's lock: the touch it
// follows and the pointer position live in the handle.
void translate_input_event(PluginHandle& h, const HostInputEvent& e);

}  // namespace qvostrel
