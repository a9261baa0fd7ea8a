#pragma once
// The in-game menu's five tabs, top to bottom: save, load, configuration, flowchart and
// the way back to the title. The menu lists them as its items; the tab column over a
// menu page runs them.

#include <array>

#include "ui/model/action.hpp"

namespace ostrel::ui {

inline constexpr std::array<UiAction::Code, 5> kMenuTabActions = {
    UiAction::OpenSave, UiAction::OpenLoad, UiAction::OpenConfig, UiAction::OpenFlowchart, UiAction::TitleFromMenu};

}  // namespace ostrel::ui
