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

std::optional<ScriptedInput> parse_event(std::string_view event, uint32_t frames) {
    const std::vector<std::string_view> fields = split(event, ':');
    if (fields.size() < 3) return std::nullopt;
    const std::optional<uint32_t> frame = whole_number<uint32_t>(fields[0]);
    if (!frame || *frame == 0 || *frame > frames) return std::nullopt;
    ScriptedInput input;
    input.frame = *frame;
    if (fields[1] == "key" && fields.size() == 3) {
        const std::optional<int32_t> usage = whole_number<int32_t>(fields[2]);
        if (!usage || *usage < 1 || *usage > kMaxUsage) return std::nullopt;
        input.kind = ScriptedInput::Kind::Key;
        input.usage = *usage;
        return input;
    }
    if (fields[1] == "tap" && fields.size() == 4) {
        const std::optional<float> x = whole_number<float>(fields[2]);
        const std::optional<float> y = whole_number<float>(fields[3]);
        // The comparisons are false for NaN as well.
        if (!x || !y || !(*x >= 0.0f && *x < kFrameWidth) || !(*y >= 0.0f && *y < kFrameHeight)) return std::nullopt;
        input.kind = ScriptedInput::Kind::Tap;
        input.x = *x;
        input.y = *y;
        return input;
    }
    return std::nullopt;
}

HostInputEvent host_event(const ScriptedInput& input, bool pressed) {
    HostInputEvent e{};
    if (input.kind == ScriptedInput::Kind::Key) {
        e.kind = QVOSTREL_INPUT_KEY;
        e.code = input.usage;
        e.action = pressed ? 1 : 0;
    } else {
        e.kind = QVOSTREL_INPUT_TOUCH;
        e.code = 0;  // a finger: the primary pointer
        e.action = pressed ? QVOSTREL_TOUCH_DOWN : QVOSTREL_TOUCH_UP;
        e.x = input.x;
        e.y = input.y;
        e.id = 1;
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
        if (input.frame + 1 != tick) continue;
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
