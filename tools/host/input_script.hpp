#pragma once
// The input a run plays into the session: keys and taps at chosen frames, written as
// comma-separated events "FRAME:key:USAGE" (a USB HID keyboard usage) and
// "FRAME:tap:X:Y" (a position of the 1920 x 1080 frame). Frames count ticks from 1, as
// the frame files do: an event's press is sent just before tick FRAME, so frame FRAME
// is the first to show it, and its release just before the next tick.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qvostrel/qvostrel.h"

namespace host {

struct ScriptedInput {
    enum class Kind : uint8_t { Key, Tap };
    uint32_t frame = 0;
    Kind kind = Kind::Key;
    int32_t usage = 0;  // Key
    float x = 0, y = 0;  // Tap
};

// The events of `text`, for a run of `frames` ticks. A malformed event, or one whose
// frame lies outside 1..frames, is refused with its own text.
std::expected<std::vector<ScriptedInput>, std::string> parse_input_script(std::string_view text, uint32_t frames);

// Sends to the session what is due before tick `tick`: the releases of the presses of
// the tick before, then the presses of this one, each group in script order.
void send_scripted_input(const PluginDescriptor& d, PluginHandle* handle, const std::vector<ScriptedInput>& script,
                         uint32_t tick);

}  // namespace host
