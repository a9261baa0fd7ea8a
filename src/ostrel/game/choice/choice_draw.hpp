#pragma once
// The drawing of the choice menus that is not a `Game` member: the first title's glow
// sheet of the option texts (rendered by the frame composition when a new text list
// opens) and the panel menu's full-screen grid, appended to the message layers.

#include <vector>

#include "render/renderer.hpp"

namespace ostrel::game {

class Game;

// The sheet's items: every option's glyphs as white silhouettes at nine offsets, one
// 160-pixel band per option from y = 160 i. Lays the options out anew; clears
// `sheet_dirty`. Empty unless the first title shows a text list that asks for it. Written
// into `items` (emptied first), whose storage a caller keeps from call to call.
void choice_sheet_items(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

// Draws the sheet into "choice text" and its blur into "choice glow" (both made on first
// use) when the open text list asks for it; nothing otherwise.
void draw_choice_sheet(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder);

// The panel menu over a black screen, fading with the menu's appearance. Loads
// "WIK_SEL_PARTS" on the first frame that needs it.
void draw_choice_grid(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list);

}  // namespace ostrel::game
