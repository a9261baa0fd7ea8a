#pragma once
// The stepped language change (ui/core/language_change.cpp).

#include <cstdint>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The language change's steps owed after `dt_ms` more milliseconds.
void step_language_change(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms);
// The game, parts, messages, font and save file in a new language; false when the
// game refuses it (nothing is stored then).
bool switch_language(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t language);

}  // namespace ostrel::ui
