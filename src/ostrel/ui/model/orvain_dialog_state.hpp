#pragma once
// The second title's dialog slots and pop-up records: two of each, so that a new box
// fades in while the old one fades out. Counts are update steps of its pages.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::ui {

struct OrvainDialogSlot {
    enum State : uint8_t { Empty = 0, FadingIn = 1, Shown = 2, Decided = 3, FadingOut = 4 };
    std::string text;
    float alpha = 0;
    bool show_preview = false;
    uint8_t state = Empty;
};

struct OrvainPopupRecord {
    enum State : uint8_t { Empty = 0, FadingIn = 1, Shown = 2, FadingOut = 3 };
    static constexpr int32_t kUntimed = 100000;
    std::string text;
    float alpha = 0;
    int32_t steps_left = 0;
    uint8_t state = Empty;
};

// The dialog and pop-up records of the second title.
struct OrvainDialogState {
    std::array<OrvainDialogSlot, 2> slots{};
    uint32_t current_slot = 0;
    int32_t dialog_focus = 0;  // 0 accept, 1 decline; the answer once `dialog_active` is 0
    int32_t decision_countdown = 0;
    bool dialog_parts_registered = false;
    uint8_t dialog_active = 0;  // 1 just opened, 2 shown, 0 closed
    std::array<OrvainPopupRecord, 2> popups{};
    uint32_t current_popup = 0;
    bool popup_hold = false;
    uint8_t popup_active = 0;  // 1 just shown, 2 shown, 0 none or closing
    std::vector<std::string> system_messages;
};

}  // namespace ostrel::ui
