#pragma once
// The second title's unlock flags: flag b is bit b % 16 of "G{130 + b / 16}".

#include <cstdint>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

bool orvain_unlock_flag(const game::Game& game, uint32_t flag);
// Whether all eleven flags of the all-unlock set are set; then every picture, track and
// archive item of the extras is available.
bool orvain_all_unlock_flags_set(const game::Game& game);

}  // namespace ostrel::ui
