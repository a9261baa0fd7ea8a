#pragma once
// The input a run plays into the session: what a player's hands do at chosen frames,
// written as comma-separated events (spaces around the commas are allowed). Frames
// count ticks from 1, as the frame files do: an event's press is sent just before tick
// FRAME, so frame FRAME is the first to show it, and its release just before tick
// FRAME + HOLD (HOLD, the frames it is held, defaults to 1 and may be given as the
// event's last field):
//
//   FRAME:key:USAGE[:HOLD]          a key, by its USB HID keyboard usage
//   FRAME:tap:X:Y[:HOLD]            a finger at X, Y of the 1920 x 1080 frame
//   FRAME:move:X:Y                  the mouse pointer moved to X, Y (no press)
//   FRAME:mouse:BUTTON:X:Y[:HOLD]   a mouse button (left, right or middle) at X, Y; the
//                                   pointer moves there first, as a real mouse's does
//   FRAME:wheel:AMOUNT              a wheel turn (whole notches, a fraction for a
//                                   precise wheel); it has no release
//   FRAME:pad:KEYCODE[:HOLD]        a gamepad button, by its Android key code (96 A,
//                                   97 B, 19..22 the pad's up, down, left, right)
//   FRAME:stick:AXIS:VALUE[:HOLD]   a gamepad axis (0, 1 the left stick's x, y; 2, 3
//                                   the right's; 4, 5 the triggers) held at VALUE
//                                   (-1..1, y down positive) and let back to 0
//
// The gamepad is device 1.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qvostrel/qvostrel.h"

namespace host {

// How long a scripted tap or mouse button stays down unless the event gives a hold: a
// person's click lasts about 130 ms, and a press of a single frame is shorter than any tap
// the screens take.
inline constexpr uint32_t kPointerPressFrames = 8;

struct ScriptedInput {
    enum class Kind : uint8_t { Key, Tap, Move, Mouse, Wheel, Pad, Stick };
    uint32_t frame = 0;
    int64_t finger = 1;  // a tap's touch pointer id
    uint32_t hold = 1;  // frames between the press and the release (taps and clicks: kPointerPressFrames)
    Kind kind = Kind::Key;
    int32_t code = 0;    // Key: the usage; Mouse: 0 left, 1 right, 2 middle; Pad: the key code; Stick: the axis
    float x = 0, y = 0;  // Tap, Move, Mouse
    float value = 0;     // Wheel: the turn; Stick: the axis value
};

// The events of `text`, for a run of `frames` ticks. A malformed event, or one held
// past the last of the run's frames, is refused with a text that quotes it, says what
// is wrong and what is expected.
std::expected<std::vector<ScriptedInput>, std::string> parse_input_script(std::string_view text, uint32_t frames);

// Sends to the session what is due before tick `tick`: the releases due then, then the
// presses (a mouse button's after its move), each group in script order.
void send_scripted_input(const PluginDescriptor& d, PluginHandle* handle, const std::vector<ScriptedInput>& script,
                         uint32_t tick);

}  // namespace host
