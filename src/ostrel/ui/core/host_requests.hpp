#pragma once
// The host's requests as the engine frame passes them to the screens
// (ui/core/host_requests.cpp).

#include <cstdint>

#include "base/error.hpp"

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// Errors: why the quick save wrote nothing.
Result<void> host_quick_save_request(Ui& ui, game::Game& game, render::Renderer& renderer);
void host_quick_load_request(Ui& ui, game::Game& game, render::Renderer& renderer);
// Act as a press of up (down while the mode panel shows) and of cancel on the game
// screen while no notice shows.
void host_backlog_request(Ui& ui, game::Game& game, render::Renderer& renderer);
void host_back_request(Ui& ui, game::Game& game, render::Renderer& renderer);
// False when the game is not at a saveable message point.
bool host_save_slot(Ui& ui, game::Game& game, render::Renderer& renderer, int64_t slot);
bool host_load_slot(Ui& ui, game::Game& game, render::Renderer& renderer, int64_t slot);

}  // namespace ostrel::ui
