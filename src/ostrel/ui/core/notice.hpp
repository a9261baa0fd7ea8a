#pragma once
// The notice line: a system message shown for a while over every screen, and the
// messages it reads (ui/core/screen_fades.cpp steps it; `Ui::show_toast` starts it).

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::ui {

struct Notice {
    // The line's states.
    static constexpr uint32_t kNormal = 0;
    static constexpr uint32_t kTimed = 1;
    static constexpr uint32_t kOff = 2;

    uint32_t state = kOff;
    float limit = 0;  // frames, timed state
    uint64_t message = 0;
    float duration = 0;  // frames at full alpha
    float alpha = 0;
    float time = 0;
    bool closing = false;
    std::vector<std::string> system_messages;  // loaded on first use
};

}  // namespace ostrel::ui
