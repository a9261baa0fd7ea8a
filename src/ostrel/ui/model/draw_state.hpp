#pragma once
// Records the per-frame update keeps for the drawing: the focus highlight, the hover
// record of the hints, the control-help bar, the extras pages' clocks and the press flash.

#include <array>
#include <cstdint>

namespace ostrel::ui {

// The highlight that follows the pointer and the focus: a list kind (0 the title menu,
// 1 the in-game menu, 2 the configuration's controls, 3 a confirmation's buttons, 4 the
// mode panel's last pressed button) and an item, with its glow level, which fades in
// anew wherever the highlight lands.
struct FocusHighlight {
    static constexpr int64_t kNone = -1, kConfigControls = 2, kModePanel = 4;
    int64_t list = kNone;
    uint64_t index = 0;
    float glow = 0;
};

// The hint the hover showed last frame: its message and its anchor rounded to whole
// layout units; `fade` rises while it stays the same.
struct HoverRecord {
    bool set = false;
    uint64_t message = 0;
    std::array<float, 2> anchor{};
    float fade = 0;
};

// The control-help bar: the set shown and the one it changes to (10: none), the blend
// value of the change and its state.
struct HelpBar {
    static constexpr uint64_t kNoSet = 10;
    static constexpr int8_t kHidden = -2, kChanging = -1, kSteady = 0, kAppearing = 1;
    uint64_t current = kNoSet;
    uint64_t next = kNoSet;
    float blend = 0;
    int8_t state = kHidden;
};
// The bar's strength from its record: rising while it appears, falling while it
// changes, whole while steady.
float help_bar_strength(const HelpBar& bar);

// The extras pages' clocks, in seconds: now, and when the focus and the cursor last
// moved (the tab column's light and line count from them).
struct ExtrasClocks {
    float now = 0;
    float focus_changed = 0;
    float cursor_moved = 0;  // also set when the page has come fully into view
};

// The item that was just activated; it blinks for a few frames.
struct PressFlash {
    static constexpr int64_t kNone = -1, kTitleMenu = 0, kGameMenu = 1, kDialogButtons = 3;
    int64_t list = kNone;
    uint64_t index = 0;
    uint32_t frames = 0;
};

}  // namespace ostrel::ui
