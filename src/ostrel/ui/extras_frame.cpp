// The extras screens per frame: the tab record, the CG view's states, the music room's
// clock, and the movie-play screen.
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::step_extras_frame(game::Game&, render::Renderer&, float) {}

void Ui::step_movie_play(game::Game&, render::Renderer&, float) {}

}  // namespace ostrel::ui
