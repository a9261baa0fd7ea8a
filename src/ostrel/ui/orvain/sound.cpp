#include "ui/orvain/sound.hpp"

namespace ostrel::ui {

void OrvainSound::open(Ui&, game::Game&, render::Renderer&) {}

}  // namespace ostrel::ui
