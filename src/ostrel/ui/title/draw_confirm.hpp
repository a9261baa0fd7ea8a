#pragma once
// The confirmation box's drawing (ui/title/draw_intro_confirm.cpp).

#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

void draw_confirm_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
