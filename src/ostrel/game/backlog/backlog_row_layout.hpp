#pragma once
// The laid-out text of one second-title backlog row, apart from its glyph items, so a
// page that keeps a row's layout between frames lays it out as the row drawing does.

#include <cstdint>

#include "game/model/backlog.hpp"
#include "game/model/backlog_draw.hpp"

namespace ostrel::game {

class Game;

// Row `row`'s text at (x, y) of the 640x448 space, in the compact style when the normal
// one takes more than four lines; `row_index` is its place on the page. `styled` says
// whether it draws with the bubble fonts. Written into `layout`, whose storage a caller
// keeps from call to call.
void backlog_row_layout(Game& game, const BacklogRow& row, uint64_t row_index, float x, float y, bool& styled,
                        BacklogTextLayout& layout);

}  // namespace ostrel::game
