#pragma once
// The draw items of the tea-time selection and of the second title's timed-jump gauge,
// appended to the message layers' list after the other message layers.

#include <vector>

#include "render/renderer.hpp"

namespace ostrel::game {

class Game;

// The four rows of state strips and the sliding banner of an open, shown selection.
// Loads the "TEATIME_PARTS" set of the text language on the first frame that needs it.
void draw_teatime_layer(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list);

// The bar at the bottom right that fills while the timed jump counts its frames.
void draw_timed_jump_gauge(const Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& list);

}  // namespace ostrel::game
