#pragma once
// Positions in a list of actions.

#include <optional>
#include <span>

#include "ui/model/action.hpp"

namespace ostrel::ui {

// The first action equal to `action` (the code and the arguments that code carries).
inline std::optional<size_t> action_position(std::span<const UiAction> actions, UiAction action) {
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == action) return i;
    return std::nullopt;
}

}  // namespace ostrel::ui
