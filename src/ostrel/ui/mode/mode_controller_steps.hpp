#pragma once
// The skip, rewind and auto controller's pieces shared by its files: the rewind of one
// frame, the choice sheet a paused rewind redraws, and the second title's auto indicator.

#include <cstdint>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

class ModePanel;

// Where the running rewind comes from: L2, panel button 1 held, or a leftward drag.
inline constexpr uint8_t kRewindL2 = 0, kRewindPanelButton = 1, kRewindDrag = 2;

struct RewindSource {
    uint8_t mode = kRewindL2;
    int32_t speed = 0;
};

// One frame of a rewind from `source`, or its end when none is held.
void step_rewind(ModePanel& panel, game::Game& game, render::Renderer& renderer, const RewindSource* source, float frames);
// The second title's rotating auto / skip indicator for one frame.
void step_orvain_auto_indicator(ModePanel& panel, const Ui& ui, const game::Game& game, float frames);

}  // namespace ostrel::ui
