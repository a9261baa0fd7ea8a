#pragma once
// The lists' per-step records beside the scroll: the menu's tab light and the
// configuration's held control.

#include <cstdint>
#include <optional>

namespace ostrel::ui {

// The in-game menu's tab light: two alphas and a pulse that swings once it has risen.
struct MenuTabLight {
    float alpha = 0;
    float second_alpha = 0;
    float pulse = 0;
    float pulse_step = 1.0f / 60.0f;
    std::optional<uint64_t> seen_tab;  // the shown tab the light last started for
};

// The configuration control held for repeating, and whether its repeats changed the
// settings since the save file was last written.
struct ConfigRepeat {
    static constexpr int32_t kFirstDelay = 20;  // steps before a held slider repeats
    std::optional<uint64_t> control;
    int32_t delay = 0;
    bool changed = false;
};

}  // namespace ostrel::ui
