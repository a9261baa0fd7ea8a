#pragma once
// The frame composition: turns the game state into the finished picture of one frame,
// recorded into one frame encoder and presented from the "canvas" target. Worker
// thread only; every persistent target it draws into lives in the game.

#include <vector>

#include "base/query_ref.hpp"
#include "render/renderer.hpp"

namespace ostrel::game {

class Game;

// The screens' part of a frame: appends their draw items to the list it is given (drawn
// into "canvas" after the queued surface draws) and may queue surface draws on the game.
// Called only while the composition runs.
using OverlayCallback = QueryRef<void(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items)>;

// Merged, passes that can share a target or read another's picture are drawn together;
// plain, every step is drawn on its own in the order the steps are listed. The two make
// the same picture to within a step (tests compare them).
enum class ComposeForm : uint8_t { Merged, Plain };

void compose_game_frame(Game& game, render::Renderer& renderer, const OverlayCallback& overlay,
                        ComposeForm form = ComposeForm::Merged);

// The queued surface draws go to the game's spares, their textures released and their
// lists emptied with the storage kept (the composition does this once it drew them).
void recycle_surface_draws(Game& game);

// The movie picture (unless the screens hide it) and the covering fade of the movie
// sequence, each only when there is something to show.
std::vector<render::DrawItem> movie_overlay_items(const Game& game, render::Renderer& renderer);
// The same items appended to `items`.
void append_movie_overlay_items(const Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

// A full-screen item of a texture: corners (0, 0)-(1920, 1080), the whole texture, the
// colour, sprite shader and alpha blending.
render::DrawItem full_screen_item(render::SharedTexture texture, render::Color color = {1, 1, 1, 1});

}  // namespace ostrel::game
