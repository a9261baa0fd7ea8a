#pragma once
// The choice menu as far as the waits and the advance input read it; the menu itself
// joins later.

#include <cstdint>
#include <string>

namespace ostrel::game {

struct ChoiceOption {
    std::string text;
    int32_t value = 0;
    bool disabled = false;
};

struct ChoiceState {
    uint8_t selection_state = 0;  // 1: the cursor's option may be confirmed
    uint8_t kind = 0;             // 0 ordinary, 1 and 2 the two-option menus, 3 the fourteen-option menu
    uint8_t appear_phase = 0;     // 2 appearing, 3 shown
};

}  // namespace ostrel::game
