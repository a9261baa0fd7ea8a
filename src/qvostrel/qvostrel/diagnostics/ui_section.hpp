#pragma once
// The screens' part of the engine-state document: the current screen, the stack under
// it and the few screen states the host looks at.

#include <cstddef>
#include <string>

#include "qvostrel/diagnostics/json_writer.hpp"

namespace ostrel::ui {
class Ui;
}

namespace qvostrel {

// At most the 32 lowest stack entries are named.
inline constexpr size_t kUiStackNames = 32;

void write_ui_state_section(JsonWriter& w, const ostrel::ui::Ui& ui, bool redacted);
// The section alone, as text.
std::string ui_state_section_text(const ostrel::ui::Ui& ui, bool redacted);

// Whether a menu covers the game: the menu while its two fades multiply to more than 0,
// always on the configuration, never on the flowchart, else when a menu lies anywhere
// on the screen stack.
bool system_menu_shown(const ostrel::ui::Ui& ui);

}  // namespace qvostrel
