#pragma once
// The title screen's inside: one step of its states, and the music and save questions
// that the states and the input both ask.

#include <cstdint>
#include <optional>

#include "ui/model/screens_forward.hpp"

namespace ostrel::savedata {
class SaveImage;
}

namespace ostrel::ui {

struct OrvainTitleState;

// The work of one step in the title's current state.
void orvain_title_state_step(Ui& ui, game::Game& game, render::Renderer& renderer);
// The slot continue loads: the newest save, when the image has one in use.
std::optional<uint64_t> orvain_title_continue_slot(const savedata::SaveImage& image);
// Starts the title music the entry chose, unless it already plays or loads.
void orvain_title_start_music(game::Game& game, const OrvainTitleState& title);
// Fades the music out as the title leaves: 100/90 of its volume in seconds.
void orvain_title_fade_music(game::Game& game);

}  // namespace ostrel::ui
