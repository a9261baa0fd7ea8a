#include "qvostrel/input.hpp"

#include <cmath>

namespace qvostrel {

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
    const int64_t clamped = id < 1 ? 1 : id > 4294967295LL ? 4294967295LL : id;
    return static_cast<int32_t>(static_cast<uint32_t>(clamped));
}

bool scroll_is_fractional(float value) { return std::fabs(value - std::trunc(value)) > 0.0001f; }

}  // namespace qvostrel
