/*
 * Maps key and button codes between number ranges and turns host events into calls on the session.
 * Hover, touch and mouse-button events first update the position kept in the handle and then send
 * that stored position, so an event with unusable coordinates is still reported at the last known
 * place. The handle also holds the one touch being followed. Codes and event kinds without a
 * mapping are dropped.
 */
#include "qvostrel/input.hpp"

#include <algorithm>
#include <cmath>

#include "qvostrel/plugin_handle.hpp"
#include "qvostrel/session.hpp"

namespace qvostrel {
namespace {

bool finite2(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// The largest pointer position of the 1920 x 1080 logical space the screens work in,
// whatever the render scale.
constexpr double kLogicalMaxX = 1919.0;
constexpr double kLogicalMaxY = 1079.0;

}  // namespace

std::optional<uint32_t> hid_usage_to_pad_button(int32_t usage) {
    switch (usage) {
        case 82: return 0;
        case 81: return 1;
        case 80: return 2;
        case 79: return 3;
        case 40: case 44: case 88: return 4;
        case 41: case 42: return 5;
        case 5: return 6;
        case 16: return 7;
        case 11: return 8;
        case 13: return 9;
        case 23: return 10;
        case 28: return 11;
        case 18: return 12;
        case 19: return 13;
        case 26: return 14;
        case 22: return 15;
        case 4: return 16;
        case 7: return 17;
        case 24: return 18;
        case 12: return 19;
        case 14: return 20;
        case 15: return 21;
        case 224: case 228: return 22;
        default: return std::nullopt;
    }
}

std::optional<int32_t> android_key_to_controller_button(int32_t code) {
    // Codes 0 to 18 count as button numbers already, so only 19 and up are translated: 19 becomes
    // 0, and 23, 96 and 98 all become 4.
    if (code >= 0 && code <= 18) return code;
    switch (code) {
        case 19: return 0;
        case 20: return 1;
        case 21: return 2;
        case 22: return 3;
        case 23: case 96: case 98: return 4;
        case 97: return 5;
        case 99: return 6;
        case 100: case 101: return 7;
        case 102: return 8;
        case 103: return 9;
        case 104: return 10;
        case 105: return 11;
        case 106: return 13;
        case 107: return 12;
        case 108: case 110: return 19;
        case 109: return 18;
        default: return std::nullopt;
    }
}

int32_t gamepad_device_id(int64_t id) {
    // Zero and negative ids become 1. Ids above 2147483647 keep their 32 bits but read as
    // negative, so 4294967295 returns -1.
    const int64_t clamped = id < 1 ? 1 : id > 4294967295LL ? 4294967295LL : id;
    return static_cast<int32_t>(static_cast<uint32_t>(clamped));
}

// The tolerance absorbs small float errors: 3.00005 still counts as whole, 1.5 does not.
bool scroll_is_fractional(float value) { return std::fabs(value - std::trunc(value)) > 0.0001f; }


void translate_input_event(PluginHandle& h, const HostInputEvent& e) {
    Session* s = h.session;
    // Non-finite coordinates leave the stored position as it was, and the caller can still send
    // it.
    auto store_position = [&] {
        if (finite2(e.x, e.y)) {
            h.pointer_x = e.x;
            h.pointer_y = e.y;
        }
    };
    switch (e.kind) {
        case QVOSTREL_INPUT_HOVER:
            store_position();
            Session::pointer(s, 0, 1, h.pointer_x, h.pointer_y);
            break;
        case QVOSTREL_INPUT_TOUCH: {
            int32_t phase = -1;
            // Only one touch is followed at a time. While it is active, another finger's down is
            // ignored and its moves and ups fail this test, so they can't drag or end the first.
            const bool ours = h.touch_active && e.id == h.touch_id;
            if (e.action == QVOSTREL_TOUCH_DOWN) {
                if (h.touch_active) return;
                h.touch_active = true;
                h.touch_id = e.id;
                phase = 0;
            } else if (e.action == QVOSTREL_TOUCH_UP) {
                if (!ours) return;
                h.touch_active = false;
                phase = 2;
            } else if (e.action == QVOSTREL_TOUCH_MOVE) {
                if (!ours) return;
                phase = 1;
            } else {
                // Any other action cancels the followed touch and frees the handle for the next
                // down.
                if (!ours) return;
                h.touch_active = false;
                phase = 3;
            }
            store_position();
            const int32_t kind = e.code == 1 ? 1 : e.code == 2 ? 2 : 0;
            Session::pointer(s, kind, phase, h.pointer_x, h.pointer_y);
            break;
        }
        case QVOSTREL_INPUT_MOUSE_BUTTON:
            // Stored before the button check, so a button outside 0 to 2 sends nothing but still
            // moves the position later events use.
            store_position();
            if (e.code < 0 || e.code >= 3) return;
            Session::pointer(s, e.code, e.action != 0 ? 0 : 2, h.pointer_x, h.pointer_y);
            break;
        case QVOSTREL_INPUT_SCROLL: {
            const float v = e.value;
            if (e.code == 1 || v == 0.0f || !std::isfinite(v)) return;
            // A fractional amount such as 0.25 marks the scroll as precise even when the host
            // didn't flag it.
            const bool precise = e.action != 0 || scroll_is_fractional(v);
            Session::wheel(s, v, static_cast<double>(v) * 40.0, precise ? 1 : 0);
            break;
        }
        case QVOSTREL_INPUT_KEY:
            if (auto button = hid_usage_to_pad_button(e.code)) Session::pad(s, *button, e.action != 0 ? 1 : 0);
            break;
        case QVOSTREL_INPUT_GAMEPAD_BUTTON: {
            const int32_t device = gamepad_device_id(e.id);
            // Tested before the key lookup, since this code reports on a device and not a button;
            // actions other than 0 and 3 are ignored.
            if (e.code == QVOSTREL_GAMEPAD_DEVICE_GONE) {
                if (e.action == 0 || e.action == 3) Session::controller_reset(s, device);
                return;
            }
            if (auto button = android_key_to_controller_button(e.code))
                Session::controller_button(s, device, *button, e.action != 0 ? 1 : 0);
            break;
        }
        case QVOSTREL_INPUT_GAMEPAD_AXIS: {
            const int32_t device = gamepad_device_id(e.id);
            // A non-finite value counts as 0, which centres axes 0 to 3 and releases the L2 and R2
            // buttons.
            const double a = std::isfinite(e.value) ? e.value : 0.0;
            switch (e.code) {
                case 0: Session::controller_axis(s, device, 0, a); break;
                // Axes 1 and 3 change sign between host and engine: 0.5 is passed on as -0.5.
                case 1: Session::controller_axis(s, device, 1, -a); break;
                case 2: Session::controller_axis(s, device, 2, a); break;
                case 3: Session::controller_axis(s, device, 3, -a); break;
                // An analogue value becomes a button state at the halfway mark: 0.49 sends a
                // release, 0.5 a press.
                case 4: Session::controller_button(s, device, kPadL2, a >= 0.5 ? 1 : 0); break;
                case 5: Session::controller_button(s, device, kPadR2, a >= 0.5 ? 1 : 0); break;
                default: break;
            }
            break;
        }
        case QVOSTREL_INPUT_RELATIVE_POINTER: {
            if (!finite2(e.x, e.y)) return;
            // Bounded by the logical space, not the rendered frame: at render scale 0.5
            // the frame's 960 x 540 would keep the pointer in one quarter of the screen.
            h.pointer_x = std::clamp(h.pointer_x + e.x, 0.0, kLogicalMaxX);
            h.pointer_y = std::clamp(h.pointer_y + e.y, 0.0, kLogicalMaxY);
            Session::pointer(s, 0, 1, h.pointer_x, h.pointer_y);
            break;
        }
        case QVOSTREL_INPUT_ABSOLUTE_POINTER:
            if (!finite2(e.x, e.y)) return;
            store_position();
            Session::pointer(s, 0, 1, h.pointer_x, h.pointer_y);
            break;
        default: break;
    }
}

}  // namespace qvostrel
