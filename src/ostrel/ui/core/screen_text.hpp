#pragma once
// The scale of the screens' own texts.

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The global text scale, a little smaller for English text.
float screen_text_scale(const game::Game& game);

}  // namespace ostrel::ui
