#include "input_script.hpp"

#include <algorithm>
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

using Parsed = std::expected<void, std::string>;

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

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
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

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The field's number from `low` to `high`, or the text saying what `what` must be.
template <typename T>
std::expected<T, std::string> field_number(std::string_view text, T low, T high, std::string_view what) {
    if (const std::optional<T> v = number_in(text, low, high)) return *v;
    return std::unexpected(std::string(what) + ", not " + quoted(text));
}

std::optional<int32_t> mouse_button(std::string_view name) {
    if (name == "left") return 0;
    if (name == "right") return 1;
    if (name == "middle") return 2;
    return std::nullopt;
}

// The form of each kind's fields, for the errors.
std::string_view form_of(ScriptedInput::Kind kind) {
    switch (kind) {
        case ScriptedInput::Kind::Key: return "FRAME:key:USAGE[:HOLD]";
        case ScriptedInput::Kind::Tap: return "FRAME:tap:X:Y[:HOLD]";
        case ScriptedInput::Kind::Move: return "FRAME:move:X:Y";
        case ScriptedInput::Kind::Mouse: return "FRAME:mouse:BUTTON:X:Y[:HOLD]";
        case ScriptedInput::Kind::Wheel: return "FRAME:wheel:AMOUNT";
        case ScriptedInput::Kind::Pad: return "FRAME:pad:KEYCODE[:HOLD]";
        case ScriptedInput::Kind::Stick: return "FRAME:stick:AXIS:VALUE[:HOLD]";
    }
    return "";
}

// Fills the event's fields from `fields` (the ones after the kind): those of its kind,
// then the hold where the kind has one.
Parsed parse_fields(ScriptedInput& input, const std::vector<std::string_view>& fields, uint32_t frames) {
    const auto position = [&](std::string_view x_text, std::string_view y_text) -> Parsed {
        // The frame's edges are open on the far side: 1920 lies past the last column.
        auto x = field_number(x_text, 0.0f, std::nextafter(kFrameWidth, 0.0f),
                              "X must be a position from 0 to below 1920");
        if (!x) return std::unexpected(x.error());
        auto y = field_number(y_text, 0.0f, std::nextafter(kFrameHeight, 0.0f),
                              "Y must be a position from 0 to below 1080");
        if (!y) return std::unexpected(y.error());
        input.x = *x;
        input.y = *y;
        return {};
    };
    size_t count = 0;  // the fields before the optional hold
    bool holds = true;
    switch (input.kind) {
        case ScriptedInput::Kind::Key: count = 1; break;
        case ScriptedInput::Kind::Tap: count = 2; break;
        case ScriptedInput::Kind::Move: count = 2; holds = false; break;
        case ScriptedInput::Kind::Mouse: count = 3; break;
        case ScriptedInput::Kind::Wheel: count = 1; holds = false; break;
        case ScriptedInput::Kind::Pad: count = 1; break;
        case ScriptedInput::Kind::Stick: count = 2; break;
    }
    if (fields.size() < count || fields.size() > count + (holds ? 1 : 0)) {
        return std::unexpected((fields.size() < count ? "too few fields" : "too many fields") +
                               std::string("; expected ") + std::string(form_of(input.kind)));
    }
    Parsed ok;
    switch (input.kind) {
        case ScriptedInput::Kind::Key:
            if (auto usage = field_number<int32_t>(fields[0], 1, kMaxUsage,
                                                   "USAGE must be a USB HID keyboard usage from 1 to 255 "
                                                   "(40 Enter, 41 Esc, 81 Down; docs/keys.md lists them)"))
                input.code = *usage;
            else
                ok = std::unexpected(usage.error());
            break;
        case ScriptedInput::Kind::Tap:
        case ScriptedInput::Kind::Move: ok = position(fields[0], fields[1]); break;
        case ScriptedInput::Kind::Mouse: {
            const auto button = mouse_button(fields[0]);
            if (!button) return std::unexpected("BUTTON must be left, right or middle, not " + quoted(fields[0]));
            input.code = *button;
            ok = position(fields[1], fields[2]);
            break;
        }
        case ScriptedInput::Kind::Wheel: {
            const auto turn = number_in(fields[0], -kMaxWheel, kMaxWheel);
            if (!turn || *turn == 0.0f)
                return std::unexpected("AMOUNT must be a turn from -100 to 100 notches other than 0, not " +
                                       quoted(fields[0]));
            input.value = *turn;
            break;
        }
        case ScriptedInput::Kind::Pad:
            if (auto code = field_number<int32_t>(fields[0], 0, kMaxKeyCode,
                                                  "KEYCODE must be an Android key code from 0 to 511 (96 A, 97 B)"))
                input.code = *code;
            else
                ok = std::unexpected(code.error());
            break;
        case ScriptedInput::Kind::Stick: {
            auto axis = field_number<int32_t>(fields[0], 0, kMaxAxis, "AXIS must be 0 to 5");
            if (!axis) return std::unexpected(axis.error());
            auto value = field_number(fields[1], -1.0f, 1.0f, "VALUE must be from -1 to 1");
            if (!value) return std::unexpected(value.error());
            input.code = *axis;
            input.value = *value;
            break;
        }
    }
    if (!ok) return ok;
    if (input.kind == ScriptedInput::Kind::Tap || input.kind == ScriptedInput::Kind::Mouse) {
        // A finger or a button is down about as long as a person's click: the screens take a
        // press let go within a few frames for a slip, not a tap. Cut short at the run's end.
        input.hold = std::min(kPointerPressFrames, frames - input.frame + 1);
    }
    if (fields.size() == count + 1) {
        // Held no further than the run's last frame.
        const uint32_t most = frames - input.frame + 1;
        auto hold = field_number<uint32_t>(
            fields[count], 1, most,
            "HOLD must be a count of frames from 1 to " + std::to_string(most) + " (the run ends at frame " +
                std::to_string(frames) + ")");
        if (!hold) return std::unexpected(hold.error());
        input.hold = *hold;
    }
    return {};
}

std::expected<ScriptedInput, std::string> parse_event(std::string_view event, uint32_t frames) {
    if (event.empty()) return std::unexpected("an empty event (two commas in a row, or one at an end)");
    std::vector<std::string_view> fields = split(event, ':');
    if (fields.size() < 2)
        return std::unexpected("expected FRAME:KIND:..., KIND one of key, tap, move, mouse, wheel, pad, stick");
    const std::optional<uint32_t> frame = whole_number<uint32_t>(fields[0]);
    if (!frame || *frame == 0)
        return std::unexpected("FRAME must be a frame number from 1 to " + std::to_string(frames) + ", not " +
                               quoted(fields[0]));
    if (*frame > frames)
        return std::unexpected("frame " + std::to_string(*frame) + " is past the run's last frame " +
                               std::to_string(frames) + " (--frames)");
    static constexpr std::pair<std::string_view, ScriptedInput::Kind> kKinds[] = {
        {"key", ScriptedInput::Kind::Key},     {"tap", ScriptedInput::Kind::Tap},
        {"move", ScriptedInput::Kind::Move},   {"mouse", ScriptedInput::Kind::Mouse},
        {"wheel", ScriptedInput::Kind::Wheel}, {"pad", ScriptedInput::Kind::Pad},
        {"stick", ScriptedInput::Kind::Stick},
    };
    ScriptedInput input;
    input.frame = *frame;
    bool known = false;
    for (const auto& [name, kind] : kKinds) {
        if (fields[1] != name) continue;
        input.kind = kind;
        known = true;
    }
    if (!known)
        return std::unexpected("no event kind " + quoted(fields[1]) +
                               "; expected key, tap, move, mouse, wheel, pad or stick");
    fields.erase(fields.begin(), fields.begin() + 2);
    if (Parsed ok = parse_fields(input, fields, frames); !ok) return std::unexpected(ok.error());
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
            e.id = input.finger;
            break;
        case ScriptedInput::Kind::Move:
            e.kind = QVOSTREL_INPUT_ABSOLUTE_POINTER;
            e.code = 0;
            e.action = 0;
            e.x = input.x;
            e.y = input.y;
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

// Kinds without a release: a turn of the wheel, a move of the pointer.
bool has_release(ScriptedInput::Kind kind) {
    return kind != ScriptedInput::Kind::Wheel && kind != ScriptedInput::Kind::Move;
}

// The lowest finger id that no earlier tap still down at `tap`'s frame holds: taps that
// overlap are two fingers, as on a real screen, and a tap alone is the primary one (1).
int64_t free_finger(const std::vector<ScriptedInput>& script, const ScriptedInput& tap) {
    for (int64_t finger = 1;; ++finger) {
        const bool held = std::any_of(script.begin(), script.end(), [&](const ScriptedInput& other) {
            return other.kind == ScriptedInput::Kind::Tap && other.finger == finger && other.frame <= tap.frame &&
                   tap.frame < other.frame + other.hold;
        });
        if (!held) return finger;
    }
}

}  // namespace

std::expected<std::vector<ScriptedInput>, std::string> parse_input_script(std::string_view text, uint32_t frames) {
    std::vector<ScriptedInput> script;
    for (std::string_view piece : split(text, ',')) {
        const std::string_view event = trimmed(piece);
        auto input = parse_event(event, frames);
        if (!input) return std::unexpected(quoted(event) + ": " + input.error());
        if (input->kind == ScriptedInput::Kind::Tap) input->finger = free_finger(script, *input);
        script.push_back(*input);
    }
    return script;
}

void send_scripted_input(const PluginDescriptor& d, PluginHandle* handle, const std::vector<ScriptedInput>& script,
                         uint32_t tick) {
    for (const ScriptedInput& input : script) {
        if (!has_release(input.kind) || input.frame + input.hold != tick) continue;
        const HostInputEvent e = host_event(input, false);
        d.input_event(handle, &e);
    }
    for (const ScriptedInput& input : script) {
        if (input.frame != tick) continue;
        if (input.kind == ScriptedInput::Kind::Mouse) {
            ScriptedInput move = input;
            move.kind = ScriptedInput::Kind::Move;
            const HostInputEvent e = host_event(move, true);
            d.input_event(handle, &e);
        }
        const HostInputEvent e = host_event(input, true);
        d.input_event(handle, &e);
    }
}

}  // namespace host
