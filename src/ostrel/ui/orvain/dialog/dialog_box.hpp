#pragma once
// What the second title's dialogs and pop-ups share: the box they are drawn in and the
// system-message lines they show.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The parts of "DIALOG_PARTS": the box, and the sheet of the dialog's two buttons.
inline constexpr uint32_t kOrvainDialogBoxPart = 485;
inline constexpr uint32_t kOrvainDialogButtonsPart = 486;

// System-message line `line` of the current language, read once into the dialogs'
// cache; empty for line 0 or a line past the list.
std::string_view orvain_message_line(Ui& ui, const game::Game& game, uint32_t line);
// The box at the centre top, scaled by `s` squared, white at `alpha`; nothing while
// its part is not bound.
void orvain_draw_dialog_box(const Ui& ui, std::vector<render::DrawItem>& items, float s, float alpha);

}  // namespace ostrel::ui
