#pragma once
// The input routes the pointer and the pad share: the press's action, the game
// screen's flick and the pointer's drags (ui/input/pointer_press.cpp, ui/input/hover.cpp),
// and the pad's list and viewer buttons (ui/input/pad_handlers.cpp).

#include <cstdint>
#include <optional>

#include "ui/model/screens_forward.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

// The current screen's press action at the pointer.
void on_tap(Ui& ui, game::Game& game, render::Renderer& renderer);
// A stroke on the game screen that moved 7 layout units or more (layout points).
void on_game_flick(Ui& ui, game::Game& game, render::Renderer& renderer, Point2 from, Point2 to);
// The CG viewer's neighbouring image: -1 the previous, +1 the next.
void cg_view_page(Ui& ui, game::Game& game, int32_t direction);
// The pointer has moved: drags, pans and the press's slop follow it.
void track_pointer(Ui& ui);

// Left-stick directions (codes 13..17) on the flowchart and the gallery.
void on_stick_direction(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button);
// L1 / R1 on list screens: -1 or +1.
void jump_to_end(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t direction);
// Button 6 on the save/load screen: asks to delete the focused slot.
void delete_focused_slot(Ui& ui, game::Game& game);
// The CG viewer's zoom that fits the shown image to the canvas.
void cg_fit_zoom(Ui& ui, const game::Game& game);
// The fit zoom of an image of `size` pixels: 1.0 kept between the two axes' scales;
// none for an empty (or NaN) size.
std::optional<float> cg_fit_zoom_for(Point2 size);

}  // namespace ostrel::ui
