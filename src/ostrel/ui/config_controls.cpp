// The configuration screen's controls: opening it, carrying out a control and the
// voice-test rows.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

void Ui::open_config_screen(game::Game&) { push_screen(Screen::Config{}); }

void Ui::apply_config_control(game::Game&, uint64_t, int32_t) {}

void Ui::build_voice_list(game::Game&) {}

void Ui::append_config_targets(const game::Game&, std::vector<HitTarget>&) const {}

}  // namespace ostrel::ui
