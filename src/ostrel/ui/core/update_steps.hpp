#pragma once
// The per-frame update's steps that other files of the core run: the fades and the
// notice line (ui/core/screen_fades.cpp), the title's own steps (ui/title/intro.cpp),
// the lists' drags, flings and per-frame steps (ui/core/list_drags.cpp,
// ui/core/list_frame.cpp) and the second title's chapter
// record (ui/core/update.cpp). `tf`: title frames.

#include <array>
#include <cstdint>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The title's clocks stand still from the title movie's start until it runs: 0 then,
// else `frames`.
float title_frames(const Ui& ui, const game::Game& game, float frames);
void step_exit_fade(Ui& ui, game::Game& game, render::Renderer& renderer, float tf);
void step_screen_fade(Ui& ui, game::Game& game, render::Renderer& renderer, float tf);
void step_pending_change(Ui& ui, game::Game& game, float seconds);
void step_menu_flowchart(Ui& ui, game::Game& game, float tf);
// The save/load, configuration, backlog and flowchart screens and the gallery's item
// list show the common window, the control-help bar with it.
bool shows_common_window(const Ui& ui);
void step_common_window(Ui& ui, float tf);
void step_closing_dialog(Ui& ui, game::Game& game, render::Renderer& renderer, float frames);
void step_notice(Ui& ui, float frames);

void step_intro(Ui& ui, game::Game& game, render::Renderer& renderer, float tf);
void title_music_and_movie(Ui& ui, game::Game& game, render::Renderer& renderer);
void step_title_effects(Ui& ui, game::Game& game, float frames, float tf);
void step_endings_notice(Ui& ui, game::Game& game, float tf);

// One 60 Hz step of the lists, drags and counters, and its focus highlight
// (ui/core/ui_step.cpp).
void ui_step(Ui& ui, game::Game& game);
void step_focus_highlight(Ui& ui);
void step_drags_and_fling(Ui& ui, game::Game& game);
// List easing, scroll-into-view, the control-help bar and the hover record, once a
// frame (ui/core/list_frame.cpp).
void step_list_frame(Ui& ui, game::Game& game, float dt_ms);

// The second title's chapter record of a story part (F026, from 1): chapter, the part
// within it up to 3, the part beyond 3, the part; (1, 0, 0, 0) outside the 73 parts.
std::array<uint8_t, 4> orvain_chapter_record(int32_t part);

}  // namespace ostrel::ui
