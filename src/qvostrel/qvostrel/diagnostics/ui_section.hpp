#pragma once
// The screens' part of the engine-state document: the current screen, the stack under
// it and the few screen states the host looks at.

#include <nlohmann/json_fwd.hpp>

namespace ostrel::ui {
class Ui;
}

namespace qvostrel {

// At most the 32 lowest stack entries are named.
inline constexpr size_t kUiStackNames = 32;

nlohmann::json build_ui_state_section(const ostrel::ui::Ui& ui, bool redacted);

// Whether a menu covers the game: the menu while its two fades multiply to more than 0,
// always on the configuration, never on the flowchart, else when a menu lies anywhere
// on the screen stack.
bool system_menu_shown(const ostrel::ui::Ui& ui);

}  // namespace qvostrel
