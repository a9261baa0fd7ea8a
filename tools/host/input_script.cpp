#include "input_script.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace host {
namespace {

constexpr float kFrameWidth = 1920.0f;
constexpr float kFrameHeight = 1080.0f;
// The keyboard page's usages fit one byte; 0 means no key.
constexpr int32_t kMaxUsage = 255;
// Android's key codes lie below this.
constexpr int32_t kMaxKeyCode = 511;
// The axes a gamepad reports: two sticks of two axes and two triggers.
constexpr int32_t kMaxAxis = 5;
// A wheel turn larger than this many notches in one frame is no hand's.
constexpr float kMaxWheel = 100.0f;
// The gamepad the script plays on.
constexpr int64_t kGamepadDevice = 1;

// The text split at `separator`, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// The whole text as a number, or none.
template <typename T>
std::optional<T> whole_number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The whole text as a number from `low` to `high`; the comparisons are false for NaN.
template <typename T>
std::optional<T> number_in(std::string_view text, T low, T high) {
    const std::optional<T> value = whole_number<T>(text);
    if (!value || !(*value >= low && *value <= high)) return std::nullopt;
    return value;
}

std::optional<int32_t> mouse_button(std::string_view name) {
    if (name == "left") return 0;
    if (name == "right") return 1;
    if (name == "middle") return 2;
    return std::nullopt;
}

// Fills the event's fields from `fields` (the ones after the kind): those of its kind,
// then the hold where the kind has one. False when a field is missing, extra or malformed.
bool parse_fields(ScriptedInput& input, const std::vector<std::string_view>& fields, uint32_t frames) {
    const auto position = [&](std::string_view x_text, std::string_view y_text) {
        // The frame's edges are open on the far side: 1920 lies past the last column.
        const std::optional<float> x = number_in(x_text, 0.0f, std::nextafter(kFrameWidth, 0.0f));
        const std::optional<float> y = number_in(y_text, 0.0f, std::nextafter(kFrameHeight, 0.0f));
        if (!x || !y) return false;
        input.x = *x;
        input.y = *y;
        return true;
    };
    size_t count = 0;  // the fields before the optional hold
    bool ok = false;
    switch (input.kind) {
        case ScriptedInput::Kind::Key: {
            count = 1;
            const auto usage = fields.size() > 0 ? number_in<int32_t>(fields[0], 1, kMaxUsage) : std::nullopt;
            ok = usage.has_value();
            if (ok) input.code = *usage;
            break;
        }
        case ScriptedInput::Kind::Tap:
            count = 2;
            ok = fields.size() >= 2 && position(fields[0], fields[1]);
            break;
        case ScriptedInput::Kind::Mouse: {
            count = 3;
            const auto button = fields.size() >= 3 ? mouse_button(fields[0]) : std::nullopt;
            ok = button && position(fields[1], fields[2]);
            if (ok) input.code = *button;
            break;
        }
        case ScriptedInput::Kind::Wheel: {
            if (fields.size() != 1) return false;  // a turn has no hold
            const auto turn = number_in(fields[0], -kMaxWheel, kMaxWheel);
            if (!turn || *turn == 0.0f) return false;
            input.value = *turn;
            return true;
        }
        case ScriptedInput::Kind::Pad: {
            count = 1;
            const auto code = fields.size() > 0 ? number_in<int32_t>(fields[0], 0, kMaxKeyCode) : std::nullopt;
            ok = code.has_value();
            if (ok) input.code = *code;
            break;
        }
        case ScriptedInput::Kind::Stick: {
            count = 2;
            const auto axis = fields.size() >= 2 ? number_in<int32_t>(fields[0], 0, kMaxAxis) : std::nullopt;
            const auto value = fields.size() >= 2 ? number_in(fields[1], -1.0f, 1.0f) : std::nullopt;
            ok = axis && value;
            if (ok) {
                input.code = *axis;
                input.value = *value;
            }
            break;
        }
    }
    if (!ok || fields.size() < count || fields.size() > count + 1) return false;
    if (fields.size() == count + 1) {
        // Held no further than the run's last frame.
        const auto hold = number_in<uint32_t>(fields[count], 1, frames - input.frame + 1);
        if (!hold) return false;
        input.hold = *hold;
    }
    return true;
}

std::optional<ScriptedInput> parse_event(std::string_view event, uint32_t frames) {
    std::vector<std::string_view> fields = split(event, ':');
    if (fields.size() < 3) return std::nullopt;
    const std::optional<uint32_t> frame = number_in<uint32_t>(fields[0], 1, frames);
    if (!frame) return std::nullopt;
    static constexpr std::pair<std::string_view, ScriptedInput::Kind> kKinds[] = {
        {"key", ScriptedInput::Kind::Key},     {"tap", ScriptedInput::Kind::Tap},
        {"mouse", ScriptedInput::Kind::Mouse}, {"wheel", ScriptedInput::Kind::Wheel},
        {"pad", ScriptedInput::Kind::Pad},     {"stick", ScriptedInput::Kind::Stick},
    };
    ScriptedInput input;
    input.frame = *frame;
    bool known = false;
    for (const auto& [name, kind] : kKinds) {
        if (fields[1] != name) continue;
        input.kind = kind;
        known = true;
    }
    if (!known) return std::nullopt;
    fields.erase(fields.begin(), fields.begin() + 2);
    if (!parse_fields(input, fields, frames)) return std::nullopt;
    return input;
}

// The input event of `input`'s press (`pressed`) or release.
HostInputEvent host_event(const ScriptedInput& input, bool pressed) {
    HostInputEvent e{};
    e.code = input.code;
    e.action = pressed ? 1 : 0;
    switch (input.kind) {
        case ScriptedInput::Kind::Key: e.kind = QVOSTREL_INPUT_KEY; break;
        case ScriptedInput::Kind::Tap:
            e.kind = QVOSTREL_INPUT_TOUCH;
            e.code = 0;  // a finger: the primary pointer
            e.action = pressed ? QVOSTREL_TOUCH_DOWN : QVOSTREL_TOUCH_UP;
            e.x = input.x;
            e.y = input.y;
            e.id = 1;
            break;
        case ScriptedInput::Kind::Mouse:
            e.kind = QVOSTREL_INPUT_MOUSE_BUTTON;
            e.x = input.x;
            e.y = input.y;
            break;
        case ScriptedInput::Kind::Wheel:
            e.kind = QVOSTREL_INPUT_SCROLL;
            e.code = 0;    // the vertical wheel
            e.action = 0;  // notches; a fractional turn reads as a precise wheel
            e.value = input.value;
            break;
        case ScriptedInput::Kind::Pad:
            e.kind = QVOSTREL_INPUT_GAMEPAD_BUTTON;
            e.id = kGamepadDevice;
            break;
        case ScriptedInput::Kind::Stick:
            e.kind = QVOSTREL_INPUT_GAMEPAD_AXIS;
            e.action = 0;
            e.value = pressed ? input.value : 0.0f;
            e.id = kGamepadDevice;
            break;
    }
    return e;
}

}  // namespace

std::expected<std::vector<ScriptedInput>, std::string> parse_input_script(std::string_view text, uint32_t frames) {
    std::vector<ScriptedInput> script;
    for (std::string_view event : split(text, ',')) {
        const std::optional<ScriptedInput> input = parse_event(event, frames);
        if (!input) return std::unexpected(std::string(event));
        script.push_back(*input);
    }
    return script;
}

void send_scripted_input(const PluginDescriptor& d, PluginHandle* handle, const std::vector<ScriptedInput>& script,
                         uint32_t tick) {
    for (const ScriptedInput& input : script) {
        if (input.kind == ScriptedInput::Kind::Wheel || input.frame + input.hold != tick) continue;
        const HostInputEvent e = host_event(input, false);
        d.input_event(handle, &e);
    }
    for (const ScriptedInput& input : script) {
        if (input.frame != tick) continue;
        const HostInputEvent e = host_event(input, true);
        d.input_event(handle, &e);
    }
}

}  // namespace host
